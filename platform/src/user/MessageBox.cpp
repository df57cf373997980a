// MessageBoxA/W: the test queue of answers, the log of every box, and the
// box itself as a window (MessageBoxWindow.h) when nothing is queued and
// someone can answer it; where nobody can, its default button answers it.
#include "user/MessageBoxWindow.h"
#include "window/WindowHooks.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Older records are dropped beyond this, so a loop of boxes cannot grow it without end.
constexpr size_t kMessageBoxLogLimit = 1000;

struct Boxes {
    std::mutex lock;
    std::deque<int> answers;
    std::deque<platform::MessageBoxRecord> log;
};

Boxes& TheBoxes() {
    static auto* boxes = new Boxes;
    return *boxes;
}

std::optional<int> TakeQueuedAnswer() {
    Boxes& b = TheBoxes();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.answers.empty()) return std::nullopt;
    const int answer = b.answers.front();
    b.answers.pop_front();
    return answer;
}

void Record(const std::u16string& caption, const std::u16string& text, UINT type, int answer) {
    Boxes& b = TheBoxes();
    std::lock_guard<std::mutex> guard(b.lock);
    b.log.push_back(platform::MessageBoxRecord{caption, text, type, answer});
    if (b.log.size() > kMessageBoxLogLimit) b.log.pop_front();
}

// The box's line on standard error: its caption, and its text when it
// shows, its answer once it has one, so a box that waits is seen while it
// waits.
void SayLine(const std::string& caption, const std::string* text, const int* answer) {
    std::string line = "MessageBox [" + caption + "]";
    if (text) line += " " + *text;
    if (answer) line += " -> " + std::to_string(*answer);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void Say(const std::u16string& caption, const std::u16string* text, const int* answer) {
    const std::string textUtf8 = text ? platform::Utf16ToUtf8(*text) : std::string();
    SayLine(platform::Utf16ToUtf8(caption), text ? &textUtf8 : nullptr, answer);
}

int Show(HWND owner, const std::u16string& text, std::u16string caption, UINT type) {
    if (caption.empty()) caption = u"Error";
    std::vector<platform::user::MessageBoxButton> buttons;
    int escapeAnswer = 0;
    int answer = 0;
    if (!platform::user::User_MessageBoxButtons(type, &buttons, &escapeAnswer)) {
        // As the system refuses a type it does not know: no box, no answer.
        SetLastError(ERROR_INVALID_PARAMETER);
        Record(caption, text, type, answer);
        Say(caption, &text, &answer);
        return answer;
    }
    // A queued answer is given without showing the box, as a test asked.
    if (const std::optional<int> queued = TakeQueuedAnswer()) {
        answer = *queued;
    } else {
        if (platform::BoxesGoUnanswered()) {
            // Headless with nobody to drive it, the box would wait for
            // ever: what a user pressing Return at once would answer.
            answer = platform::user::User_MessageBoxDefault(type);
        } else {
            Say(caption, &text, nullptr);
            answer = platform::user::User_RunMessageBox(owner, text, caption, type);
            Record(caption, text, type, answer);
            Say(caption, nullptr, &answer);
            return answer;
        }
    }
    Record(caption, text, type, answer);
    Say(caption, &text, &answer);
    return answer;
}

}  // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return Show(owner, text ? std::u16string(text) : std::u16string(),
                caption ? std::u16string(caption) : std::u16string(), type);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return Show(owner, text ? platform::GbkToUtf16(text) : std::u16string(),
                caption ? platform::GbkToUtf16(caption) : std::u16string(), type);
}

namespace platform {

void SetMessageBoxAnswers(const std::vector<int>& answers) {
    Boxes& b = TheBoxes();
    std::lock_guard<std::mutex> guard(b.lock);
    b.answers.assign(answers.begin(), answers.end());
}

std::vector<MessageBoxRecord> MessageBoxLog() {
    Boxes& b = TheBoxes();
    std::lock_guard<std::mutex> guard(b.lock);
    return std::vector<MessageBoxRecord>(b.log.begin(), b.log.end());
}

void ClearMessageBoxLog() {
    Boxes& b = TheBoxes();
    std::lock_guard<std::mutex> guard(b.lock);
    b.log.clear();
    b.answers.clear();
}

}  // namespace platform

namespace platform {

void SayBoxAnswered(const std::string& caption, const std::string& text, int answer) {
    SayLine(caption, &text, &answer);
}

}  // namespace platform
