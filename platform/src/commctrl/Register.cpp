// The standard control classes exist as soon as the layer is loaded, as
// the system's own classes do.
#include "commctrl/Controls.h"

#include "platform/CommCtrl.h"

#include <mutex>

namespace platform::commctrl {

void RegisterControls() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterEdit();
    });
}

namespace {

struct AtLoad {
    AtLoad() { RegisterControls(); }
};
const AtLoad atLoad;

}  // namespace

}  // namespace platform::commctrl

void InitCommonControls() { platform::commctrl::RegisterControls(); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    platform::commctrl::RegisterControls();
    return TRUE;
}
