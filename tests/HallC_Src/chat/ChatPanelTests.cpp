// The chat panels over the recording browser: the checks before a line goes
// out, what reaches the parent and the send buffer, the lines the page gets,
// the game panel's and the game master's sends, the page-ready code and the
// screenshot.
#include "ChatFixture.h"

#include "WebChatWndForGame.h"
#include "WebChatWndForHall.h"

#include "image/ZImage.h"
#include "platform/Lexmund.h"
#include "platform/TestHooks.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <cstring>
#include <filesystem>

namespace {

using chattest::ChatTest;
using chattest::G;
using chattest::SystemLine;

// These refusal texts are compared with the system lines the panel posts. kTooLong comes from the
// panel's own formatter, fed the protocol limit.
constexpr const char* kTooFast = "您发言过快，请稍后再发！";
constexpr const char* kForbidden = "对不起,您暂时无法在本服务器聊天！";
constexpr const char* kMuted = "您已经被管理员禁言！";
const std::string kTooLong = WebChatWnd::TooLongText(NetCore2::GS_CHAT_MAX_TEXT);
constexpr const char* kNotSent = WebChatWnd::kNotSentText;

// Installs a one-word filter list for every test and clears it in TearDown, so the filter does not
// reach later tests.
class ChatPanelTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        // A word list that visibly changes a line.
        testsupport::WriteFile(m_dir->Path("words.txt"), G("坏蛋") + "\r\n");
        Lexmund::SetWordListFile(m_dir->Path("words.txt"));
    }
    void TearDown() override {
        Lexmund::SetWordListFile("");
        ChatTest::TearDown();
    }
};

// The order traced by the cases: 1024 bytes or empty input does nothing and keeps the input. Fewer
// than two ticks refuses as too fast and keeps the input. A forbidden server, then a muted user,
// refuses and clears the input. Otherwise the line goes to the parent with kCodeTableChat, and the
// parent's answer decides between the echo and a refusal.
TEST_F(ChatPanelTest, SendChecksInOrderAndKeepsOrClearsTheInput) {
    // `answer`: what the parent (the right frame) says of a line handed to it.
    constexpr LRESULT kSent = WebChatWnd::kChatSent;
    struct Case {
        const char* name;
        int ticks;
        bool forbidden;
        bool mayTalk;
        std::string text;
        LRESULT answer;
        bool handedOver;      // the parent was asked to send it
        const char* refusal;  // null: no line at all, unless sent (then the echo)
        bool inputKept;
    } const cases[] = {
        {"a line", 2, false, true, "hello", kSent, true, nullptr, false},
        {"right after the panel was made", 0, false, true, "hello", kSent, false, kTooFast, true},
        {"one tick", 1, false, true, "hello", kSent, false, kTooFast, true},
        {"chat forbidden", 2, true, true, "hello", kSent, false, kForbidden, false},
        {"muted", 2, false, false, "hello", kSent, false, kMuted, false},
        {"too fast comes before forbidden and muted", 1, true, false, "hello", kSent, false, kTooFast, true},
        {"forbidden comes before muted", 5, true, false, "hello", kSent, false, kForbidden, false},
        {"empty", 2, false, true, "", kSent, false, nullptr, true},
        {"1023 bytes", 2, false, true, std::string(1023, 'a'), kSent, true, nullptr, false},
        {"1024 bytes", 2, false, true, std::string(1024, 'a'), kSent, false, nullptr, true},
        {"length comes before the ticks", 0, false, true, std::string(1024, 'a'), kSent, false, nullptr, true},
        // Not echoed as sent: the refusal instead, the line kept, the
        // ticks running on.
        {"the parent could not send it", 2, false, true, "hello", WebChatWnd::kChatNotSent, true, kNotSent, true},
        {"the parent found it too long", 2, false, true, std::string(300, 'a'), WebChatWnd::kChatTooLong, true,
         kTooLong.c_str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Tears down and rebuilds the fixture so each case starts from a fresh client, host and
        // tick count.
        ChatTest::TearDown();
        SetUp();  // a fresh client, installation and host per case
        // The value the host returns for the handover message, that is, the parent's verdict.
        m_chatAnswer = c.answer;
        if (c.forbidden) ForbidChat();
        SetMayTalk(c.mayTalk);
        WebChatWndForGame panel(m_creator.get());
        Create(panel);
        Page(panel);
        Tick(c.ticks);
        panel.SetInputText(c.text.c_str());

        // Only a handed-over line with a kChatSent answer counts as sent. "the parent could not
        // send it" is handed over, yet Send returns 0.
        const bool sent = c.handedOver && c.answer == kSent;
        EXPECT_EQ(panel.Send(c.text.c_str()), sent ? 1 : 0);
        Pump();
        EXPECT_EQ(m_host.Codes(WM_ROOM_CHATWNDMSG),
                  c.handedOver ? std::vector<WPARAM>{WebChatWnd::kCodeTableChat} : std::vector<WPARAM>{});
        const std::vector<std::string> lines = Lines(panel);
        if (c.refusal) {
            EXPECT_EQ(lines, std::vector<std::string>{SystemLine(c.refusal)});
        } else {
            EXPECT_EQ(lines.size(), sent ? 1u : 0u);
        }
        EXPECT_EQ(panel.GetInputText(), c.inputKept ? c.text : std::string());
        // GetInputChat holds the line handed over. Ticks reset to 0 only on a real send; otherwise
        // they keep the case's count, e.g. 2 stays 2.
        if (c.handedOver) {
            EXPECT_EQ(std::string(panel.GetInputChat()), c.text);
            EXPECT_EQ(panel.GetTicks(), sent ? 0u : DWORD(c.ticks));
        }
        panel.DestroyWindow();
    }
}

// The filter turns the listed two-character word into "**" in both the send buffer and the echo.
// Markup is escaped only in the echo. The name is escaped too, and RGB(0x12,0x34,0x56) becomes
// color "#123456".
TEST_F(ChatPanelTest, TheEchoShowsTheFilteredLineWithTheEscapedName) {
    SetMyName("<b>Me</b>");
    WebChatWndForGame panel(m_creator.get());
    Create(panel);
    Page(panel);
    Tick(2);
    panel.SetChatColor(RGB(0x12, 0x34, 0x56));
    const std::string text = G("你这个坏蛋") + "<script>";
    ASSERT_EQ(panel.Send(text.c_str()), 1);
    const std::string filtered = G("你这个**") + "<script>";
    EXPECT_EQ(std::string(panel.GetInputChat()), filtered);
    EXPECT_EQ(Lines(panel), std::vector<std::string>{"<font color=\"#123456\">&lt;b&gt;Me&lt;/b&gt; 说：<br>　你这个**"
                                                     "&lt;script&gt;</font><br>"});
    // A second line needs two more ticks.
    EXPECT_EQ(panel.Send("again"), 0);
    Tick(2);
    EXPECT_EQ(panel.Send("again"), 1);
}

TEST_F(ChatPanelTest, AddChatDataEscapesTextAndSpeakerInAllThreeForms) {
    WebChatWndForGame panel(m_creator.get());
    Create(panel);
    Page(panel);
    const std::string nick = "<script>alert('x')</script>";
    panel.AddChatData("a<b>&", 1, 2, 3, nullptr);
    panel.AddChatData("a<b>&", 1, 2, 3, G("【系统】").c_str());
    panel.AddChatData("a<b>&", 1, 2, 3, nick.c_str());
    panel.AddChatData("x", 1, 2, 3, ChatHtml::Speaker::GameMaster(nick));
    panel.AddChatData("x", 1, 2, 3, ChatHtml::Speaker::Bugle(nick));
    const std::string escNick = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;";
    EXPECT_EQ(Lines(panel), (std::vector<std::string>{
                                "<font color=\"#010203\">a&lt;b&gt;&amp;</font><br>",
                                "<font color=\"#010203\">【系统】a&lt;b&gt;&amp;</font><br>",
                                "<font color=\"#010203\">" + escNick + " 说：<br>　a&lt;b&gt;&amp;</font><br>",
                                "<font color=\"#010203\"><img border=0 src=images/gm.bmp>【" + escNick +
                                    "】 说：<br>　x</font><br>",
                                "<font color=\"#010203\"><img border=0 src=images/bugle.gif>" + escNick +
                                    " 说：<br>　x</font><br>",
                            }));
}

// Drives the game panel as a user would: text typed into the edit child of the input, then Enter.
// The line goes out as kCodeTableChat and the input empties.
TEST_F(ChatPanelTest, GamePanelSendsTypedLinesWithEnterAndBoundsThem) {
    WebChatWndForGame panel(m_creator.get());
    Create(panel);
    Page(panel);
    Tick(2);
    // Typed as a user: the input's edit takes the text, Enter sends it.
    HWND edit = ::GetWindow(panel.GetInput().GetSafeHwnd(), GW_CHILD);
    ASSERT_NE(edit, nullptr);
    ::SetFocus(edit);
    platform::InjectText(u"你好");
    Pump();
    EXPECT_EQ(panel.GetInputText(), G("你好"));
    testsupport::PressKey(VK_RETURN);
    Pump();
    EXPECT_EQ(m_host.Codes(WM_ROOM_CHATWNDMSG), std::vector<WPARAM>{WebChatWnd::kCodeTableChat});
    EXPECT_EQ(std::string(panel.GetInputChat()), G("你好"));
    EXPECT_EQ(panel.GetInputText(), "");

    // The edit stops at the protocol's limit, counting characters as a
    // Windows edit does: single-byte text is cut there, while double-byte
    // text may hold more bytes (the send refuses those, below).
    ::SetFocus(edit);
    // 300 single-byte characters are cut to GS_CHAT_MAX_TEXT bytes. 150 double-byte characters
    // stay whole as 300 bytes, because the edit counts characters.
    platform::InjectText(std::u16string(300, u'c').c_str());
    Pump();
    EXPECT_EQ(panel.GetInputText(), std::string(NetCore2::GS_CHAT_MAX_TEXT, 'c'));
    panel.SetInputText("");
    platform::InjectText(std::u16string(150, u'好').c_str());
    Pump();
    EXPECT_EQ(panel.GetInputText().size(), 300u);
    panel.SetInputText("");

    // Through the send button, anything over the limit is refused with the too-long line and kept
    // in the input. A silenced watcher is refused with its own line and the input is cleared.
    // WatcherJingyan(0) lets the same text through again.
    const size_t limit = NetCore2::GS_CHAT_MAX_TEXT;
    std::string wide;
    for (int i = 0; i < 150; ++i) wide += G("好");
    struct Case {
        const char* name;
        std::string text;
        bool silenced;
        bool handedOver;
        const char* refusal;
        bool inputKept;
    } const cases[] = {
        {"at the protocol's limit", std::string(limit, 'b'), false, true, nullptr, false},
        {"one byte more", std::string(limit + 1, 'b'), false, false, kTooLong.c_str(), true},
        {"300 bytes of double-byte text", wide, false, false, kTooLong.c_str(), true},
        {"1023 bytes", std::string(1023, 'b'), false, false, kTooLong.c_str(), true},
        {"1024 bytes", std::string(1024, 'b'), false, false, kTooLong.c_str(), true},
        {"empty", "", false, false, nullptr, true},
        {"silenced watcher", "hi", true, false, "旁观玩家未满六级或刚进入房间不能发言！", false},
        {"watcher may talk again", "hi", false, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case clears the host codes and the page record. It also adds two ticks, since the
        // previous sent line reset the count.
        m_host.Clear();
        Page(panel)->ClearRecord();
        Tick(2);
        panel.WatcherJingyan(c.silenced ? 1 : 0);
        panel.SetInputText(c.text.c_str());
        panel.SendMessage(WM_COMMAND, WebChatWnd::kIdSend, 0);  // the send button
        Pump();
        EXPECT_EQ(m_host.Codes(WM_ROOM_CHATWNDMSG).size(), c.handedOver ? 1u : 0u);
        const std::vector<std::string> lines = Lines(panel);
        if (c.refusal)
            EXPECT_EQ(lines, std::vector<std::string>{SystemLine(c.refusal)});
        else
            EXPECT_EQ(lines.size(), c.handedOver ? 1u : 0u);
        EXPECT_EQ(panel.GetInputText(), c.inputKept ? c.text : std::string());
    }
}

// The room panel's input, face, action and box controls start disabled and follow
// SwitchChatSystem. The bugle and screenshot buttons stay enabled. A game master's line skips
// ticks, the forbid and mute checks and the word filter, then goes out as kCodeRoomChat. The echo
// appears in the game-master form with colour "#0f7e00".
TEST_F(ChatPanelTest, RoomPanelStartsOffAndSendsAGameMastersLineUnfilteredAndUnchecked) {
    SetMyName("<GM>");
    ForbidChat();
    SetMayTalk(false);
    WebChatWndForHall panel(m_creator.get());
    Create(panel);
    Page(panel);
    auto enabled = [&](UINT id) { return panel.GetDlgItem(id) && panel.GetDlgItem(id)->IsWindowEnabled(); };
    const UINT switched[] = {WebChatWnd::kIdInput, WebChatWnd::kIdFace, WebChatWnd::kIdAction, WebChatWnd::kIdBox};
    for (UINT id : switched) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(WebChatWnd::kIdBugle));
    EXPECT_TRUE(enabled(WebChatWnd::kIdPrintScr));
    panel.SwitchChatSystem(1);
    for (UINT id : switched) EXPECT_TRUE(enabled(id)) << id;

    // No ticks, chat forbidden, not allowed to talk: the game master's line
    // still goes, as typed (the server checks the right).
    const std::string text = G("坏蛋") + "<i>";
    panel.SetInputText(text.c_str());
    panel.SendMessage(WM_COMMAND, WebChatWnd::kIdSend, 0);
    Pump();
    EXPECT_EQ(m_host.Codes(WM_ROOM_CHATWNDMSG), std::vector<WPARAM>{WebChatWnd::kCodeRoomChat});
    EXPECT_EQ(std::string(panel.GetInputChat()), text);
    EXPECT_EQ(panel.GetInputText(), "");
    EXPECT_EQ(Lines(panel), std::vector<std::string>{"<font color=\"#0f7e00\"><img border=0 src=images/gm.bmp>【&lt;GM&gt;】"
                                                     " 说：<br>　坏蛋&lt;i&gt;</font><br>"});

    // An empty line does nothing, one longer than the protocol carries is
    // refused: neither is handed over. The loudspeaker asks the frame.
    m_host.Clear();
    // Calls OnGMSend directly with an empty line and a 1024-byte line. The host's code list
    // afterwards holds only the bugle code, so neither line was handed over.
    for (const std::string& bad : {std::string(), std::string(1024, 'g')}) {
        panel.SetInputText(bad.c_str());
        panel.OnGMSend();
    }
    panel.SendMessage(WM_COMMAND, WebChatWnd::kIdBugle, 0);
    Pump();
    EXPECT_EQ(m_host.Codes(WM_ROOM_CHATWNDMSG), std::vector<WPARAM>{WebChatWnd::kCodeBugle});
    // Switching off disables the same four controls again.
    panel.SwitchChatSystem(0);
    for (UINT id : switched) EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(ChatPanelTest, NavigatesToTheInstalledPageAndReportsItLoaded) {
    WebChatWndForGame panel(m_creator.get());
    Create(panel);
    platform::RecordingBrowser* page = Page(panel);
    ASSERT_EQ(page->Navigations().size(), 1u);
    EXPECT_EQ(page->Navigations()[0], platform::Utf8ToUtf16("file://" + m_dir->Path() + "/chat/msg.htm"));
    struct Case {
        const char16_t* url;
        bool ready;
    } const cases[] = {
        {u"file:///home/u/hall/chat/msg.htm", true},
        {u"msg.htm", false},
        {u"http://127.0.0.1/other.htm", false},
        {u"about:blank", false},
    };
    for (const Case& c : cases) {
        m_host.Clear();
        page->FireNavigateComplete(c.url);
        Pump();
        EXPECT_EQ(m_host.Codes(WM_ROOM_CHATWNDMSG),
                  c.ready ? std::vector<WPARAM>{WebChatWnd::kCodePageReady} : std::vector<WPARAM>{})
            << platform::Utf16ToUtf8(c.url);
    }
}

// An empty user name leaves the input as it was; a name fills the input with "name, ".
TEST_F(ChatPanelTest, AddressingAUserFillsTheInput) {
    WebChatWndForGame panel(m_creator.get());
    Create(panel);
    Page(panel);
    panel.SetDstUser("");
    EXPECT_EQ(panel.GetInputText(), "");
    panel.SetDstUser(G("小明").c_str());
    EXPECT_EQ(panel.GetInputText(), G("小明, "));
}

// With a 64 × 48 virtual screen, the print-screen command writes a JPEG of that size into "snap",
// named from the manual clock. It also posts a red system line linking the folder and the file.
// The relative "snap" checks rely on the current folder being the scratch folder.
TEST_F(ChatPanelTest, ScreenshotSavesAJpegOfTheScreenOncePerSecond) {
    platform::SetVirtualScreen(64, 48);
    WebChatWndForGame panel(m_creator.get());
    Create(panel);
    Page(panel);
    ASSERT_FALSE(std::filesystem::exists("snap"));
    panel.SendMessage(WM_COMMAND, WebChatWnd::kIdPrintScr, 0);
    // 2026-01-01 00:00:00 UTC on the manual clock.
    const std::string shot = m_dir->Path("snap/20260101_000000.jpg");
    ASSERT_TRUE(std::filesystem::exists(shot));
    ZImage image;
    ASSERT_TRUE(image.Load(shot.c_str(), 3));
    EXPECT_EQ(image.GetWidth(), 64u);
    EXPECT_EQ(image.GetHeight(), 48u);
    const std::vector<std::string> lines = Lines(panel);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "<font color=\"#ff0000\">【系统】截图成功!图片已经被保存到<a href='file://" + m_dir->Path() +
                            "/snap' target=blank>" + m_dir->Path() + "/snap/20260101_000000.jpg</a></font><br>");

    // The same second again: the file exists, nothing is done.
    panel.SendMessage(WM_COMMAND, WebChatWnd::kIdPrintScr, 0);
    // Within the same second the file already exists, so no line is added.
    EXPECT_EQ(Lines(panel).size(), 1u);

    // A "snap" that cannot be a folder: the failure is reported.
    m_clock->Advance(1000);
    // One second later, "snap" is replaced by a plain file, so the folder cannot be made and the
    // failure line is posted.
    std::filesystem::remove_all("snap");
    testsupport::WriteFile(m_dir->Path("snap"), "not a folder");
    panel.SendMessage(WM_COMMAND, WebChatWnd::kIdPrintScr, 0);
    EXPECT_EQ(Lines(panel).back(), SystemLine("截图失败！"));
    // Puts back a 1024 × 768 screen for later tests.
    platform::SetVirtualScreen(1024, 768);
}

}  // namespace

namespace {

// Maps the child's screen rectangle into the parent's client coordinates, treating the CRect as
// two POINTs. It returns an empty rectangle when the child does not exist.
CRect RectIn(CWnd& parent, UINT id) {
    CWnd* child = parent.GetDlgItem(id);
    if (!child) return CRect();
    CRect r;
    child->GetWindowRect(&r);
    ::MapWindowPoints(nullptr, parent.GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// From a 320 × 240 panel: the rightmost button's left is 320 − 22 = 298, and each one after it is
// 22 further left. The 48-wide send button lands at 232 − 48 = 184, and the bottom is 240 − 3 =
// 237. The chat area takes 240 − 30 = 210 of the height, the input starts at 212, and it ends 10
// left of the last button. At 400 × 300 the first button is at 378 and the chat area at 270.
TEST_F(ChatPanelTest, ButtonsStandRightToLeftAboveTheStripBottom) {
    // 320 x 240 panels; the strip is 30 high, the square buttons 22 and the
    // send button 48 wide; every button's bottom is 3 above the panel's.
    struct Case {
        const char* name;
        std::unique_ptr<WebChatWnd> panel;
        std::vector<std::pair<UINT, int>> buttons;  // id and left edge, right to left
        int inputLeft;
    } cases[] = {
        {"game panel", std::make_unique<WebChatWndForGame>(m_creator.get()),
         {{WebChatWnd::kIdPrintScr, 298}, {WebChatWnd::kIdAction, 276}, {WebChatWnd::kIdBox, 254},
          {WebChatWnd::kIdFace, 232}, {WebChatWnd::kIdSend, 184}},
         1},
        {"room panel", std::make_unique<WebChatWndForHall>(m_creator.get()),
         {{WebChatWnd::kIdBugle, 298}, {WebChatWnd::kIdPrintScr, 276}, {WebChatWnd::kIdAction, 254},
          {WebChatWnd::kIdBox, 232}, {WebChatWnd::kIdFace, 210}},
         3},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebChatWnd& panel = *c.panel;
        Create(panel, 320, 240);
        for (const auto& [id, left] : c.buttons) {
            const CRect r = RectIn(panel, id);
            EXPECT_EQ(r.left, left) << id;
            EXPECT_EQ(r.bottom, 237) << id;
        }
        const CRect input = RectIn(panel, WebChatWnd::kIdInput);
        EXPECT_EQ(input.left, c.inputLeft);
        EXPECT_EQ(input.top, 212);
        EXPECT_EQ(input.right, c.buttons.back().second - 10);
        EXPECT_EQ(RectIn(panel, WebChatWnd::kIdChat), CRect(1, 0, 319, 210));
        // A new size lays everything out again.
        panel.MoveWindow(0, 0, 400, 300);
        EXPECT_EQ(RectIn(panel, c.buttons.front().first).left, 378);
        EXPECT_EQ(RectIn(panel, WebChatWnd::kIdChat), CRect(1, 0, 399, 270));
        panel.DestroyWindow();
    }
}

}  // namespace

#include "ChatTables.h"
#include "DlgChatAction.h"
#include "DlgChatFace.h"

namespace {

// Moves the pointer onto the centre of the window before clicking there.
void ClickCenterOf(HWND window) {
    const POINT at = testsupport::CenterOf(window);
    platform::InjectMouse(platform::MouseAction::Move, at);
    platform::InjectClick(at);
}

// The face picker opens with its bottom-right corner at the face button's top-right. A click at
// (left + 5, top + 5) picks cell 0 and appends its code to the input without sending anything. A
// picked action is shown as "name action" in "#006799" with the name and action escaped, and it is
// never handed over.
TEST_F(ChatPanelTest, APickedFaceJoinsTheInputAndAnActionIsShownOnlyHere) {
    SetMyName("<b>Me</b>");
    WebChatWndForGame panel(m_creator.get());
    Create(panel);
    Page(panel);
    panel.SetInputText("hi ");

    // The face button opens the picker; a click on its first cell adds that
    // face's code to the input.
    ClickCenterOf(panel.GetDlgItem(WebChatWnd::kIdFace)->GetSafeHwnd());
    Pump();
    // Loads the installed face table separately, to learn the code of cell 0 that the click should
    // add.
    ChatFaceTable installed;
    ASSERT_TRUE(installed.Load("chat\\face.txt"));
    ASSERT_NE(installed.FindCell(0), nullptr);
    ASSERT_NE(panel.GetFacePicker(), nullptr);
    HWND picker = panel.GetFacePicker()->GetSafeHwnd();
    ASSERT_TRUE(::IsWindowVisible(picker));
    RECT r{};
    ::GetWindowRect(picker, &r);
    // The picker's bottom-right corner sits at the face button's top-right.
    RECT button{};
    ::GetWindowRect(panel.GetDlgItem(WebChatWnd::kIdFace)->GetSafeHwnd(), &button);
    EXPECT_EQ(r.right, button.right);
    EXPECT_EQ(r.bottom, button.top);
    platform::InjectMouse(platform::MouseAction::Move, POINT{r.left + 5, r.top + 5});
    platform::InjectClick(POINT{r.left + 5, r.top + 5});
    Pump();
    EXPECT_EQ(panel.GetInputText(), "hi " + installed.FindCell(0)->code);
    EXPECT_TRUE(m_host.Codes(WM_ROOM_CHATWNDMSG).empty());

    // The action button opens the action picker; its pick is shown as
    // "name action" in the action colour and never sent.
    ClickCenterOf(panel.GetDlgItem(WebChatWnd::kIdAction)->GetSafeHwnd());
    Pump();
    DlgChatAction* actions = panel.GetActionPicker();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->IsWindowVisible());
    ASSERT_GT(actions->GetTable().GetActions().size(), 0u);
    // Selects and focuses the first row through its item state before pressing the dialog's send
    // button.
    actions->GetList().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ClickCenterOf(actions->GetDlgItem(DlgChatAction::kIdSend)->GetSafeHwnd());
    Pump();
    const std::string action = platform::GbkToUtf8(actions->GetTable().GetActions()[0].first);
    EXPECT_EQ(Lines(panel), std::vector<std::string>{"<font color=\"#006799\">&lt;b&gt;Me&lt;/b&gt; " +
                                                     chattest::Escaped(action) + "</font><br>"});
    EXPECT_TRUE(m_host.Codes(WM_ROOM_CHATWNDMSG).empty());
}

}  // namespace

namespace {

// Before the page reports loaded, AddChatData and AddPrivateChat lines wait in a queue, here two.
// On NavigateComplete they reach the page in order, kCodePageReady goes to the host, and the queue
// empties. ClearRecord drops the calls tried while there was no page.
TEST_F(ChatPanelTest, LinesBeforeThePageHasLoadedWaitForIt) {
    WebChatWndForHall panel(m_creator.get());
    Create(panel);
    platform::RecordingBrowser* page = platform::RecordingBrowserOf(panel.GetWebChat().GetSafeHwnd());
    ASSERT_NE(page, nullptr);
    page->SetFunction(u"addChat");
    panel.AddChatData("one", 0, 0, 0, nullptr);
    panel.GetWebChat().AddPrivateChat("two");
    EXPECT_EQ(panel.GetWebChat().GetWaitingLines(), 2u);
    page->ClearRecord();  // the calls tried while there was no page
    page->FireNavigateComplete(platform::Utf8ToUtf16("file://" + m_dir->Path() + "/chat/msg.htm"));
    Pump();
    EXPECT_EQ(Lines(panel), (std::vector<std::string>{"<font color=\"#000000\">one</font><br>", "two<br>"}));
    EXPECT_EQ(m_host.Codes(WM_ROOM_CHATWNDMSG), std::vector<WPARAM>{WebChatWnd::kCodePageReady});
    EXPECT_EQ(panel.GetWebChat().GetWaitingLines(), 0u);
}

}  // namespace

namespace {

// Reloads the shared face table from memory before each line. The next line uses the new table
// even when the table text keeps its size. With only "/b" listed, "/a" stays as plain text.
TEST_F(ChatPanelTest, AReloadedFaceTableIsUsedForTheNextLine) {
    WebChatWndForGame panel(m_creator.get());
    Create(panel);
    Page(panel);
    struct Case {
        const char* table;
        const char* shown;
    } const cases[] = {
        {"/a\t[A]\r\n", "[A]"},
        {"/a\t[B]\r\n", "[B]"},  // same size, new picture
        {"/b\t[A]\r\n", "/a"},   // same size, new code
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GetChatFaceTable().LoadMemory(c.table, std::strlen(c.table), "faces"));
        Page(panel)->ClearRecord();
        panel.AddChatData("/a", 0, 0, 0, "me");
        ASSERT_EQ(Lines(panel).size(), 1u);
        EXPECT_EQ(Lines(panel)[0], std::string("<font color=\"#000000\">me 说：<br>　") + c.shown + "</font><br>")
            << c.table;
    }
}

}  // namespace

namespace {

// The built installation itself, where the program `hall` lies beside the
// "Hall" skin folder: both panels find their pictures there.
TEST(ChatPanelInstallation, PanelsLoadTheirPicturesBesideTheProgram) {
    // Needs the built program in HALL_INSTALL_DIR. InFolder makes that the current folder for the
    // test, so the panels find the skin folder beside it. The recording backend is used for the
    // panels, and Litehtml is set again after the block.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(HALL_INSTALL_DIR) / "hall"));
    testsupport::InFolder folder(HALL_INSTALL_DIR);
    platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    {
        CWnd host;
        ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), u"host", WS_POPUP, CRect(0, 0, 320, 240), nullptr, 0));
        WebChatWndForHall room(nullptr);
        WebChatWndForGame game(nullptr);
        EXPECT_TRUE(room.Create(nullptr, u"WebChatWindow", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &host, 19));
        EXPECT_TRUE(game.Create(nullptr, u"WebChatWindow", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &host, 20));
        // The host is destroyed first, taking its child panels with it, before the panel objects
        // leave scope.
        host.DestroyWindow();
    }
    platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
}

}  // namespace
