// Resources by id. Each module (a program, a game module, the updater)
// registers its own table; a null module handle is the program itself.
// Dialog templates and menus are defined in code; pictures are files of the
// installation directory (see LoadBitmap and friends).
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <string>
#include <vector>

namespace platform::classlib {

// One control of a dialog template: a window class by name with its text,
// id, style and rectangle in dialog units.
struct DialogItem {
    std::u16string className;
    std::u16string text;
    UINT id = 0;
    DWORD style = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    DWORD exStyle = 0;
};

// A dialog: caption, style, size in dialog units measured from the font
// (face and point size) on the face the font maps to, and its controls.
struct DialogTemplate {
    std::u16string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::u16string fontFace;
    WORD pointSize = 9;
    std::vector<DialogItem> items;
};

PLATFORM_API void RegisterDialogTemplate(HINSTANCE module, UINT id, DialogTemplate dialog);
// Null when the module has no such template.
PLATFORM_API const DialogTemplate* FindDialogTemplate(HINSTANCE module, UINT id);
// Drops a module's templates (a game module being unloaded).
PLATFORM_API void ForgetModuleResources(HINSTANCE module);

}  // namespace platform::classlib
