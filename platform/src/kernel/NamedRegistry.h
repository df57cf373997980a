// Back ends registered by name while the library loads and chosen by name
// later. Registration may run from static constructors in any order, so the
// list lives in storage that is made on first use and never destroyed
// (threads may look a back end up while the process ends).
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform::kernel {

template <typename Factory>
class NamedRegistry {
public:
    // The one registry of this kind of factory.
    static NamedRegistry& Instance() {
        static auto* registry = new NamedRegistry;
        return *registry;
    }

    void Add(const char* name, Factory make) {
        if (!name || !make) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.emplace_back(name, make);
    }

    // The factory registered last under `name`, or null.
    Factory Find(const std::string& name) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        Factory found = nullptr;
        for (const auto& [entryName, make] : m_entries)
            if (entryName == name) found = make;
        return found;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Factory>> m_entries;
};

}  // namespace platform::kernel
