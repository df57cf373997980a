// The GDI object table: every pen, brush, font, bitmap, region, palette and
// device context is a record here, reached through a generation-checked
// handle.
//
// A handle value is (generation << 20) | (slot + 1) with a 20-bit slot and
// a generation that starts at 1, so values are never small integers (FillRect
// takes COLOR_x + 1 in place of a brush) and a deleted handle does not name a
// newer object until its slot has been reused some 2^11 times. Records are
// shared: a DC holding a selected object keeps it alive after its handle is
// deleted.
#pragma once

#include "platform/Gdi.h"
#include "platform/Kernel.h"

#include <memory>

namespace platform::gdi {

enum class ObjectKind : uint8_t {
    Pen = OBJ_PEN,
    Brush = OBJ_BRUSH,
    Dc = OBJ_DC,
    Palette = OBJ_PAL,
    Font = OBJ_FONT,
    Bitmap = OBJ_BITMAP,
    Region = OBJ_REGION,
};

class GdiObject {
public:
    explicit GdiObject(ObjectKind kind) : m_kind(kind) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    ObjectKind Kind() const { return m_kind; }
    HGDIOBJ Handle() const { return m_handle; }
    bool IsStock() const { return m_stock; }

private:
    friend HGDIOBJ Gdi_Insert(const std::shared_ptr<GdiObject>&, bool);
    ObjectKind m_kind;
    HGDIOBJ m_handle = nullptr;
    bool m_stock = false;
};

using ObjectRef = std::shared_ptr<GdiObject>;

// Gives `object` a handle; null when the table is full (ERROR_NOT_ENOUGH_MEMORY).
HGDIOBJ Gdi_Insert(const ObjectRef& object, bool stock = false);
// The live record of `handle`, or null (ERROR_INVALID_HANDLE is set then).
ObjectRef Gdi_Find(HGDIOBJ handle);
// Drops the handle; the record lives on while others hold it.
void Gdi_Remove(HGDIOBJ handle);

template <class T>
std::shared_ptr<T> Gdi_Get(HGDIOBJ handle) {
    ObjectRef object = Gdi_Find(handle);
    if (!object || object->Kind() != T::kKind) {
        if (object) SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(object);
}

}  // namespace platform::gdi
