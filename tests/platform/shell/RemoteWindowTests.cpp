// Windows of another process: found by title, reached with the allowed
// messages only, from the same user only, and never waited for forever.
#include "ShellTestSupport.h"

#include "platform/Clock.h"
#include "platform/Kernel.h"
#include "platform/Message.h"
#include "platform/Shell.h"
#include "platform/User.h"
#include "shell/RemoteProtocol.h"
#include "user/RemoteWindow.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

using shelltest::Child;

namespace {

const char* const kTitleUtf8 = "\xE5\xA4\xA7\xE5\x8E\x85 Peer";
const WCHAR* const kTitle = u"\u5927\u5385 Peer";

// A Find request for `title` as the layout gives it, written here apart
// from the layer's encoder.
std::string FindFrame(const std::u16string& title) {
    std::string f = "OSWR";
    f += '\x01';
    f += '\x01';
    f += std::string(2, '\0');
    f += std::string(4, '\0');
    uint32_t len = static_cast<uint32_t>(title.size() * 2);
    for (int i = 0; i < 4; ++i) f += static_cast<char>((len >> (8 * i)) & 0xFF);
    for (char16_t c : title) {
        f += static_cast<char>(c & 0xFF);
        f += static_cast<char>(c >> 8);
    }
    return f;
}

// Suites run with their windows kept local (see the test helpers); these
// tests are about reaching another process, in a runtime folder of their own.
class RemoteWindows : public ::testing::Test {
protected:
    void SetUp() override {
        const char* local = getenv("OSTREL_WINDOWS_LOCAL");
        if (local) m_local = local;
        unsetenv("OSTREL_WINDOWS_LOCAL");
    }
    void TearDown() override {
        if (!m_local.empty()) setenv("OSTREL_WINDOWS_LOCAL", m_local.c_str(), 1);
    }
    shelltest::RuntimeFolder m_runtime;
    std::string m_local;
};

TEST_F(RemoteWindows, FoundByTitleAndOnlyTheAllowedRequestsCross) {
    Child peer({SHELL_PEER, "window", kTitleUtf8, "17", "18"}, m_runtime.Env());
    ASSERT_EQ("ready", peer.ReadLine());
    HWND h = FindWindowW(nullptr, kTitle);
    ASSERT_NE(nullptr, h);
    EXPECT_TRUE(IsWindow(h));
    DWORD owner = 0;
    EXPECT_NE(0u, GetWindowThreadProcessId(h, &owner));
    EXPECT_EQ(static_cast<DWORD>(peer.Pid()), owner);  // callers check who owns a window before trusting it
    EXPECT_EQ(h, FindWindowA(nullptr, "\xB4\xF3\xCC\xFC Peer"));  // the GBK spelling finds it too
    EXPECT_EQ(nullptr, FindWindowW(nullptr, u"No such window"));
    EXPECT_EQ(nullptr, FindWindowW(u"ShellPeerWindow", kTitle));  // by class: this process only

    EXPECT_EQ(1, SendMessageW(h, WM_USER + 17, 0, 0));  // still minimised
    EXPECT_EQ("17 0 0", peer.ReadLine());
    EXPECT_EQ(1077, SendMessageW(h, WM_USER + 18, 5, 77));
    EXPECT_EQ("18 5 77", peer.ReadLine());
    // Refused: they never reach the window (the next line it prints is the next allowed one).
    EXPECT_EQ(0, SendMessageW(h, WM_USER + 19, 1, 2));
    EXPECT_FALSE(PostMessageW(h, WM_SETTEXT, 0, 0));
    EXPECT_FALSE(PostMessageW(h, WM_USER + 216, 0, 0));
    EXPECT_FALSE(ShowWindow(h, SW_HIDE));
    EXPECT_TRUE(ShowWindow(h, SW_RESTORE));
    EXPECT_EQ(0, SendMessageW(h, WM_USER + 17, 3, -4));  // restored
    EXPECT_EQ("17 3 -4", peer.ReadLine());
    EXPECT_TRUE(SetForegroundWindow(h));
    EXPECT_TRUE(PostMessageW(h, WM_USER + 18, 0, 0x7FFFFFFF));
    EXPECT_EQ("18 0 2147483647", peer.ReadLine());

    EXPECT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
    EXPECT_EQ("close 0 0", peer.ReadLine());
    EXPECT_EQ("", peer.ReadLine());  // the program ended
    peer.Kill();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(nullptr, FindWindowW(nullptr, kTitle));
    EXPECT_EQ(0, SendMessageW(h, WM_USER + 18, 0, 0));
}

// The layer knows no program's numbers: a window takes from other
// processes only the messages its program registered, besides WM_CLOSE,
// restore and bring to front, which every window takes.
TEST_F(RemoteWindows, OnlyTheMessagesTheProgramRegisteredCross) {
    Child peer({SHELL_PEER, "window", kTitleUtf8, "18", "300"}, m_runtime.Env());
    ASSERT_EQ("ready", peer.ReadLine());
    HWND h = FindWindowW(nullptr, kTitle);
    ASSERT_NE(nullptr, h);

    EXPECT_EQ(0, SendMessageW(h, WM_USER + 17, 4, 5));  // not registered by this program
    EXPECT_FALSE(PostMessageW(h, WM_USER + 17, 4, 5));
    EXPECT_EQ(1009, SendMessageW(h, WM_USER + 18, 8, 9));
    EXPECT_EQ("18 8 9", peer.ReadLine());  // the refused ones never arrived
    EXPECT_TRUE(PostMessageW(h, WM_USER + 300, 6, 7));
    EXPECT_EQ("other " + std::to_string(WM_USER + 300) + " 6 7", peer.ReadLine());
    EXPECT_FALSE(PostMessageW(h, WM_USER + 301, 0, 0));
    EXPECT_TRUE(ShowWindow(h, SW_RESTORE));
    EXPECT_TRUE(SetForegroundWindow(h));
    EXPECT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
    EXPECT_EQ("close 0 0", peer.ReadLine());
    EXPECT_EQ("", peer.ReadLine());  // the program ended
    peer.Kill();
}

TEST_F(RemoteWindows, PeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    Child peer({SHELL_PEER, "window", kTitleUtf8, "17", "18"}, m_runtime.Env());
    ASSERT_EQ("ready", peer.ReadLine());
    const std::string socketPath = m_runtime.Path() + "/ostrel/w" + std::to_string(peer.Pid()) + ".sock";
    const std::string frame = FindFrame(kTitle);

    // The child reaches the socket through a descriptor opened while this
    // process is root (the folder is closed to nobody), then asks as nobody.
    // Everything it needs is prepared before the fork: the child calls only
    // system calls.
    int pathFd = open(socketPath.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(pathFd, 0);
    ASSERT_EQ(0, chmod(socketPath.c_str(), 0666));
    sockaddr_un via{};
    via.sun_family = AF_UNIX;
    const std::string viaPath = "/proc/self/fd/" + std::to_string(pathFd);
    std::memcpy(via.sun_path, viaPath.c_str(), viaPath.size());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(11);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&via), sizeof via) != 0) _exit(12);
        // The window's process may close the connection before the request is
        // written: a failed send, never a SIGPIPE.
        if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) _exit(0);
        char answer[16];
        // Closed unanswered (a reset, as our request went unread, or an end).
        _exit(read(fd, answer, sizeof answer) <= 0 ? 0 : 13);
    }
    close(pathFd);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(0, WEXITSTATUS(status)) << "10-12: could not ask; 13: answered another user";

    // The same request from this user is answered.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    ASSERT_EQ(static_cast<ssize_t>(frame.size()), write(fd, frame.data(), frame.size()));
    unsigned char answer[16];
    size_t got = 0;
    while (got < sizeof answer) {
        ssize_t n = read(fd, answer + got, sizeof answer - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    ASSERT_EQ(sizeof answer, got);
    EXPECT_EQ(0, std::memcmp(answer, "OSWA\0\0\0\0", 8));  // status 0: found
}

TEST_F(RemoteWindows, HungReceiverGivesUpAfterTenSecondsOnTheClock) {
    Child peer({SHELL_PEER, "hung", kTitleUtf8, "18"}, m_runtime.Env());
    ASSERT_EQ("ready", peer.ReadLine());
    HWND h = FindWindowW(nullptr, kTitle);  // answered without the window's thread
    ASSERT_NE(nullptr, h);
    platform::ScopedManualClock clock;
    LRESULT result = -1;
    DWORD error = 0;
    std::thread sender([&] {
        result = SendMessageW(h, WM_USER + 18, 1, 2);
        error = GetLastError();
    });
    ASSERT_TRUE(shelltest::Eventually([] { return platform::user::Remote_CallsWaiting() != 0; }));
    clock->Advance(9999);
    EXPECT_EQ(1, platform::user::Remote_CallsWaiting());
    clock->Advance(1);
    sender.join();
    EXPECT_EQ(0, result);
    EXPECT_EQ(static_cast<DWORD>(ERROR_TIMEOUT), error);
}

// A socket that refuses (bound, not yet listening) is swept only when the
// process its name gives has ended: a live one may be publishing it now.
TEST_F(RemoteWindows, RefusingSocketIsSweptOnlyWhenItsProcessEnded) {
    pid_t ended = fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) _exit(0);
    ASSERT_EQ(ended, waitpid(ended, nullptr, 0));
    struct Case {
        pid_t owner;
        bool kept;
    } cases[] = {{getppid(), true}, {ended, false}};
    const std::string dir = platform::RuntimeDirectory();
    ASSERT_FALSE(dir.empty());
    for (const Case& c : cases) {
        const std::string path = dir + "/w" + std::to_string(c.owner) + ".sock";
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
        EXPECT_EQ(nullptr, FindWindowW(nullptr, kTitle));
        EXPECT_EQ(c.kept, access(path.c_str(), F_OK) == 0) << "owner " << c.owner;
        close(fd);
        unlink(path.c_str());
    }
}

TEST(RemoteProtocol, MalformedRequestsAreRejected) {
    using platform::shell::ParseRequest;
    using platform::shell::ParseResult;
    auto head = [](uint8_t version, uint8_t op, uint16_t reserved, uint32_t window, uint32_t length) {
        std::string f = "OSWR";
        f += static_cast<char>(version);
        f += static_cast<char>(op);
        f += static_cast<char>(reserved & 0xFF);
        f += static_cast<char>(reserved >> 8);
        for (int i = 0; i < 4; ++i) f += static_cast<char>((window >> (8 * i)) & 0xFF);
        for (int i = 0; i < 4; ++i) f += static_cast<char>((length >> (8 * i)) & 0xFF);
        return f;
    };
    struct Case {
        const char* what;
        std::string bytes;
        ParseResult result;
    } cases[] = {
        {"short head", "OSWR\x01", ParseResult::NeedMore},
        {"bad magic", "XSWR" + head(1, 1, 0, 0, 2).substr(4) + "a\0", ParseResult::Bad},
        {"version 2", head(2, 1, 0, 0, 2) + std::string("a\0", 2), ParseResult::Bad},
        {"operation 0", head(1, 0, 0, 0, 0), ParseResult::Bad},
        {"operation 6", head(1, 6, 0, 1, 0), ParseResult::Bad},
        {"reserved set", head(1, 4, 1, 1, 0), ParseResult::Bad},
        {"empty title", head(1, 1, 0, 0, 0), ParseResult::Bad},
        {"odd title", head(1, 1, 0, 0, 3) + "abc", ParseResult::Bad},
        {"title too long", head(1, 1, 0, 0, 1026), ParseResult::Bad},
        {"NUL in title", head(1, 1, 0, 0, 4) + std::string("a\0\0\0", 4), ParseResult::Bad},
        {"title still coming", head(1, 1, 0, 0, 4) + std::string("a\0", 2), ParseResult::NeedMore},
        {"find with a window", head(1, 1, 0, 9, 2) + std::string("a\0", 2), ParseResult::Bad},
        {"send without window", head(1, 2, 0, 0, 20) + std::string(20, '\0'), ParseResult::Bad},
        {"send short payload", head(1, 2, 0, 5, 12) + std::string(12, '\0'), ParseResult::Bad},
        {"restore with payload", head(1, 4, 0, 5, 4) + "abcd", ParseResult::Bad},
        {"send", head(1, 2, 0, 5, 20) + std::string(20, '\0'), ParseResult::Ok},
        {"huge length", head(1, 1, 0, 0, 0xFFFFFFFE), ParseResult::Bad},
    };
    for (const Case& c : cases) {
        platform::shell::RemoteRequest request;
        size_t needed = 0;
        EXPECT_EQ(c.result, ParseRequest(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), request,
                                         needed))
            << c.what;
    }
}

}  // namespace
