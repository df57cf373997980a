// The chat page's native model. The chat page ("msg.htm") defines six
// functions; here they act on the document directly, with no script:
//   addChat(html, ...)   appends each argument as a line at the end (the
//                        last 500 are kept)
//   clear()              removes every line
//   SetbScroll("true"|"false")  whether new lines scroll the page to its end
//   GetSelectedText()    answers the text selected by dragging the mouse
//   addADItem(html)      adds an advertisement to the ticker
//   playADItems(ms, _)   starts the ticker, showing the next item every `ms`
//
// Each line is a small document of its own laid out once at the page's
// width, so adding a line costs one line's parse and layout and a paint
// draws only the lines in view. The page file gives the style sheet every
// line is drawn with and the page's own background and static content.
//
// Lines come in faster than they can be laid out when a room floods, so
// addChat only queues them (copies) and the page lays them out on its own
// wake-up, a message it posts to its window once: at most kLinesPerWake
// lines a wake-up, in order, with one scroll and one repaint, then it posts
// the next wake-up behind whatever arrived meanwhile, so the user's input
// waits for one slice at most. The cap applies to the queue too: a line
// that 500 later lines would push out at once is never laid out. Anything
// that reads or changes what is shown (the other functions, scrolling to
// the end, the mouse on the page, the page's text) first lays out every
// line still queued, so it sees the page as if each line had been added on
// its own; the result is the same either way.
#pragma once

#include "browser/litehtml/Container.h"

#include <deque>
#include <optional>

namespace platform::browser {

class ChatPage {
public:
    static constexpr size_t kMaxLines = 500;
    static constexpr UINT_PTR kTickerTimer = 0x4C54;
    // Lines laid out per wake-up: a slice of a few milliseconds.
    static constexpr size_t kLinesPerWake = 32;
    // The wake-up is kMsgBackend with this code in wParam.
    static constexpr WPARAM kWakeCode = 3;

    // `pageHtml` is the page file as UTF-8; `container` draws for the page.
    ChatPage(HWND hwnd, Container& container, const std::string& pageHtml);
    ~ChatPage();
    ChatPage(const ChatPage&) = delete;
    ChatPage& operator=(const ChatPage&) = delete;

    BrowserCallResult Call(const std::u16string& name, const std::vector<std::u16string>& args,
                           std::u16string* result);
    void ScrollToEnd();
    void Resize(int width, int height);
    void Paint(HDC dc, const RECT& client);
    void MouseDown(POINT pt);
    void MouseMove(POINT pt);
    void MouseUp(POINT pt);
    void Wheel(int delta);
    void Tick();
    // Copies the selection to the clipboard; false when nothing is selected.
    bool CopySelection();
    // The page's wake-up (posted to its window): lays out the next slice of
    // queued lines and posts the next wake-up while lines are left.
    void Wake();

    size_t LineCount() const { return m_lines.size(); }
    // Lines laid out since the page loaded (queued lines that were dropped
    // unseen do not count).
    uint64_t LinesLaidOut() const { return m_nextSeq - 1; }
    std::u16string SelectedText() const;
    // Each line's text, oldest first, queued lines included.
    std::vector<std::u16string> LineTexts();

private:
    struct Line {
        uint64_t seq = 0;
        litehtml::document::ptr doc;
        int height = 0;
        std::vector<TextRun> runs;
    };
    // A place in the text: a line (by sequence number) and a run in it.
    struct Mark {
        uint64_t seq = 0;
        int run = 0;
        bool operator<(const Mark& o) const { return seq != o.seq ? seq < o.seq : run < o.run; }
    };

    void QueueLines(const std::vector<std::u16string>& lines);
    // Lays out up to `count` queued lines, then scrolls and repaints once.
    void LayOutQueued(size_t count);
    // Lays out every queued line now.
    void Settle() { LayOutQueued(m_queued.size()); }
    void AddLine(const std::string& html);
    void LayOut(Line& line);
    void LayOutShell();
    // Scrolls to the end of the lines laid out so far.
    void ScrollToBottom();
    void SetTicker();
    int LineWidth() const;
    int ContentHeight() const;
    int ViewTop() const;     // where the scrolled area starts (below the ticker)
    int ViewHeight() const;
    void ClampScroll();
    struct Hit {
        Mark mark;
        size_t index = 0;  // of the line in m_lines
        POINT local{};     // in the line's document
    };
    std::optional<Hit> HitTest(POINT pt) const;
    bool HasSelection() const { return m_selecting; }
    void Invalidate() const { InvalidateRect(m_hwnd, nullptr, FALSE); }

    HWND m_hwnd;
    Container& m_container;
    litehtml::context m_lineContext;
    litehtml::document::ptr m_shell;
    int m_linesLeft = 0;
    int m_linesTop = 0;
    int m_linesWidth = 0;
    int m_width = 0;
    int m_height = 0;
    std::deque<Line> m_lines;
    // Lines given but not laid out yet, oldest first (at most kMaxLines).
    std::deque<std::u16string> m_queued;
    bool m_wakePosted = false;
    uint64_t m_nextSeq = 1;
    int m_scroll = 0;
    bool m_autoScroll = true;
    // Selection by dragging.
    bool m_selecting = false;
    bool m_dragging = false;
    bool m_moved = false;
    POINT m_downAt{};
    Mark m_anchor;
    Mark m_focus;
    // Ticker.
    std::vector<std::string> m_adItems;
    size_t m_adShown = 0;
    bool m_tickerOn = false;
    litehtml::document::ptr m_ticker;
    int m_tickerHeight = 0;
};

}  // namespace platform::browser
