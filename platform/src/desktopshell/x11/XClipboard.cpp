/*
 * Runs the CLIPBOARD selection over one X connection, both as its owner and as a program that
 * pastes. Own makes the helper window the owner and keeps the text, plus a Latin-1 copy, for
 * Answer, which Handle calls on each SelectionRequest. Answers too large for one property live in
 * m_outgoing; the requestor's PropertyDelete events advance them, and OnTime drops stalled ones.
 * Read and HasText queue jobs, and StartNext runs the front one: TARGETS first, then candidate
 * text targets through OnNotify, with INCR data fed in by PropertyNotify on the helper window.
 * Every path ends in Finish, and Handle calls StartNext after each notification so the next job
 * starts.
 */
#include "desktopshell/x11/XClipboard.h"

#include "platform/CodePage.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <atomic>

namespace platform::desktopshell::x11 {

namespace {

// How long an incremental answer may wait for the requestor's next step.
constexpr int64_t kOutgoingMs = 10000;
// The most targets one MULTIPLE request may ask for.
constexpr unsigned long kMaxMultiple = 64;

// Tokens are unique in the process, across back ends, so a token of an
// ended back end never matches a new one's ownership.
std::atomic<uint64_t> g_lastToken{0};

// The text as Latin-1 (STRING), when every character is one of Latin-1's.
std::optional<std::string> Latin1Of(const std::string& utf8) {
    // Works on UTF-16 units, so any unit above 0xFF fails the whole text: "é" (0xE9) is kept,
    // while "€" (0x20AC) gives nothing.
    const std::u16string units = platform::Utf8ToUtf16(utf8);
    std::string out;
    out.reserve(units.size());
    for (char16_t u : units) {
        if (u > 0xFF) return std::nullopt;
        out.push_back(static_cast<char>(u));
    }
    return out;
}

std::string Utf8OfLatin1(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // A byte from 0x80 up becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Text ends at its first NUL, as a Windows text block does.
std::string UpToNul(std::string s) {
    // With no NUL, find gives npos, and the min keeps the whole string.
    s.resize(std::min(s.size(), s.find('\0')));
    return s;
}

}  // namespace

XClipboard::XClipboard(Connection& c) : Part(c) {}

// ---- Owner ---------------------------------------------------------------------

uint64_t XClipboard::Own(std::optional<std::string> text) {
    // A real server time, not CurrentTime, so m_since can be compared with the times of later
    // requests and clears.
    const Time now = m_c.ServerTime();
    XSetSelectionOwner(m_c.display, m_c.atoms.clipboard, m_c.helper, now);
    // Reading the owner back shows whether the server granted it; if not, the offered text is
    // dropped and 0 is returned.
    if (XGetSelectionOwner(m_c.display, m_c.atoms.clipboard) != m_c.helper) {
        m_token = 0;
        Offer(std::nullopt);
        return 0;
    }
    // Pre-increment makes the first token 1, so 0 keeps meaning no ownership.
    m_token = ++g_lastToken;
    m_since = now;
    Offer(std::move(text));
    return m_token;
}

void XClipboard::Offer(std::optional<std::string> text) {
    // Shared, so an incremental answer under way keeps its bytes after a later Offer replaces
    // m_text.
    m_text = text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
    std::optional<std::string> latin1 = m_text ? Latin1Of(*m_text) : std::nullopt;
    m_latin1 = latin1 ? std::make_shared<const std::string>(std::move(*latin1)) : nullptr;
}

bool XClipboard::Owns(uint64_t token) {
    if (!token || token != m_token) return false;
    if (XGetSelectionOwner(m_c.display, m_c.atoms.clipboard) == m_c.helper) return true;
    // Taken: the clear event is on its way.
    m_token = 0;
    Offer(std::nullopt);
    return false;
}

bool XClipboard::Convert(Window requestor, Atom target, Atom property, bool allowIncremental) {
    const Atoms& a = m_c.atoms;
    if (target == a.targets) {
        // These three are listed even when no text is offered.
        std::vector<Atom> offered{a.targets, a.timestamp, a.multiple};
        if (m_text) {
            offered.insert(offered.end(), {a.utf8String, a.textPlainUtf8, a.text});
            if (m_latin1) offered.push_back(XA_STRING);
        }
        XChangeProperty(m_c.display, requestor, property, XA_ATOM, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
        return true;
    }
    if (target == a.timestamp) {
        const long since = long(m_since);  // format 32 data are longs to Xlib
        XChangeProperty(m_c.display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(&since), 1);
        return true;
    }
    // Apart from TARGETS and TIMESTAMP, nothing converts without text.
    if (!m_text) return false;
    std::shared_ptr<const std::string> data;
    Atom type = target;
    if (target == a.utf8String || target == a.textPlainUtf8) {
        data = m_text;
    } else if (target == XA_STRING || target == a.text) {
        if (m_latin1) {
            data = m_latin1;
            type = XA_STRING;
        } else if (target == a.text) {
            data = m_text;
            type = a.utf8String;
        } else {
            return false;
        }
    } else {
        return false;
    }
    if (data->size() <= m_c.MaxPropertyBytes()) {
        XChangeProperty(m_c.display, requestor, property, type, 8, PropModeReplace,
                              reinterpret_cast<const unsigned char*>(data->data()), int(data->size()));
        return true;
    }
    // MULTIPLE passes false, so an oversized text in one of its pairs fails just that pair.
    if (!allowIncremental) return false;
    // Told of the requestor's deletions before it can make the first one.
    XSelectInput(m_c.display, requestor, PropertyChangeMask);
    // The INCR announcement holds the total size as one 32-bit item; the chunks follow as the
    // requestor deletes the property.
    const long size = long(data->size());
    XChangeProperty(m_c.display, requestor, property, a.incr, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&size), 1);
    // A requestor asking again for the same property starts that answer
    // afresh: the one before it is dropped, not kept beside it.
    m_outgoing.erase(std::remove_if(m_outgoing.begin(), m_outgoing.end(),
                                    [&](const Outgoing& o) { return o.requestor == requestor && o.property == property; }),
                     m_outgoing.end());
    // Counting starts at zero bytes sent; the deadline is renewed with each chunk.
    m_outgoing.push_back(Outgoing{requestor, property, type, data, 0, Connection::NowMs() + kOutgoingMs});
    return true;
}

void XClipboard::Answer(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = m_c.display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    // A reply left with property None is a refusal.
    reply.xselection.property = None;
    // Only the current ownership answers, and a request timed before m_since is refused as
    // belonging to an earlier owner.
    const bool ours =
        r.selection == m_c.atoms.clipboard && m_token != 0 && (r.time == CurrentTime || r.time >= m_since);
    // A requestor of the old conventions names no property: the target's name serves.
    const Atom property = r.property != None ? r.property : r.target;
    if (ours && r.target == m_c.atoms.multiple) {
        // Pairs of target and property; a pair that cannot be had gets None
        // as its target.
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads at most kMaxMultiple pairs; the list must be format 32 with an even count.
        if (r.property != None &&
            XGetWindowProperty(m_c.display, r.requestor, r.property, 0, long(kMaxMultiple * 2), False,
                                     m_c.atoms.atomPair, &type, &format, &count, &after, &data) == Success &&
            data && format == 32 && count % 2 == 0) {
            auto* pairs = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i + 1 < count; i += 2)
                if (!Convert(r.requestor, pairs[i], pairs[i + 1], false)) pairs[i] = None;
            XChangeProperty(m_c.display, r.requestor, r.property, m_c.atoms.atomPair, 32, PropModeReplace, data,
                                  int(count));
            reply.xselection.property = r.property;
        }
        if (data) XFree(data);
    } else if (ours && Convert(r.requestor, r.target, property, true)) {
        reply.xselection.property = property;
    }
    // A reply is sent for every request, refused or not.
    XSendEvent(m_c.display, r.requestor, False, NoEventMask, &reply);
}

void XClipboard::ContinueOutgoing(Window window, Atom property) {
    auto it = std::find_if(m_outgoing.begin(), m_outgoing.end(),
                           [&](const Outgoing& o) { return o.requestor == window && o.property == property; });
    if (it == m_outgoing.end()) return;
    // sent never passes the size, so once the last bytes are out, left is 0 and the next deletion
    // gets the empty chunk.
    const size_t left = it->data->size() - it->sent;
    const size_t chunk = std::min(left, m_c.MaxPropertyBytes());
    // With a 256 KiB limit, a 600 KiB text goes as 256, 256 and 88 KiB, then an empty chunk.
    XChangeProperty(m_c.display, window, property, it->type, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(it->data->data() + it->sent), int(chunk));
    if (chunk == 0) {
        EndOutgoing(it);  // the empty chunk that ends it
        return;
    }
    it->sent += chunk;
    it->deadline = Connection::NowMs() + kOutgoingMs;
}

void XClipboard::EndOutgoing(std::vector<Outgoing>::iterator it) {
    const Window window = it->requestor;
    m_outgoing.erase(it);
    const bool more =
        std::any_of(m_outgoing.begin(), m_outgoing.end(), [&](const Outgoing& o) { return o.requestor == window; });
    // Stops watching the requestor only when no other answer to it remains; the helper window
    // keeps its events because pasting needs them.
    if (!more && window != m_c.helper) XSelectInput(m_c.display, window, NoEventMask);
}

// ---- Paste ---------------------------------------------------------------------

void XClipboard::Read(std::shared_ptr<TextReply> reply, int64_t until) {
    m_jobs.push_back(Job{Job::Want::Text, std::move(reply), nullptr, until});
    // A busy queue leaves the new job to the StartNext that Handle calls after the current
    // conversion.
    if (m_step == Step::Idle) StartNext();
}

void XClipboard::HasText(std::shared_ptr<Reply<bool>> reply, int64_t until) {
    m_jobs.push_back(Job{Job::Want::HasText, nullptr, std::move(reply), until});
    if (m_step == Step::Idle) StartNext();
}

void XClipboard::StartNext() {
    // Each Finish pops a job and leaves the step Idle, so the loop moves on; it stops once a
    // request is sent and the step is Targets.
    while (!m_jobs.empty() && m_step == Step::Idle) {
        // Its caller has stopped waiting: nobody would read the text.
        if (m_jobs.front().until <= Connection::NowMs()) {
            Finish(std::nullopt);
            continue;
        }
        const Window owner = XGetSelectionOwner(m_c.display, m_c.atoms.clipboard);
        if (owner == None) {
            Finish(std::nullopt);
            continue;
        }
        if (owner == m_c.helper) {
            // Our own: what we offer, as another program would get it.
            Finish(m_text ? std::optional<std::string>(*m_text) : std::nullopt);
            continue;
        }
        // All requests of this job carry one time, which OnNotify uses to match the replies.
        m_requestTime = m_c.ServerTime();
        m_candidates.clear();
        m_step = Step::Targets;
        Request(m_c.atoms.targets);
    }
}

void XClipboard::Request(Atom target) {
    // Cleared first, so a value left over from an abandoned conversion is never taken as the
    // answer.
    XDeleteProperty(m_c.display, m_c.helper, m_c.atoms.selectionProperty);
    XConvertSelection(m_c.display, m_c.atoms.clipboard, target, m_c.atoms.selectionProperty, m_c.helper,
                            m_requestTime);
    m_target = target;
    RenewDeadline();
}

bool XClipboard::TimeIsUp() {
    if (Connection::NowMs() < m_deadline) return false;
    Finish(std::nullopt);
    return true;
}

void XClipboard::RenewDeadline() {
    // The sooner of the step's limit and the caller's: a step begun 1 s before `until` gets 1 s,
    // not kStepMs.
    m_deadline = std::min(Connection::NowMs() + kStepMs, m_jobs.front().until);
}

bool XClipboard::TakeProperty(Atom* type, int* format, std::string* bytes) {
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    *type = None;
    *format = 0;
    const int got =
        XGetWindowProperty(m_c.display, m_c.helper, m_c.atoms.selectionProperty, 0, long(kMaxText / 4 + 1), True,
                                 AnyPropertyType, type, format, &count, &after, &data);
    if (got != Success) return false;
    // Xlib hands 16- and 32-bit items as shorts and longs.
    const size_t unit = *format == 8 ? 1 : *format == 16 ? sizeof(short) : sizeof(long);
    if (data) bytes->assign(reinterpret_cast<const char*>(data), size_t(count) * unit);
    if (data) XFree(data);
    // The server deletes the property only when it is read whole, so it is deleted here.
    if (after > 0) {
        // Not deleted when not read whole.
        XDeleteProperty(m_c.display, m_c.helper, m_c.atoms.selectionProperty);
        return false;
    }
    return true;
}

void XClipboard::TryNextTarget() {
    if (m_candidates.empty()) {
        Finish(std::nullopt);
        return;
    }
    const Atom next = m_candidates.front();
    // Candidates are taken in order, so the best text target is tried first.
    m_candidates.erase(m_candidates.begin());
    m_step = Step::Data;
    Request(next);
}

void XClipboard::OnNotify(const XSelectionEvent& ev) {
    // Also ignored while INCR chunks arrive, since those come as property changes.
    if (m_step == Step::Idle || m_step == Step::Incoming || ev.target != m_target ||
        (ev.time != m_requestTime && ev.time != CurrentTime))
        return;  // the answer to a request given up on
    if (TimeIsUp()) return;
    const Atoms& a = m_c.atoms;
    Atom type = None;
    int format = 0;
    std::string bytes;
    // Property None means the owner refused this target; the next one is tried.
    const bool got = ev.property != None && TakeProperty(&type, &format, &bytes);
    if (m_step == Step::Targets) {
        const Atom preferred[] = {a.utf8String, a.textPlainUtf8, XA_STRING, a.text};
        if (got && type == XA_ATOM && format == 32) {
            const auto* offered = reinterpret_cast<const Atom*>(bytes.data());
            const size_t n = bytes.size() / sizeof(Atom);
            // Candidates follow our order of preference, not the order of the owner's list.
            for (Atom want : preferred)
                if (std::find(offered, offered + n, want) != offered + n) m_candidates.push_back(want);
            // Asked only whether there is text: the list answers it.
            if (m_jobs.front().want == Job::Want::HasText) {
                // Yes is an empty string and no is nothing; Finish turns this into the bool.
                Finish(m_candidates.empty() ? std::nullopt : std::optional<std::string>(std::string()));
                return;
            }
        } else {
            // An owner that lists no targets may still give text.
            m_candidates = {a.utf8String, XA_STRING};
        }
        TryNextTarget();
        return;
    }
    if (!got) {
        TryNextTarget();
        return;
    }
    if (type == a.incr) {
        // Deleting the announcement (done) asks the owner for the first chunk.
        m_step = Step::Incoming;
        m_incoming.clear();
        m_target = None;
        RenewDeadline();
        return;
    }
    // Only 8-bit data is taken as text.
    if (format != 8) {
        TryNextTarget();
        return;
    }
    if (type == XA_STRING) {
        Finish(Utf8OfLatin1(UpToNul(std::move(bytes))));
    } else if (type == a.utf8String || type == a.textPlainUtf8) {
        Finish(UpToNul(std::move(bytes)));
    } else {
        TryNextTarget();
    }
}

void XClipboard::OnIncomingChunk() {
    if (TimeIsUp()) return;
    Atom type = None;
    int format = 0;
    std::string bytes;
    // One unreadable or non-8-bit chunk, or a total past kMaxText, fails the whole paste.
    if (!TakeProperty(&type, &format, &bytes) || format != 8 || m_incoming.size() + bytes.size() > kMaxText) {
        Finish(std::nullopt);
        return;
    }
    if (!bytes.empty()) {
        // The type is taken from the first non-empty chunk.
        if (m_incoming.empty()) m_target = type;  // the chunks' type
        m_incoming += bytes;
        RenewDeadline();
        return;
    }
    // The empty chunk: all of it is here.
    std::string all;
    all.swap(m_incoming);
    // An empty transfer gives empty text whatever its type.
    if (m_target == XA_STRING)
        Finish(Utf8OfLatin1(UpToNul(std::move(all))));
    else if (m_target == m_c.atoms.utf8String || m_target == m_c.atoms.textPlainUtf8 || all.empty())
        Finish(UpToNul(std::move(all)));
    else
        Finish(std::nullopt);
}

void XClipboard::Finish(std::optional<std::string> text) {
    // A call with no job waiting does nothing.
    if (m_jobs.empty()) return;
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    // The property is deleted only when a conversion was under way.
    if (m_step != Step::Idle) XDeleteProperty(m_c.display, m_c.helper, m_c.atoms.selectionProperty);
    m_step = Step::Idle;
    m_incoming.clear();
    m_incoming.shrink_to_fit();
    m_candidates.clear();
    if (job.text) job.text->Set(std::move(text));
    // HasText gets true for any text, even an empty one.
    if (job.hasText) job.hasText->Set(text.has_value());
}

// ---- Events and time -------------------------------------------------------------

bool XClipboard::Handle(XEvent& ev) {
    switch (ev.type) {
    case SelectionRequest:
        // Events for other windows return false, so other handlers can take them.
        if (ev.xselectionrequest.owner != m_c.helper) return false;
        Answer(ev.xselectionrequest);
        return true;
    case SelectionClear:
        if (ev.xselectionclear.window != m_c.helper) return false;
        // A clear timed before m_since ends an earlier ownership and changes nothing, though the
        // event is still claimed.
        if (ev.xselectionclear.selection == m_c.atoms.clipboard && ev.xselectionclear.time >= m_since) {
            m_token = 0;
            Offer(std::nullopt);
        }
        return true;
    case SelectionNotify:
        if (ev.xselection.requestor != m_c.helper) return false;
        if (ev.xselection.selection == m_c.atoms.clipboard) OnNotify(ev.xselection);
        // Runs after every notification, so a queued job starts once the current one has finished.
        StartNext();
        return true;
    case PropertyNotify:
        if (ev.xproperty.window == m_c.helper) {
            if (ev.xproperty.atom == m_c.atoms.selectionProperty && ev.xproperty.state == PropertyNewValue &&
                m_step == Step::Incoming) {
                OnIncomingChunk();
                StartNext();
            }
            return true;
        }
        // A deletion on another window is a requestor taking a chunk.
        if (ev.xproperty.state == PropertyDelete) {
            const size_t before = m_outgoing.size();
            ContinueOutgoing(ev.xproperty.window, ev.xproperty.atom);
            // Claims the event whenever any answer is under way, even if none matched.
            return before > 0;
        }
        return false;
    default:
        return false;
    }
}

int64_t XClipboard::Deadline() const {
    // A running conversion's deadline replaces the base one; the earliest outgoing deadline then
    // wins.
    int64_t due = Part::Deadline();
    if (m_step != Step::Idle) due = m_deadline;
    for (const Outgoing& o : m_outgoing) due = std::min(due, o.deadline);
    return due;
}

void XClipboard::OnTime(int64_t now) {
    // The search restarts after each removal because erasing invalidates the iterators.
    for (;;) {
        auto late =
            std::find_if(m_outgoing.begin(), m_outgoing.end(), [&](const Outgoing& o) { return o.deadline <= now; });
        if (late == m_outgoing.end()) break;
        EndOutgoing(late);
    }
    if (m_step != Step::Idle && now >= m_deadline) {
        // A step that ran out fails its job, and the next one starts.
        Finish(std::nullopt);
        StartNext();
    }
}

void XClipboard::Close() {
    while (!m_jobs.empty()) Finish(std::nullopt);
    m_outgoing.clear();
    // Given up with m_since, so only the ownership taken at that time is released.
    if (m_token) XSetSelectionOwner(m_c.display, m_c.atoms.clipboard, None, m_since);
    m_token = 0;
    Offer(std::nullopt);
}

}  // namespace platform::desktopshell::x11
