// The kit's skinned frame and dialog: what a skin INI gives (a missing
// INI an unskinned window, a missing key or picture no window), the bounds
// on the paths and the caption, and the maximised frame.
#include "controls/CODDialog.h"
#include "controls/CODWndFrame.h"
#include "controls/KitResources.h"

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Kernel.h"
#include "platform/TestHooks.h"
#include "platform/User.h"

#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using COD::CODDialog;
using COD::CODWndFrame;

// Every key a fully skinned frame needs. Each case below removes one line or renames one picture
// to test a single rule.
const std::string kFullSkin =
    "[GeneralInfo]\r\n"
    "TitlePath=common\\title.bmp\r\nFramePath=common\\frame.bmp\r\nIsTitleRect=1\r\nT1=40\r\nT2=60\r\n"
    "IsButtonCloseExist=1\r\nIsButtonMaxExist=1\r\nIsButtonMinExist=1\r\n"
    "ButtonClosePath=common\\close.bmp\r\nButtonMaxPath=common\\max.bmp\r\nButtonMinPath=common\\min.bmp\r\n"
    "ButtonRstPath=common\\restore.bmp\r\n";

// Only the first match is removed; text with no match comes back unchanged.
std::string Without(std::string text, const std::string& line) {
    const size_t at = text.find(line);
    if (at != std::string::npos) text.erase(at, line.size());
    return text;
}

// Like Without, this changes only the first match and leaves text with no match as it is.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A scratch folder entered as the current directory with a copy of the
// kit's pictures in "common".
class SkinFolder {
public:
    // Enter::Yes makes the scratch folder the current directory, so "skin.ini" and the relative
    // "common\\..." picture paths resolve inside it. Only the .bmp files are copied from the
    // install folder.
    SkinFolder() : m_dir("kitframe", testsupport::ScratchDir::Enter::Yes) {
        std::filesystem::create_directory("common");
        for (const auto& entry : std::filesystem::directory_iterator(std::string(KIT_INSTALL_DIR) + "/common"))
            if (entry.path().extension() == ".bmp")
                std::filesystem::copy_file(entry.path(), std::filesystem::path("common") / entry.path().filename());
    }
    // The name is relative, so the file lands in the current scratch folder.
    void WriteIni(const std::string& name, const std::string& text) { testsupport::WriteFile(name, text); }

private:
    testsupport::ScratchDir m_dir;
};

// writeIni false means no skin.ini is written at all; created is whether Create should succeed,
// and skinned is whether the title rectangle should have height.
struct SkinCase {
    const char* name;
    bool writeIni;
    std::string ini;
    bool created;
    bool skinned;
};

std::vector<SkinCase> SkinCases() {
    // A missing INI still gives a window, only unskinned. A missing key or picture refuses
    // creation. In the last case, IsButtonCloseExist=2 and IsButtonMinExist=0 both count as not
    // wanted, so those strips may be absent.
    return {
        {"no INI", false, "", true, false},
        {"the full skin", true, kFullSkin, true, true},
        {"no title key", true, Without(kFullSkin, "TitlePath=common\\title.bmp\r\n"), false, false},
        {"no frame key", true, Without(kFullSkin, "FramePath=common\\frame.bmp\r\n"), false, false},
        {"a frame picture that is not there", true, Replace(kFullSkin, "frame.bmp", "gone.bmp"), false, false},
        {"a close button without its strip", true, Without(kFullSkin, "ButtonClosePath=common\\close.bmp\r\n"),
         false, false},
        {"a minimise strip that is not there", true, Replace(kFullSkin, "min.bmp", "gone.bmp"), false, false},
        {"buttons not wanted need no strips", true,
         Without(Without(Replace(Replace(kFullSkin, "IsButtonCloseExist=1", "IsButtonCloseExist=2"),
                                 "IsButtonMinExist=1", "IsButtonMinExist=0"),
                         "ButtonClosePath=common\\close.bmp\r\n"),
                 "ButtonMinPath=common\\min.bmp\r\n"),
         true, true},
    };
}

class KitWindows : public ::testing::Test {
protected:
    // A fixed virtual screen keeps window sizes and positions the same on every run.
    void SetUp() override { platform::SetVirtualScreen(1024, 768); }
    // Some tests install a modal hook; clearing it here keeps it out of later tests, and the MFC
    // temporary maps are freed too.
    void TearDown() override {
        platform::SetModalHook(nullptr);
        AfxDeleteTempMaps();
    }
};

TEST_F(KitWindows, FrameSkinMatrix) {
    for (const SkinCase& c : SkinCases()) {
        // The folder is set up again for each case, and skin.ini is written only when the case
        // asks for it.
        SkinFolder folder;
        if (c.writeIni) folder.WriteIni("skin.ini", c.ini);
        CODWndFrame frame("skin.ini");
        const int created = frame.Create("frame", CRect(10, 10, 900, 700), nullptr, 0, RGB(200, 40, 40));
        EXPECT_EQ(created != 0, c.created) << c.name;
        if (!created) continue;
        EXPECT_EQ(frame.GetTitleRect().Height() > 0, c.skinned) << c.name;
        RECT whole{}, below{};
        // The CWnd version gives the whole client area, while the frame's own GetClientRect starts
        // below the title. Their difference is the title height, which is 0 when unskinned.
        frame.CWnd::GetClientRect(&whole);
        frame.GetClientRect(&below);
        EXPECT_EQ(below.top - whole.top, frame.GetTitleRect().Height()) << c.name;
        // The close button must exist only when the frame is skinned and asks for it with the
        // value 1; in the last case the value is 2, so no button is wanted.
        EXPECT_EQ(frame.GetCaptionButton(COD::kIdCaptionClose) != nullptr, c.skinned && c.ini.find("IsButtonCloseExist=1") != std::string::npos) << c.name;
        frame.DestroyWindow();
    }
}

TEST_F(KitWindows, DialogSkinMatrix) {
    // Registers the kit's templates so kTemplateEmptyPopup can be created.
    COD::RegisterKitResources();
    for (const SkinCase& c : SkinCases()) {
        SkinFolder folder;
        if (c.writeIni) folder.WriteIni("skin.ini", c.ini);
        CODDialog dlg("skin.ini", "caption", COD::kTemplateEmptyPopup, nullptr, 0);
        const BOOL created = dlg.Create(COD::kTemplateEmptyPopup, nullptr);
        EXPECT_EQ(created != 0, c.created) << c.name;
        if (!created) continue;
        EXPECT_EQ(dlg.GetTitleRect().Height() > 0, c.skinned) << c.name;
        dlg.DestroyWindow();
    }
}

TEST_F(KitWindows, TheCloseButtonOfADialogIsItsOnCancel) {
    COD::RegisterKitResources();
    SkinFolder folder;
    folder.WriteIni("skin.ini", kFullSkin);
    // Counts OnCancel calls so the test can show the close button goes through it.
    struct Closing : CODDialog {
        Closing() : CODDialog("skin.ini", "closing", COD::kTemplateEmptyPopup, nullptr, 0) {}
        void OnCancel() override { ++cancels; }
        int cancels = 0;
    } dlg;
    ASSERT_TRUE(dlg.Create(COD::kTemplateEmptyPopup, nullptr));
    dlg.MoveWindow(100, 100, 300, 200);
    dlg.ShowWindow(SW_SHOW);
    COD::CODCaptionButton* close = dlg.GetCaptionButton(COD::kIdCaptionClose);
    ASSERT_NE(close, nullptr);
    RECT r{};
    close->GetWindowRect(&r);
    // The offsets are screen coordinates minus the dialog's position of (100, 100). The close
    // button sits 10 pixels in from the right edge and 2 pixels down.
    EXPECT_EQ(r.left - 100, 300 - close->GetWidth() - 10);
    EXPECT_EQ(r.top - 100, 2);
    // A real click is injected at the button's centre, and pumping delivers it.
    platform::InjectClick(testsupport::CenterOf(close->GetSafeHwnd()));
    platform::PumpMessages();
    EXPECT_EQ(dlg.cancels, 1);
    // The title drags the dialog.
    EXPECT_EQ(dlg.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(150, 105)), HTCAPTION);
    dlg.DestroyWindow();
}

TEST_F(KitWindows, EnterPostsTheDefaultButtonOnlyWhenOneIsSet) {
    COD::RegisterKitResources();
    SkinFolder folder;
    folder.WriteIni("skin.ini", kFullSkin);
    struct Counting : CODDialog {
        Counting() : CODDialog("skin.ini", "keys", COD::kTemplateEmptyPopup, nullptr, 0) {}
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
            commands.push_back(LOWORD(wParam));
            return CODDialog::OnCommand(wParam, lParam);
        }
        std::vector<int> commands;
    };
    // An id of 0 sets no default button, while 77 sets one.
    for (UINT id : {0u, 77u}) {
        Counting dlg;
        dlg.SetDefaultButton(id);
        int step = 0;
        // The hook runs once per entry into the modal loop. On the first run it presses Enter and
        // Esc; on the next it ends the dialog itself with 5.
        platform::SetModalHook([&](HWND modal) {
            if (step++ == 0) {
                testsupport::PressKey(VK_RETURN);
                testsupport::PressKey(VK_ESCAPE);
            } else {
                // Neither Enter nor Esc ended it.
                EXPECT_TRUE(IsWindow(modal));
                dlg.EndDialog(5);
            }
        });
        // A result of 5 proves that only the hook's EndDialog closed the dialog.
        EXPECT_EQ(dlg.DoModal(), 5);
        // Enter must have posted command 77 only when 77 was set as the default button.
        const bool posted = std::find(dlg.commands.begin(), dlg.commands.end(), 77) != dlg.commands.end();
        EXPECT_EQ(posted, id == 77) << id;
    }
}

TEST_F(KitWindows, PathAndCaptionBounds) {
    SkinFolder folder;
    folder.WriteIni("skin.ini", kFullSkin);
    // A frame skin path of 127 bytes is taken; one of 128 leaves the frame unskinned, logged.
    std::string path127 = "./";
    while (path127.size() + 8 < 127) path127 += "./";
    path127.resize(127 - 8, '/');
    path127 += "skin.ini";
    ASSERT_EQ(path127.size(), 127u);
    {
        CODWndFrame frame(path127.c_str());
        EXPECT_STREQ(frame.GetSkinPath(), path127.c_str());
    }
    platform::ClearDebugOutputLog();
    {
        // One more leading '/' makes the path 128 bytes long.
        const std::string path128 = "/" + path127;
        CODWndFrame frame(path128.c_str());
        // The refused path is stored empty, the frame created from it has no title, and the
        // refusal leaves a message in the debug output log.
        EXPECT_STREQ(frame.GetSkinPath(), "");
        ASSERT_TRUE(frame.Create("long", CRect(0, 0, 900, 700), nullptr, 0, 0));
        EXPECT_EQ(frame.GetTitleRect().Height(), 0);
        EXPECT_FALSE(platform::DebugOutputLog().empty());
        frame.DestroyWindow();
    }
    // An INI path that does not fit 255 bytes with the current directory gives an unskinned dialog.
    {
        // 304 bytes on their own; joined to the current directory, they exceed 255.
        std::string longIni(300, 'a');
        longIni += ".ini";
        CODDialog dlg(longIni.c_str(), "x", 0);
        COD::RegisterKitResources();
        ASSERT_TRUE(dlg.Create(COD::kTemplateEmptyPopup, nullptr));
        EXPECT_EQ(dlg.GetTitleRect().Height(), 0);
        dlg.DestroyWindow();
    }
    // Captions: 63 bytes are kept, 64 refused, from the constructor as from SetCaption.
    const std::string c63(63, 'c'), c64(64, 'd');
    CODDialog kept("skin.ini", c63.c_str(), 0);
    EXPECT_EQ(std::string(kept.GetCaption()), c63);
    CODDialog refused("skin.ini", c64.c_str(), 0);
    EXPECT_STREQ(refused.GetCaption(), "");
    // Neither a 64-byte caption nor an empty one replaces the caption already kept.
    kept.SetCaption(c64.c_str());
    EXPECT_EQ(std::string(kept.GetCaption()), c63);
    kept.SetCaption("");
    EXPECT_EQ(std::string(kept.GetCaption()), c63);
}

// The caption is the dialog's window text, as a dialog's title is: from the
// constructor at creation and from SetCaption later (code page 936 in,
// the window's text out); a caption refused changes neither.
TEST_F(KitWindows, TheCaptionIsTheWindowText) {
    COD::RegisterKitResources();
    SkinFolder folder;
    folder.WriteIni("skin.ini", kFullSkin);
    // Reads the window text as UTF-16 and turns it into UTF-8 so it can be compared with the
    // cases.
    auto text = [](CWnd& w) {
        WCHAR buffer[128] = {};
        ::GetWindowTextW(w.m_hWnd, buffer, 128);
        return platform::Utf16ToUtf8(std::u16string(buffer));
    };
    struct Case {
        const char* name;
        const char* skin;
        std::string constructed;  // UTF-8
        std::string later;        // UTF-8; "" sets nothing
        std::string shown;        // the window text after both
    };
    const std::string long64(64, 'x');
    // "none.ini" is never written, so that dialog is unskinned but must still show its caption.
    const std::vector<Case> cases = {
        {"a caption at construction", "skin.ini", "关闭", "", "关闭"},
        {"a caption set after creation", "skin.ini", "提示", ":::保险柜", ":::保险柜"},
        {"no caption leaves no text", "skin.ini", "", "", ""},
        {"a caption too long is not taken", "skin.ini", "提示", long64, "提示"},
        {"an unskinned dialog has its caption too", "none.ini", "设置", "", "设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Captions go in as code page 936 bytes, so the UTF-8 cases are converted first.
        CODDialog dlg(c.skin, platform::Utf8ToGbk(c.constructed).c_str(), 0);
        ASSERT_TRUE(dlg.Create(COD::kTemplateEmptyPopup, nullptr));
        if (!c.later.empty()) dlg.SetCaption(platform::Utf8ToGbk(c.later).c_str());
        EXPECT_EQ(text(dlg), c.shown);
        dlg.DestroyWindow();
    }
}

// Copies bmWidthBytes × bmHeight raw bytes so two bitmaps can be compared byte for byte.
std::vector<uint8_t> Bits(HBITMAP bitmap) {
    BITMAP bm{};
    GetObjectW(bitmap, sizeof bm, &bm);
    std::vector<uint8_t> bits(size_t(bm.bmWidthBytes) * size_t(bm.bmHeight));
    GetBitmapBits(bitmap, LONG(bits.size()), bits.data());
    return bits;
}

TEST_F(KitWindows, ADialogWithATitleBarHasRoundTopCornersAndFollowsTheTheme) {
    COD::RegisterKitResources();
    SkinFolder folder;
    folder.WriteIni("skin.ini", kFullSkin);
    CODDialog dlg("skin.ini", "shape", COD::kTemplateEmptyPopup, nullptr, RGB(200, 40, 40));
    ASSERT_TRUE(dlg.Create(COD::kTemplateEmptyPopup, nullptr));
    dlg.MoveWindow(0, 0, 300, 200);
    const int title = dlg.GetTitleRect().Height();
    ASSERT_GT(title, 0);
    CRgn shape;
    // An empty region to receive a copy of the window's region.
    shape.CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(dlg.m_hWnd, static_cast<HRGN>(shape.m_hObject)), ERROR);
    const HRGN rgn = static_cast<HRGN>(shape.m_hObject);
    struct Point { int x, y; bool inside; };
    // The two top corners are cut away, while the middle of the top edge and the left edge just
    // below the title are kept. The bottom corners stay square, and x = 301 lies outside the
    // 300-pixel width.
    for (Point p : {Point{0, 0, false}, Point{299, 0, false}, Point{150, 0, true}, Point{0, title, true},
                    Point{0, 199, true}, Point{299, 199, true}, Point{301, 100, false}}) {
        EXPECT_EQ(PtInRegion(rgn, p.x, p.y) != 0, p.inside) << p.x << "," << p.y;
    }
    // A theme change re-tints the title.
    COD::CODThemeBitmap blue;
    ASSERT_TRUE(blue.Init("common\\title.bmp", RGB(40, 40, 200), 0xFF00FF));
    // The new theme colour travels in wParam.
    dlg.SendMessage(WM_RENDERTHEME, RGB(40, 40, 200));
    EXPECT_EQ(Bits(dlg.GetTitleBitmap().GetThemeBitmap()), Bits(blue.GetThemeBitmap()));
    dlg.DestroyWindow();
}

TEST_F(KitWindows, AMaximisedFrameFillsTheWorkAreaShowsTheRestoreStripAndCannotBeSized) {
    // The path is taken before SkinFolder enters the scratch folder, so the snapshot lands in the
    // directory that was current when the test started.
    const std::string snapshot = std::filesystem::absolute("kit_frame_maximised.png").string();
    // The work area is 28 pixels shorter than the screen, so the maximised frame must fill the
    // work area, not the whole screen.
    const RECT work{0, 0, 1024, 740};
    platform::SetVirtualScreen(1024, 768, &work);
    SkinFolder folder;
    folder.WriteIni("skin.ini", kFullSkin);
    const DWORD theme = RGB(40, 90, 200);
    CODWndFrame frame("skin.ini");
    ASSERT_TRUE(frame.Create("frame", CRect(50, 40, 950, 700), nullptr, 0, theme));
    frame.ShowWindow(SW_SHOW);
    platform::PumpMessages();

    MINMAXINFO info{};
    frame.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 800);
    EXPECT_EQ(info.ptMinTrackSize.y, 600);
    EXPECT_EQ(info.ptMaxSize.x, 1024);
    EXPECT_EQ(info.ptMaxSize.y, 740);

    RECT r{};
    frame.GetWindowRect(&r);
    // Before: the edges belong to the sizing frame.
    const LRESULT before = frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.left, (r.top + r.bottom) / 2));
    EXPECT_TRUE(before == HTLEFT || before == HTBORDER) << before;

    COD::CODCaptionButton* max = frame.GetCaptionButton(COD::kIdCaptionMax);
    ASSERT_NE(max, nullptr);
    COD::CODThemeBitmap restore, maximise;
    ASSERT_TRUE(restore.Init("common\\restore.bmp", theme, 0xFF00FF));
    ASSERT_TRUE(maximise.Init("common\\max.bmp", theme, 0xFF00FF));
    // Before maximising, the maximise button shows max.bmp tinted with the frame's theme.
    EXPECT_EQ(Bits(max->GetStrip().GetThemeBitmap()), Bits(maximise.GetThemeBitmap()));

    RECT b{};
    max->GetWindowRect(&b);
    platform::InjectClick(POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    platform::PumpMessages();
    ASSERT_TRUE(frame.IsZoomed());
    frame.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(r.bottom - r.top, 740);
    // Once maximised, the same button shows the restore strip and the restore tooltip text.
    EXPECT_EQ(Bits(max->GetStrip().GetThemeBitmap()), Bits(restore.GetThemeBitmap()));
    EXPECT_EQ(max->GetToolTipText(), platform::Utf8ToGbk("向下还原"));
    RECT client{};
    frame.CWnd::GetClientRect(&client);
    max->GetWindowRect(&b);
    frame.ScreenToClient(&b);
    COD::CODCaptionButton* close = frame.GetCaptionButton(COD::kIdCaptionClose);
    // The maximise button's right edge sits the close button's width plus 8 pixels in from the
    // client's right edge.
    EXPECT_EQ(b.right, client.right - close->GetWidth() - 8);

    // No edge sizes a maximised frame; the title still answers as a caption.
    for (POINT edge : {POINT{r.left, (r.top + r.bottom) / 2}, POINT{r.right - 1, (r.top + r.bottom) / 2},
                       POINT{(r.left + r.right) / 2, r.bottom - 1}, POINT{r.right - 1, r.bottom - 1}}) {
        // No edge point may return a sizing code.
        const LRESULT hit = frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y));
        EXPECT_TRUE(hit == HTNOWHERE || hit == HTCLIENT) << edge.x << "," << edge.y << " -> " << hit;
    }
    // Client x at the middle and y = 0, turned into screen coordinates, then moved 5 pixels down
    // into the title.
    POINT title{(r.left + r.right) / 2, 0};
    frame.ClientToScreen(&title);
    title.y += 5;
    EXPECT_EQ(frame.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(title.x, title.y)), HTCAPTION);
    EXPECT_TRUE(platform::SnapshotWindowPng(frame.m_hWnd, snapshot));

    // Restoring brings the maximise strip back.
    max->GetWindowRect(&b);
    platform::InjectClick(POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    platform::PumpMessages();
    EXPECT_FALSE(frame.IsZoomed());
    EXPECT_EQ(Bits(max->GetStrip().GetThemeBitmap()), Bits(maximise.GetThemeBitmap()));
    // After ExitWindow and a pump, the frame no longer holds a window handle.
    frame.ExitWindow();
    platform::PumpMessages();
    EXPECT_EQ(frame.m_hWnd, nullptr);
}

}  // namespace

namespace {

// Lobby windows map WM_CREATE, WM_SIZE and WM_ERASEBKGND themselves and
// call the kit's handler first: the skin must be there when it returns.
class MappedFrame : public CODWndFrame {
public:
    MappedFrame() : CODWndFrame("skin.ini") {}
    // These record what the kit's handlers had already set up when the mapped handler ran.
    bool closeButtonAtCreate = false;
    int titleHeightAtCreate = -1;
    int sizes = 0;
    int erases = 0;

protected:
    // The kit's OnCreate runs first, and its -1 is passed on so a broken skin still fails
    // creation.
    int OnCreate(LPCREATESTRUCT cs) {
        if (CODWndFrame::OnCreate(cs) == -1) return -1;
        // The button must exist as an object and must also have a window.
        closeButtonAtCreate = GetCaptionButton(COD::kIdCaptionClose) && GetCaptionButton(COD::kIdCaptionClose)->GetSafeHwnd();
        titleHeightAtCreate = GetTitleRect().Height();
        return 0;
    }
    void OnSize(UINT type, int cx, int cy) {
        CODWndFrame::OnSize(type, cx, cy);
        ++sizes;
    }
    BOOL OnEraseBkgnd(CDC* dc) {
        ++erases;
        return CODWndFrame::OnEraseBkgnd(dc);
    }
    DECLARE_MESSAGE_MAP()
};

// This map sends the three messages to MappedFrame's handlers, so the kit's handlers run only
// through the explicit calls above.
BEGIN_MESSAGE_MAP(MappedFrame, CODWndFrame)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class MappedDialog : public CODDialog {
public:
    MappedDialog() : CODDialog("skin.ini", "mapped", COD::kTemplateEmptyPopup, nullptr, 0) {}
    bool closeButtonAtCreate = false;

protected:
    // Like the frame, this passes on the kit's -1, and then checks that the close button already
    // has a window.
    int OnCreate(LPCREATESTRUCT cs) {
        if (CODDialog::OnCreate(cs) == -1) return -1;
        closeButtonAtCreate = GetCaptionButton(COD::kIdCaptionClose) && GetCaptionButton(COD::kIdCaptionClose)->GetSafeHwnd();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MappedDialog, CODDialog)
ON_WM_CREATE()
END_MESSAGE_MAP()

}  // namespace

TEST_F(KitWindows, WindowsThatMapTheirOwnHandlersGetTheSkinFromTheKitsHandlers) {
    COD::RegisterKitResources();
    SkinFolder folder;
    folder.WriteIni("skin.ini", kFullSkin);
    MappedFrame frame;
    ASSERT_TRUE(frame.Create("mapped", CRect(10, 10, 900, 700), nullptr, 0, 0));
    EXPECT_TRUE(frame.closeButtonAtCreate);
    EXPECT_GT(frame.GetTitleRect().Height(), 0);
    frame.ShowWindow(SW_SHOW);
    frame.MoveWindow(0, 0, 850, 650);
    frame.RedrawWindow();
    platform::PumpMessages();
    EXPECT_GT(frame.sizes, 0);
    EXPECT_GT(frame.erases, 0);
    RECT below{};
    frame.GetClientRect(&below);
    // Even with OnSize mapped here, the frame's client area still starts below the title.
    EXPECT_EQ(below.top, frame.GetTitleRect().Height()) << "the area below the title";
    frame.DestroyWindow();

    MappedDialog dlg;
    ASSERT_TRUE(dlg.Create(COD::kTemplateEmptyPopup, nullptr));
    EXPECT_TRUE(dlg.closeButtonAtCreate);
    dlg.DestroyWindow();

    // A dialog whose skin is broken still fails through the mapped handler.
    folder.WriteIni("skin.ini", Replace(kFullSkin, "close.bmp", "gone.bmp"));
    MappedDialog broken;
    // The missing close strip makes the kit's OnCreate return -1, so Create fails.
    EXPECT_FALSE(broken.Create(COD::kTemplateEmptyPopup, nullptr));
}

TEST_F(KitWindows, CaptionButtonsShowTheirTooltipsUnderTheMouse) {
    COD::RegisterKitResources();
    SkinFolder folder;
    folder.WriteIni("skin.ini", kFullSkin);
    // A manual clock means the tooltip delay passes only when Advance is called.
    platform::ScopedManualClock clock;
    CODWndFrame frame("skin.ini");
    ASSERT_TRUE(frame.Create("tips", CRect(10, 10, 900, 700), nullptr, 0, 0));
    frame.ShowWindow(SW_SHOW);
    platform::PumpMessages();

    // Moves the mouse to the button's centre, pumps, then advances the clock past the delay and
    // pumps again so the tooltip can appear.
    auto hover = [&](COD::CODCaptionButton* button) {
        CRect r;
        button->GetWindowRect(&r);
        platform::InjectMouse(platform::MouseAction::Move, r.CenterPoint());
        platform::PumpMessages();
        clock->Advance(600);  // past the tooltip's initial delay
        platform::PumpMessages();
    };
    // A point inside the frame but well away from the caption buttons.
    const POINT away{450, 400};
    struct Case {
        UINT id;
        const char* tip;
    };
    for (const Case& c : {Case{COD::kIdCaptionClose, "关闭"}, Case{COD::kIdCaptionMin, "最小化"},
                          Case{COD::kIdCaptionMax, "最大化"}}) {
        SCOPED_TRACE(c.tip);
        COD::CODCaptionButton* button = frame.GetCaptionButton(c.id);
        ASSERT_NE(button, nullptr);
        // Tooltip texts are held as code page 936 bytes.
        EXPECT_EQ(button->GetToolTipText(), platform::Utf8ToGbk(c.tip));
        ASSERT_NE(button->GetToolTip(), nullptr);
        EXPECT_FALSE(button->GetToolTip()->IsWindowVisible());
        hover(button);
        EXPECT_TRUE(button->GetToolTip()->IsWindowVisible()) << "shown after resting on the button";
        platform::InjectMouse(platform::MouseAction::Move, away);
        platform::PumpMessages();
        EXPECT_FALSE(button->GetToolTip()->IsWindowVisible()) << "hidden when the mouse leaves";
    }

    // Maximised, the maximise button's one tool says "向下还原".
    frame.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    platform::PumpMessages();
    COD::CODCaptionButton* max = frame.GetCaptionButton(COD::kIdCaptionMax);
    EXPECT_EQ(max->GetToolTipText(), platform::Utf8ToGbk("向下还原"));
    // Switching to the restore text must replace the tool, not add a second one.
    EXPECT_EQ(max->GetToolTip()->GetToolCount(), 1);
    hover(max);
    EXPECT_TRUE(max->GetToolTip()->IsWindowVisible());
    frame.DestroyWindow();
}
