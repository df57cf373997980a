// The real proxies scripts/proxies.sh runs on loopback (dante for SOCKS,
// squid for HTTP, with and without a login), for tests that connect through
// them. Header-only: the script's place comes from the test program's
// OSTREL_SOURCE_DIR.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace testsupport {

// Runs scripts/proxies.sh with `args`: the first line it prints (the port of
// a proxy it started), or "" when it fails.
inline std::string ProxyScript(const std::string& args) {
    const std::string command = "bash '" + std::string(OSTREL_SOURCE_DIR) + "/scripts/proxies.sh' " + args;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "";
    char line[64] = {};
    std::string out = fgets(line, sizeof line, p) ? line : "";
    return pclose(p) == 0 ? out : "";
}

// A proxy of `kind` ("socks", "ntlm", ...) with its files in `folder`,
// running while this object lives. The proxies run as an unprivileged user:
// the folders above `folder` must let them pass.
class ScopedProxy {
public:
    ScopedProxy(const std::string& kind, std::string folder)
        : m_folder(std::move(folder)), m_port(std::atoi(ProxyScript("start " + kind + " " + m_folder).c_str())) {}
    ~ScopedProxy() { Stop(); }
    ScopedProxy(const ScopedProxy&) = delete;
    ScopedProxy& operator=(const ScopedProxy&) = delete;

    // Its port on 127.0.0.1; 0 when it did not start.
    int Port() const { return m_port; }
    // Stops it now (a proxy writes some of its log only when it ends).
    void Stop() {
        if (m_stopped) return;
        m_stopped = true;
        ProxyScript("stop " + m_folder);
    }

private:
    std::string m_folder;
    int m_port;
    bool m_stopped = false;
};

}  // namespace testsupport
