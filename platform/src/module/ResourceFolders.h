// A module's resources as a folder of pictures: the folder each module
// registered, and its pictures found there by kind and id. What LoadIcon,
// LoadCursor, LoadBitmap and LoadImage read for a module handle, and the
// whole of a module that ResourceModule makes of a folder.
#pragma once

#include "platform/Types.h"

#include <string>

namespace platform::module {

// The folder (system spelling, relative to the installation directory) a
// module's pictures are read from from now on; "res" when the module
// registers none. Any thread.
void Module_RegisterResourceFolder(HINSTANCE module, const std::string& folder);

// A module's picture by id: "<folder>\bitmap\<id>.bmp" for IMAGE_BITMAP,
// "<folder>\icon\<id>.ico" for IMAGE_ICON, "<folder>\cursor\<id>.cur" for
// IMAGE_CURSOR, decoded as LoadImage does. Null, with the last error set,
// when the module has no such picture or its file is bad.
HANDLE Module_LoadPicture(HINSTANCE module, UINT id, UINT type, int cx, int cy, UINT flags);

// A module's icon or cursor by id at the standard size; null when it has
// none.
HICON Module_LoadIcon(HINSTANCE module, UINT id, bool cursor);

}  // namespace platform::module
