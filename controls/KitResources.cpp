// The lobby's resource table, as far as the kit needs it.
#include "controls/KitResources.h"

#include <mutex>

namespace COD {

namespace {

platform::classlib::DialogTemplate Popup(short cx, short cy) {
    platform::classlib::DialogTemplate t;
    t.style = WS_POPUP | WS_CLIPSIBLINGS;
    t.cx = cx;
    t.cy = cy;
    t.fontFace = u"\u5B8B\u4F53";
    t.pointSize = 9;
    return t;
}

}  // namespace

const char* DefaultDialogSkin() {
    RegisterKitResources();
    return "common\\default.ini";
}

void RegisterKitResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The program's module: no application object yet means the null module.
        for (HINSTANCE module : {static_cast<HINSTANCE>(nullptr), AfxGetResourceHandle()}) {
            platform::classlib::RegisterDialogTemplate(module, kTemplateEmptyPopup, Popup(200, 100));
            platform::classlib::RegisterDialogTemplate(module, kTemplateMessageBox, Popup(202, 87));
        }
    });
}

HCURSOR LoadHandCursor() {
    return static_cast<HCURSOR>(platform::classlib::LoadModuleIcon(AfxGetResourceHandle(), kCursorHand, true));
}

}  // namespace COD
