// A small application on the class-library layer.
//
// Usage: platform_classlib_sample [output-folder]
// Starts an application object with a main window, opens a modal dialog
// from a code template and clicks its button, picks an item from a
// cascaded pop-up menu by clicks, and a colour from the colour dialog by
// keys, saving "classlib_dialog.png", "classlib_menu.png" and
// "classlib_color.png" (the screen while each is open) and
// "classlib_main.png" at the end. Without an argument the files go to a
// fresh temporary directory. Exits non-zero when a step does not do what
// the input asked.
#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using platform::classlib::DialogItem;
using platform::classlib::DialogTemplate;
using platform::classlib::MenuItem;

constexpr UINT kSettingsDialog = 131, kRoomMenu = 139;
constexpr UINT kApply = 1001, kNameLabel = 1002;
constexpr UINT kInvite = 32776, kSit = 32777, kStand = 32778, kLeave = 32779, kPickColor = 32780;

std::string g_folder;
int g_failures = 0;

// Prints each outcome and flushes at once, so the log keeps its order even if a later step hangs;
// every failure adds to g_failures, which main turns into exit code 1.
void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

// Saves the whole screen under g_folder, so main must have set the folder first; a failed save
// counts as a failed check.
void Snapshot(const char* name) {
    std::string path = g_folder + "/" + name;
    Check(platform::SnapshotScreenPng(path), path.c_str());
}

class SettingsDialog : public CDialog {
public:
    explicit SettingsDialog(CWnd* parent) : CDialog(kSettingsDialog, parent) {}
    int applied = 0;
    HFONT font = nullptr;
    // Counts Apply presses and rewrites the label so the dialog snapshot shows the press took
    // effect; RunDialog expects exactly one press.
    void OnApply() {
        ++applied;
        SetDlgItemText(kNameLabel, u"房间名称：欢乐斗地主 (已应用)");
    }
    // Answers WM_GETFONT with the stored font, or with the stock GUI font while none is stored.
    LRESULT OnGetFont(WPARAM, LPARAM) {
        return reinterpret_cast<LRESULT>(font ? font : GetStockObject(DEFAULT_GUI_FONT));
    }
    LRESULT OnSetFont(WPARAM w, LPARAM) {
        font = reinterpret_cast<HFONT>(w);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SettingsDialog, CDialog)
    ON_BN_CLICKED(kApply, OnApply)
    ON_MESSAGE(WM_GETFONT, OnGetFont)
END_MESSAGE_MAP()

class MainWnd : public CWnd {
public:
    // Each command id received from the menu, in arrival order; RunMenu expects it to hold only
    // kSit.
    std::vector<UINT> commands;
    COLORREF color = RGB(0, 128, 128);
    void OnPaint() {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(r);
        dc.FillSolidRect(r, RGB(236, 233, 216));
        CRect swatch(20, 60, 120, 120);
        dc.FillSolidRect(swatch, color);
        dc.Draw3dRect(swatch, RGB(0, 0, 0), RGB(0, 0, 0));
        CFont font;
        font.CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体");
        CFont* old = dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        CString line;
        // The hex value is built red-first, because a COLORREF keeps red in its low byte: the
        // starting RGB(0,128,128) prints as #008080.
        line.Format(u"大厅 - 选择了 %d 个菜单项, 颜色 #%06X", static_cast<int>(commands.size()),
                    (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color));
        dc.TextOut(20, 20, line);
        // Restores the previous font before `font` leaves scope, so the DC never holds a destroyed
        // font.
        dc.SelectObject(old);
    }
    // Invalidate makes the next paint show the new count.
    void OnMenuCommand(UINT id) { commands.push_back(id); Invalidate(); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MainWnd, CWnd)
    ON_WM_PAINT()
    ON_COMMAND_RANGE(32776, 32790, OnMenuCommand)
END_MESSAGE_MAP()

void RegisterResources() {
    DialogTemplate settings;
    settings.caption = u"房间设置";
    settings.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    settings.cx = 202;
    settings.cy = 87;
    settings.fontFace = u"宋体";
    settings.pointSize = 9;
    settings.items = {
        DialogItem{u"Static", u"房间名称：欢乐斗地主", kNameLabel, WS_VISIBLE | SS_LEFT, 10, 10, 180, 12},
        DialogItem{u"Button", u"应用(&A)", kApply, WS_VISIBLE | WS_TABSTOP, 10, 62, 50, 16},
        DialogItem{u"Button", u"确定", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 90, 62, 50, 16},
        DialogItem{u"Button", u"取消", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 145, 62, 50, 16},
    };
    // Both resources are registered with a null module handle before InitInstance builds anything
    // from them; the ids tie them to SettingsDialog and RunMenu.
    platform::classlib::RegisterDialogTemplate(nullptr, kSettingsDialog, settings);

    platform::classlib::RegisterMenu(nullptr, kRoomMenu, {
        MenuItem{u"房间", 0, 0, {
            MenuItem{u"邀请好友(&I)\tCtrl+I", kInvite, 0, {}},
            MenuItem{u"", 0, MF_SEPARATOR, {}},
            MenuItem{u"座位", 0, 0, {
                MenuItem{u"坐下", kSit, 0, {}},
                MenuItem{u"站起", kStand, MF_GRAYED, {}},
            }},
            MenuItem{u"选择颜色...", kPickColor, 0, {}},
            MenuItem{u"离开房间", kLeave, MF_CHECKED, {}},
        }},
    });
}

// Midpoint of the window rectangle in screen coordinates, the space InjectClick aims in.
POINT Center(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Lets queued paints and injected input be handled before the next step looks at the result.
void Settle() { platform::PumpMessages(); }

class SampleApp : public CWinApp {
public:
    SampleApp() : CWinApp(u"classlib_sample") {}
    MainWnd main;

    // The whole scripted session runs inside InitInstance: each Run step blocks in its own modal
    // loop and drives it through the modal hook, so the steps happen strictly one after another.
    BOOL InitInstance() override {
        RegisterResources();
        if (!main.CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), u"大厅 - 示例", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30,
                           640, 420, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = &main;
        main.SetFocus();
        Settle();
        RunDialog();
        RunMenu();
        RunColor();
        Settle();
        // Taken after the repaint from RunColor has been pumped, so the swatch shows the picked
        // colour.
        Check(platform::SnapshotWindowPng(main.m_hWnd, g_folder + "/classlib_main.png"), "main window snapshot");
        // Posted rather than sent, so the window only closes when messages are next pumped, after
        // every check above has run.
        main.PostMessage(WM_CLOSE);
        return TRUE;
    }

    void RunDialog() {
        SettingsDialog dlg(&main);
        int step = 0;
        // The hook is called on each idle of the dialog's modal loop with the dialog's handle;
        // `step` picks this round's action.
        platform::SetModalHook([&](HWND modal) {
            switch (step++) {
            case 0: platform::InjectClick(Center(GetDlgItem(modal, kApply))); break;
            case 1:
                Settle();
                Snapshot("classlib_dialog.png");
                // The click left the focus on Apply, which would take Enter itself.
                ::SetFocus(GetDlgItem(modal, IDOK));
                platform::InjectKey(VK_RETURN, true);
                platform::InjectKey(VK_RETURN, false);
                break;
            // Any extra round ends the dialog with -2, which fails the IDOK check instead of
            // leaving the loop running.
            default: dlg.EndDialog(-2);
            }
        });
        INT_PTR result = dlg.DoModal();
        // Cleared right after DoModal, because the hook refers to dlg and step, which end with
        // this function.
        platform::SetModalHook(nullptr);
        Check(dlg.applied == 1, "the dialog's button click arrived as a command");
        Check(result == IDOK, "Enter ended the dialog with IDOK");
        // The owner is disabled while a modal dialog is up; this checks it was enabled again
        // afterwards.
        Check(IsWindowEnabled(main.m_hWnd), "the main window is enabled again");
    }

    void RunMenu() {
        CMenu menu;
        Check(menu.LoadMenu(kRoomMenu), "menu 139 loads");
        int step = 0;
        platform::SetModalHook([&](HWND) {
            // The newest pop-up window is last, so r is the deepest open menu: the top menu in
            // round 0, the cascaded one in round 1.
            std::vector<HWND> open = platform::OpenMenuWindows();
            RECT r{};
            if (!open.empty()) GetWindowRect(open.back(), &r);
            switch (step++) {
            case 0: platform::InjectClick(POINT{(r.left + r.right) / 2, r.top + 2 + 22 + 9 + 11}); break;  // 座位
            case 1:
                Settle();
                Snapshot("classlib_menu.png");
                platform::InjectClick(POINT{(r.left + r.right) / 2, r.top + 2 + 11});  // 坐下
                break;
            // Any later round clicks far outside the menus, at screen (5,5), which dismisses them
            // so TrackPopupMenu returns.
            default: platform::InjectClick(POINT{5, 5});
            }
        });
        POINT at{200, 150};
        // TrackPopupMenu takes screen coordinates, so the client point is converted first.
        main.ClientToScreen(&at);
        menu.GetSubMenu(0)->TrackPopupMenu(TPM_LEFTALIGN, at.x, at.y, &main);
        platform::SetModalHook(nullptr);
        // Pumped so the chosen command reaches OnMenuCommand before the check.
        Settle();
        Check(main.commands == std::vector<UINT>{kSit}, "the cascaded item reached the main window");
    }

    void RunColor() {
        // CC_RGBINIT makes the dialog start on main.color, which the key moves in the comment
        // below count from.
        CColorDialog dlg(main.color, CC_RGBINIT, &main);
        int step = 0;
        platform::SetModalHook([&](HWND) {
            switch (step++) {
            // Only key-down events are injected; each moves the selection once.
            case 0: platform::InjectKey(VK_UP, true); break;
            case 1: platform::InjectKey(VK_LEFT, true); break;
            case 2:
                Settle();
                Snapshot("classlib_color.png");
                platform::InjectKey(VK_RETURN, true);
                break;
            // A fourth round would send Escape, ending the dialog with cancel and failing the OK
            // check.
            default: platform::InjectKey(VK_ESCAPE, true);
            }
        });
        INT_PTR result = dlg.DoModal();
        platform::SetModalHook(nullptr);
        Check(result == IDOK, "the colour dialog ended with OK");
        // From (0,128,128), third row, fourth column: up to (0,255,64), left to (128,255,0).
        Check(dlg.GetColor() == RGB(128, 255, 0), "the colour picked by keys");
        // Kept and repainted so the final snapshot shows the picked colour.
        main.color = dlg.GetColor();
        main.Invalidate();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        g_folder = argv[1];
    } else {
        // mkdtemp replaces the XXXXXX inside this writable array and returns it, so g_folder takes
        // its copy from there.
        char pattern[] = "/tmp/classlib_sample_XXXXXX";
        const char* made = mkdtemp(pattern);
        // Exit code 2 marks that no folder could be made, apart from code 1 for failed steps.
        if (!made) return 2;
        g_folder = made;
    }
    SampleApp app;
    // Only the program name is passed on; the folder has already been read into g_folder.
    char* args[] = {argv[0]};
    int code = AfxWinMain(1, args);
    std::printf("snapshots in %s, exit code %d\n", g_folder.c_str(), code);
    // Success needs both no failed check and a zero code from AfxWinMain.
    return g_failures == 0 && code == 0 ? 0 : 1;
}
