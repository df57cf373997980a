// The system message box as a window of the layer.
//
// A box is a top-level dialog window of the calling thread (class
// "#32770", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, owned by the
// owner's top-level window), so a desktop presenter makes it a managed
// dialog transient for its owner, and the input-script player finds it by
// its title like any other window. Inside it: the icon the type asks for,
// the text (a child with the id 0xFFFF whose window text is the message, so
// a script reads it), and the type's push buttons with their standard ids.
// Everything lives on the stack of the call that shows it: the call runs
// the box's modal loop and destroys the window before it returns.
#pragma once

#include "platform/Types.h"

#include <string>
#include <vector>

namespace platform::user {

// The id of the box's text child, as the system's boxes give it.
constexpr int kMessageBoxTextId = 0xFFFF;

struct MessageBoxButton {
    int id;                // IDOK, IDCANCEL, ...
    const char16_t* label; // with the '&' of its access key
};

// The buttons of a type (its MB_TYPEMASK bits) in the order they stand, and
// the answer Escape and closing give (0: the type cannot be closed). False
// for a type the layer does not know.
bool User_MessageBoxButtons(UINT type, std::vector<MessageBoxButton>* buttons, int* escapeAnswer);

// The id of the type's default button: the one MB_DEFBUTTON2, 3 or 4 names
// when the type has that many, else the first. 0 for a type the layer does
// not know.
int User_MessageBoxDefault(UINT type);

// Whether nobody can answer a box now. On a desktop (a presenter other than
// headless in force) a person can. Where no person sees the box, a test's
// modal hook (platform::SetModalHook) or an input script that plays
// (present/ScriptPlayer.h) answers it as it drives any window; with
// neither, nobody can, and a box would wait for ever: it is answered with
// its default button instead. The presenter must have been chosen.
bool User_NobodyAnswersBoxes();

// An input script began or ended playing. When the last one ends, every
// box still waiting where no person sees it is answered with its default
// button. Any thread.
void User_InputScriptStarted();
void User_InputScriptEnded();

// Shows the box and runs its modal loop until it is answered. Returns the
// id of the button that answered, or 0 when the box ended without one (its
// window destroyed, the thread's WM_QUIT, a modal hook that gave up). The
// caption is shown as given (the caller turns "" into "Error"). A box no
// person sees is answered with its default button once nobody else can
// answer it (the script that might have ended).
int User_RunMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type);

// True when the icon bits of `type` name one of the four icons
// (MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONQUESTION).
bool User_MessageBoxHasIcon(UINT type);

// Draws the 32 x 32 picture of the icon `type` names with its top left at
// (x, y) over `background`; nothing for a type without an icon.
void User_DrawMessageBoxIcon(HDC dc, int x, int y, UINT type, COLORREF background);

}  // namespace platform::user
