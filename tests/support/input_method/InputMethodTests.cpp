// A real input method on a desktop: Fcitx 5 with pinyin, started by
// scripts/input-method.sh on a desktop of the suite's own (Xvfb with
// openbox), with keys typed through the X server by xdotool. ime_probe, a
// small SDL2 program, stands in for an SDL window of the lobby: what it
// prints is what such a window gets. Every wait watches for a line or for
// the screen's state; the watchdogs only end a hung run.
#include "support/Desktop.h"
#include "support/InputMethod.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWatchdog = std::chrono::seconds(30);

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// ime_probe started with `env`, its standard output read line by line.
class Probe {
public:
    explicit Probe(const std::vector<std::string>& env) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        testsupport::SpawnOptions options;
        options.env = &env;
        options.stdoutFd = fds[1];
        m_pid = testsupport::Spawn({IME_PROBE, "--watchdog", "60"}, options);
        close(fds[1]);
        m_out = fds[0];
    }
    // A probe that took its text ends by itself (a signal then could meet
    // it in SDL_Quit, after SDL gave the default handlers back); one that
    // did not (a failed test) turns SIGTERM into a quit and ends cleanly.
    ~Probe() {
        if (m_out >= 0) close(m_out);
        if (m_pid <= 0) return;
        if (!m_tookText) kill(m_pid, SIGTERM);
        if (testsupport::WaitExit(m_pid, 30000) != 0) ADD_FAILURE() << "ime_probe failed";
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The next line that starts with `prefix`, passing over others (each
    // kept in Seen()); "" when the probe ended or the watchdog ran out.
    std::string Next(const std::string& prefix) {
        const auto deadline = Clock::now() + kWatchdog;
        for (;;) {
            const auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                m_seen.push_back(line);
                if (line.compare(0, 5, "text ") == 0) m_tookText = true;
                if (line.compare(0, prefix.size(), prefix) == 0) return line;
                continue;
            }
            pollfd p{m_out, POLLIN, 0};
            if (m_out < 0 || poll(&p, 1, MillisecondsLeft(deadline)) <= 0) return "";
            char chunk[256];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0) return "";
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    const std::vector<std::string>& Seen() const { return m_seen; }

private:
    pid_t m_pid = 0;
    int m_out = -1;
    std::string m_buffer;
    std::vector<std::string> m_seen;
    bool m_tookText = false;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += "  " + line + "\n";
    return out;
}

class InputMethodDesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_desktop = new testsupport::Desktop();
        if (s_desktop->ok() && s_desktop->StartWindowManager())
            s_inputMethod =
                new testsupport::ScopedInputMethod(s_desktop->display(), s_desktop->home() + "/input-method");
    }
    static void TearDownTestSuite() {
        delete s_inputMethod;
        s_inputMethod = nullptr;
        delete s_desktop;
        s_desktop = nullptr;
    }
    void SetUp() override {
        // scripts/input-method.sh says on standard error why it failed.
        ASSERT_TRUE(s_inputMethod && s_inputMethod->Started()) << "no desktop with an input method";
    }

    // The environment of a client of the input method, with `unset` removed.
    static std::vector<std::string> ClientEnvironment(const std::vector<std::string>& unset = {}) {
        std::vector<std::string> env = s_desktop->Environment(s_inputMethod->Environment());
        for (const std::string& name : unset)
            env.erase(
                std::remove_if(env.begin(), env.end(),
                               [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; }),
                env.end());
        return env;
    }

    // xdotool with `args` on the desktop, through the X server.
    static void Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(0, s_desktop->Tool(argv).status) << "xdotool failed";
    }

    static testsupport::Desktop* s_desktop;
    static testsupport::ScopedInputMethod* s_inputMethod;
};

testsupport::Desktop* InputMethodDesktop::s_desktop = nullptr;
testsupport::ScopedInputMethod* InputMethodDesktop::s_inputMethod = nullptr;

// SDL reaches Fcitx over D-Bus with SDL_IM_MODULE=fcitx, and also when a
// desktop sets only XMODIFIERS=@im=fcitx, as many do.
TEST_F(InputMethodDesktop, PinyinCommitsChineseToAnSdlWindow) {
    struct Row {
        const char* name;
        std::vector<std::string> unset;
    };
    const Row rows[] = {
        {"SDL_IM_MODULE and XMODIFIERS", {}},
        {"XMODIFIERS alone", {"SDL_IM_MODULE"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Probe probe(ClientEnvironment(row.unset));
        ASSERT_NE("", probe.Next("ready ")) << Joined(probe.Seen());
        Xdotool({"type", "nihao"});
        // The composition is the application's to show; its last form
        // before the choice is the syllables.
        EXPECT_EQ("editing 0 6 ni hao", probe.Next("editing 0 6 ")) << Joined(probe.Seen());
        Xdotool({"key", "space"});
        EXPECT_EQ("text 你好", probe.Next("text ")) << Joined(probe.Seen());
    }
}

// The candidate window opens just below the rectangle the program gave
// SDL_SetTextInputRect, where an edit's caret is.
TEST_F(InputMethodDesktop, CandidateWindowOpensBelowTheTextRectangle) {
    const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(s_desktop->display().c_str()), XCloseDisplay);
    ASSERT_TRUE(x);
    Probe probe(ClientEnvironment());
    const std::string ready = probe.Next("ready ");
    int rectX = 0, rectY = 0, rectW = 0, rectH = 0;
    ASSERT_EQ(4, std::sscanf(ready.c_str(), "ready %d %d %d %d", &rectX, &rectY, &rectW, &rectH))
        << Joined(probe.Seen());
    Xdotool({"type", "nihao"});
    ASSERT_NE("", probe.Next("editing 0 6 ")) << Joined(probe.Seen());

    // Fcitx draws its candidates in a window of its own named so; it is
    // mapped and moved after the composition reached the program.
    int seenX = -1, seenY = -1;
    const auto candidatesPlaced = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        bool placed = false;
        if (!XQueryTree(x.get(), DefaultRootWindow(x.get()), &root, &parent, &children, &count)) return false;
        for (unsigned i = 0; i < count && !placed; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes;
            if (!XFetchName(x.get(), children[i], &name)) continue;
            const bool candidates = std::string(name) == "Fcitx5 Input Window";
            XFree(name);
            if (!candidates || !XGetWindowAttributes(x.get(), children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            seenX = attributes.x;
            seenY = attributes.y;
            placed = seenX == rectX && seenY == rectY + rectH;
        }
        if (children) XFree(children);
        return placed;
    };
    EXPECT_TRUE(s_desktop->WaitFor(candidatesPlaced))
        << "the candidate window was last seen at " << seenX << "," << seenY << "; the text rectangle is " << rectX
        << "," << rectY << " " << rectW << "x" << rectH;
    // The screen as a person would see it, for a look at the candidates.
    s_desktop->SnapshotScreen(std::string(SNAPSHOT_DIR) + "/input_method_candidates.png");
    Xdotool({"key", "space"});
    EXPECT_EQ("text 你好", probe.Next("text ")) << Joined(probe.Seen());
}

}  // namespace
