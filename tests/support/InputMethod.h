// The real input method scripts/input-method.sh runs (Fcitx 5 with pinyin,
// over a D-Bus session bus of its own) on a test's X display, for tests of
// text typed in Chinese. Header-only: the script's place comes from the test
// program's OSTREL_SOURCE_DIR.
#pragma once

#include "support/Desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// An input method on `display` with its files in `folder`, running while
// this object lives. Pinyin is active in every new input context: typing
// "nihao" and Space commits "你好".
class ScopedInputMethod {
public:
    ScopedInputMethod(const std::string& display, std::string folder) : m_folder(std::move(folder)) {
        FILE* p = popen(Command("start", display).c_str(), "r");
        if (!p) return;
        char line[512];
        std::vector<std::string> lines;
        while (std::fgets(line, sizeof line, p)) {
            std::string entry = line;
            if (!entry.empty() && entry.back() == '\n') entry.pop_back();
            if (entry.find('=') != std::string::npos) lines.push_back(entry);
        }
        if (pclose(p) == 0) m_environment = std::move(lines);
    }
    ~ScopedInputMethod() {
        if (FILE* p = popen(Command("stop", "").c_str(), "r")) pclose(p);
    }
    ScopedInputMethod(const ScopedInputMethod&) = delete;
    ScopedInputMethod& operator=(const ScopedInputMethod&) = delete;

    bool Started() const { return !m_environment.empty(); }
    // What a client sets to reach it, NAME=value each: the bus address,
    // XMODIFIERS, SDL_IM_MODULE and a UTF-8 LC_CTYPE. Empty when it did not
    // start (the reason is in the test's output and in the folder's logs).
    const std::vector<std::string>& Environment() const { return m_environment; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string Command(const char* verb, const std::string& display) const {
        std::string command = "bash '" + std::string(OSTREL_SOURCE_DIR) + "/scripts/input-method.sh' ";
        if (!display.empty()) command = "DISPLAY='" + display + "' " + command;
        return command + verb + " '" + m_folder + "'";
    }

    std::string m_folder;
    std::vector<std::string> m_environment;
};

// The input method of a desktop suite's process, as its PresenterDesktop's
// `beforePresenter` starts it: on the desktop, with its files in the
// desktop's home, and its environment set in the process, where SDL reads it
// as it starts. It runs until the process ends.
inline void StartProcessInputMethod(Desktop& desktop) {
    static ScopedInputMethod inputMethod(desktop.display(), desktop.home() + "/input-method");
    ASSERT_TRUE(inputMethod.Started()) << "the input method did not start (see its logs in " << inputMethod.Folder()
                                       << ")";
    for (const std::string& entry : inputMethod.Environment()) {
        const size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

}  // namespace testsupport
