/*
 * Records window messages for tests to query afterwards. MessageLog keeps, in arrival order, only
 * the messages its filter accepts, and each query scans the whole log. MessageRecorder is an MFC
 * window whose WindowProc feeds every message to the log. A message that was kept is then shown to
 * the onRecord hook, and the answer hook may return a result that replaces default handling.
 * `background`, when set, paints the client area on WM_ERASEBKGND.
 */
#include "support/MessageRecorder.h"

#include <algorithm>
#include <utility>

namespace testsupport {

std::ostream& operator<<(std::ostream& out, const RecordedMessage& m) {
    out << "{message 0x" << std::hex << m.message << std::dec;
    // Program messages are also printed as an offset from WM_USER, so 0x405 reads as WM_USER+5.
    if (m.message >= WM_USER && m.message < WM_APP) out << " (WM_USER+" << (m.message - WM_USER) << ")";
    return out << ", wParam " << m.wParam << ", lParam " << m.lParam << "}";
}

bool ProgramMessages(UINT message) { return message >= WM_USER && message < WM_APP; }

MessageFilter Only(std::initializer_list<UINT> messages) {
    std::vector<UINT> kept(messages);
    // The list is copied into a vector held by the lambda, because an initializer_list's array
    // does not outlive the call.
    return [kept](UINT message) { return std::find(kept.begin(), kept.end(), message) != kept.end(); };
}

MessageLog::MessageLog(MessageFilter keep) : m_keep(std::move(keep)) {}

bool MessageLog::Record(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_keep(message)) return false;
    m_records.push_back({message, wParam, lParam});
    return true;
}

std::vector<RecordedMessage> MessageLog::Of(UINT message) const {
    std::vector<RecordedMessage> out;
    for (const RecordedMessage& r : m_records)
        if (r.message == message) out.push_back(r);
    return out;
}

std::vector<WPARAM> MessageLog::Codes() const {
    std::vector<WPARAM> out;
    for (const RecordedMessage& r : m_records) out.push_back(r.wParam);
    return out;
}

std::vector<WPARAM> MessageLog::Codes(UINT message) const {
    std::vector<WPARAM> out;
    for (const RecordedMessage& r : m_records)
        if (r.message == message) out.push_back(r.wParam);
    return out;
}

int MessageLog::Count(UINT message) const {
    return int(std::count_if(m_records.begin(), m_records.end(),
                             [&](const RecordedMessage& r) { return r.message == message; }));
}

int MessageLog::Count(UINT message, WPARAM wParam) const {
    return int(std::count_if(m_records.begin(), m_records.end(),
                             [&](const RecordedMessage& r) { return r.message == message && r.wParam == wParam; }));
}

const RecordedMessage* MessageLog::Find(UINT message) const {
    for (const RecordedMessage& r : m_records)
        if (r.message == message) return &r;
    return nullptr;
}

const RecordedMessage* MessageLog::Find(UINT message, WPARAM wParam) const {
    for (const RecordedMessage& r : m_records)
        if (r.message == message && r.wParam == wParam) return &r;
    return nullptr;
}

// The swap leaves the log empty, so the next Take returns only the messages recorded since this
// one.
std::vector<RecordedMessage> MessageLog::Take() {
    std::vector<RecordedMessage> out;
    out.swap(m_records);
    return out;
}

MessageRecorder::MessageRecorder(MessageFilter keep) : MessageLog(std::move(keep)) {}

MessageRecorder::~MessageRecorder() {
    // The window may already have been destroyed by the test; only a live one is destroyed here.
    if (GetSafeHwnd()) DestroyWindow();
}

bool MessageRecorder::Make(const RECT& rect, DWORD style, const char16_t* title) {
    // AfxRegisterWndClass(0) gives a class with no background brush, so erasing does nothing
    // unless `background` is set.
    return CreateEx(0, AfxRegisterWndClass(0), title, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, nullptr, nullptr) != FALSE;
}

LRESULT MessageRecorder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (Record(message, wParam, lParam)) {
        // A copy: a hook may clear the log.
        const RecordedMessage kept{message, wParam, lParam};
        if (onRecord) onRecord(kept);
        if (answer) {
            // An answer of nullopt falls through to the background and default handling below.
            if (std::optional<LRESULT> result = answer(kept)) return *result;
        }
    }
    // Runs whether or not the filter kept WM_ERASEBKGND; returning 1 tells Windows the background
    // is erased.
    if (message == WM_ERASEBKGND && background) {
        CRect client;
        GetClientRect(&client);
        CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(&client, *background);
        return 1;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace testsupport
