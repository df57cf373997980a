// The nested modal loop of the window system, which its message boxes,
// scroll bars and moving and sizing run, and the class library's dialogs,
// menus and colour dialog too (classlib/Dialog.h includes this header).
//
// It runs on the caller's queue: every message of every window keeps
// running, each seen first by the loop's own filter, then by the class
// library's PreTranslateMessage chain (the modal window's tree for its own
// messages, the application's for the others), then translated and
// dispatched. WM_QUIT ends the loop and is posted again for the loop
// outside it.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Message.h"
#include "platform/Types.h"

#include <functional>

namespace platform {

// Tests reach modal loops through this hook: it is called with the modal
// window each time a modal loop finds its queue empty, and may inject input,
// pump, take snapshots and end the loop. Without a hook an idle loop waits
// for messages. A loop whose hook leaves it idle 10,000 times in a row ends
// with -1, so a broken test fails instead of hanging.
using ModalHook = std::function<void(HWND modal)>;
PLATFORM_API void SetModalHook(ModalHook hook);
// Whether a hook is installed: a test drives the modal loops, so a system
// message box that no person sees waits for it as a window.
PLATFORM_API bool ModalHookInstalled();

// Runs a modal loop for `modal` until `done` answers true. `filter`, when
// given, sees each message first and answers true for one it consumed.
// Done when `done` ended it, Quit when WM_QUIT did (posted again), Abandoned
// when the modal hook left it idle too long.
enum class ModalEnd { Done, Quit, Abandoned };
using ModalFilter = std::function<bool(MSG&)>;
PLATFORM_API ModalEnd RunModalLoop(HWND modal, const std::function<bool()>& done, const ModalFilter& filter = nullptr);

}  // namespace platform
