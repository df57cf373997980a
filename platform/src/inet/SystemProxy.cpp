#include "inet/SystemProxy.h"

#include "platform/WinInet.h"

namespace platform::inet {

ProxySetting ReadSystemProxy() {
    // FIXME: read ProxyEnable, ProxyServer and ProxyOverride from the registry store.
    return ProxySetting{INTERNET_OPEN_TYPE_DIRECT, {}, {}};
}

}  // namespace platform::inet
