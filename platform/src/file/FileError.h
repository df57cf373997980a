// Error reporting shared by the file functions: one statement sets the last
// error and returns the Win32 failure value.
#pragma once

#include "kernel/Fail.h"
#include "platform/Kernel.h"

#include <string>

namespace platform::file {

// The Win32 code for an errno of an operation on `hostPath`. A missing name
// gives ERROR_FILE_NOT_FOUND when its directory exists, else
// ERROR_PATH_NOT_FOUND, as Windows tells the two apart.
DWORD ErrorForPath(int err, const std::string& hostPath);

}  // namespace platform::file
