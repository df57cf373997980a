// Message boxes, headless: each is logged and answered from a script.
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include <cstdio>
#include <deque>
#include <mutex>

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

int FirstButton(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
    }
}

int Show(std::u16string text, std::u16string caption, UINT type) {
    if (caption.empty()) caption = u"Error";
    Boxes& b = TheBoxes();
    int answer;
    {
        std::lock_guard<std::mutex> guard(b.lock);
        answer = FirstButton(type);
        if (!b.answers.empty()) {
            answer = b.answers.front();
            b.answers.pop_front();
        }
        b.log.push_back(platform::MessageBoxRecord{caption, text, type, answer});
        if (b.log.size() > kMessageBoxLogLimit) b.log.pop_front();
    }
    std::fprintf(stderr, "MessageBox [%s] %s -> %d\n", platform::Utf16ToUtf8(caption).c_str(),
                 platform::Utf16ToUtf8(text).c_str(), answer);
    return answer;
}

}  // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    return Show(text ? std::u16string(text) : std::u16string(), caption ? std::u16string(caption) : std::u16string(),
                type);
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    return Show(text ? platform::GbkToUtf16(text) : std::u16string(),
                caption ? platform::GbkToUtf16(caption) : std::u16string(), type);
}

void MessageBeep(UINT) {}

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
