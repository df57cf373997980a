/*
 * Shared code for the room's money dialogs. It provides GBK text helpers, amount and user-id
 * parsing, plus/minus stepping, reads of the user's own data under the user table lock, web-page
 * opening through a replaceable opener, and the three-part page backgrounds. ServiceEdit applies a
 * digits or byte-length rule to every edit and undoes any change that breaks it. RoomServiceDialog
 * creates the fonts, then the subclass's controls, on WM_CREATE. It calls InitStep on
 * WM_INITDIALOG, routes paints and clicks to the subclass hooks, and turns Enter into a click of
 * the default button.
 */
#include "RoomServiceDialog.h"

#include "DialogWebPane.h"
#include "HallConfig.h"
#include "HallFormat.h"
#include "HallPaths.h"

#include "controls/CODBBMsg.h"
#include "controls/KitResources.h"

#include "GameServerClient.h"
#include "UserTableLock.h"

#include "platform/CodePage.h"
#include "platform/Secret.h"
#include "platform/Shell.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace roomservice {

namespace {

constexpr DWORD kKey = 0xFF00FF;

// A function-local static, empty until SetWebPageOpener is called; while it is empty, OpenWebPage
// falls back to ShellOpen.
std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

bool ShellOpen(const std::string& url) {
    const std::u16string wide = platform::GbkToUtf16(url);
    // ShellExecuteW reports success with a value above 32, so anything lower counts as a failure
    // to open.
    return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, SW_SHOW)) > 32;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

std::string GbkPrintf(const char* utf8Format, ...) {
    const std::string format = Gbk(utf8Format);
    char buffer[512];
    va_list args;
    va_start(args, utf8Format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::vsnprintf(buffer, sizeof buffer, format.c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);
    // vsnprintf returns the full length it wanted, so the copy is capped at 511 bytes. For
    // example, a 600-byte result keeps its first 511; an encoding error gives an empty string.
    return n < 0 ? std::string() : std::string(buffer, std::min(size_t(n), sizeof buffer - 1));
}

size_t GbkLength(const std::u16string& text) { return platform::Utf16ToGbk(text).size(); }

// Checks run in this order: empty, more than ten significant digits, any non-digit, running value
// above INT32_MAX, zero, above limit. For example, "000" gives Zero, "2147483648" gives Invalid,
// and "600" with limit 500 gives AboveLimit. out is non-zero only on Ok.
AmountRead ReadAmount(const std::string& text, int64_t limit, int64_t& out) {
    out = 0;
    if (text.empty()) return AmountRead::Empty;
    // Ten digits hold every 32-bit amount; leading zeros do not count.
    const size_t start = std::min(text.find_first_not_of('0'), text.size());
    if (text.size() - start > 10) return AmountRead::Invalid;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return AmountRead::Invalid;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX) return AmountRead::Invalid;
    }
    if (value == 0) return AmountRead::Zero;
    if (value > limit) return AmountRead::AboveLimit;
    out = value;
    return AmountRead::Ok;
}

// The ten-character limit includes leading zeros; ten digits fit in uint64 without overflow, and
// the result must be in 1..UINT32_MAX.
bool ReadUserId(const std::string& text, uint32_t& out) {
    out = 0;
    if (text.empty() || text.size() > 10) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value == 0 || value > UINT32_MAX) return false;
    out = uint32_t(value);
    return true;
}

// The step is 10 to the power (digits - 2) for a limit with three or more digits, otherwise 1. For
// example, limit 12345 gives 1000, and limits 99 and 0 give 1.
int64_t AmountIncrement(int64_t limit) {
    int digits = 0;
    for (int64_t v = limit; v > 0; v /= 10) ++digits;
    int64_t step = 1;
    for (int i = 2; i < digits; ++i) step *= 10;
    return step;
}

// Up stops at the limit and leaves an amount already at or above it unchanged; down stops at 0.
// For example, 11500 up with limit 12345 gives 12345.
int64_t StepAmount(int64_t amount, int64_t limit, bool up) {
    const int64_t step = AmountIncrement(limit);
    if (up) return amount < limit ? std::min(amount + step, limit) : amount;
    return amount > 0 ? std::max<int64_t>(amount - step, 0) : amount;
}

bool MyGameRunning(NetCore2::GameServerClient* client) {
    if (!client) return false;
    // The flags are copied inside the lock's scope, so the lock is released before they are
    // tested.
    uint8 flags;
    {
        UserTableLock lock(client);
        flags = client->GetMyData().byFlags;
    }
    return (flags & NetCore2::GSU_FLAG_PLAYING) && !(flags & NetCore2::GSU_FLAG_WATCHER);
}

int64_t MyMoney(NetCore2::GameServerClient* client) {
    if (!client) return 0;
    UserTableLock lock(client);
    return client->GetMyData().nMoney;
}

int64_t MyBankMoney(NetCore2::GameServerClient* client) {
    if (!client) return 0;
    UserTableLock lock(client);
    return client->GetMyData().nBankMoney;
}

bool OpenWebPage(const std::string& url) {
    if (!IsWebAddress(url)) return false;
    return Opener() ? Opener()(url) : ShellOpen(url);
}

void SetWebPageOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

std::string SortPageUrl(const char* pathTemplate) {
    std::string path;
    if (!ExpandUrlTemplate(Trim(pathTemplate ? pathTemplate : ""), {GetHallConfig()->nDefaultSort}, {}, path))
        return {};
    return ServiceHostUrl(path);
}

bool PageBackgrounds::Load(const std::string& prefix, DWORD theme) {
    // The order normal, in, out must match the Page values, since Draw indexes m_pictures with
    // int(page). A failure stops the load at that picture.
    const char* const kinds[3] = {"_normal.bmp", "_in.bmp", "_out.bmp"};
    for (int i = 0; i < 3; ++i)
        if (!m_pictures[i].Init((prefix + kinds[i]).c_str(), theme, 0)) return false;
    return true;
}

void PageBackgrounds::Draw(CDC& dc, Page page) { m_pictures[int(page)].Draw(&dc, 17, 43); }

void SelectPageButton(COD::CODNormalButton& button, const std::string& base, bool selected) {
    button.ChangeBitmap((base + (selected ? "_select.bmp" : "_unselect.bmp")).c_str(), kKey);
}

// ---- ServiceEdit ----------------------------------------------------------------

void ServiceEdit::SetRule(Accept accept, size_t maxBytes) {
    m_accept = accept;
    m_maxBytes = maxBytes;
}

std::string ServiceEdit::GetText() const { return DialogItemText(*this); }

void ServiceEdit::SetText(const std::string& text) { SetDialogItemText(*this, text); }

void ServiceEdit::Wipe() {
    if (m_hWnd) SetWindowText(u"");
}

bool ServiceEdit::Allowed(const std::u16string& text) const {
    if (m_accept == Accept::Digits)
        for (char16_t c : text)
            if (c < u'0' || c > u'9') return false;
    // Length is counted in GBK bytes after conversion, and maxBytes 0 means no length limit.
    return !m_maxBytes || GbkLength(text) <= m_maxBytes;
}

LRESULT ServiceEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool edits = message == WM_CHAR || message == WM_PASTE || message == EM_REPLACESEL || message == WM_KEYDOWN;
    if (!edits) return CODEditBox::WindowProc(message, wParam, lParam);
    // In a digits box, printable non-digits are dropped at once, while control characters such as
    // backspace pass. Every other edit is checked after the base applies it. If the result breaks
    // the rule, the old text and selection are restored with a beep, which covers pastes and
    // replaced selections.
    if (message == WM_CHAR && m_accept == Accept::Digits && wParam >= 0x20 && (wParam < '0' || wParam > '9'))
        return 0;
    CString before;
    GetWindowText(before);
    int start = 0, end = 0;
    GetSel(start, end);
    const LRESULT result = CODEditBox::WindowProc(message, wParam, lParam);
    if (!m_hWnd) return result;
    CString after;
    GetWindowText(after);
    if (!Allowed(after.GetString())) {
        // Refused whole: the box keeps what it had.
        SetWindowText(before.GetString());
        SetSel(start, end);
        MessageBeep(0);
    }
    return result;
}

// ---- RoomServiceDialog ----------------------------------------------------------

RoomServiceDialog::RoomServiceDialog(const char* caption, CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), Gbk(caption).c_str(), COD::kTemplateEmptyPopup, parent, theme), m_owner(parent) {}

RoomServiceDialog::~RoomServiceDialog() {
    if (m_hWnd) DestroyWindow();
}

INT_PTR RoomServiceDialog::DoModal() {
    // m_modalRun tells EndWith to use EndDialog rather than DestroyWindow, and m_endResult is
    // reset for each run.
    m_modalRun = true;
    m_endResult = 0;
    const INT_PTR result = CODDialog::DoModal();
    m_modalRun = false;
    return result;
}

LRESULT RoomServiceDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Fonts are created before CreateControls so the controls can use them. A -1 from the base,
    // the fonts or the subclass aborts window creation.
    case WM_CREATE:
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        return CreateFonts() ? CreateControls() : -1;
    case WM_INITDIALOG: {
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        CenterWindow();
        return InitStep() ? result : FALSE;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        Paint(dc);
        return 0;
    }
    // Once the dialog has ended, commands are swallowed. Ids the subclass handles return 0, and
    // the rest go to the base.
    case WM_COMMAND:
        if (Ended() || OnCommandId(LOWORD(wParam), HIWORD(wParam))) return 0;
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}

BOOL RoomServiceDialog::PreTranslateMessage(MSG* msg) {
    // Enter in the dialog or any child is always consumed. The default button's click is posted,
    // so it runs after the key has been processed; nothing happens once the dialog has ended.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_hWnd &&
        (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        if (GetDefaultButton() && !Ended()) PostMessage(WM_COMMAND, MAKEWPARAM(GetDefaultButton(), BN_CLICKED));
        return TRUE;
    }
    return CODDialog::PreTranslateMessage(msg);
}

void RoomServiceDialog::EndWith(int result) {
    m_endResult = result;
    if (m_modalRun)
        EndDialog(result);
    else if (m_hWnd)
        DestroyWindow();
}

void RoomServiceDialog::Tell(const char* utf8) const { TellGbk(Gbk(utf8)); }

void RoomServiceDialog::TellGbk(const std::string& text) const {
    COD::BBMessage(text.c_str(), Gbk("提示").c_str(), GetThemeColor(), 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK);
}

bool RoomServiceDialog::CreateEdit(ServiceEdit& box, const CRect& rect, UINT id, ServiceEdit::Accept accept,
                                   size_t maxBytes, DWORD extraStyle, bool visible) {
    const DWORD style = WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL | extraStyle | (visible ? WS_VISIBLE : 0);
    if (!box.CreateEx(WS_EX_CLIENTEDGE, WC_EDITW, u"", style, rect, this, id)) return false;
    box.SetRule(accept, maxBytes);
    box.SetThemeColor(GetThemeColor());
    if (extraStyle & ES_PASSWORD) box.SetPasswordChar(u'*');
    return true;
}

bool RoomServiceDialog::LoadButton(COD::CODNormalButton& button, const char* path, int x, int y, UINT id,
                                   const char* utf8Text, bool visible) {
    if (!button.LoadButton(path, x, y, this, id, GetThemeColor(), kKey, visible ? 1 : 0)) return false;
    if (utf8Text) button.SetBtnText(Gbk(utf8Text).c_str());
    return true;
}

void RoomServiceDialog::Resize(int width, int height) { FitWindow(this, width, height); }

void RoomServiceDialog::StepAmountIn(ServiceEdit& box, int64_t limit, bool up) {
    int64_t amount = 0;
    // Unreadable text counts as 0 because ReadAmount zeroes out on failure. A negative limit is
    // treated as 0, so for example an empty box with limit 12345 steps up to 1000.
    ReadAmount(box.GetText(), INT32_MAX, amount);
    box.SetText(std::to_string(StepAmount(amount, std::max<int64_t>(limit, 0), up)));
}

bool RoomServiceDialog::CheckAmount(ServiceEdit& box, int64_t limit, const char* badUtf8,
                                    const std::string& aboveLimitGbk, int64_t& amount) {
    const AmountRead read = ReadAmount(box.GetText(), limit, amount);
    if (read == AmountRead::Ok) return true;
    // Only AboveLimit uses the caller's message, already in GBK; Empty, Invalid and Zero all get
    // badUtf8.
    if (read == AmountRead::AboveLimit)
        TellGbk(aboveLimitGbk);
    else
        Tell(badUtf8);
    if (box.m_hWnd) box.SetFocus();
    return false;
}

bool RoomServiceDialog::CreateFonts() {
    return m_font.CreateFontW() && m_labelFont.CreateFontW(Gbk("宋体").c_str(), 18, false, 0) &&
           m_bigFont.CreateFontW(Gbk("黑体").c_str(), 30, false, 0);
}

void RoomServiceDialog::DrawTexts(CDC& dc, const std::vector<PaintedText>& texts, int width) {
    for (const PaintedText& t : texts) {
        COD::CODFont& font = t.font == TextFont::Big ? m_bigFont : t.font == TextFont::Label ? m_labelFont : m_font;
        // A non-zero wrapRight gives a left-aligned, word-wrapped box from x to wrapRight, 200
        // pixels tall. Otherwise a non-zero bottom centres one line across the given width between
        // y and bottom. Otherwise the text is drawn at x, y.
        if (t.wrapRight) {
            CRect place(t.x, t.y, t.wrapRight, t.y + 200);
            font.DrawTextA(&dc, t.text.c_str(), place, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX, t.colour);
        } else if (t.bottom) {
            CRect place(0, t.y, width, t.bottom);
            font.DrawTextA(&dc, t.text.c_str(), place, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, t.colour);
        } else {
            font.DrawTextW(&dc, t.text.c_str(), UINT(t.x), UINT(t.y), t.colour);
        }
    }
}

}  // namespace roomservice
