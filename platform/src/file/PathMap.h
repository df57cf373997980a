// Mapping between the system's paths (GBK or UTF-16, '\', case-insensitive)
// and host paths (UTF-8, '/', case-sensitive). See platform/File.h.
#pragma once

#include "platform/Types.h"

#include <string>
#include <string_view>

namespace platform::file {

// The host spelling of a system path without looking at the disk: GBK to
// UTF-8 (bytes kept when they are not valid GBK) and '\' to '/'.
std::string HostSpelling(std::string_view systemPath);
std::string HostSpelling(const WCHAR* systemPath);

// Resolves a host-spelt path against the disk: returns it unchanged when it
// exists, else looks each missing component up case-insensitively; the
// first component found in no spelling and the rest stay as written.
std::string Resolve(const std::string& hostPath);

// A host name (UTF-8) in the system's 8-bit form (GBK, raw when not UTF-8).
std::string HostNameToSystem(std::string_view hostName);

// Case-insensitive (ASCII letters) comparison of host names; UTF-8 bytes
// outside ASCII compare exactly.
bool HostNamesEqualNoCase(std::string_view a, std::string_view b);

// The directory part of a host path ("." for a bare name).
std::string ParentOf(const std::string& hostPath);

}  // namespace platform::file
