// Hands the message core the user layer's part of the window system.
#include "user/UserHooks.h"

#include "window/WindowHooks.h"

namespace platform::user {

namespace {

// Installed while the library loads, before any window can exist, as the
// common controls register their classes.
const bool kInstalled = (window::Window_InstallUserHooks(window::UserHooks{
                             User_NextPaintMessage, User_DefProc, User_TranslateMessage, User_CursorPos,
                             User_CalcClient, User_WindowCreated, User_ChildReparented, User_WindowDestroying,
                             User_DesktopInput}),
                         true);

}  // namespace

}  // namespace platform::user
