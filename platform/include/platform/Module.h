// Loading libraries at run time (LoadLibrary, GetProcAddress, FreeLibrary).
//
// Game modules are shared objects. LoadLibraryA maps the name as every file
// name is mapped (platform::MapPath: '\' to '/', GBK to UTF-8, case-
// insensitive lookup), makes it absolute under the current directory and
// opens exactly that file with dlopen(RTLD_NOW | RTLD_LOCAL): a library is
// never looked for along LD_LIBRARY_PATH or the system folders, so a name
// in a configuration file cannot pick up a library from elsewhere.
//
// GetProcAddress takes a name, or an ordinal as MAKEINTRESOURCEA(n). The
// ordinals of the game-module contract map to their exported C names:
// 1 GameModule_CreateCreator, 2 GameModule_GetVersion,
// 3 GameModule_ReleaseCreator; other ordinals find nothing.
//
// Failures set the last error (ERROR_MOD_NOT_FOUND 126 for a library that
// does not load, ERROR_PROC_NOT_FOUND 127 for a missing export,
// ERROR_INVALID_HANDLE for a module that is not loaded) and write the
// loader's own text (dlerror) to the module log below.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <string>
#include <vector>

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L

using FARPROC = void (*)();

PLATFORM_API HMODULE LoadLibraryA(LPCSTR name);
PLATFORM_API HMODULE LoadLibraryW(LPCWSTR name);
// Null when the export is missing; cast to the export's own type.
PLATFORM_API FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Drops one load of the module; the library is unloaded with its last.
PLATFORM_API BOOL FreeLibrary(HMODULE module);

namespace platform {

// What the loader refused or could not do, newest last (at most 200 lines;
// also written to stderr).
PLATFORM_API std::vector<std::string> ModuleLog();
PLATFORM_API void ClearModuleLog();
// Libraries loaded now through LoadLibrary, counting repeated loads once.
PLATFORM_API size_t LoadedModuleCount();

}  // namespace platform
