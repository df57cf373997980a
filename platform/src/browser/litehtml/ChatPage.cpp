/*
 * Shows a chat log: the page's HTML is rendered once as a shell whose body box places the lines,
 * and each chat line is a litehtml document of its own, rendered with the page's styles and
 * recorded as text runs. addChat only queues lines, and they are laid out in batches as
 * kMsgBackend wake-ups arrive. The other script functions, the mouse handlers and LineTexts call
 * Settle first. Scrolling, selection by line sequence number and run, link clicks, the drawn
 * scroll bar and a timed advertisement strip at the top all run on the window's thread.
 */
#include "browser/litehtml/ChatPage.h"

#include "browser/Backend.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform::browser {

namespace {

// Width of the scroll bar strip on the right, kept out of the page's drawing area.
constexpr int kScrollBar = 16;
// Pixels scrolled per 120-unit wheel notch.
constexpr int kWheelStep = 48;
// A press followed by movement of up to this many pixels is still a click, not a drag.
constexpr int kDragSlack = 3;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text of the page's <style> blocks, in order.
std::string StyleText(const std::string& html) {
    // Searches a lower-cased copy so "<STYLE" matches too, but cuts from the original, whose
    // offsets are the same; an unclosed block runs to the end, so "<STYLE>p{}</style>" gives
    // "p{}\n".
    const std::string lower = Lower(html);
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t open = lower.find("<style", at);
        if (open == std::string::npos) break;
        size_t start = lower.find('>', open);
        if (start == std::string::npos) break;
        size_t end = lower.find("</style", start);
        if (end == std::string::npos) end = lower.size();
        out += html.substr(start + 1, end - start - 1);
        out += "\n";
        at = end;
    }
    return out;
}

void Fill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

}  // namespace

ChatPage::ChatPage(HWND hwnd, Container& container, const std::string& pageHtml)
    : m_hwnd(hwnd), m_container(container) {
    // Lines are drawn with the page's own style sheet; their documents add
    // no margins of their own (the page body's margins place them).
    std::string css = MasterStylesheet();
    css += StyleText(pageHtml);
    css += "\nhtml, body { margin: 0; padding: 0; background-color: transparent; background-image: none; }\n";
    m_lineContext.load_master_stylesheet(css.c_str());
    // One shell context, shared by all chat pages, made on first use and never freed.
    static litehtml::context* shellContext = [] {
        auto* context = new litehtml::context;
        context->load_master_stylesheet(MasterStylesheet());
        return context;
    }();
    m_shell = litehtml::document::createFromUTF8(pageHtml.c_str(), &m_container, shellContext);
    RECT client{};
    GetClientRect(hwnd, &client);
    // Laid out for the window's current size; Resize follows later changes.
    m_width = client.right;
    m_height = client.bottom;
    LayOutShell();
}

ChatPage::~ChatPage() {
    // The timer exists only after playADItems, and a window already destroyed has none to kill.
    if (m_tickerOn && IsWindow(m_hwnd)) KillTimer(m_hwnd, kTickerTimer);
}

BrowserCallResult ChatPage::Call(const std::u16string& name, const std::vector<std::u16string>& args,
                                 std::u16string* result) {
    auto arg = [&](size_t i) { return i < args.size() ? Utf16ToUtf8(args[i]) : std::string(); };
    // Cleared first, so every function except GetSelectedText answers with an empty string.
    result->clear();
    if (name == u"addChat") {
        QueueLines(args);
        return BrowserCallResult::Done;
    }
    // Every other function sees the lines given before it (clearing drops
    // them unseen).
    if (name != u"clear") Settle();
    if (name == u"clear") {
        m_queued.clear();
        m_lines.clear();
        m_selecting = false;
        m_scroll = 0;
        Invalidate();
    } else if (name == u"SetbScroll") {
        // Any argument other than "true" (in any case) turns auto-scroll off.
        m_autoScroll = Lower(arg(0)) == "true";
        if (m_autoScroll) ScrollToBottom();
    } else if (name == u"GetSelectedText") {
        *result = SelectedText();
    } else if (name == u"addADItem") {
        if (!arg(0).empty()) m_adItems.push_back(arg(0));
        // Shows an item at once when ticking has started but nothing is shown yet.
        if (m_tickerOn && !m_ticker) SetTicker();
    } else if (name == u"playADItems") {
        long interval = std::strtol(arg(0).c_str(), nullptr, 10);
        // Below 100 ms, non-numbers included (strtol gives 0), the interval becomes 10000 ms, so
        // "50" ticks every 10 s; the timer restarts and the strip begins again at the first item.
        if (interval < 100) interval = 10000;
        if (m_tickerOn) KillTimer(m_hwnd, kTickerTimer);
        m_tickerOn = true;
        m_adShown = 0;
        SetTimer(m_hwnd, kTickerTimer, static_cast<UINT>(interval), nullptr);
        SetTicker();
    } else {
        return BrowserCallResult::NoSuchFunction;
    }
    return BrowserCallResult::Done;
}

void ChatPage::QueueLines(const std::vector<std::u16string>& lines) {
    for (const std::u16string& line : lines) m_queued.push_back(line);
    // Lines the later ones push out at once are never laid out.
    while (m_queued.size() > kMaxLines) m_queued.pop_front();
    // m_wakePosted keeps at most one wake-up in the window's queue; Wake clears it.
    if (m_queued.empty() || m_wakePosted) return;
    if (PostMessageW(m_hwnd, kMsgBackend, kWakeCode, 0)) {
        m_wakePosted = true;
        return;
    }
    // The window's queue is full: no wake-up would come, so the lines are
    // shown now rather than left waiting.
    Settle();
}

void ChatPage::Wake() {
    m_wakePosted = false;
    // At most kLinesPerWake lines per message, with a new wake-up posted for the rest, so a large
    // batch is spread over several messages and other messages are handled in between.
    LayOutQueued(kLinesPerWake);
    if (m_queued.empty()) return;
    if (PostMessageW(m_hwnd, kMsgBackend, kWakeCode, 0))
        m_wakePosted = true;
    else
        Settle();
}

void ChatPage::LayOutQueued(size_t count) {
    if (m_queued.empty() || count == 0) return;
    for (size_t i = 0; i < count && !m_queued.empty(); ++i) {
        AddLine(Utf16ToUtf8(m_queued.front()));
        m_queued.pop_front();
    }
    if (m_autoScroll) ScrollToBottom();
    Invalidate();
}

// One line at the end, as a line added on its own would be, except for the
// scroll and repaint, which LayOutQueued does once for all it lays out.
void ChatPage::AddLine(const std::string& html) {
    Line line;
    // Sequence numbers only grow, so a Mark still names the same line after older lines are
    // dropped; a line whose document fails still uses up its number.
    line.seq = m_nextSeq++;
    std::string text = "<html><body>" + html + "</body></html>";
    line.doc = litehtml::document::createFromUTF8(text.c_str(), &m_container, &m_lineContext);
    if (!line.doc) return;
    LayOut(line);
    m_lines.push_back(std::move(line));
    while (m_lines.size() > kMaxLines) {
        // Lowers the scroll by the dropped line's height so the view stays on the same content: at
        // 500 px, dropping a 40 px line gives 460, never below 0.
        m_scroll = std::max(0, m_scroll - m_lines.front().height);
        m_lines.pop_front();
    }
}

void ChatPage::LayOut(Line& line) {
    // Rendered at the width the shell's body leaves. The draw goes to a Canvas with no device
    // context and only records the text runs and their boxes, which HitTest, selection and
    // LineTexts read.
    m_container.SetViewport(m_linesWidth, m_height);
    line.doc->render(std::max(1, m_linesWidth));
    line.height = line.doc->height();
    line.runs.clear();
    Canvas record;
    record.record = &line.runs;
    line.doc->draw(reinterpret_cast<litehtml::uint_ptr>(&record), 0, 0, nullptr);
}

void ChatPage::LayOutShell() {
    // The page's area excludes the scroll bar. Without a shell or body, lines start 8 px in and
    // are 16 px narrower; with one, they start below the body's box, at its left and with its
    // width.
    const int width = std::max(1, m_width - kScrollBar);
    m_container.SetViewport(width, m_height);
    m_linesLeft = 8;
    m_linesTop = 8;
    m_linesWidth = std::max(1, width - 16);
    if (!m_shell) return;
    m_shell->render(width);
    if (auto body = m_shell->root() ? m_shell->root()->select_one("body") : nullptr) {
        const litehtml::position p = body->get_placement();
        m_linesLeft = p.x;
        m_linesTop = p.y + p.height;
        m_linesWidth = std::max(1, p.width);
    }
}

void ChatPage::SetTicker() {
    m_ticker.reset();
    m_tickerHeight = 0;
    if (m_adItems.empty()) return;
    // Takes the current item; the strip is at most half the window high, so a 300 px item in a 400
    // px window shows 200 px.
    const std::string& item = m_adItems[m_adShown % m_adItems.size()];
    std::string text = "<html><body><div style=\"padding:2px 4px\">" + item + "</div></body></html>";
    m_ticker = litehtml::document::createFromUTF8(text.c_str(), &m_container, &m_lineContext);
    if (m_ticker) {
        m_container.SetViewport(m_width, m_height);
        m_ticker->render(std::max(1, m_width - kScrollBar));
        m_tickerHeight = std::min(m_ticker->height(), std::max(0, m_height / 2));
    }
    ClampScroll();
    Invalidate();
}

void ChatPage::Tick() {
    if (!m_tickerOn || m_adItems.empty()) return;
    // Wraps to the first item after the last.
    m_adShown = (m_adShown + 1) % m_adItems.size();
    SetTicker();
}

int ChatPage::ContentHeight() const {
    // Lines start at m_linesTop, and 8 px are left below the last one.
    int height = m_linesTop;
    for (const Line& line : m_lines) height += line.height;
    return height + 8;
}

// The ticker strip takes the top of the window, so the lines' view starts below it.
int ChatPage::ViewTop() const { return m_tickerHeight; }
int ChatPage::ViewHeight() const { return std::max(0, m_height - m_tickerHeight); }

void ChatPage::ClampScroll() {
    // Holds the scroll between 0 and the content height minus the view height; content shorter
    // than the view gives 0.
    m_scroll = std::max(0, std::min(m_scroll, ContentHeight() - ViewHeight()));
}

void ChatPage::ScrollToEnd() {
    Settle();
    ScrollToBottom();
}

void ChatPage::ScrollToBottom() {
    m_scroll = std::max(0, ContentHeight() - ViewHeight());
    Invalidate();
}

void ChatPage::Resize(int width, int height) {
    // Line layout depends only on width, so a change in height only rescrolls and repaints.
    const bool widthChanged = width != m_width;
    m_width = width;
    m_height = height;
    if (widthChanged) {
        LayOutShell();
        for (Line& line : m_lines) LayOut(line);
        if (m_tickerOn) SetTicker();
    }
    if (m_autoScroll) ScrollToBottom();
    ClampScroll();
    Invalidate();
}

void ChatPage::Paint(HDC dc, const RECT& client) {
    Fill(dc, client, CanvasColor(m_shell));
    const int saved = SaveDC(dc);
    // Clipped to the area below the ticker and left of the scroll bar; content y maps to window y
    // through origin = ViewTop() - m_scroll.
    IntersectClipRect(dc, 0, ViewTop(), std::max(0, m_width - kScrollBar), m_height);
    const int origin = ViewTop() - m_scroll;
    m_container.SetViewport(m_width - kScrollBar, m_height);
    if (m_shell) {
        Canvas canvas;
        canvas.dc = dc;
        litehtml::position clip(0, ViewTop(), m_width - kScrollBar, ViewHeight());
        m_shell->draw(reinterpret_cast<litehtml::uint_ptr>(&canvas), 0, origin, &clip);
    }
    const Mark first = std::min(m_anchor, m_focus), last = std::max(m_anchor, m_focus);
    int y = origin + m_linesTop;
    for (const Line& line : m_lines) {
        // A line starting below the window ends the loop; lines wholly above the view are skipped
        // but still move y down.
        if (y >= m_height) break;
        if (y + line.height > ViewTop()) {
            Canvas canvas;
            canvas.dc = dc;
            if (HasSelection() && line.seq >= first.seq && line.seq <= last.seq) {
                // Runs in [selectFirst, selectLast) are drawn as selected: whole lines in between,
                // from the earlier mark's run on its line, and through the later mark's run on its
                // line.
                canvas.selectFirst = line.seq == first.seq ? first.run : 0;
                canvas.selectLast = line.seq == last.seq ? last.run + 1 : static_cast<int>(line.runs.size());
            }
            line.doc->draw(reinterpret_cast<litehtml::uint_ptr>(&canvas), m_linesLeft, y, nullptr);
        }
        y += line.height;
    }
    RestoreDC(dc, saved);
    // Drawn after the clip is restored, on its own background over the top of the lines area.
    if (m_ticker && m_tickerHeight > 0) {
        const int tickerSaved = SaveDC(dc);
        IntersectClipRect(dc, 0, 0, m_width - kScrollBar, m_tickerHeight);
        Fill(dc, RECT{0, 0, m_width - kScrollBar, m_tickerHeight}, RGB(255, 250, 225));
        Canvas canvas;
        canvas.dc = dc;
        m_ticker->draw(reinterpret_cast<litehtml::uint_ptr>(&canvas), 0, 0, nullptr);
        RestoreDC(dc, tickerSaved);
    }
    // The scroll bar: a track with a thumb sized by the part in view.
    const RECT track{m_width - kScrollBar, 0, m_width, m_height};
    Fill(dc, track, GetSysColor(COLOR_SCROLLBAR));
    const int content = std::max(1, ContentHeight());
    const int view = ViewHeight();
    if (content > view && m_height > 0) {
        // The thumb height is the share in view, at least 12 px, and the thumb moves over the rest
        // of the track: for a 400 px window and view, 1000 px of content and scroll 300, it is 160
        // px tall with its top at 240 * 300 / 600 = 120.
        const int thumb = std::max(12, m_height * view / content);
        const int range = std::max(1, content - view);
        const int top = (m_height - thumb) * m_scroll / range;
        RECT r{track.left + 1, top, track.right - 1, top + thumb};
        Fill(dc, r, GetSysColor(COLOR_BTNFACE));
        DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
    }
}

std::optional<ChatPage::Hit> ChatPage::HitTest(POINT pt) const {
    if (m_lines.empty()) return std::nullopt;
    // Window y becomes content y: the offset below the ticker plus the scroll.
    const int contentY = pt.y - ViewTop() + m_scroll;
    int top = m_linesTop;
    size_t index = 0;
    // A point above the lines hits the first line; a point below them all hits the last.
    if (contentY < top) {
        index = 0;
    } else {
        index = m_lines.size() - 1;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (contentY < top + m_lines[i].height) {
                index = i;
                break;
            }
            top += m_lines[i].height;
        }
    }
    top = m_linesTop;
    for (size_t i = 0; i < index; ++i) top += m_lines[i].height;
    const Line& line = m_lines[index];
    const int lx = pt.x - m_linesLeft;
    const int ly = contentY - top;
    int run = 0;
    // The run under the point, else the last one before it in reading order.
    for (size_t i = 0; i < line.runs.size(); ++i) {
        const RECT& b = line.runs[i].box;
        if (b.top > ly) break;
        // Runs are in reading order. A run counts when it ends above the point's row or starts at
        // or left of the point, and the scan stops at the first run below the point.
        if (b.bottom <= ly || b.left <= lx) run = static_cast<int>(i);
    }
    Hit hit;
    hit.mark = Mark{line.seq, run};
    hit.index = index;
    hit.local = POINT{lx, ly};
    return hit;
}

void ChatPage::MouseDown(POINT pt) {
    Settle();
    // Captured so that moves and the release outside the window still arrive.
    SetCapture(m_hwnd);
    if (pt.x >= m_width - kScrollBar) {
        // A click on the track pages up or down.
        m_scroll += pt.y < m_height / 2 ? -ViewHeight() : ViewHeight();
        ClampScroll();
        Invalidate();
        return;
    }
    m_dragging = true;
    m_moved = false;
    m_downAt = pt;
    if (const auto hit = HitTest(pt)) {
        // A press collapses the selection onto the point; only movement past kDragSlack makes a
        // selection.
        m_anchor = m_focus = hit->mark;
        m_selecting = false;
    }
    Invalidate();
}

void ChatPage::MouseMove(POINT pt) {
    if (!m_dragging) return;
    Settle();
    // Once past the slack, every later move counts, even one back inside it.
    if (!m_moved && std::abs(pt.x - m_downAt.x) <= kDragSlack && std::abs(pt.y - m_downAt.y) <= kDragSlack) return;
    m_moved = true;
    m_selecting = true;
    if (const auto hit = HitTest(pt)) m_focus = hit->mark;
    Invalidate();
}

void ChatPage::MouseUp(POINT pt) {
    // Released even when no drag started, since a press on the scroll bar also captures.
    if (GetCapture() == m_hwnd) ReleaseCapture();
    if (!m_dragging) return;
    Settle();
    m_dragging = false;
    if (m_moved) {
        // A drag ends with one last move to the release point.
        MouseMove(pt);
        return;
    }
    // A click: the line under it handles its links.
    m_selecting = false;
    const auto hit = HitTest(pt);
    if (!hit) return;
    const POINT local = hit->local;
    litehtml::document::ptr doc = m_lines[hit->index].doc;
    litehtml::position::vector boxes;
    // A click is replayed to the line's own document as hover, press and release, with the point
    // relative to the line and in window coordinates, so that its link handling runs.
    doc->on_mouse_over(local.x, local.y, pt.x, pt.y, boxes);
    doc->on_lbutton_down(local.x, local.y, pt.x, pt.y, boxes);
    doc->on_lbutton_up(local.x, local.y, pt.x, pt.y, boxes);
    Invalidate();
}

void ChatPage::Wheel(int delta) {
    Settle();
    // Integer division drops partial notches: 240 scrolls up 96 px, and a delta under 120 scrolls
    // nothing; negative deltas scroll down.
    m_scroll -= delta / 120 * kWheelStep;
    ClampScroll();
    Invalidate();
}

std::u16string ChatPage::SelectedText() const {
    if (!HasSelection()) return {};
    const Mark first = std::min(m_anchor, m_focus), last = std::max(m_anchor, m_focus);
    std::u16string text;
    bool any = false;
    for (const Line& line : m_lines) {
        if (line.seq < first.seq || line.seq > last.seq) continue;
        const int from = line.seq == first.seq ? first.run : 0;
        const int to = line.seq == last.seq ? last.run + 1 : static_cast<int>(line.runs.size());
        // Lines are joined with CRLF; within a line, a run whose top is at or below the bottom of
        // the runs before it starts a new row, also with CRLF.
        int rowBottom = -1;
        if (any) text += u"\r\n";
        for (int i = std::max(0, from); i < to && i < static_cast<int>(line.runs.size()); ++i) {
            const TextRun& run = line.runs[static_cast<size_t>(i)];
            if (rowBottom >= 0 && run.box.top >= rowBottom) text += u"\r\n";
            rowBottom = std::max(rowBottom, static_cast<int>(run.box.bottom));
            text += run.text;
        }
        any = true;
    }
    return text;
}

std::vector<std::u16string> ChatPage::LineTexts() {
    Settle();
    std::vector<std::u16string> out;
    for (const Line& line : m_lines) {
        std::u16string text;
        // Runs are joined with no separator, even across rows.
        for (const TextRun& run : line.runs) text += run.text;
        out.push_back(std::move(text));
    }
    return out;
}

bool ChatPage::CopySelection() {
    const std::u16string text = SelectedText();
    // The clipboard is emptied before the copy, so if the memory cannot be had it stays empty and
    // false is returned; once SetClipboardData takes the block, the clipboard owns it.
    if (text.empty() || !OpenClipboard(m_hwnd)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    if (block) {
        auto* out = static_cast<char16_t*>(GlobalLock(block));
        std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        GlobalUnlock(block);
        SetClipboardData(CF_UNICODETEXT, block);
    }
    CloseClipboard();
    return block != nullptr;
}

}  // namespace platform::browser
