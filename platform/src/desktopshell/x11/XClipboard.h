// The CLIPBOARD selection, as its owner and as a program that pastes
// (ICCCM).
//
// As owner it answers other programs' requests from its own copy of the
// text: TARGETS, TIMESTAMP, MULTIPLE, UTF8_STRING and
// "text/plain;charset=utf-8" (the text as it is), STRING (Latin-1, offered
// only for a text Latin-1 can hold) and TEXT (STRING when it can, else
// UTF8_STRING). A text larger than one request goes incrementally (INCR):
// a chunk each time the requestor deletes the property, an empty one at the
// end. Another program taking the selection ends our ownership.
//
// To paste it converts the owner's selection into a property of our own
// window: TARGETS first, then the best text target offered (UTF8_STRING,
// "text/plain;charset=utf-8", STRING, TEXT), each step and each incoming
// chunk within a deadline, the whole paste within the caller's (kPasteMs),
// and at most kMaxText bytes, so an owner that is slow, silent or endless
// fails the paste instead of holding it. One conversion runs at a time;
// others wait their turn, and one whose caller stopped waiting meanwhile
// is dropped unstarted.
#pragma once

#include "desktopshell/x11/XPart.h"
#include "desktopshell/x11/XReply.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::desktopshell::x11 {

class XClipboard final : public Part {
public:
    // The most text taken from another program.
    static constexpr size_t kMaxText = 16u << 20;
    // How long a step of a conversion (an answer, the next chunk) may take.
    static constexpr int kStepMs = 2000;
    // How long a whole paste may take, from the caller's asking to the last
    // chunk: an owner that answers each step in time, but a byte at a
    // time, still fails it then.
    static constexpr int kPasteMs = 5000;

    explicit XClipboard(Connection& c);

    // Takes the selection with `text` (UTF-8), or none; the token of the
    // ownership, or 0 when the server did not give it.
    uint64_t Own(std::optional<std::string> text);
    // Asks the server whether the ownership `token` still holds.
    bool Owns(uint64_t token);

    using TextReply = Reply<std::optional<std::string>>;
    // Another program's text; nothing when it has none, it fails, or it is
    // not all here when the clock (Connection::NowMs) reaches `until`, when
    // the caller stops waiting.
    void Read(std::shared_ptr<TextReply> reply, int64_t until);
    // Whether the owner offers text, by `until` likewise.
    void HasText(std::shared_ptr<Reply<bool>> reply, int64_t until);

    bool Handle(XEvent& ev) override;
    int64_t Deadline() const override;
    void OnTime(int64_t now) override;
    void Close() override;

private:
    // ---- Owner ----
    struct Outgoing {  // an incremental answer under way
        Window requestor;
        Atom property;
        Atom type;
        std::shared_ptr<const std::string> data;
        size_t sent;
        int64_t deadline;
    };
    void Answer(const XSelectionRequestEvent& request);
    // Puts the selection as `target` into the requestor's property; false
    // when it cannot be had as that target.
    bool Convert(Window requestor, Atom target, Atom property, bool allowIncremental);
    void ContinueOutgoing(Window window, Atom property);
    void EndOutgoing(std::vector<Outgoing>::iterator it);

    // ---- Paste ----
    struct Job {
        enum class Want { Text, HasText } want;
        std::shared_ptr<TextReply> text;
        std::shared_ptr<Reply<bool>> hasText;
        int64_t until;  // the caller waits no longer
    };
    enum class Step { Idle, Targets, Data, Incoming };
    void StartNext();
    void Request(Atom target);
    // Gives the step under way until kStepMs from now, or the paste's end.
    void RenewDeadline();
    // Ends the conversion under way when its time is up, as an answer or a
    // chunk comes: an owner whose events keep this thread busy would
    // otherwise hold it past the deadline checked between events.
    bool TimeIsUp();
    void OnNotify(const XSelectionEvent& ev);
    void OnIncomingChunk();
    // Reads our property (deleting it); false when it is too large or unreadable.
    bool TakeProperty(Atom* type, int* format, std::string* bytes);
    void Finish(std::optional<std::string> text);
    void TryNextTarget();

    // Ownership.
    uint64_t m_token = 0;
    Time m_since = 0;
    std::shared_ptr<const std::string> m_text;  // null: no text offered
    // The text as Latin-1 (STRING), worked out once when it is offered;
    // null when it has a character outside Latin-1.
    std::shared_ptr<const std::string> m_latin1;
    void Offer(std::optional<std::string> text);
    std::vector<Outgoing> m_outgoing;

    // The conversion under way and those waiting.
    std::deque<Job> m_jobs;
    Step m_step = Step::Idle;
    Time m_requestTime = 0;
    Atom m_target = 0;
    std::vector<Atom> m_candidates;  // text targets still to try
    std::string m_incoming;
    int64_t m_deadline = 0;
};

}  // namespace platform::desktopshell::x11
