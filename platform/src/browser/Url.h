// Web addresses as the browser needs them: scheme, resolving a reference
// against a base, and the host path of a file: address.
#pragma once

#include "platform/PlatformApi.h"

#include <string>

namespace platform::browser {

// The scheme in lower case ("http", "file", ...), empty when there is none.
// Exported for the browser's URL tests only; not part of the layer's interface.
PLATFORM_API std::string UrlScheme(const std::string& url);
bool IsWebUrl(const std::string& url);  // http or https
// `ref` resolved against `base` (an absolute address); dot segments removed.
PLATFORM_API std::string ResolveUrl(const std::string& base, const std::string& ref);
// The path of a file: address with %XX decoded and backslashes as slashes;
// empty when `url` is no local file address.
PLATFORM_API std::string FileUrlPath(const std::string& url);
// The canonical path of an existing file or folder that lies inside `dir`
// (itself included), else empty.
PLATFORM_API std::string PathInside(const std::string& path, const std::string& dir);

}  // namespace platform::browser
