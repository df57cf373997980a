// A person at the process's test desktop (PresenterDesktop): input given
// through the X server with xdotool, and the steps a test takes inside the
// modal loops (a dialog's, a message box's) that wait for that input.
//
// The tool runs beside the test while this thread's loops go on, so the
// windows of this thread answer what the input needs of them (a press on a
// caption asks the window's hit test) as they would a person's. Every
// step waits on state (the tool's exit, a window the X server shows, what
// a control holds); the watchdogs only end a run that hangs.
#pragma once

#include "platform/Types.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CDialog;

namespace testsupport {

class Person {
public:
    Person() = default;
    Person(const Person&) = delete;
    Person& operator=(const Person&) = delete;

    // What a step waits for after the input when it waits for nothing more.
    static bool Nothing() { return true; }

    // One step of a loop's idle turns: the first call starts xdotool with
    // `words`; the step is done (true) once the tool has ended and `then`
    // holds.
    bool Does(const std::vector<std::string>& words, const std::function<bool()>& then = Nothing);
    // A click of button 1 at a point of the X screen, then `then`.
    bool ClicksAt(POINT at, const std::function<bool()>& then = Nothing);
    // A click on the middle of the dialog's item `id`.
    bool ClicksInto(HWND dialog, int id, const std::function<bool()>& then);

    // The input that ends the loop it is given in (a dialog's OK, a box's
    // button): the step is done once the tool is started, since the loop
    // may end before the tool does; Finish waits for the tool afterwards.
    bool LastDoes(const std::vector<std::string>& words);
    bool LastClickAt(POINT at);
    bool LastClickInto(HWND dialog, int id);
    // Waits for the last tool started, running this thread's messages.
    void Finish();

private:
    pid_t Start(const std::vector<std::string>& words);
    pid_t m_running = 0;
};

// Steps a test takes inside modal loops: each is called on every idle
// turn of a loop whose modal window `of` accepts, until it answers that
// it is done; then the next. The loop keeps running meanwhile, so the
// desktop's input reaches its windows. A run that hangs is ended by a
// watchdog: the failure names the step, and the modal window is closed.
// The modal hook is the object's until it goes.
class ModalSteps {
public:
    using Step = std::function<bool(HWND modal)>;
    ModalSteps(std::function<bool(HWND modal)> of, std::vector<Step> steps, int watchdogSeconds = 60);
    ~ModalSteps();
    ModalSteps(const ModalSteps&) = delete;
    ModalSteps& operator=(const ModalSteps&) = delete;

    bool Done() const { return m_next == m_steps.size(); }
    // The step under way (the number of steps done).
    size_t Next() const { return m_next; }

private:
    void Turn(HWND modal);

    std::function<bool(HWND)> m_of;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    long long m_limit = 0;  // steady clock, milliseconds
    bool m_expired = false;
};

// Runs `dialog` modally with `steps` on its loop (the dialog's own, not a
// box it raises); expects `expected` back and every step done.
void RunUntilDone(CDialog& dialog, std::vector<ModalSteps::Step> steps, INT_PTR expected);

// Whether `window` is a system message box titled `caption`.
bool IsMessageBox(HWND window, const std::u16string& caption);

}  // namespace testsupport
