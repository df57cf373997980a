/*
 * Edits the list of chat phrases kept in one file. WM_CREATE builds the edit box, the list view
 * and three buttons, and WM_INITDIALOG loads the file into m_phrases and the list. Each add or
 * delete writes a new phrase vector through Save, then reloads both. The path is checked once in
 * the constructor; when it is refused, Load leaves the list empty and Save fails, so every change
 * shows the save-failed message. m_phrases is kept in the list's order, which Delete relies on to
 * map the selected row to a phrase.
 */
#include "DlgSetupChat.h"

#include "HallFormat.h"
#include "HallText.h"

#include "Base/ZDebug.h"
#include "controls/CODBBMsg.h"
#include "controls/KitResources.h"

#include "platform/CodePage.h"

namespace {

constexpr DWORD kKey = 0xFF00FF;

// A phrase is one cell of one line: TAB, CR and LF would split it.
std::string OneLine(std::string text) {
    // E.g. "a\tb\r\n" becomes "a b  ": each byte is replaced in place, so the length is unchanged.
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

}  // namespace

DlgSetupChat::DlgSetupChat(const char* path, CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk("配置常用语"), COD::kTemplateEmptyPopup, parent, theme),
      m_path(path ? path : ""),
      m_pathAllowed(ChatPhrases::IsInsideGame(std::string(), m_path)) {
    if (!m_pathAllowed && !m_path.empty()) Debug("DlgSetupChat: phrase file %s refused", m_path.c_str());
}

DlgSetupChat::~DlgSetupChat() {
    if (m_hWnd) DestroyWindow();
}

void DlgSetupChat::ShowMessage(const char* text) {
    COD::BBMessage(text, HallGbk("提示"), GetThemeColor(), 0, COD::BBMSG_BTN_OK, COD::BBMSG_DEFAULT_OK);
}

int DlgSetupChat::OnCreateWindow() {
    // Dropping WS_EX_APPWINDOW keeps the dialog off the taskbar.
    ModifyStyleEx(WS_EX_APPWINDOW, 0);
    m_font.CreateFontW();
    // A plain grey frame (no theme colour), so the box shows on the white page.
    if (!m_edit.CreateEx(WS_EX_CLIENTEDGE, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(21, 49, 200, 65),
                         this, kIdEdit))
        return -1;
    m_edit.SetThemeColor(RGB(160, 160, 160));
    m_edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), FALSE);
    if (!m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_LIST | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                       CRect(16, 100, 294, 280), this, kIdList))
        return -1;
    m_list.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.GetSafeHandle()), FALSE);
    const struct {
        COD::CODNormalButton* button;
        UINT id;
        int x, y;
        const char* text;
    } buttons[] = {{&m_add, kIdAdd, 225, 46, "添加"}, {&m_delete, kIdDelete, 70, 298, "删除"},
                   {&m_cancel, kIdCancel, 185, 298, "取消"}};
    for (const auto& b : buttons) {
        if (!b.button->LoadButton("common\\button.bmp", b.x, b.y, this, b.id, GetThemeColor(), kKey, 1)) return -1;
        b.button->SetBtnText(HallGbk(b.text));
    }
    FitWindow(this, kWidth, kHeight);
    // Enter triggers Cancel, which ends the dialog.
    SetDefaultButton(kIdCancel);
    return 0;
}

void DlgSetupChat::Load() {
    m_phrases.clear();
    // A refused path skips the read, leaving m_phrases empty.
    if (m_pathAllowed) ChatPhrases::Read(m_path.c_str(), m_phrases);
    // Before the window exists only m_phrases is filled.
    if (!m_list.GetSafeHwnd()) return;
    m_list.DeleteAllItems();
    for (size_t i = 0; i < m_phrases.size(); ++i)
        m_list.InsertItem(int(i), platform::GbkToUtf16(m_phrases[i]).c_str());
}

bool DlgSetupChat::Save(const std::vector<std::string>& phrases) {
    return m_pathAllowed && ChatPhrases::Write(m_path.c_str(), phrases);
}

void DlgSetupChat::Add() {
    const std::string text = OneLine(DialogItemText(m_edit));
    // The size counts bytes after OneLine, so double-byte characters count two each.
    if (text.empty() || text.size() > ChatPhrases::kMaxBytes) {
        ShowMessage(HallGbk("短语请控制在[1-128]字节之间！"));
        m_edit.SetFocus();
        return;
    }
    // The file as it is now, so phrases another editor added are kept.
    std::vector<std::string> phrases;
    if (m_pathAllowed) ChatPhrases::Read(m_path.c_str(), phrases);
    phrases.push_back(text);
    // On failure the typed text stays in the box and the list is not reloaded.
    if (!Save(phrases)) {
        Debug("DlgSetupChat: the phrase file %s cannot be written", m_path.c_str());
        ShowMessage(HallGbk("常用语保存失败！"));
        return;
    }
    // The reload shows the file as written, including phrases another editor added.
    Load();
    m_edit.SetWindowText(u"");
}

void DlgSetupChat::Delete() {
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    // This also catches a selected row that has no matching phrase.
    if (selected < 0 || size_t(selected) >= m_phrases.size()) {
        ShowMessage(HallGbk("请选择要删除的短语"));
        return;
    }
    // A copy is edited, so m_phrases still matches the list if the save fails.
    std::vector<std::string> phrases = m_phrases;
    phrases.erase(phrases.begin() + selected);
    if (!Save(phrases)) {
        Debug("DlgSetupChat: the phrase file %s cannot be written", m_path.c_str());
        ShowMessage(HallGbk("常用语保存失败！"));
        return;
    }
    Load();
}

LRESULT DlgSetupChat::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        return OnCreateWindow();
    case WM_INITDIALOG: {
        // The base result is dropped; FALSE is returned because focus is set here by hand.
        CODDialog::WindowProc(message, wParam, lParam);
        Load();
        CenterWindow();
        m_edit.SetFocus();
        return FALSE;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        m_font.DrawTextW(&dc, HallGbk("现有的常用语:"), 16, 80, RGB(0, 0, 0));
        return 0;
    }
    case WM_COMMAND:
        // Only clicks are handled; other notifications reach the base.
        if (HIWORD(wParam) != BN_CLICKED) break;
        switch (LOWORD(wParam)) {
        case kIdAdd: Add(); return 0;
        case kIdDelete: Delete(); return 0;
        case kIdCancel: EndDialog(IDCANCEL); return 0;
        default: break;
        }
        break;
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
