// Modules that are only a folder of pictures.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <string>

namespace platform::classlib {

// A module of the program's own whose resources are the pictures in
// `folder` (system spelling, relative to the installation directory),
// registered on first use: a
// program or library that brings its own pictures loads them with
// LoadBitmap, LoadIcon and LoadImage on this handle. The same folder always
// gives the same handle, different folders different ones. The handle is no
// library: FreeLibrary refuses it.
PLATFORM_API HINSTANCE ResourceModule(const std::string& folder);

}  // namespace platform::classlib
