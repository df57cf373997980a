// The chat page's native model. The chat page ("msg.htm") defines six
// functions; here they act on the document directly, with no script:
//   addChat(html)        appends a line at the end (the last 500 are kept)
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
#pragma once

#include "browser/litehtml/Container.h"

#include <deque>
#include <optional>

namespace platform::browser {

class ChatPage {
public:
    static constexpr size_t kMaxLines = 500;
    static constexpr UINT_PTR kTickerTimer = 0x4C54;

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

    size_t LineCount() const { return m_lines.size(); }
    std::u16string SelectedText() const;
    // Each line's text, oldest first.
    std::vector<std::u16string> LineTexts() const;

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

    void AddLine(const std::string& html);
    void LayOut(Line& line);
    void LayOutShell();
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
