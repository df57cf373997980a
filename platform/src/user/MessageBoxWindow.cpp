// The message box window (MessageBoxWindow.h): the buttons of each type,
// the layout, painting, the dialog keys and the modal loop.
#include "user/MessageBoxWindow.h"

#include "user/RemoteWindow.h"
#include "user/UserWindow.h"
#include "window/WindowHooks.h"

#include "platform/CommCtrl.h"
#include "platform/Gdi.h"
#include "platform/Handles.h"
#include "platform/Kernel.h"
#include "platform/ModalLoop.h"
#include "platform/User.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace platform::user {

bool User_MessageBoxButtons(UINT type, std::vector<MessageBoxButton>* buttons, int* escapeAnswer) {
    // The labels of a Chinese system, the access keys of Yes, No, Abort,
    // Retry and Ignore with them.
    static const MessageBoxButton kOk{IDOK, u"确定"}, kCancel{IDCANCEL, u"取消"}, kAbort{IDABORT, u"中止(&A)"},
        kRetry{IDRETRY, u"重试(&R)"}, kIgnore{IDIGNORE, u"忽略(&I)"}, kYes{IDYES, u"是(&Y)"}, kNo{IDNO, u"否(&N)"};
    switch (type & MB_TYPEMASK) {
    case MB_OK: *buttons = {kOk}; *escapeAnswer = IDOK; return true;
    case MB_OKCANCEL: *buttons = {kOk, kCancel}; *escapeAnswer = IDCANCEL; return true;
    case MB_ABORTRETRYIGNORE: *buttons = {kAbort, kRetry, kIgnore}; *escapeAnswer = 0; return true;
    case MB_YESNOCANCEL: *buttons = {kYes, kNo, kCancel}; *escapeAnswer = IDCANCEL; return true;
    case MB_YESNO: *buttons = {kYes, kNo}; *escapeAnswer = 0; return true;
    case MB_RETRYCANCEL: *buttons = {kRetry, kCancel}; *escapeAnswer = IDCANCEL; return true;
    default: return false;
    }
}

namespace {

// The place of the type's default button among its `count` buttons.
int DefaultIndex(UINT type, size_t count) {
    const size_t wanted = (type & MB_DEFMASK) >> 8;
    return wanted < count ? static_cast<int>(wanted) : 0;
}

}  // namespace

int User_MessageBoxDefault(UINT type) {
    std::vector<MessageBoxButton> buttons;
    int escapeAnswer = 0;
    if (!User_MessageBoxButtons(type, &buttons, &escapeAnswer)) return 0;
    return buttons[size_t(DefaultIndex(type, buttons.size()))].id;
}

namespace {

// Who else may answer a box no person sees, and the boxes that wait for
// them. Never destroyed: boxes may show on threads that outlive static
// destruction.
struct Answerers {
    std::atomic<int> scripts{0};
    std::mutex lock;
    std::vector<HWND> waiting;  // boxes in their modal loops
};

Answerers& TheAnswerers() {
    static auto* answerers = new Answerers;
    return *answerers;
}

// A box in its modal loop is on the waiting list, so the end of a script
// wakes it to find nobody left to answer it.
class WaitingBox {
public:
    explicit WaitingBox(HWND hwnd) : m_hwnd(hwnd) { platform::WatchBoxAnswerers(hwnd, true); }
    ~WaitingBox() { platform::WatchBoxAnswerers(m_hwnd, false); }
    WaitingBox(const WaitingBox&) = delete;
    WaitingBox& operator=(const WaitingBox&) = delete;

private:
    HWND m_hwnd;
};

}  // namespace

bool User_NobodyAnswersBoxes() {
    return !window::Window_Presenting() && !platform::ModalHookInstalled() && TheAnswerers().scripts.load() == 0;
}

void User_InputScriptStarted() { ++TheAnswerers().scripts; }

}  // namespace platform::user

namespace platform {

bool BoxesGoUnanswered() {
    // Who can see a box depends on the presenter, which the first window
    // chooses: this may come before any window.
    window::Window_Present().start();
    return user::User_NobodyAnswersBoxes();
}

void WatchBoxAnswerers(HWND box, bool watch) {
    if (!box) return;
    user::Answerers& a = user::TheAnswerers();
    {
        std::lock_guard<std::mutex> guard(a.lock);
        const auto found = std::find(a.waiting.begin(), a.waiting.end(), box);
        if (watch && found == a.waiting.end()) a.waiting.push_back(box);
        if (!watch && found != a.waiting.end()) a.waiting.erase(found);
    }
    // The last script may have ended between the box's look and its watch:
    // it is woken to look again.
    if (watch && user::User_NobodyAnswersBoxes()) PostMessageReserved(box, WM_NULL, 0, 0);
}

}  // namespace platform

namespace platform::user {

void User_InputScriptEnded() {
    Answerers& a = TheAnswerers();
    if (--a.scripts > 0) return;
    // A box that looks after this sees the count; one that looked before
    // is on the list and wakes to look again.
    std::lock_guard<std::mutex> guard(a.lock);
    for (HWND box : a.waiting) PostMessageReserved(box, WM_NULL, 0, 0);
}

namespace {

// Sizes in pixels, as the system lays out its boxes at 96 dots per inch.
constexpr int kMargin = 12;         // round the contents
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;        // between the icon and the text
constexpr int kTextGap = 16;        // between the text and the buttons
constexpr int kButtonWidth = 75;    // at least; all buttons take the widest label's width
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;
constexpr int kButtonPadding = 16;  // beside a label
// Lines wrap at this width (less on a narrow screen), so a long text grows
// the box downwards and its lines stay short enough to read.
constexpr int kMaxTextWidth = 480;
// A text taller than the screen's work area scrolls in a pane that shows
// at least this many lines.
constexpr int kMinPaneLines = 3;
// The caption's close button, at the caption's right end (CloseButton).
constexpr int kCloseWidth = 16;
constexpr int kCloseHeight = 14;

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr UINT kTextFormat = DT_LEFT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_EDITCONTROL;

constexpr char16_t kBoxClass[] = u"#32770";
constexpr char16_t kTextClass[] = u"MessageBoxText";

// One shown box. It lives on the stack of User_RunMessageBox; the box and
// its text pane reach it through their first extra bytes until their
// WM_NCDESTROY.
struct Box {
    std::u16string text;
    UINT type = 0;
    std::vector<MessageBoxButton> buttons;
    int escapeAnswer = 0;
    int defaultIndex = 0;
    HFONT font = nullptr;  // the stock dialog font: never deleted
    HWND hwnd = nullptr;
    HWND pane = nullptr;
    std::vector<HWND> buttonWindows;
    RECT icon{};           // client coordinates; empty without an icon
    // The text pane: the text's height, a line's, and how far it is
    // scrolled when the pane shows less than all of it.
    int textHeight = 0;
    int lineHeight = 0;
    int scroll = 0;
    bool answered = false;
    int answer = 0;
};

Box* BoxOf(HWND hwnd) { return reinterpret_cast<Box*>(GetWindowLongPtrW(hwnd, 0)); }

// WM_NCCREATE binds a window of the box to the box its creation names,
// WM_NCDESTROY unbinds it; both go on to the default procedure.
LRESULT Bind(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, 0, message == WM_NCCREATE ? reinterpret_cast<LONG_PTR>(create->lpCreateParams) : 0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// What the box measures out to. Rectangles are in the box's client
// coordinates.
struct Layout {
    SIZE window{};
    RECT icon{};
    RECT text{};
    bool scrolls = false;
    std::vector<RECT> buttons;
};

std::u16string WithoutAccessMark(const char16_t* label) {
    std::u16string out;
    for (const char16_t* p = label; *p; ++p)
        if (*p != u'&') out += *p;
    return out;
}

Layout Arrange(Box& box, const std::u16string& caption, const RECT& work) {
    Layout layout;
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, kStyle, FALSE, WS_EX_DLGMODALFRAME);
    const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    const bool icon = User_MessageBoxHasIcon(box.type);
    const int iconPart = icon ? kIconSize + kIconGap : 0;
    const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);

    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    int textWidth = 0, textHeight = 0, buttonWidth = kButtonWidth, captionWidth = 0;
    {
        SelectedObject font(dc.get(), box.font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc.get(), &metrics);
        box.lineHeight = std::max<int>(1, metrics.tmHeight);
        const int wrapAt = std::clamp(workWidth - frameWidth - 2 * kMargin - iconPart - scrollBar, 40, kMaxTextWidth);
        RECT measured{0, 0, wrapAt, 0};
        DrawTextW(dc.get(), box.text.c_str(), static_cast<int>(box.text.size()), &measured, kTextFormat | DT_CALCRECT);
        textWidth = std::max<int>(1, measured.right);
        textHeight = std::max<int>(box.lineHeight, measured.bottom);
        for (const MessageBoxButton& b : box.buttons) {
            const std::u16string label = WithoutAccessMark(b.label);
            SIZE size{};
            GetTextExtentPoint32W(dc.get(), label.c_str(), static_cast<int>(label.size()), &size);
            buttonWidth = std::max<int>(buttonWidth, size.cx + kButtonPadding);
        }
    }
    {
        // The caption in the frame's own font, with room for the close
        // button, so a short text under a long caption does not cut it.
        UniqueGdiObject<HFONT> bold(
            CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体"));
        SelectedObject font(dc.get(), bold.get());
        SIZE size{};
        GetTextExtentPoint32W(dc.get(), caption.c_str(), static_cast<int>(caption.size()), &size);
        captionWidth = size.cx + 8 + kCloseWidth + 8;
    }
    box.textHeight = textHeight;

    const int count = static_cast<int>(box.buttons.size());
    const int buttonsWidth = count * buttonWidth + (count - 1) * kButtonGap;
    int paneWidth = textWidth, paneHeight = textHeight;
    int clientHeight = kMargin + std::max(paneHeight, icon ? kIconSize : 0) + kTextGap + kButtonHeight + kMargin;
    if (clientHeight + frameHeight > workHeight) {
        // Taller than the screen: the text scrolls, and all of it stays
        // readable.
        layout.scrolls = true;
        paneHeight = std::max(kMinPaneLines * box.lineHeight, paneHeight - (clientHeight + frameHeight - workHeight));
        paneWidth += scrollBar;
        clientHeight = kMargin + std::max(paneHeight, icon ? kIconSize : 0) + kTextGap + kButtonHeight + kMargin;
    }
    int clientWidth = std::max({iconPart + paneWidth + 2 * kMargin, buttonsWidth + 2 * kMargin, captionWidth - frameWidth});
    clientWidth = std::min(clientWidth, std::max(workWidth - frameWidth, iconPart + paneWidth + 2 * kMargin));
    const int row = std::max(paneHeight, icon ? kIconSize : 0);

    if (icon) layout.icon = RECT{kMargin, kMargin, kMargin + kIconSize, kMargin + kIconSize};
    // A text shorter than the icon stands at the icon's middle.
    const int textTop = kMargin + (row - paneHeight) / 2;
    layout.text = RECT{kMargin + iconPart, textTop, kMargin + iconPart + paneWidth, textTop + paneHeight};
    const int buttonsTop = kMargin + row + kTextGap;
    int x = (clientWidth - buttonsWidth) / 2;
    for (int i = 0; i < count; ++i, x += buttonWidth + kButtonGap)
        layout.buttons.push_back(RECT{x, buttonsTop, x + buttonWidth, buttonsTop + kButtonHeight});
    layout.window = SIZE{clientWidth + frameWidth, clientHeight + frameHeight};
    return layout;
}

// Centred on the owner, or on the work area without one (or when the owner
// is not to be seen), and kept inside the work area.
POINT Place(HWND owner, SIZE size, const RECT& work) {
    RECT area = work;
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &area);
    POINT at{area.left + (area.right - area.left - size.cx) / 2, area.top + (area.bottom - area.top - size.cy) / 2};
    at.x = std::max<LONG>(work.left, std::min<LONG>(at.x, work.right - size.cx));
    at.y = std::max<LONG>(work.top, std::min<LONG>(at.y, work.bottom - size.cy));
    return at;
}

int IndexOf(const Box& box, HWND button) {
    for (size_t i = 0; i < box.buttonWindows.size(); ++i)
        if (box.buttonWindows[i] == button) return static_cast<int>(i);
    return -1;
}

int IndexOfId(const Box& box, int id) {
    for (size_t i = 0; i < box.buttons.size(); ++i)
        if (box.buttons[i].id == id) return static_cast<int>(i);
    return -1;
}

// The button that has the focus, else the default one.
int CurrentIndex(const Box& box) {
    const int focused = IndexOf(box, GetFocus());
    return focused >= 0 ? focused : box.defaultIndex;
}

// As in any dialog, the default button goes with the focus among the push
// buttons, so Return presses the one the user moved to.
void MakeDefault(Box& box, int index) {
    box.defaultIndex = index;
    for (size_t i = 0; i < box.buttonWindows.size(); ++i) {
        const bool isDefault = static_cast<int>(i) == index;
        const DWORD style = static_cast<DWORD>(GetWindowLongW(box.buttonWindows[i], GWL_STYLE));
        if (((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) == isDefault) continue;
        SendMessageW(box.buttonWindows[i], BM_SETSTYLE, (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | BS_NOTIFY,
                     TRUE);
    }
}

void End(Box& box, int answer) {
    if (box.answered) return;
    box.answered = true;
    box.answer = answer;
}

// The button whose access key is `c` ("是(&Y)" has Y), or -1.
int IndexOfAccessKey(const Box& box, WPARAM c) {
    if (c >= u'a' && c <= u'z') c -= u'a' - u'A';
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        for (const char16_t* p = box.buttons[i].label; *p && p[1]; ++p) {
            if (*p != u'&') continue;
            char16_t key = p[1];
            if (key >= u'a' && key <= u'z') key -= u'a' - u'A';
            if (key == c) return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- The text pane ----------------------------------------------------------

int PaneHeight(const Box& box) {
    RECT r{};
    GetClientRect(box.pane, &r);
    return r.bottom - r.top;
}

void ScrollPaneTo(Box& box, int position) {
    const int most = std::max(0, box.textHeight - PaneHeight(box));
    position = std::clamp(position, 0, most);
    if (position == box.scroll) return;
    box.scroll = position;
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(box.pane, SB_VERT, &info, TRUE);
    InvalidateRect(box.pane, nullptr, TRUE);
}

// The text pane's answer to a WM_VSCROLL code.
void ScrollPane(Box& box, int code) {
    const int page = std::max(box.lineHeight, PaneHeight(box) - box.lineHeight);
    switch (code) {
    case SB_LINEUP: ScrollPaneTo(box, box.scroll - box.lineHeight); break;
    case SB_LINEDOWN: ScrollPaneTo(box, box.scroll + box.lineHeight); break;
    case SB_PAGEUP: ScrollPaneTo(box, box.scroll - page); break;
    case SB_PAGEDOWN: ScrollPaneTo(box, box.scroll + page); break;
    case SB_TOP: ScrollPaneTo(box, 0); break;
    case SB_BOTTOM: ScrollPaneTo(box, box.textHeight); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(box.pane, SB_VERT, &info)) ScrollPaneTo(box, info.nTrackPos);
        break;
    }
    default: break;
    }
}

LRESULT TextPaneProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Box* box = BoxOf(hwnd);
    switch (message) {
    case WM_NCCREATE:
    case WM_NCDESTROY:
        return Bind(hwnd, message, wParam, lParam);
    case WM_PAINT: {
        if (!box) break;
        PaintDc paint(hwnd);
        SelectedObject font(paint.get(), box->font);
        SetBkMode(paint.get(), TRANSPARENT);
        SetTextColor(paint.get(), GetSysColor(COLOR_WINDOWTEXT));
        RECT r{};
        GetClientRect(hwnd, &r);
        r.top -= box->scroll;
        r.bottom = r.top + box->textHeight;
        DrawTextW(paint.get(), box->text.c_str(), static_cast<int>(box->text.size()), &r, kTextFormat);
        return 0;
    }
    case WM_VSCROLL:
        if (box) ScrollPane(*box, LOWORD(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        if (box) ScrollPaneTo(*box, box->scroll - static_cast<short>(HIWORD(wParam)) * 3 * box->lineHeight / WHEEL_DELTA);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// ---- The box ----------------------------------------------------------------

// The close button on the caption, in window coordinates.
RECT CloseButton(HWND hwnd) {
    RECT window{}, client{};
    GetWindowRect(hwnd, &window);
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const int right = origin.x - window.left + client.right - 1;
    const int top = origin.y - window.top - kCloseHeight - 3;
    return RECT{right - kCloseWidth, top, right, top + kCloseHeight};
}

void PaintCloseButton(HWND hwnd, const Box& box) {
    WindowDc dc(hwnd, WindowDc::Area::Window);
    if (!dc) return;
    RECT r = CloseButton(hwnd);
    FillRect(dc.get(), &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc.get(), &r, EDGE_RAISED, BF_RECT);
    // A cross of two-pixel strokes; engraved grey when the type cannot be
    // closed, as the system shows it.
    auto cross = [&](int dx, int dy, COLORREF colour) {
        const int x = r.left + 4 + dx, y = r.top + 3 + dy;
        for (int i = 0; i < 7; ++i) {
            SetPixelV(dc.get(), x + i, y + i, colour);
            SetPixelV(dc.get(), x + i + 1, y + i, colour);
            SetPixelV(dc.get(), x + 6 - i, y + i, colour);
            SetPixelV(dc.get(), x + 7 - i, y + i, colour);
        }
    };
    if (box.escapeAnswer) {
        cross(0, 0, GetSysColor(COLOR_BTNTEXT));
    } else {
        cross(1, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        cross(0, 0, GetSysColor(COLOR_GRAYTEXT));
    }
}

bool OnCloseButton(HWND hwnd, LPARAM screenPoint) {
    RECT window{};
    GetWindowRect(hwnd, &window);
    const POINT p{static_cast<short>(LOWORD(screenPoint)) - window.left,
                  static_cast<short>(HIWORD(screenPoint)) - window.top};
    const RECT r = CloseButton(hwnd);
    return PtInRect(&r, p) != FALSE;
}

LRESULT BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Box* box = BoxOf(hwnd);
    if (!box && message != WM_NCCREATE) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE:
        return Bind(hwnd, message, wParam, lParam);
    case WM_NCDESTROY:
        box->hwnd = nullptr;
        return Bind(hwnd, message, wParam, lParam);
    case WM_PAINT: {
        PaintDc paint(hwnd);
        if (box->icon.right > box->icon.left)
            User_DrawMessageBoxIcon(paint.get(), box->icon.left, box->icon.top, box->type, GetSysColor(COLOR_BTNFACE));
        return 0;
    }
    case WM_NCPAINT: {
        const LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
        PaintCloseButton(hwnd, *box);
        return result;
    }
    case WM_NCHITTEST:
        if (OnCloseButton(hwnd, lParam)) return HTCLOSE;
        break;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCLOSE) return 0;
        break;
    case WM_NCLBUTTONUP:
        if (wParam == HTCLOSE) {
            SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
            return 0;
        }
        break;
    case WM_SYSCOMMAND:
        // A type without Cancel cannot be closed (its close button is grey).
        if ((wParam & 0xFFF0) == SC_CLOSE && !box->escapeAnswer) return 0;
        break;
    case WM_CLOSE:
        if (box->escapeAnswer) End(*box, box->escapeAnswer);
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int index = IndexOfId(*box, id);
        if (HIWORD(wParam) == BN_SETFOCUS) {
            if (index >= 0) MakeDefault(*box, index);
        } else if (HIWORD(wParam) == BN_CLICKED) {
            // IDCANCEL from the dialog keys or a program stands for closing
            // where the type has no Cancel button (MB_OK answers IDOK).
            if (index >= 0) End(*box, id);
            else if (id == IDCANCEL && box->escapeAnswer) End(*box, box->escapeAnswer);
        }
        return 0;
    }
    case WM_SETFOCUS:
        // The focus belongs on a button: the one that had it, else the default.
        if (!box->buttonWindows.empty()) SetFocus(box->buttonWindows[size_t(box->defaultIndex)]);
        return 0;
    case WM_MOUSEWHEEL:
        // Turned over a button (which hands it up), it scrolls the text.
        if (box->pane && (GetWindowLongW(box->pane, GWL_STYLE) & WS_VSCROLL))
            return SendMessageW(box->pane, message, wParam, lParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void Press(Box& box, int index) {
    if (index >= 0 && index < static_cast<int>(box.buttonWindows.size()))
        SendMessageW(box.buttonWindows[size_t(index)], BM_CLICK, 0, 0);
}

void Step(Box& box, int delta) {
    const int count = static_cast<int>(box.buttonWindows.size());
    if (count == 0) return;
    const int next = ((CurrentIndex(box) + delta) % count + count) % count;
    SetFocus(box.buttonWindows[size_t(next)]);
}

// The dialog keys, seen before any window of the box gets them: true for a
// message they consumed. Space stays with the focused button, which
// presses itself.
bool DialogKey(Box& box, const MSG& msg) {
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        switch (msg.wParam) {
        case VK_RETURN: Press(box, CurrentIndex(box)); return true;
        case VK_ESCAPE: SendMessageW(box.hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); return true;
        case VK_TAB: Step(box, GetKeyState(VK_SHIFT) < 0 ? -1 : 1); return true;
        case VK_LEFT:
        case VK_UP: Step(box, -1); return true;
        case VK_RIGHT:
        case VK_DOWN: Step(box, 1); return true;
        case VK_PRIOR:
        case VK_NEXT:
        case VK_HOME:
        case VK_END:
            if (box.pane && (GetWindowLongW(box.pane, GWL_STYLE) & WS_VSCROLL)) {
                const int code = msg.wParam == VK_PRIOR ? SB_PAGEUP
                               : msg.wParam == VK_NEXT  ? SB_PAGEDOWN
                               : msg.wParam == VK_HOME  ? SB_TOP
                                                        : SB_BOTTOM;
                ScrollPane(box, code);
            }
            return true;
        default: return false;
        }
    case WM_CHAR:
    case WM_SYSCHAR: {
        // A button's access key presses it, with Alt or without.
        const int index = IndexOfAccessKey(box, msg.wParam);
        if (index < 0) return false;
        SetFocus(box.buttonWindows[size_t(index)]);
        Press(box, index);
        return true;
    }
    default:
        return false;
    }
}

void RegisterBoxClass(const char16_t* name, WNDPROC proc, UINT style) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

void RegisterClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterBoxClass(kBoxClass, BoxProc, CS_DBLCLKS | CS_SAVEBITS);
        RegisterBoxClass(kTextClass, TextPaneProc, CS_HREDRAW | CS_VREDRAW);
    });
}

// The top-level window a box given `owner` is modal to: the owner's own
// top-level window; none for a window of another process or one that is
// gone (the box then shows on its own rather than not at all).
HWND OwnerRoot(HWND owner) {
    if (!owner || platform::user::Remote_IsProxy(owner) || !IsWindow(owner)) return nullptr;
    HWND root = owner;
    for (int depth = 0; depth < 256 && (GetWindowLongW(root, GWL_STYLE) & WS_CHILD); ++depth) {
        HWND parent = GetParent(root);
        if (!parent) break;
        root = parent;
    }
    return root;
}

bool IsWithin(HWND hwnd, HWND ancestor) { return hwnd && (hwnd == ancestor || IsChild(ancestor, hwnd)); }

}  // namespace

int User_RunMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) {
    Box box;
    box.text = text;
    box.type = type;
    if (!User_MessageBoxButtons(type, &box.buttons, &box.escapeAnswer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    box.defaultIndex = DefaultIndex(type, box.buttons.size());
    box.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    RegisterClasses();

    const HWND root = OwnerRoot(owner);
    const RECT work = User_WorkArea();
    const Layout layout = Arrange(box, caption, work);
    const POINT at = Place(root, layout.window, work);
    const bool topmost = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0;
    box.icon = layout.icon;
    box.hwnd = CreateWindowExW(WS_EX_DLGMODALFRAME | (topmost ? WS_EX_TOPMOST : 0), kBoxClass, caption.c_str(), kStyle,
                               at.x, at.y, layout.window.cx, layout.window.cy, root, nullptr, nullptr, &box);
    const HWND hwnd = box.hwnd;
    if (!hwnd) return 0;
    auto child = [&](LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& r, int id) {
        return CreateWindowExW(0, cls, title, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                               &box);
    };
    box.pane = child(kTextClass, text.c_str(), layout.scrolls ? WS_VSCROLL : 0, layout.text, kMessageBoxTextId);
    if (!box.pane) {
        DestroyWindow(hwnd);
        return 0;
    }
    if (layout.scrolls) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = box.textHeight - 1;
        info.nPage = static_cast<UINT>(PaneHeight(box));
        SetScrollInfo(box.pane, SB_VERT, &info, FALSE);
    }
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        const DWORD kind = static_cast<int>(i) == box.defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        HWND button = child(WC_BUTTONW, box.buttons[i].label, kind | BS_NOTIFY | WS_TABSTOP | (i == 0 ? WS_GROUP : 0),
                            layout.buttons[i], box.buttons[i].id);
        if (!button) {
            DestroyWindow(hwnd);
            return 0;
        }
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(box.font), FALSE);
        box.buttonWindows.push_back(button);
    }

    // Modal to the owner: it takes no input while the box shows, and a
    // button held down in it lets the mouse go. One that was disabled
    // already stays so afterwards.
    const HWND focusBefore = GetFocus();
    const bool disabledOwner = root && IsWindowEnabled(root);
    if (disabledOwner) EnableWindow(root, FALSE);
    if (root && IsWithin(GetCapture(), root)) ReleaseCapture();
    ShowWindow(hwnd, SW_SHOW);
    if (topmost) SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (type & MB_SETFOREGROUND) SetForegroundWindow(hwnd);
    SetFocus(box.buttonWindows[size_t(box.defaultIndex)]);
    MessageBeep(type & MB_ICONMASK);

    {
        const WaitingBox waiting(hwnd);
        // Set when the loop ends because nobody is left to answer the box
        // (the script that could have ended): its default button does then.
        bool unanswerable = false;
        const auto done = [&] {
            if (box.answered || !IsWindow(hwnd)) return true;
            unanswerable = User_NobodyAnswersBoxes();
            return unanswerable;
        };
        platform::RunModalLoop(hwnd, done, [&](MSG& msg) {
            return IsWithin(msg.hwnd, hwnd) && box.hwnd && DialogKey(box, msg);
        });
        if (unanswerable) End(box, box.buttons[size_t(box.defaultIndex)].id);
    }

    // The owner comes back before the box goes, so activation returns to
    // it, and the focus to where it was in it.
    const bool wasActive = GetActiveWindow() == hwnd;
    if (disabledOwner) EnableWindow(root, TRUE);
    if (wasActive && root && IsWindow(root)) {
        SetActiveWindow(root);
        if (IsWindow(focusBefore) && IsWithin(focusBefore, root)) SetFocus(focusBefore);
    }
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return box.answered ? box.answer : 0;
}

}  // namespace platform::user
