/*
 * Keeps runtime class descriptors for the CObject hierarchy. Register adds a descriptor to a
 * process-wide list guarded by a mutex, and FromName searches that list by name, answering
 * "CObject" directly without taking the lock. IsDerivedFrom needs no registry; it walks the
 * m_pBaseClass chain.
 */
#include "platform/classlib/Object.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<const CRuntimeClass*> classes;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // The walk starts at this class itself, so a class counts as derived from itself, and it stops
    // at the null base of the root.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return true;
    return false;
}

void CRuntimeClass::Register(const CRuntimeClass* cls) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.classes.push_back(cls);
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
    if (!name) return nullptr;
    // A duplicate name in the list resolves to whichever descriptor was registered first.
    if (std::strcmp(name, "CObject") == 0) return &CObject::classCObject;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const CRuntimeClass* c : r.classes)
        if (std::strcmp(c->m_lpszClassName, name) == 0) return c;
    return nullptr;
}
