/*
 * Backs each canvas with a 32-bit top-down DIB section selected into a memory DC, so GDI drawing
 * and direct pixel access work on the same buffer. If either object cannot be made, the canvas
 * becomes 0x0 and every pixel loop does nothing.
 */
#include "support/DibCanvas.h"

#include "support/DibHeader.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace testsupport {

// A negative height makes row 0 the top one, so pixel (x,y) sits at index y*width+x; biCompression
// stays 0 (BI_RGB) from the zeroed struct.
BITMAPINFO TopDownDibInfo(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    return bi;
}

DibCanvas::DibCanvas(int width, int height, uint32_t fill) : m_width(width), m_height(height) {
    BITMAPINFO bi = TopDownDibInfo(width, height);
    void* bits = nullptr;
    m_bitmap.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    m_dc.reset(CreateCompatibleDC(nullptr));
    if (!m_bitmap || !m_dc || !bits) {
        ADD_FAILURE() << "cannot make a " << width << "x" << height << " canvas";
        m_width = m_height = 0;
        return;
    }
    m_bits = static_cast<uint32_t*>(bits);
    // The bitmap the DC held before is kept so that the destructor can select it back.
    m_previous = SelectObject(m_dc.get(), m_bitmap.get());
    Fill(fill);
}

DibCanvas::~DibCanvas() {
    // The bitmap is deselected before its owner deletes it.
    if (m_previous) SelectObject(m_dc.get(), m_previous);
}

void DibCanvas::Fill(uint32_t value) { std::fill(m_bits, m_bits + m_width * m_height, value); }

RECT DibCanvas::Ink(uint32_t background) const {
    // The box starts inverted (left=width, right=0) so the first differing pixel sets all four
    // sides. Example: a single differing pixel at (3,5) gives {3,5,4,6}.
    RECT r{m_width, m_height, 0, 0};
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            if (rgb(x, y) != (background & 0xFFFFFF)) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    // With no differing pixel, right stays at or below left, and the box becomes the empty
    // rectangle.
    if (r.right <= r.left) r = RECT{0, 0, 0, 0};
    return r;
}

int DibCanvas::CountNot(uint32_t background) const {
    int n = 0;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) n += rgb(x, y) != (background & 0xFFFFFF);
    return n;
}

Image DibCanvas::ToImage() const {
    Image image;
    image.width = m_width;
    image.height = m_height;
    image.pixels.resize(size_t(m_width) * size_t(m_height));
    // The top byte is cleared so that images compare on RGB alone.
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = m_bits[i] & 0xFFFFFF;
    return image;
}

}  // namespace testsupport
