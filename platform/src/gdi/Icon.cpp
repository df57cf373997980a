// Icons: a mask and a colour bitmap kept together under one handle.
//
// Icon handles live in their own table, apart from the GDI objects, and take
// values from 0xC0000000 up: above every GDI handle (31 bits) and above the
// fixed handles LoadIcon gives, so no call mistakes one kind for another.
// Serial numbers are not reused while an icon holds them.
#include "gdi/Bitmap.h"
#include "kernel/Fail.h"

#include "platform/Kernel.h"

#include <map>
#include <vector>
#include <mutex>

namespace platform::gdi {

namespace {

constexpr uintptr_t kIconTag = 0xC0000000u;
constexpr uintptr_t kSerialMask = 0x3FFFFFFFu;

struct Icon {
    BOOL isIcon = TRUE;
    DWORD hotX = 0, hotY = 0;
    SurfaceRef mask;
    SurfaceRef colour;  // null for a monochrome icon
};

struct IconTable {
    std::mutex lock;
    std::map<uintptr_t, Icon> icons;
    uintptr_t next = 1;
};

IconTable& Icons() {
    static auto* table = new IconTable;  // outlives static destructors of other objects
    return *table;
}

// A device bitmap's pixels copied into a new surface of the same format.
SurfaceRef CopySurface(const Surface& from) {
    SurfaceRef to = Surface::Create(from.Width(), from.Height(), from.Format(), 2);
    if (!to) return nullptr;
    std::vector<uint32_t> row(size_t(from.Width()));
    for (int32_t y = 0; y < from.Height(); ++y) {
        from.FetchRow(0, y, from.Width(), row.data());
        to->StoreRow(0, y, from.Width(), row.data());
    }
    return to;
}

SurfaceRef CopyOf(HBITMAP bitmap) {
    BitmapRef bm = Gdi_Get<BitmapObject>(bitmap);
    return bm ? CopySurface(*bm->surface) : nullptr;
}

// A new bitmap handle over a copy of `s`; null when the copy or the table fails.
HBITMAP NewBitmap(const SurfaceRef& s) {
    SurfaceRef copy = s ? CopySurface(*s) : nullptr;
    if (!copy) return nullptr;
    return Bitmap_Insert(std::make_shared<BitmapObject>(copy));
}

bool Decode(HICON icon, uintptr_t* key) {
    auto value = reinterpret_cast<uintptr_t>(icon);
    if ((value & ~kSerialMask) != kIconTag || (value & kSerialMask) == 0) return false;
    *key = value;
    return true;
}

}  // namespace

}  // namespace platform::gdi

using namespace platform::gdi;

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmMask) return Fail(ERROR_INVALID_PARAMETER, nullptr);
    Icon icon;
    icon.isIcon = info->fIcon ? TRUE : FALSE;
    icon.mask = CopyOf(info->hbmMask);
    if (!icon.mask) return nullptr;
    if (info->hbmColor) {
        icon.colour = CopyOf(info->hbmColor);
        if (!icon.colour) return nullptr;
    }
    if (icon.isIcon) {
        // A monochrome icon's mask is twice its height (AND over XOR).
        const int32_t height = icon.colour ? icon.mask->Height() : icon.mask->Height() / 2;
        icon.hotX = DWORD(icon.mask->Width() / 2);
        icon.hotY = DWORD(height / 2);
    } else {
        icon.hotX = info->xHotspot;
        icon.hotY = info->yHotspot;
    }

    IconTable& t = Icons();
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.icons.size() >= kSerialMask) return Fail(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    uintptr_t key;
    do {
        key = kIconTag | t.next;
        t.next = (t.next & kSerialMask) == kSerialMask ? 1 : t.next + 1;
    } while (t.icons.count(key));
    t.icons.emplace(key, std::move(icon));
    return reinterpret_cast<HICON>(key);
}

BOOL GetIconInfo(HICON handle, ICONINFO* info) {
    if (!info) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    uintptr_t key;
    Icon icon;
    {
        IconTable& t = Icons();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = Decode(handle, &key) ? t.icons.find(key) : t.icons.end();
        if (it == t.icons.end()) return Fail(ERROR_INVALID_CURSOR_HANDLE, FALSE);
        icon = it->second;  // the surfaces are never written, so sharing them is safe
    }
    HBITMAP mask = NewBitmap(icon.mask);
    if (!mask) return FALSE;
    HBITMAP colour = nullptr;
    if (icon.colour && (colour = NewBitmap(icon.colour)) == nullptr) {
        DeleteObject(mask);
        return FALSE;
    }
    info->fIcon = icon.isIcon;
    info->xHotspot = icon.hotX;
    info->yHotspot = icon.hotY;
    info->hbmMask = mask;
    info->hbmColor = colour;
    return TRUE;
}

BOOL DestroyIcon(HICON handle) {
    uintptr_t key;
    Icon dropped;  // released after unlocking
    IconTable& t = Icons();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = Decode(handle, &key) ? t.icons.find(key) : t.icons.end();
    if (it == t.icons.end()) return Fail(ERROR_INVALID_CURSOR_HANDLE, FALSE);
    dropped = std::move(it->second);
    t.icons.erase(it);
    return TRUE;
}
