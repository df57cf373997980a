// CDialog, data exchange and dialog keys.
#include "platform/classlib/Dialog.h"

#include "platform/CommCtrl.h"
#include "platform/Gdi.h"
#include "platform/Handles.h"
#include "platform/classlib/App.h"
#include "platform/classlib/DC.h"

#include <cstdlib>

// Searches only direct children, in z-order, and returns the first with the ID, or null when none
// matches.
HWND GetDlgItem(HWND dialog, int id) {
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::GetWindowLongPtrW(child, GWLP_ID) == id) return child;
    return nullptr;
}

int GetDlgCtrlID(HWND control) { return static_cast<int>(::GetWindowLongPtrW(control, GWLP_ID)); }

// ---- Data exchange ---------------------------------------------------------------

namespace {

// Null when there is no exchange or no dialog window, in which case every DDX function below does
// nothing.
CWnd* ExchangeItem(CDataExchange* dx, int id) {
    return dx && dx->m_pDlgWnd ? dx->m_pDlgWnd->GetDlgItem(id) : nullptr;
}

// Trims, then parses base 10 and rejects empty text and any trailing character. So " 7 " passes
// but "12a" fails. Out-of-range text clamps to the long long limits, which the callers' range
// checks reject.
bool ParseInteger(const CString& text, long long& value) {
    std::string bytes = CString(text).Trim().GetAnsi();
    if (bytes.empty()) return false;
    char* end = nullptr;
    value = std::strtoll(bytes.c_str(), &end, 10);
    return end && *end == '\0';
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    CWnd* item = ExchangeItem(dx, id);
    if (!item) return;
    // Saving reads the control's text into value; loading writes value into the control.
    if (dx->m_bSaveAndValidate)
        item->GetWindowText(value);
    else
        item->SetWindowText(value);
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    CWnd* item = ExchangeItem(dx, id);
    if (!item) return;
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format(u"%d", value);
        item->SetWindowText(text);
        return;
    }
    CString text;
    item->GetWindowText(text);
    long long parsed = 0;
    // On failure Fail is called and value is left unchanged. For example, "3000000000" is rejected
    // here.
    if (!ParseInteger(text, parsed) || parsed < INT32_MIN || parsed > INT32_MAX) {
        dx->Fail();
        return;
    }
    value = static_cast<int>(parsed);
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    CWnd* item = ExchangeItem(dx, id);
    if (!item) return;
    if (!dx->m_bSaveAndValidate) {
        CString text;
        text.Format(u"%u", value);
        item->SetWindowText(text);
        return;
    }
    CString text;
    item->GetWindowText(text);
    long long parsed = 0;
    // Negative numbers are rejected, while "4294967295" is accepted.
    if (!ParseInteger(text, parsed) || parsed < 0 || parsed > UINT32_MAX) {
        dx->Fail();
        return;
    }
    value = static_cast<UINT>(parsed);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // A control already attached is skipped, so DoDataExchange can run on every UpdateData without
    // subclassing twice.
    if (control.m_hWnd || !dx || !dx->m_pDlgWnd) return;
    control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd);
}

// ---- CDialog ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    ON_MESSAGE(WM_INITDIALOG, OnInitDialogMessage)
    ON_MESSAGE(DM_GETDEFID, OnGetDefId)
    ON_MESSAGE(DM_SETDEFID, OnSetDefId)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CDialog::~CDialog() {
    // The window goes first because the children were given m_font. The font is deleted only after
    // they are gone.
    if (m_hWnd) DestroyWindow();
    if (m_font) ::DeleteObject(m_font);
}

BOOL CDialog::CreateFromTemplate(UINT templateId, HWND owner) {
    using platform::classlib::DialogTemplate;
    const DialogTemplate* dialog = platform::classlib::FindDialogTemplate(AfxGetResourceHandle(), templateId);
    // Falls back to the default module's resources when the current resource handle has no such
    // template.
    if (!dialog && AfxGetResourceHandle()) dialog = platform::classlib::FindDialogTemplate(nullptr, templateId);
    if (!dialog) return FALSE;

    // Dialog base units from the template's font, as the system measures
    // them: the average width of the 52 Latin letters and the font height.
    if (m_font) {
        ::DeleteObject(m_font);
        m_font = nullptr;
    }
    // The template's point size scaled to the screen's vertical resolution. For example, 9 points
    // at 96 dpi gives (864 + 36) / 72 = 12, so a height of -12.
    int dpi = ::GetDeviceCaps(platform::WindowDc(nullptr).get(), LOGPIXELSY);
    if (dpi <= 0) dpi = 96;
    int height = -((dialog->pointSize * dpi + 36) / 72);
    m_font = ::CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           dialog->fontFace.empty() ? u"宋体" : dialog->fontFace.c_str());
    {
        platform::UniqueMemoryDc measure(::CreateCompatibleDC(nullptr));
        platform::SelectedObject font(measure.get(), m_font);
        static const char16_t kLetters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        SIZE extent{0, 0};
        TEXTMETRICW metrics{};
        // The 52 letters' width divided by 26 is twice the average width, so adding 1 and halving
        // rounds it. For example, 364 gives (14 + 1) / 2 = 7. If measuring fails, the previous
        // base units stay.
        if (::GetTextExtentPoint32W(measure.get(), kLetters, 52, &extent) && extent.cx > 0)
            m_baseX = (extent.cx / 26 + 1) / 2;
        if (::GetTextMetricsW(measure.get(), &metrics) && metrics.tmHeight > 0) m_baseY = metrics.tmHeight;
    }

    // Kept hidden while controls are built and WM_INITDIALOG runs. It is shown at the end only if
    // the template asked for it.
    DWORD style = dialog->style & ~static_cast<DWORD>(WS_VISIBLE);
    DWORD exStyle = dialog->exStyle;
    if (dialog->style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
    CRect client(0, 0, dialog->cx, dialog->cy);
    // The template size is in dialog units, and AdjustWindowRectEx then grows it to the full
    // frame.
    MapDialogRect(client);
    CRect frame = client;
    ::AdjustWindowRectEx(frame, style, FALSE, exStyle);

    CRect area;
    if (owner)
        ::GetWindowRect(owner, area);
    else
        area.SetRect(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    int x, y;
    // A non-centred child dialog is placed at the template position, in dialog units relative to
    // its parent. Everything else is centred on the owner or the screen.
    if ((style & WS_CHILD) && !(dialog->style & DS_CENTER)) {
        CRect at(dialog->x, dialog->y, dialog->x, dialog->y);
        MapDialogRect(at);
        x = at.left;
        y = at.top;
    } else {
        x = area.left + (area.Width() - frame.Width()) / 2;
        y = area.top + (area.Height() - frame.Height()) / 2;
    }

    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
    if (!CWnd::CreateEx(exStyle, cls, dialog->caption.c_str(), style, x, y, frame.Width(), frame.Height(), owner,
                        nullptr))
        return FALSE;

    for (const auto& item : dialog->items) {
        CRect r(item.x, item.y, item.x + item.cx, item.y + item.cy);
        MapDialogRect(r);
        // WS_CHILD is forced, and the item ID travels in the menu argument as the child's control
        // ID.
        HWND child = ::CreateWindowExW(item.exStyle, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD,
                                       r.left, r.top, r.Width(), r.Height(), m_hWnd,
                                       reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), nullptr, nullptr);
        if (!child) {
            // A control that cannot be made fails the whole dialog, as the
            // system's dialog manager does.
            DestroyWindow();
            return FALSE;
        }
        ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    }
    // A zero reply from WM_INITDIALOG leaves focus as the handler set it. m_hWnd is rechecked
    // since the handler may have destroyed the window.
    if (SendMessage(WM_INITDIALOG, 0, 0) && m_hWnd) {
        // Focus to the first tab stop, else to the dialog itself, so keys
        // reach the dialog from the start.
        HWND first = nullptr;
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child && !first; child = ::GetWindow(child, GW_HWNDNEXT)) {
            DWORD s = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
            if ((s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED)) first = child;
        }
        ::SetFocus(first ? first : m_hWnd);
    }
    if (m_hWnd && (dialog->style & WS_VISIBLE)) ShowWindow(SW_SHOW);
    return m_hWnd != nullptr;
}

void CDialog::MapDialogRect(LPRECT rect) const {
    // Dialog units are quarters of m_baseX across and eighths of m_baseY down. For example, 50
    // units with m_baseX 7 gives 87 pixels.
    rect->left = rect->left * m_baseX / 4;
    rect->right = rect->right * m_baseX / 4;
    rect->top = rect->top * m_baseY / 8;
    rect->bottom = rect->bottom * m_baseY / 8;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    // The template ID is kept in m_nIDHelp, which DoModal also reads.
    m_nIDHelp = templateId;
    m_pParentWnd = parent;
    m_modal = false;
    return CreateFromTemplate(templateId, parent ? parent->m_hWnd : nullptr);
}

INT_PTR CDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : (AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
    while (owner && (::GetWindowLongPtrW(owner, GWL_STYLE) & WS_CHILD)) owner = ::GetParent(owner);
    // The state is reset before creation, so an EndDialog from OnInitDialog is seen below. A
    // failed creation returns -1.
    m_modal = true;
    m_ended = false;
    m_nModalResult = -1;
    if (!CreateFromTemplate(m_nIDHelp, owner)) {
        m_modal = false;
        return -1;
    }
    bool disabledOwner = owner && ::IsWindowEnabled(owner);
    if (disabledOwner) ::EnableWindow(owner, FALSE);
    HWND self = m_hWnd;
    // If OnInitDialog already ended the dialog, the window is never shown and the loop is skipped.
    if (!m_ended) {
        ShowWindow(SW_SHOW);
        platform::ModalEnd end = platform::RunModalLoop(self, [this, self] { return m_ended || !::IsWindow(self); });
        if (end != platform::ModalEnd::Done) m_nModalResult = -1;
    }
    // The owner comes back before the dialog goes, so activation returns to it.
    if (disabledOwner) {
        ::EnableWindow(owner, TRUE);
        ::SetActiveWindow(owner);
    }
    if (m_hWnd) DestroyWindow();
    m_modal = false;
    return m_nModalResult;
}

void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    // A modal dialog only hides and marks itself ended, and DoModal destroys it after the loop. A
    // modeless one is just hidden and stays alive.
    if (m_modal) {
        m_ended = true;
        if (m_hWnd) ShowWindow(SW_HIDE);
    } else if (m_hWnd) {
        ShowWindow(SW_HIDE);
    }
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // If validation fails, the dialog stays open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.m_failed ? FALSE : TRUE;
}

LRESULT CDialog::OnInitDialogMessage(WPARAM, LPARAM) { return OnInitDialog(); }

namespace {

// Push buttons (owner-drawn ones too) answer these dialog codes.
UINT PushButtonCode(HWND hwnd) {
    // Only the push-button bits are kept, and a null window gives 0.
    return hwnd ? static_cast<UINT>(::SendMessageW(hwnd, WM_GETDLGCODE, 0, 0)) &
                      (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)
                : 0;
}

}  // namespace

// An explicit m_defId wins. Otherwise the first child reporting itself as the default push button
// is used. A result of 0 means no default.
DWORD CDialog::GetDefID() const {
    if (m_defId) return MAKELONG(m_defId, DC_HASDEFID);
    if (!m_hWnd) return 0;
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (PushButtonCode(c) & DLGC_DEFPUSHBUTTON)
            return MAKELONG(static_cast<UINT>(::GetWindowLongPtrW(c, GWLP_ID)), DC_HASDEFID);
    return 0;
}

void CDialog::SetDefID(UINT id) {
    if (m_hWnd) {
        const DWORD old = GetDefID();
        // The previous default is demoted unless it is also the new one. Only windows answering as
        // push buttons are restyled.
        HWND before = HIWORD(old) == DC_HASDEFID ? ::GetDlgItem(m_hWnd, LOWORD(old)) : nullptr;
        HWND after = ::GetDlgItem(m_hWnd, static_cast<int>(id));
        if (before && before != after && PushButtonCode(before))
            ::SendMessageW(before, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        if (after && PushButtonCode(after)) ::SendMessageW(after, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
    // Stored even without a window. Setting 0 falls back to scanning the children.
    m_defId = id;
}

LRESULT CDialog::OnGetDefId(WPARAM, LPARAM) { return static_cast<LRESULT>(GetDefID()); }

LRESULT CDialog::OnSetDefId(WPARAM id, LPARAM) {
    SetDefID(static_cast<UINT>(id));
    return TRUE;
}

// Routed as an IDCANCEL click so that OnCancel overrides and message map entries for IDCANCEL
// apply.
void CDialog::OnClose() { SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }

namespace {

bool IsTabStop(HWND hwnd) {
    DWORD s = static_cast<DWORD>(::GetWindowLongPtrW(hwnd, GWL_STYLE));
    return (s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// The next (or previous) tab stop after `from` among the dialog's children, wrapping.
HWND StepTab(HWND dialog, HWND from, bool forward) {
    // Stops are collected in z-order. A focus inside a stop, such as a child of it, counts as that
    // stop.
    std::vector<HWND> stops;
    for (HWND c = ::GetWindow(dialog, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (IsTabStop(c)) stops.push_back(c);
    if (stops.empty()) return nullptr;
    size_t at = stops.size();
    for (size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == from || ::IsChild(stops[i], from)) at = i;
    // With focus outside every stop, forward goes to the first stop and backward to the last. For
    // example, with three stops, forward from index 2 wraps to 0.
    if (at == stops.size()) return forward ? stops.front() : stops.back();
    return stops[forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size()];
}

}  // namespace

void CDialog::NextDlgCtrl() const {
    if (HWND next = StepTab(m_hWnd, ::GetFocus(), true)) ::SetFocus(next);
}

void CDialog::PrevDlgCtrl() const {
    if (HWND prev = StepTab(m_hWnd, ::GetFocus(), false)) ::SetFocus(prev);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control && control->m_hWnd) ::SetFocus(control->m_hWnd);
}

bool CDialog::HandleDialogKey(MSG* msg) {
    if (msg->message != WM_KEYDOWN) return false;
    UINT code = 0;
    if (msg->hwnd != m_hWnd)
        code = static_cast<UINT>(::SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
    // The focused control asked for this key itself, so it keeps it. The dialog window has no code
    // and never keeps keys this way.
    if (code & DLGC_WANTMESSAGE) return false;
    // Sends WM_COMMAND as if the button with that ID had been clicked, passing its handle when the
    // control exists and 0 otherwise.
    auto command = [this](UINT id) {
        CWnd* control = GetDlgItem(static_cast<int>(id));
        SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    control ? reinterpret_cast<LPARAM>(control->m_hWnd) : 0);
    };
    switch (msg->wParam) {
    case VK_RETURN: {
        // A focused push button takes Enter itself; otherwise the default one.
        if (msg->hwnd != m_hWnd && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
            ::IsWindowEnabled(msg->hwnd)) {
            command(static_cast<UINT>(::GetWindowLongPtrW(msg->hwnd, GWLP_ID)));
            return true;
        }
        // DM_GETDEFID goes through the message map, so a handler override is honoured. Without a
        // default, Enter acts as IDOK.
        DWORD def = static_cast<DWORD>(SendMessage(DM_GETDEFID));
        command(HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
        return true;
    }
    case VK_ESCAPE:
        command(IDCANCEL);
        return true;
    case VK_TAB:
        if (code & DLGC_WANTTAB) return false;
        // GetKeyState is negative while Shift is held down.
        if (::GetKeyState(VK_SHIFT) < 0)
            PrevDlgCtrl();
        else
            NextDlgCtrl();
        return true;
    default:
        return false;
    }
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // Only messages for the dialog or any of its descendants are considered.
    if (!m_hWnd || !msg->hwnd || (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd))) return FALSE;
    return HandleDialogKey(msg) ? TRUE : FALSE;
}
