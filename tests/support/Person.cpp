/*
 * Gives tests a person's input through xdotool and steps inside modal loops. Person keeps the pid
 * of its running tool: Does starts the tool on one turn and ends the step on a later one, while
 * the Last forms only start it and Finish waits for it. ModalSteps holds the platform's modal hook
 * while it lives and advances one step per idle turn of an accepted window.
 */
#include "support/Person.h"

#include "support/PresenterDesktop.h"
#include "support/TestWindow.h"

#include "platform/Windows.h"
#include "platform/classlib/Dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>

namespace testsupport {

namespace {

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

pid_t Person::Start(const std::vector<std::string>& words) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), words.begin(), words.end());
    const pid_t pid = TheDesktop().StartTool(argv);
    EXPECT_GT(pid, 0) << "xdotool could not be started";
    return pid;
}

// With m_running 0 the call only starts the tool, so a step takes at least two turns. Later turns
// return false until the tool has ended and `then` holds, and only then is m_running cleared for
// the next step.
bool Person::Does(const std::vector<std::string>& words, const std::function<bool()>& then) {
    if (!m_running) {
        m_running = Start(words);
        return false;
    }
    int status = -1;
    if (m_running > 0 && !TheDesktop().Ended(m_running, &status)) return false;
    if (!then()) return false;
    m_running = 0;
    return true;
}

bool Person::ClicksAt(POINT at, const std::function<bool()>& then) {
    return Does(PointerTo(at.x, at.y, {"click", "1"}), then);
}

bool Person::ClicksInto(HWND dialog, int id, const std::function<bool()>& then) {
    return ClicksAt(CenterOf(GetDlgItem(dialog, id)), then);
}

bool Person::LastDoes(const std::vector<std::string>& words) {
    m_running = Start(words);
    return true;
}

bool Person::LastClickAt(POINT at) { return LastDoes(PointerTo(at.x, at.y, {"click", "1"})); }

bool Person::LastClickInto(HWND dialog, int id) { return LastClickAt(CenterOf(GetDlgItem(dialog, id))); }

void Person::Finish() {
    int status = -1;
    // A pid of 0 or less leaves nothing to wait for; otherwise this thread's messages run until
    // the desktop reports that the tool ended.
    EXPECT_TRUE(PumpUntil([&] { return m_running <= 0 || TheDesktop().Ended(m_running, &status); }));
    m_running = 0;
}

ModalSteps::ModalSteps(std::function<bool(HWND)> of, std::vector<Step> steps, int watchdogSeconds)
    : m_of(std::move(of)), m_steps(std::move(steps)), m_limit(NowMs() + watchdogSeconds * 1000LL) {
    platform::SetModalHook([this](HWND modal) { Turn(modal); });
}

ModalSteps::~ModalSteps() { platform::SetModalHook(nullptr); }

void ModalSteps::Turn(HWND modal) {
    if (!m_of(modal)) return;
    if (m_expired) return;
    // At most one step advances per turn; once every step is done, turns only sleep.
    if (m_next < m_steps.size() && m_steps[m_next](modal)) ++m_next;
    if (NowMs() > m_limit) {
        ADD_FAILURE() << "step " << m_next << " never finished";
        m_expired = true;
        // A dialog cancels, a box gives its Escape answer.
        PostMessageW(modal, WM_CLOSE, 0, 0);
    }
    // The turns come as fast as the loop finds its queue empty; the tools
    // and the X server take their time.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void RunUntilDone(CDialog& dialog, std::vector<ModalSteps::Step> steps, INT_PTR expected) {
    // The hook holds while DoModal runs, and it is removed when `run` goes, after the dialog has
    // returned.
    ModalSteps run([&dialog](HWND modal) { return modal == dialog.m_hWnd; }, std::move(steps));
    EXPECT_EQ(dialog.DoModal(), expected);
    EXPECT_TRUE(run.Done()) << "step " << run.Next() << " never finished";
}

bool IsMessageBox(HWND window, const std::u16string& caption) {
    WCHAR name[16] = {};
    WCHAR title[256] = {};
    // "#32770" is the class name the system gives its dialogs and message boxes. A longer class
    // name is cut to 15 characters and fails the match.
    if (!GetClassNameW(window, name, 16) || std::u16string(name) != u"#32770") return false;
    GetWindowTextW(window, title, 256);
    return std::u16string(title) == caption;
}

}  // namespace testsupport
