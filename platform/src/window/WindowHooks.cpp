// The hooks of the layers above the message core, and what the core does
// before they are installed.
#include "window/WindowHooks.h"

namespace platform::window {

// Starts false, so until a presenter stores true, Window_Presenting() is false and the hooks
// documented as called only while presenting are not reached.
std::atomic<bool> g_windowPresenting{false};

namespace {

// Each default gives the answer that leads the caller down its "nothing here" path. For example,
// NothingFound returns null, so FindWindow with a title alone ends with ERROR_FILE_NOT_FOUND.
bool NoPaintMessage(HWND, UINT, UINT, MSG*) { return false; }
LRESULT NoDefProc(HWND, UINT, WPARAM, LPARAM, bool) { return 0; }
BOOL NoTranslation(const MSG*) { return FALSE; }
POINT NoCursor() { return POINT{0, 0}; }
void NoClientArea(HWND, bool) {}
void NoWindowNews(HWND) {}
void NoReparenting(HWND, HWND, const RECT&) {}
void NoPresenter() {}
void NoDesktopInput(const MSG&) {}
void NoRaise(HWND, bool) {}
void NoCursorChange(HCURSOR) {}
void NoCaretChange(HWND, const RECT&) {}
void NoPublishing() {}
bool NoProxy(HWND) { return false; }
HWND NothingFound(const std::u16string&) { return nullptr; }
LRESULT NoRemoteSend(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL NoRemotePost(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL NoRemoteWindow(HWND) { return FALSE; }
DWORD NoRemoteProcess(HWND) { return 0; }
BOOL NoPreTranslation(HWND, MSG*) { return FALSE; }

// Constant-initialised, so a hook called during another file's static
// initialisation finds a bare default rather than a null pointer.
UserHooks g_user{NoPaintMessage, NoDefProc,    NoTranslation,  NoCursor,
                 NoClientArea,   NoWindowNews, NoReparenting,  NoWindowNews,
                 NoDesktopInput};
// One default can fill several slots of the same signature: NoPresenter serves start, sync and
// bell, and NoRaise serves windowRaised and attention.
PresentHooks g_present{NoPresenter, NoPresenter,    NoWindowNews,   NoRaise,
                       NoRaise,     NoPresenter,    NoCursorChange, NoCaretChange};
RemoteHooks g_remote{NoPublishing, NoProxy, NothingFound, NoRemoteSend, NoRemotePost, NoRemoteWindow, NoRemoteProcess};
ClassLibHooks g_classLib{NoPreTranslation};

}  // namespace

// Overwrites the whole struct, so a layer hands over all of its pointers in one install. It takes
// no lock and relies on the rule that installs happen once, during static initialisation.
void Window_InstallUserHooks(const UserHooks& hooks) { g_user = hooks; }
void Window_InstallPresentHooks(const PresentHooks& hooks) { g_present = hooks; }
void Window_InstallRemoteHooks(const RemoteHooks& hooks) { g_remote = hooks; }
void Window_InstallClassLibHooks(const ClassLibHooks& hooks) { g_classLib = hooks; }

// Returns a reference to the global itself, so a caller always calls through whatever was
// installed last.
const UserHooks& Window_User() { return g_user; }
const PresentHooks& Window_Present() { return g_present; }
const RemoteHooks& Window_Remote() { return g_remote; }
const ClassLibHooks& Window_ClassLib() { return g_classLib; }

}  // namespace platform::window
