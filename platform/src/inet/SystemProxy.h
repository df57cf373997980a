// The system proxy setting, as the registry store keeps it under
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings.
#pragma once

#include "platform/Types.h"

#include <string>

namespace platform::inet {

struct ProxySetting {
    DWORD accessType;    // INTERNET_OPEN_TYPE_DIRECT or INTERNET_OPEN_TYPE_PROXY
    std::string proxy;   // ProxyServer, when enabled
    std::string bypass;  // ProxyOverride, when enabled
};

// Read afresh on each call, so a change takes effect for the next session.
ProxySetting ReadSystemProxy();

}  // namespace platform::inet
