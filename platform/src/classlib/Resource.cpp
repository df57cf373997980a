// The per-module resource tables.
#include "platform/classlib/Resource.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::classlib {
namespace {

struct Tables {
    std::mutex mutex;
    // Templates are handed out by pointer, so each lives in its own block
    // and stays put while others are added.
    std::map<std::pair<HINSTANCE, UINT>, std::shared_ptr<const DialogTemplate>> dialogs;
};

Tables& TheTables() {
    static Tables* tables = new Tables;
    return *tables;
}

}  // namespace

void RegisterDialogTemplate(HINSTANCE module, UINT id, DialogTemplate dialog) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.dialogs[{module, id}] = std::make_shared<const DialogTemplate>(std::move(dialog));
}

const DialogTemplate* FindDialogTemplate(HINSTANCE module, UINT id) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.dialogs.find({module, id});
    return it == t.dialogs.end() ? nullptr : it->second.get();
}

void ForgetModuleResources(HINSTANCE module) {
    Tables& t = TheTables();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto it = t.dialogs.begin(); it != t.dialogs.end();)
        it = it->first.first == module ? t.dialogs.erase(it) : std::next(it);
}

}  // namespace platform::classlib
