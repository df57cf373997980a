// The kit's skinned dialog base.
#include "controls/CODDialog.h"

#include "controls/CODWndFrame.h"

#include "platform/CodePage.h"
#include "platform/Kernel.h"

#include <cstring>
#include <string>

namespace COD {

IMPLEMENT_DYNAMIC(CODDialog, CDialog)

namespace {

constexpr const char* kSection = "GeneralInfo";
// The colour key passed with every skin picture and caption button strip.
constexpr DWORD kKey = 0xFF00FF;

// Clears `out` first so a failed read leaves an empty path; true only when the INI returned a
// non-empty value.
bool ReadPath(CODINIScript& ini, const char* key, char (&out)[255]) {
    out[0] = 0;
    return ini.GetProfileStringW(kSection, key, out, sizeof out) > 0 && out[0];
}

}  // namespace

CODDialog::CODDialog(const char* skinIni, const char* caption, UINT templateId, CWnd* parent, DWORD theme)
    : CDialog(templateId, parent), m_theme(theme) {
    // Both run before any window exists, so SetCaption only stores the text here; a broken skin is
    // caught later by OnCreate.
    LoadSkin(skinIni);
    SetCaption(caption);
}

CODDialog::CODDialog(const char* skinIni, const char* caption, DWORD theme) : m_theme(theme) {
    LoadSkin(skinIni);
    SetCaption(caption);
}

CODDialog::~CODDialog() {
    if (m_hWnd) DestroyWindow();
}

void CODDialog::LoadSkin(const char* skinIni) {
    // With no INI, or one that cannot be opened, every picture stays invalid, and the dialog then
    // erases and sizes like a plain CDialog instead of failing.
    if (!skinIni || !*skinIni || !m_ini.InitINIFile(skinIni)) return;
    m_bTitleRect = m_ini.GetProfileIntW(kSection, "IsTitleRect") == 1;
    char path[255];
    // Title and frame pictures are both required, even without a title bar; the short-circuit
    // stops at the first missing key or picture.
    if (!ReadPath(m_ini, "TitlePath", path) || !m_bmpTitle.Init(path, m_theme, kKey) ||
        !ReadPath(m_ini, "FramePath", path) || !m_bmpFrame.Init(path, m_theme, kKey)) {
        ::OutputDebugStringA((std::string("CODDialog: skin picture missing: ") + skinIni).c_str());
        m_skinBroken = true;
        m_bTitleRect = 0;
        return;
    }
    m_bCloseExist = m_ini.GetProfileIntW(kSection, "IsButtonCloseExist") == 1;
    m_bMinExist = m_ini.GetProfileIntW(kSection, "IsButtonMinExist") == 1;
    if (m_bTitleRect) {
        // T1 and T2 go to DrawTitlePicture with the title picture, so they are read only for the
        // bar style.
        m_nT1 = int(m_ini.GetProfileIntW(kSection, "T1"));
        m_nT2 = int(m_ini.GetProfileIntW(kSection, "T2"));
    }
    m_captionFont.CreateFontW();
}

void CODDialog::SetCaption(const char* text) {
    if (!text || !*text) return;
    const size_t length = std::strlen(text);
    // The 64-byte buffer holds 63 bytes plus the terminator: length 63 fits, 64 is refused and the
    // old caption stays.
    if (length >= sizeof m_szCaption) {
        ::OutputDebugStringA("CODDialog: caption over 63 bytes refused");
        return;
    }
    std::memcpy(m_szCaption, text, length + 1);
    if (!m_hWnd) return;
    // The window's own text follows the caption, as a dialog's title does.
    ::SetWindowTextA(m_hWnd, m_szCaption);
    // Only the title strip, as OnSize last set it, is repainted.
    if (IsWindowVisible()) InvalidateRect(&m_rcTitle);
}

void CODDialog::GetClientRect(LPRECT rect) const {
    CWnd::GetClientRect(rect);
    // The top moves down by the title picture's height and the bottom stays, so children laid out
    // from it start below the bar.
    rect->top += m_bmpTitle.GetBitmapH();
}

CODCaptionButton* CODDialog::GetCaptionButton(UINT id) {
    // A button the skin does not list gives null although the member exists.
    if (id == kIdCaptionClose && m_bCloseExist) return &m_btnClose;
    if (id == kIdCaptionMin && m_bMinExist) return &m_btnMin;
    return nullptr;
}

BOOL CODDialog::PreTranslateMessage(MSG* msg) {
    // The command is posted so it runs after this key is handled; the keystroke still goes on to
    // CDialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_nDefaultBtn && m_hWnd)
        PostMessage(WM_COMMAND, MAKEWPARAM(m_nDefaultBtn, BN_CLICKED));
    return CDialog::PreTranslateMessage(msg);
}

void CODDialog::DrawSkin(CDC* dc) {
    if (!dc || !m_bmpTitle.IsValidate()) return;
    RECT window{};
    GetWindowRect(&window);
    // The window rectangle, not the client one, so w and h include any borders.
    const int w = window.right - window.left, h = window.bottom - window.top;
    if (m_bTitleRect) {
        DrawTitlePicture(m_bmpTitle, dc, w, true, m_nT1, m_nT2);
        const int top = m_bmpTitle.GetBitmapH();
        // The area below the bar is filled white first, so it stays white when the frame is
        // missing or too small.
        dc->FillSolidRect(0, top, w, h - top, 0xFFFFFF);
        const int bw = m_bmpFrame.GetBitmapW(), bh = m_bmpFrame.GetBitmapH();
        // Nine-slice: 17-pixel corners are copied unscaled, edges stretched along one axis and the
        // centre both ways, so the picture must exceed 34 pixels each way and the area be at least
        // 34.
        if (m_bmpFrame.IsValidate() && bw > 34 && bh > 34 && h - top >= 34 && w >= 34) {
            constexpr int c = 17;
            auto part = [&](CRect dest, CRect src) {
                if (dest.Width() > 0 && dest.Height() > 0) m_bmpFrame.DrawStretch(dc, dest, src);
            };
            // E.g. a 300×200 window with a 30-pixel title: top-left corner (0,30)-(17,47),
            // bottom-right (283,183)-(300,200), centre (17,47)-(283,183).
            part(CRect(0, top, c, top + c), CRect(0, 0, c, c));
            part(CRect(w - c, top, w, top + c), CRect(bw - c, 0, bw, c));
            part(CRect(0, h - c, c, h), CRect(0, bh - c, c, bh));
            part(CRect(w - c, h - c, w, h), CRect(bw - c, bh - c, bw, bh));
            part(CRect(c, top, w - c, top + c), CRect(c, 0, bw - c, c));
            part(CRect(c, h - c, w - c, h), CRect(c, bh - c, bw - c, bh));
            part(CRect(0, top + c, c, h - c), CRect(0, c, c, bh - c));
            part(CRect(w - c, top + c, w, h - c), CRect(bw - c, c, bw, bh - c));
            part(CRect(c, top + c, w - c, h - c), CRect(c, c, bw - c, bh - c));
        }
    } else {
        m_bmpTitle.Draw(dc, 0, 0);
    }
    // The caption is drawn last, over the title, at a fixed (10, 5) in white.
    if (m_szCaption[0]) m_captionFont.DrawTextW(dc, m_szCaption, 10, 5, 0xFFFFFF);
}

BEGIN_MESSAGE_MAP(CODDialog, CDialog)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

int CODDialog::OnCreate(LPCREATESTRUCT cs) {
    // A skin whose INI named a picture that could not be loaded fails creation before the base
    // class runs.
    if (m_skinBroken) return -1;
    if (CDialog::OnCreate(cs) == -1) return -1;
    // The caption is the window's text too, whatever the template named, so
    // the dialog is known by its title (task lists, finding it by name).
    if (m_szCaption[0]) ::SetWindowTextA(m_hWnd, m_szCaption);
    // Without a title picture no buttons are made and the window keeps the template's size.
    if (!m_bmpTitle.IsValidate()) return 0;
    char path[255];
    if (m_bCloseExist) {
        // A listed button whose strip is missing fails creation; buttons start at (0, 0) and
        // OnSize places them.
        if (!ReadPath(m_ini, "ButtonClosePath", path) ||
            !m_btnClose.LoadButton(path, 0, 0, this, kIdCaptionClose, m_theme, kKey))
            return -1;
        // The literal is UTF-8 and the button takes code page 936, hence the conversion.
        m_btnClose.SetToolTipText(platform::Utf8ToGbk("关闭").c_str());
    }
    if (m_bMinExist) {
        if (!ReadPath(m_ini, "ButtonMinPath", path) ||
            !m_btnMin.LoadButton(path, 0, 0, this, kIdCaptionMin, m_theme, kKey))
            return -1;
        m_btnMin.SetToolTipText(platform::Utf8ToGbk("最小化").c_str());
    }
    // Without a bar the picture is the whole dialog.
    if (!m_bTitleRect)
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_bmpTitle.GetBitmapW(), m_bmpTitle.GetBitmapH(),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

BOOL CODDialog::OnEraseBkgnd(CDC* dc) {
    if (!m_bmpTitle.IsValidate()) return CDialog::OnEraseBkgnd(dc);
    DrawSkin(dc);
    return TRUE;
}

void CODDialog::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    if (!m_bmpTitle.IsValidate()) return;
    RECT window{};
    GetWindowRect(&window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    m_rcTitle = CRect(0, 0, w, m_bmpTitle.GetBitmapH());
    // Close sits 10 pixels from the right edge, minimise 30, both 2 down; e.g. a 300-wide dialog
    // with 16-wide buttons puts close at x 274 and minimise at 254.
    if (m_btnClose.m_hWnd) m_btnClose.SetPlace(w - m_btnClose.GetWidth() - 10, 2);
    if (m_btnMin.m_hWnd) m_btnMin.SetPlace(w - m_btnMin.GetWidth() - 30, 2);
    CRgn shape;
    if (m_bTitleRect) {
        CRgn below;
        // The rounded rectangle rounds all four corners; OR-ing in the rectangle below the title
        // squares the bottom ones again, so only the title's corners stay round.
        shape.CreateRoundRectRgn(0, 0, w + 1, h, 11, 11);
        below.CreateRectRgn(0, m_rcTitle.bottom, w, h);
        ::CombineRgn(static_cast<HRGN>(shape.m_hObject), static_cast<HRGN>(shape.m_hObject),
                     static_cast<HRGN>(below.m_hObject), RGN_OR);
    } else {
        shape.CreateRectRgn(0, 0, 0, 0);
        // Without a bar the window takes the shape GetBitmapRgn gives for the title picture.
        m_bmpTitle.GetBitmapRgn(shape);
    }
    // The window owns the region from here on.
    ::SetWindowRgn(m_hWnd, static_cast<HRGN>(shape.Detach()), TRUE);
}

LRESULT CODDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCHITTEST: {
        // The signed casts keep coordinates on monitors left of or above the primary one negative.
        POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
        ScreenToClient(&at);
        // HTCAPTION lets the system drag the window from anywhere in the title strip; the caption
        // buttons are child windows and get their own clicks.
        if (m_rcTitle.PtInRect(at)) return HTCAPTION;
        break;
    }
    case WM_COMMAND:
        // A non-zero lParam means the command came from a control, so a menu or accelerator with
        // the same id goes on to CDialog.
        if (lParam != 0 && LOWORD(wParam) == kIdCaptionMin) {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
            return 0;
        }
        if (lParam != 0 && LOWORD(wParam) == kIdCaptionClose) {
            // OnBtnClose defaults to the empty OnCancel, so the dialog stays open unless a derived
            // class overrides one of them.
            OnBtnClose();
            return 0;
        }
        break;
    default:
        if (message == WM_RENDERTHEME) {
            m_theme = DWORD(wParam);
            m_bmpTitle.RenderTheme(m_theme);
            m_bmpFrame.RenderTheme(m_theme);
            // Only buttons whose windows exist are re-tinted.
            for (CODCaptionButton* b : {&m_btnClose, &m_btnMin})
                if (b->m_hWnd) b->RenderTheme(m_theme);
            // The kit's controls inside follow (a second notice of the same theme costs nothing).
            if (m_hWnd) SendMessageToDescendants(WM_RENDERTHEME, wParam, lParam, TRUE);
            if (m_hWnd && IsWindowVisible()) Invalidate();
            return 0;
        }
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace COD
