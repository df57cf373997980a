// What a control, pane or dialog sends and posts to the window it talks to,
// in the order that window got it.
//
// MessageLog keeps (message, wParam, lParam) records that pass a filter and
// answers the questions tests ask of them. MessageRecorder is a plain window
// holding one: a test creates it as the parent or the target of the window
// under test. A window class that must stay what it is (a room window the
// creator hands out, a frame that posts to itself) holds a MessageLog and
// records from its own WindowProc.
//
// Pointers passed in lParam are valid only while the message is handled:
// a test copies what it needs in the recorder's onRecord hook. Records are
// kept on the window's own thread; tests read them on that thread after
// pumping it.
#pragma once

#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <vector>

namespace testsupport {

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const RecordedMessage& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
    bool operator!=(const RecordedMessage& o) const { return !(*this == o); }
};
std::ostream& operator<<(std::ostream& out, const RecordedMessage& m);

// Which messages a log keeps.
using MessageFilter = std::function<bool(UINT message)>;
// The messages a program defines for its own windows: WM_USER up to WM_APP.
// The window system's messages (paint, mouse, reflected notifications) are
// left out, so a record list holds only what the code under test chose to say.
bool ProgramMessages(UINT message);
// Exactly the messages listed.
MessageFilter Only(std::initializer_list<UINT> messages);

class MessageLog {
public:
    explicit MessageLog(MessageFilter keep = ProgramMessages);

    // Records the message when the filter keeps it; true then.
    bool Record(UINT message, WPARAM wParam, LPARAM lParam);

    const std::vector<RecordedMessage>& All() const { return m_records; }
    bool Empty() const { return m_records.empty(); }
    // The records of one message, in order.
    std::vector<RecordedMessage> Of(UINT message) const;
    // The wParams of every record, or of one message's records, in order:
    // the codes a window sends under one message number.
    std::vector<WPARAM> Codes() const;
    std::vector<WPARAM> Codes(UINT message) const;
    int Count(UINT message) const;
    int Count(UINT message, WPARAM wParam) const;
    // The first record of the message (with that wParam), or null.
    const RecordedMessage* Find(UINT message) const;
    const RecordedMessage* Find(UINT message, WPARAM wParam) const;
    // Hands the records over and starts a new list.
    std::vector<RecordedMessage> Take();
    void Clear() { m_records.clear(); }

private:
    MessageFilter m_keep;
    std::vector<RecordedMessage> m_records;
};

// A window that records the messages its filter keeps, then handles them as
// any window does (so controls still get their reflected notifications and
// an unanswered SendMessage gives 0), unless `answer` answers.
class MessageRecorder : public CWnd, public MessageLog {
public:
    explicit MessageRecorder(MessageFilter keep = ProgramMessages);
    ~MessageRecorder() override;
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Creates the window, top-level (WS_POPUP unless `style` says otherwise,
    // hidden unless it holds WS_VISIBLE), at `rect` on the screen.
    bool Make(const RECT& rect = RECT{0, 0, 10, 10}, DWORD style = WS_POPUP, const char16_t* title = u"recorder");

    // Called as each kept message is recorded, while what lParam points to
    // is valid.
    std::function<void(const RecordedMessage&)> onRecord;
    // The result of a kept message, as a window that takes it would answer;
    // no value leaves it to the default handling.
    std::function<std::optional<LRESULT>(const RecordedMessage&)> answer;
    // When set, the window's background is painted this colour, so pictures
    // of its children show where they draw.
    std::optional<COLORREF> background;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace testsupport
