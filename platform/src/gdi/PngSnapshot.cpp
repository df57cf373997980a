// PNG snapshots of bitmaps and DCs through libpng.
#include "gdi/PngWriter.h"
#include "kernel/Fail.h"

#include "gdi/Bitmap.h"
#include "gdi/DeviceContext.h"

#include "platform/Kernel.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace platform::gdi {

namespace {

// Deleter for the unique_ptr that holds the output file, so every return after a successful fopen
// closes it; a null pointer is skipped.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

bool Png_WriteRegion(const Surface& surface, const RECT& area, const std::string& path) {
    const int32_t width = area.right - area.left, height = area.bottom - area.top;
    // The area must lie wholly inside the surface and be non-empty. For example, on a 100x50
    // surface {0,0,100,50} passes but a right edge of 101 fails. The check comes before fopen, so
    // a rejected area neither creates nor truncates the file.
    if (width <= 0 || height <= 0 || area.left < 0 || area.top < 0 || area.right > surface.Width() ||
        area.bottom > surface.Height()) {
        return Fail(ERROR_INVALID_PARAMETER, false);
    }
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return Fail(ERROR_PATH_NOT_FOUND, false);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return Fail(ERROR_NOT_ENOUGH_MEMORY, false);
    }
    // Both buffers are made before setjmp, as the comment below requires. `pixels` holds one
    // fetched row of packed pixels, and `row` holds the three bytes per pixel that libpng takes
    // for 8-bit RGB.
    std::vector<uint32_t> pixels(static_cast<size_t>(width));
    std::vector<png_byte> row(size_t(width) * 3);
    // libpng reports errors by longjmp; nothing with a destructor is
    // created between here and the end of the writing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Fail(ERROR_WRITE_FAULT, false);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t y = 0; y < height; ++y) {
        surface.FetchRow(area.left, area.top + y, width, pixels.data());
        for (int32_t x = 0; x < width; ++x) {
            // Each pixel is split from high to low byte: bits 16-23 give red, 8-15 green and 0-7
            // blue. For example, 0x00336699 writes 0x33, 0x66, 0x99, and the top byte is dropped.
            uint32_t p = pixels[size_t(x)];
            row[size_t(x) * 3] = png_byte(p >> 16);
            row[size_t(x) * 3 + 1] = png_byte(p >> 8);
            row[size_t(x) * 3 + 2] = png_byte(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The flush surfaces a write failure still held in stdio's buffer; FileCloser closes the file
    // on return.
    if (std::fflush(file.get()) != 0) return Fail(ERROR_WRITE_FAULT, false);
    return true;
}

}  // namespace platform::gdi

namespace platform {

bool SaveBitmapPng(HBITMAP bitmap, const std::string& path) {
    gdi::BitmapRef bm = gdi::Gdi_Get<gdi::BitmapObject>(bitmap);
    // An unknown handle returns false at once.
    if (!bm) return false;
    const gdi::Surface& s = *bm->surface;
    return gdi::Png_WriteRegion(s, RECT{0, 0, s.Width(), s.Height()}, path);
}

bool SaveDcPng(HDC hdc, const std::string& path) {
    gdi::DcRef dc = gdi::Dc_Get(hdc);
    if (!dc) return false;
    if (!dc->surface) return Fail(ERROR_INVALID_PARAMETER, false);
    // What the DC may draw on: the bounds of its system clip, or the surface.
    RECT area{0, 0, dc->surface->Width(), dc->surface->Height()};
    // The area is clipped to the system clip's bounds. When they do not meet the surface, the
    // empty result makes Png_WriteRegion fail with ERROR_INVALID_PARAMETER.
    if (dc->systemClip) area = gdi::Rect_Intersect(area, dc->systemClip->Bounds());
    return gdi::Png_WriteRegion(*dc->surface, area, path);
}

}  // namespace platform
