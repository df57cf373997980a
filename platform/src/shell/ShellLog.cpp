/*
 * Records shell service messages: each line is printed to standard error, then added to a shared
 * queue that keeps the latest 200 lines and drops the oldest. ShellLog copies that queue and
 * ClearShellLog empties it, both under the same mutex.
 */
#include "shell/ShellLog.h"

#include "platform/Shell.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {
constexpr size_t kLogLimit = 200;
std::mutex g_logLock;
std::deque<std::string>& Lines() {
    static auto* lines = new std::deque<std::string>;
    return *lines;
}
}  // namespace

namespace platform::shell {
void Log(const std::string& line) {
    std::fprintf(stderr, "shell: %s\n", line.c_str());
    std::lock_guard<std::mutex> guard(g_logLock);
    Lines().push_back(line);
    if (Lines().size() > kLogLimit) Lines().pop_front();
}
}  // namespace platform::shell

namespace platform {
std::vector<std::string> ShellLog() {
    std::lock_guard<std::mutex> guard(g_logLock);
    return std::vector<std::string>(Lines().begin(), Lines().end());
}
void ClearShellLog() {
    std::lock_guard<std::mutex> guard(g_logLock);
    Lines().clear();
}
}  // namespace platform
