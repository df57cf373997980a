// Test support: a fresh temporary directory, and nginx on loopback started
// through scripts/nginx.sh with the downloader tests' configuration.
#pragma once

#include "support/Scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace inet_test {

// A directory of its own under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir : public testsupport::ScratchDir {
public:
    TempDir() : ScratchDir("inet") {}
    bool ok() const { return !Path().empty(); }
    const std::string& path() const { return Path(); }
    std::string operator/(const std::string& name) const { return Path(name); }
};

// Changes into a fresh temporary directory for the life of the object.
class ScopedChdir : public testsupport::ScratchDir {
public:
    ScopedChdir() : ScratchDir("inet", Enter::Yes) {}
    bool ok() const {
        std::error_code ec;
        return !Path().empty() && std::filesystem::equivalent(std::filesystem::current_path(ec), Path(), ec);
    }
    const std::string& path() const { return Path(); }
};

inline bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Deterministic bytes that differ at every offset of interest.
inline std::string Pattern(size_t size, unsigned seed = 1) {
    std::string s(size, '\0');
    uint32_t x = 2463534242u ^ seed;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}

inline std::string SourceDir() {
    const char* env = std::getenv("OSTREL_SOURCE_DIR");
    return env && *env ? env : OSTREL_SOURCE_DIR;
}

// nginx serving `docroot` (tests/LibSrc/download/nginx.conf.in). Start()
// fails with a message when the server cannot run; tests then fail.
class LoopbackNginx {
public:
    ~LoopbackNginx() { Stop(); }

    bool Start(const std::string& docroot, std::string* error) {
        if (!m_work.ok()) {
            *error = "no temporary directory";
            return false;
        }
        std::string cmd = "'" + SourceDir() + "/scripts/nginx.sh' start '" + m_work.path() + "' '" +
                          docroot + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) {
            *error = "cannot run scripts/nginx.sh";
            return false;
        }
        std::string out;
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
        int status = pclose(p);
        m_port = status == 0 ? std::atoi(out.c_str()) : 0;
        if (m_port <= 0) {
            *error = "nginx did not start: " + out;
            return false;
        }
        m_running = true;
        return true;
    }

    void Stop() {
        if (!m_running) return;
        m_running = false;
        std::string cmd = "'" + SourceDir() + "/scripts/nginx.sh' stop '" + m_work.path() + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "nginx stop failed\n");
    }

    int Port() const { return m_port; }
    std::string Host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string Url(const std::string& path) const { return "http://" + Host() + path; }
    std::string AccessLog() const { return ReadFile(m_work / "access.log"); }
    // nginx logs a request once it has finished with it, which may be just
    // after the client read the last byte: wait for the line (a minute of
    // real time only ends a hung run).
    bool WaitLogged(const std::string& text) const {
        for (int i = 0; i < 12000; ++i) {
            if (AccessLog().find(text) != std::string::npos) return true;
            usleep(5000);
        }
        return false;
    }

private:
    TempDir m_work;
    int m_port = 0;
    bool m_running = false;
};

}  // namespace inet_test
