/*
 * Supplies the lobby frame's default parts. Each modal dialog is built on the stack with the frame
 * as parent and the theme colour, run with DoModal, and its answer copied back through
 * out-parameters. The panes, the popup and the web dialogs live in unique_ptr members and are
 * destroyed in the destructor. CreateMainPane records the frame in m_frame, and ShowWebDialog
 * needs it, so no web dialog appears before that call. Every main-pane call does nothing, or
 * returns zero, false or empty, while m_main is null: before creation, or after a failed one.
 */
#include "HallFrameDefaults.h"

#include "ColorPickerPopup.h"
#include "DlgAbout.h"
#include "DlgBossKey.h"
#include "DlgClose.h"
#include "DlgDownload.h"
#include "DlgLogin.h"
#include "DlgWebInside.h"
#include "HallPaths.h"
#include "HallText.h"
#include "WndHallFrame.h"
#include "WndInfoPopup.h"
#include "WndMain.h"
#include "WndWebExplorer.h"

#include "controls/CODBBMsg.h"
#include "platform/CodePage.h"
#include "platform/Process.h"
#include "platform/Shell.h"

#include <cstdint>
#include <unistd.h>

int HallFrameDefaults::RunClose(WndHallFrame& frame, const std::string& url, DWORD theme, int& option) {
    DlgClose dialog(&frame, theme, url.c_str());
    const int answer = static_cast<int>(dialog.DoModal());
    // The option is read whatever the dialog answered, so the caller receives it on cancel as
    // well.
    option = dialog.GetOpClose();
    return answer;
}

int HallFrameDefaults::RunLoginFail(WndHallFrame& frame, const char* text, DWORD theme) {
    DlgLoginFail dialog(&frame, text, theme);
    return static_cast<int>(dialog.DoModal());
}

int HallFrameDefaults::ShowBox(const char* text, const char* title, DWORD theme, bool okCancel) {
    int answer = COD::BBMessage(text, title, theme, 0, okCancel ? COD::BBMSG_BTN_OKCANCEL : COD::BBMSG_BTN_OK,
                                okCancel ? COD::BBMSG_DEFAULT_CANCEL : COD::BBMSG_DEFAULT_OK);
    // Only a kit answer of 1 becomes IDOK; every other answer becomes IDCANCEL.
    return answer == 1 ? IDOK : IDCANCEL;
}

bool HallFrameDefaults::RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // Only an absolute path longer than one character reaches the launcher: "/" alone or a
    // relative name such as "game" gives false at once, and a zero result from StartProgram also
    // counts as failure.
    return program.size() > 1 && program[0] == '/' && platform::StartProgram(program, arguments, "") != 0;
}

bool HallFrameDefaults::OpenUrl(const std::string& url) {
    if (!IsWebAddress(url)) return false;
    std::u16string wide = platform::GbkToUtf16(url);
    // The address is turned from the lobby's GBK code page into UTF-16; ShellExecuteW reports
    // success with a value above 32, and smaller values are error codes.
    return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, u"open", wide.c_str(), nullptr, nullptr, SW_SHOW)) > 32;
}

HallFrameDefaults::HallFrameDefaults() = default;

HallFrameDefaults::~HallFrameDefaults() {
    // Windows whose handle is already gone, destroyed with their parent, are skipped rather than
    // destroyed twice.
    if (m_popup) m_popup->Destroy();
    for (auto& web : m_web)
        if (web && web->GetSafeHwnd()) web->DestroyWindow();
    if (m_ad && m_ad->GetSafeHwnd()) m_ad->DestroyWindow();
    if (m_main && m_main->GetSafeHwnd()) m_main->DestroyWindow();
}

// The record passed in is not filled; the account goes into the frame's own login record. Any
// answer other than IDOK becomes IDCANCEL, so 0 is never returned.
int HallFrameDefaults::RunLogin(WndHallFrame& frame, HallLoginRecord&, DWORD theme) {
    DlgLogin dialog(&frame, theme);
    if (dialog.DoModal() != IDOK) return IDCANCEL;
    dialog.GetAccount(frame.GetLoginRecord().info);
    return IDOK;
}

int HallFrameDefaults::DownloadItem(WndHallFrame& frame, const char* name, const std::string& url, uint32 id,
                                    int flag, std::string& package) {
    // The dialog picks the host among the configured download servers; the
    // main server's address gives the path only.
    size_t start = url.find("://");
    size_t slash = url.find('/', start == std::string::npos ? 0 : start + 3);
    if (slash == std::string::npos) return 0;
    const std::string path = url.substr(slash);
    // A flag of 1 is passed to the dialog as true and also picks hallpack.zip over setup.exe
    // below; any dialog result other than 1 is a failure.
    if (RunDownloadDialog(&frame.GetThreadSystem(), &frame, path.c_str(), name, static_cast<int>(id), flag == 1) != 1)
        return 0;
    char directory[4096];
    // The package is expected in the current working directory; a failing getcwd returns 0 with
    // `package` left unchanged.
    if (!getcwd(directory, sizeof directory)) return 0;
    package = std::string(directory) + "/" + (flag == 1 ? "hallpack.zip" : "setup.exe");
    return 1;
}

void HallFrameDefaults::StartPopup(WndHallFrame& frame) {
    // At most one popup; when creation fails the member is emptied again, so a later call retries.
    if (m_popup) return;
    m_popup.reset(new WndInfoPopup());
    if (!m_popup->Create(frame.GetSafeHwnd())) m_popup.reset();
}

void HallFrameDefaults::ShowPopupText(const char* text) {
    if (m_popup) m_popup->ShowText(text);
}

void HallFrameDefaults::ShowWebDialog(HallWebDialog which, const std::string& url) {
    static const char* const kCaptions[3] = {"游戏推广员", "提示", "历史信息"};
    const int i = static_cast<int>(which);
    // Captions follow the enum order, Promoter 0, Notice 1, History 2.
    if (i < 0 || i > 2 || !m_frame) return;
    // Each dialog is made once and reused; a failed creation leaves its slot empty so the next
    // call tries again.
    if (!m_web[i]) {
        m_web[i].reset(new DlgWebInside(HallGbk(kCaptions[i]), m_frame, CRect(0, 0, 600, 420),
                                        m_frame->GetThemeColor()));
        if (!m_web[i]->Create(m_frame)) {
            m_web[i].reset();
            return;
        }
    }
    m_web[i]->Navigate(url.c_str());
    m_web[i]->ShowWindow(SW_SHOW);
}

void HallFrameDefaults::RunAbout(WndHallFrame& frame, DWORD theme) {
    DlgAbout dialog(&frame, theme);
    dialog.DoModal();
}

int HallFrameDefaults::RunBossKey(WndHallFrame& frame, wchar_t& key, DWORD theme) {
    DlgBossKey dialog(static_cast<char16_t>(key), &frame, theme);
    if (dialog.DoModal() != IDOK) return IDCANCEL;
    // On cancel the caller's key is left unchanged.
    key = static_cast<wchar_t>(dialog.GetBossKey());
    return IDOK;
}

CWnd* HallFrameDefaults::CreateMainPane(WndHallFrame& frame, const CRect& rect, UINT id) {
    // The frame is recorded before the pane is made, so it stays set even when CreatePane fails.
    m_frame = &frame;
    m_main.reset(new WndMain(&frame.GetThreadSystem()));
    if (!m_main->CreatePane(&frame, rect, id)) {
        m_main.reset();
        return nullptr;
    }
    return m_main.get();
}

CWnd* HallFrameDefaults::CreateAdPane(WndHallFrame& frame, const CRect& rect, UINT id) {
    m_ad.reset(new WndWebExplorer());
    if (!m_ad->Create(nullptr, u"Advertisement", WS_CHILD | WS_VISIBLE, rect, &frame, id)) {
        m_ad.reset();
        return nullptr;
    }
    return m_ad.get();
}

void HallFrameDefaults::NavigateAdPane(const std::string& url) {
    if (m_ad) m_ad->Navigate(url.c_str());
}

void HallFrameDefaults::LoginUser(const NetCore2::MS_BaseUserData& user) {
    if (m_main) m_main->LoginUser(user);
}

void HallFrameDefaults::LogoutUser() {
    if (!m_main) return;
    m_main->LogoutUser();
    // Logging out also empties the main pane's list.
    m_main->ClearList();
}

void HallFrameDefaults::ChangeBtnBindAccount(int showBind) {
    if (m_main) m_main->ChangeBtnBindAccount(showBind);
}

void HallFrameDefaults::ChangeUserExperienceLevel(const NetCore2::MS_BaseUserData& user) {
    if (m_main) m_main->ChangeUserExperienceLevel(user);
}

void HallFrameDefaults::LoadRecentGames(const char* account) {
    if (m_main) m_main->GetTreeCtrl()->LoadRecentGame(account);
}

void HallFrameDefaults::SaveRecentGames() {
    if (m_main) m_main->GetTreeCtrl()->WriteRecentGame();
}

void HallFrameDefaults::UpdateGameList(NetCore2::ServerDataList& tree) {
    if (m_main) m_main->UpdateGameList(&tree);
}

void HallFrameDefaults::UpdateGameUser() {
    if (m_main) m_main->GetTreeCtrl()->UpdateGameUser();
}

void HallFrameDefaults::PushRecentGame(uint16 gameId) {
    if (m_main) m_main->GetTreeCtrl()->PushRecentGame(gameId);
}

void HallFrameDefaults::NavigateMainWeb(const std::string& url) {
    if (m_main) m_main->Navigate(url.c_str());
}

void HallFrameDefaults::UpdateOneGameNode(int gameId) {
    if (m_main) m_main->GetTreeCtrl()->UpdateOneGameNode(static_cast<uint16>(gameId));
}

void HallFrameDefaults::RefreshGameList() {
    if (m_main) m_main->GetTreeCtrl()->UpdateGameList();
}

// Without a main pane this is 0, the state at which an installation refreshes one game; both
// refresh calls do nothing then.
uint32 HallFrameDefaults::GetGameTreeState() { return m_main ? m_main->GetTreeCtrl()->GetStateWord() : 0; }

void HallFrameDefaults::RunColorPicker(WndHallFrame& frame, POINT at, DWORD theme) {
    ColorPickerPopup::Open(at.x, at.y, theme, &frame);
}

bool HallFrameDefaults::GetChosenGame(GameListData& out) {
    // The tree reports success with a non-zero value.
    return m_main && m_main->GetTreeCtrl()->GetGameListData(&out) != 0;
}

std::string HallFrameDefaults::GetGameName(uint32 gameId) {
    return m_main ? m_main->GetTreeCtrl()->GetGameName(gameId) : std::string();
}
