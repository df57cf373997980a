// Run-time class information: CObject, CRuntimeClass and the DECLARE_/
// IMPLEMENT_ DYNAMIC and DYNCREATE macros. Class names are the ones the
// system registers ("CODDialog", "WndWebExplorer"...), found by name with
// CRuntimeClass::FromName.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

class CObject;

struct PLATFORM_API CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class, or null when the class is not DYNCREATE.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // A class declared DYNAMIC or DYNCREATE, by its name; null when unknown.
    static const CRuntimeClass* FromName(const char* name);
    // Called by the IMPLEMENT_ macros.
    static void Register(const CRuntimeClass* cls);
};

namespace platform::classlib {
struct PLATFORM_API RuntimeClassRegistrar {
    explicit RuntimeClassRegistrar(const CRuntimeClass* cls) { CRuntimeClass::Register(cls); }
};
}  // namespace platform::classlib

class PLATFORM_API CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }
    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
};

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_DYNAMIC(name)                                 \
public:                                                       \
    static const CRuntimeClass class##name;                   \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(name) \
    DECLARE_DYNAMIC(name)       \
    static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(name, base, create)                                                    \
    const CRuntimeClass name::class##name = {#name, static_cast<int>(sizeof(name)), create,           \
                                             RUNTIME_CLASS(base)};                                     \
    const CRuntimeClass* name::GetRuntimeClass() const { return RUNTIME_CLASS(name); }                \
    static const platform::classlib::RuntimeClassRegistrar registrar_##name(RUNTIME_CLASS(name));

#define IMPLEMENT_DYNAMIC(name, base) IMPLEMENT_RUNTIMECLASS_(name, base, nullptr)

#define IMPLEMENT_DYNCREATE(name, base)                     \
    CObject* name::CreateObject() { return new name; }      \
    IMPLEMENT_RUNTIMECLASS_(name, base, &name::CreateObject)
