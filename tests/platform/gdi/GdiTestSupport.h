// Small drawing fixtures: 32-bit DIB sections in memory DCs, read back
// pixel by pixel.
#pragma once

#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace gditest {

// A top-down 32-bit DIB section of w x h selected into its own memory DC.
class Canvas {
public:
    Canvas(int w, int h, uint32_t fill = 0) : m_w(w), m_h(h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        Fill(fill);
    }
    ~Canvas() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    int width() const { return m_w; }
    int height() const { return m_h; }
    uint32_t& at(int x, int y) { return m_bits[y * m_w + x]; }
    uint32_t rgb(int x, int y) const { return m_bits[y * m_w + x] & 0xFFFFFF; }
    void Fill(uint32_t v) {
        for (int i = 0; i < m_w * m_h; ++i) m_bits[i] = v;
    }
    // Pixels whose RGB differs from `background`, as a bounding box (empty when none).
    RECT Ink(uint32_t background) const {
        RECT r{m_w, m_h, 0, 0};
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if ((m_bits[y * m_w + x] & 0xFFFFFF) != (background & 0xFFFFFF)) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.right <= r.left) r = RECT{0, 0, 0, 0};
        return r;
    }
    int CountNot(uint32_t background) const {
        int n = 0;
        for (int i = 0; i < m_w * m_h; ++i) n += (m_bits[i] & 0xFFFFFF) != (background & 0xFFFFFF);
        return n;
    }

private:
    int m_w, m_h;
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};

// 0x00RRGGBB pixel of a COLORREF.
inline uint32_t Px(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Runs the test body in a fresh temporary directory.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gdi-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string m_dir;
};

}  // namespace gditest
