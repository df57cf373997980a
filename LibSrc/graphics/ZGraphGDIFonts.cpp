// Fonts made by the GDI device. The device keeps them to detach them if it
// is destroyed first; ReleaseZFont deletes them.
#include "graphics/ZGraphGDI.h"

#include "graphics/ZSmoothVectorFont.h"

#include <new>

ZFont* ZGraphGDI::CreateSmoothFont(HFONT font) {
    auto* f = new (std::nothrow) ZSmoothVectorFont(this, font, 512, 512);
    if (f && !f->IsInited()) {
        delete f;
        f = nullptr;
    }
    AdoptFont(f);
    return f;
}

ZFont* ZGraphGDI::CreateFontW(HFONT font) {
    auto* f = new (std::nothrow) ZVectorFont(this, font, 1024);
    if (f && !f->IsInited()) {
        delete f;
        f = nullptr;
    }
    AdoptFont(f);
    return f;
}
