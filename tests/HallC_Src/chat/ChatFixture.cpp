/*
 * Sets up a chat panel test with a scratch copy of the built installation, a recording browser, a
 * logged-in game-server client inside a creator, and a host window that answers chat hand-offs.
 * SetUp builds these in dependency order: backend, folder, files, client, creator, face table,
 * host. TearDown takes them down in reverse. The remaining helpers drive the panel: they create
 * it, register its page functions, read back its lines, advance its timer and pump the queue the
 * way the program's loop does. The last few change the client's own record or forbid chat.
 */
#include "ChatFixture.h"

#include "ChatTables.h"
#include "UserTableLock.h"

#include <cstring>
#include <filesystem>

namespace chattest {

namespace {

// The zero-initialised block keeps every byte after the copied ones zero. So "Me" at offset 16
// stays terminated even though only its two letters are copied, and id 1000 fills the first four
// bytes.
NetCore2::BaseUserData MyBase() {
    NetCore2::BaseUserData b{};
    const uint32_t id = 1000;
    std::memcpy(b.data, &id, 4);
    std::memcpy(b.data + 16, "Me", 2);
    return b;
}

}  // namespace

std::string SystemLine(const char* utf8) {
    return std::string("<font color=\"#ff0000\">【系统】") + utf8 + "</font><br>";
}

// ChatHtml::Escape works on code page 936 bytes, so the text goes through GBK and back to compare
// with the page's UTF-8 lines.
std::string Escaped(const std::string& utf8) {
    return platform::GbkToUtf8(ChatHtml::Escape(platform::Utf8ToGbk(utf8)));
}

void ChatTest::SetUp() {
    // Set before any window exists, so every panel created in the test gets a recording browser.
    platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    m_dir = std::make_unique<testsupport::ScratchDir>("chat", testsupport::ScratchDir::Enter::Yes);
    Install("Reslist.ini");
    Install("common");
    Install("Hall");
    Install("chat");
    m_client = std::make_unique<NetCore2::GameServerClient>(vpeer::FakeWindow(), WM_USER + 206, MyBase(), &m_conn);
    m_client->SetEventSink(&m_sink);
    const vpeer::Bytes loginOk = vpeer::Msg(4, 16);
    // The message named loginOk must be handled with result 0 before the client's own data and
    // rights are set below.
    ASSERT_EQ(m_client->HandleMessage(const_cast<uint8_t*>(loginOk.data()), int(loginOk.size()), nullptr, &m_conn), 0);
    SetMayTalk(true);
    GameCreator::_Param param;
    m_creator = std::make_unique<GameCreator>(param);
    m_creator->SetGameServerClient(m_client.get());
    // The page's faces come from this installation's table.
    GetChatFaceTable().Load("chat\\Face.txt");
    m_host.Clear();
    m_chatAnswer = WebChatWnd::kChatSent;
    // The lambda reads m_chatAnswer when a message arrives, so a test can change the answer after
    // SetUp. Only table and room chat lines are answered; every other message gets nullopt.
    m_host.answer = [this](const testsupport::RecordedMessage& m) -> std::optional<LRESULT> {
        const bool line = m.message == WM_ROOM_CHATWNDMSG &&
                          (m.wParam == WebChatWnd::kCodeTableChat || m.wParam == WebChatWnd::kCodeRoomChat);
        if (line) return m_chatAnswer;
        return std::nullopt;
    };
    ASSERT_TRUE(m_host.Make(RECT{0, 0, 360, 300}, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, u"chat host"));
}

void ChatTest::TearDown() {
    // The host goes first so the panels are destroyed while the client they may use still exists;
    // the pump then runs what their destruction posted.
    if (m_host.GetSafeHwnd()) m_host.DestroyWindow();
    platform::PumpMessages();
    // The creator releases only what it made.
    if (m_creator) m_creator->SetGameServerClient(nullptr);
    // The creator holds a raw pointer to the client, so it is reset before the client.
    m_creator.reset();
    m_client.reset();
    platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
    m_dir.reset();
}

void ChatTest::Install(const std::string& relative) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(HALL_INSTALL_DIR) / relative;
    std::error_code ec;
    fs::copy(from, fs::path(m_dir->Path()) / relative, fs::copy_options::recursive, ec);
    // A failed ASSERT here returns only from Install, so SetUp goes on after reporting the path
    // and error.
    ASSERT_FALSE(ec) << "cannot copy " << from << ": " << ec.message();
}

void ChatTest::Create(WebChatWnd& panel, int width, int height) {
    ASSERT_TRUE(panel.Create(nullptr, u"WebChatWindow", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &m_host, 19));
    platform::PumpMessages();
}

platform::RecordingBrowser* ChatTest::Page(WebChatWnd& panel) {
    platform::RecordingBrowser* page = platform::RecordingBrowserOf(panel.GetWebChat().GetSafeHwnd());
    // Only a nonfatal expectation, so the caller gets nullptr and decides what to do.
    EXPECT_NE(page, nullptr);
    if (!page) return nullptr;
    page->SetHasDocument(true);
    for (const char16_t* name : {u"addChat", u"clear", u"SetbScroll", u"addADItem", u"playADItems"})
        page->SetFunction(name);
    return page;
}

std::vector<std::string> ChatTest::Lines(WebChatWnd& panel) {
    std::vector<std::string> lines;
    platform::RecordingBrowser* page = platform::RecordingBrowserOf(panel.GetWebChat().GetSafeHwnd());
    if (!page) return lines;
    // Every argument of every addChat call becomes one line, in call order.
    for (const auto& call : page->Calls())
        if (call.name == u"addChat")
            for (const std::u16string& line : call.args) lines.push_back(platform::Utf16ToUtf8(line));
    return lines;
}

void ChatTest::Tick(int n) {
    for (int i = 0; i < n; ++i) {
        // Each step advances one timer period and pumps, so each tick fires the panel's timer
        // once.
        m_clock->Advance(WebChatWnd::kTickMs);
        Pump();
    }
}

void ChatTest::Pump() {
    MSG msg;
    // The 10000 bound ends the loop if handlers keep posting messages.
    for (int guard = 0; guard < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard) {
        if (CWnd::WalkPreTranslateTree(m_host.GetSafeHwnd(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void ChatTest::SetMyName(const std::string& gbk) {
    UserTableLock lock(m_client.get());
    NetCore2::GS_UserData& me = m_client->GetMyData();
    std::memset(me.szNickName, 0, sizeof me.szNickName);
    // At most size minus one bytes are copied after zeroing, so the name stays terminated and a
    // longer name is truncated.
    std::memcpy(me.szNickName, gbk.data(), std::min(gbk.size(), sizeof me.szNickName - 1));
}

void ChatTest::SetMayTalk(bool may) {
    UserTableLock lock(m_client.get());
    NetCore2::GS_UserData& me = m_client->GetMyData();
    // Only bit 0x02 is set or cleared; the other rights bits keep their values.
    me.SetRights(may ? (me.Rights() | 0x02u) : (me.Rights() & ~0x02u));
}

void ChatTest::ForbidChat() {
    const vpeer::Bytes noChat = vpeer::Msg(4, 37);
    ASSERT_EQ(m_client->HandleMessage(const_cast<uint8_t*>(noChat.data()), int(noChat.size()), nullptr, &m_conn), 0);
    ASSERT_FALSE(m_client->CanChat());
}

}  // namespace chattest
