// The shared test helpers: a wrong comparison or a leaking scratch folder
// would hide faults in every suite.
#include "support/ImageCompare.h"
#include "support/Loopback.h"
#include "support/MemoryScan.h"
#include "support/MessageRecorder.h"
#include "support/Process.h"
#include "support/Scratch.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

testsupport::Image Solid(int w, int h, uint32_t colour) { return testsupport::Image::Solid(w, h, colour); }

TEST(ImagesMatch, ToleranceFirstPixelAndFilesWritten) {
    testsupport::ScratchDir scratch("compare");
    setenv("OSTREL_SNAPSHOT_FAILURES", scratch.Path("failures").c_str(), 1);
    const testsupport::Image expected = Solid(4, 3, 0x102030);
    testsupport::Image offByTwo = expected, offAt21 = expected;
    offByTwo.at(1, 1) = 0x122030;
    offAt21.at(2, 1) = 0x10FF30;
    offAt21.at(3, 2) = 0x000000;

    struct Case {
        const char* name;
        testsupport::Image actual;
        int tolerance;
        bool match;
        const char* mentions;
    };
    const Case cases[] = {
        {"same", expected, 0, true, ""},
        {"within", offByTwo, 2, true, ""},
        {"beyond", offByTwo, 1, false, "(1, 1) is #122030, expected #102030"},
        {"first", offAt21, 0, false, "(2, 1) is #10FF30"},
        {"size", Solid(3, 3, 0x102030), 0, false, "size 3x3, expected 4x3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ::testing::AssertionResult r = testsupport::ImagesMatch(c.name, c.actual, expected, c.tolerance);
        EXPECT_EQ(bool(r), c.match);
        EXPECT_NE(std::string(r.message()).find(c.mentions), std::string::npos) << r.message();
        for (const char* suffix : {"-actual.png", "-expected.png", "-difference.png"})
            EXPECT_EQ(testsupport::FileExists(scratch.Path("failures/") + c.name + suffix), !c.match) << suffix;
    }
    EXPECT_NE(std::string(testsupport::ImagesMatch("count", offAt21, expected).message()).find("2 of 12"),
              std::string::npos);

    // The written pictures are what was compared: the difference marks the
    // differing pixels red and nothing else.
    testsupport::Image actual, difference;
    ASSERT_TRUE(testsupport::ReadPng(scratch.Path("failures/first-actual.png"), &actual));
    EXPECT_TRUE(testsupport::ImagesMatch("reread", actual, offAt21));
    ASSERT_TRUE(testsupport::ReadPng(scratch.Path("failures/first-difference.png"), &difference));
    int red = 0;
    for (uint32_t p : difference.pixels) red += p == 0xFF0000;
    EXPECT_EQ(red, 2);
    EXPECT_EQ(difference.at(2, 1), 0xFF0000u);

    EXPECT_FALSE(testsupport::MatchesPng("missing", expected, scratch.Path("none.png")));
    EXPECT_TRUE(testsupport::FileExists(scratch.Path("failures/missing-actual.png")));
    unsetenv("OSTREL_SNAPSHOT_FAILURES");
}

TEST(ScratchDir, IsPrivateRemovedAndRestoresTheCurrentFolder) {
    const auto before = std::filesystem::current_path();
    std::string path;
    {
        testsupport::ScratchDir a("scratch", testsupport::ScratchDir::Enter::Yes);
        testsupport::ScratchDir b("scratch");
        path = a.Path();
        EXPECT_NE(a.Path(), b.Path());
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(a.Path()));
        ASSERT_TRUE(testsupport::WriteFile("sub/dir/file.bin", std::string("a\0b", 3)));
        EXPECT_EQ(testsupport::ReadFile(a.Path("sub/dir/file.bin")), std::string("a\0b", 3));
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
    EXPECT_FALSE(testsupport::FileExists(path));
}

TEST(InFolder, NestsRestoresInOrderAndStaysPutWhenTheFolderIsMissing) {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    testsupport::ScratchDir outer("infolder"), inner("infolder");
    {
        testsupport::InFolder a(outer.Path());
        {
            testsupport::InFolder b(inner.Path());
            EXPECT_EQ(fs::current_path(), fs::path(inner.Path()));
        }
        EXPECT_EQ(fs::current_path(), fs::path(outer.Path()));
        static std::string missing;  // the failure check sees no locals
        missing = outer.Path("none");
        EXPECT_NONFATAL_FAILURE(testsupport::InFolder none(missing), "cannot enter");
        EXPECT_EQ(fs::current_path(), fs::path(outer.Path()));
    }
    EXPECT_EQ(fs::current_path(), before);
}

TEST(Loopback, WholeBuffersBothWaysAndPeerCloseIsSeen) {
    testsupport::LoopbackListener listener;
    ASSERT_TRUE(listener.ok());
    // Bigger than the socket buffers, so sends and receives come in parts.
    std::string payload(4 << 20, '\0');
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 131 + (i >> 12));
    std::thread peer([&] {
        int fd = listener.Accept();
        std::string got(payload.size(), '\0');
        if (fd >= 0 && testsupport::ReceiveAll(fd, got.data(), got.size())) testsupport::SendAll(fd, got);
        testsupport::CloseSocket(fd);
    });
    int fd = testsupport::ConnectLoopback(listener.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(testsupport::SendAll(fd, payload));
    EXPECT_EQ(testsupport::ReceiveUpTo(fd, payload.size() + 10), payload);
    char more;
    EXPECT_FALSE(testsupport::ReceiveAll(fd, &more, 1));
    testsupport::CloseSocket(fd);
    peer.join();
}

TEST(Loopback, ARefusingPortRefusesAndStaysTaken) {
    const uint16_t port = testsupport::RefusingLoopbackPort();
    ASSERT_NE(port, 0);
    EXPECT_EQ(testsupport::ConnectLoopback(port), -1);
    // Still held: nobody else can bind it.
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(other, 0);
    const sockaddr_in addr = testsupport::LoopbackAddress(port);
    EXPECT_NE(::bind(other, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(other);
}

TEST(Loopback, HeadEndsAtTheEmptyLineOrTheLimitAndLeavesWhatFollows) {
    struct Case {
        const char* name;
        std::string sent;
        size_t limit;
        std::string head;  // what ReceiveHead answers
        std::string rest;  // what is still there after it
    };
    const Case cases[] = {
        {"head and body", "GET / HTTP/1.1\r\nHost: a\r\n\r\nbody", 65536, "GET / HTTP/1.1\r\nHost: a\r\n\r\n", "body"},
        {"bare line ends are no empty line", "A\n\nB\r\n\r\nC", 65536, "A\n\nB\r\n\r\n", "C"},
        {"limit", "0123456789\r\n\r\n", 4, "0123", "456789\r\n\r\n"},
        {"peer closes first", "GET / HTTP/1.1\r\n", 65536, "GET / HTTP/1.1\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::LoopbackListener listener;
        ASSERT_TRUE(listener.ok());
        int out = testsupport::ConnectLoopback(listener.port());
        int in = listener.Accept();
        ASSERT_GE(in, 0);
        ASSERT_TRUE(testsupport::SendAll(out, c.sent));
        ::shutdown(out, SHUT_WR);
        EXPECT_EQ(testsupport::ReceiveHead(in, c.limit), c.head);
        EXPECT_EQ(testsupport::ReceiveUpTo(in, 1024), c.rest);
        testsupport::CloseSocket(in);
        testsupport::CloseSocket(out);
    }
}

TEST(Process, EnvironmentFolderStreamsAndExitStatus) {
    setenv("OSTREL_SUPPORT_KEEP", "kept", 1);
    setenv("OSTREL_SUPPORT_GONE", "gone", 1);
    setenv("OSTREL_SUPPORT_SET", "old", 1);
    const std::vector<std::string> env =
        testsupport::EnvironmentWith({"OSTREL_SUPPORT_SET=new"}, {"OSTREL_SUPPORT_GONE"});
    unsetenv("OSTREL_SUPPORT_KEEP");
    unsetenv("OSTREL_SUPPORT_GONE");
    unsetenv("OSTREL_SUPPORT_SET");
    // Set once, replacing the old entry rather than standing beside it.
    EXPECT_EQ(std::count(env.begin(), env.end(), "OSTREL_SUPPORT_SET=new"), 1);
    EXPECT_EQ(std::count(env.begin(), env.end(), "OSTREL_SUPPORT_SET=old"), 0);
    EXPECT_EQ(std::count(env.begin(), env.end(), "OSTREL_SUPPORT_GONE=gone"), 0);
    EXPECT_EQ(std::count(env.begin(), env.end(), "OSTREL_SUPPORT_KEEP=kept"), 1);

    // The child sees the folder, the environment and the input it was given,
    // and writes to the output it was given.
    testsupport::ScratchDir scratch("process");
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    testsupport::SpawnOptions options;
    options.cwd = scratch.Path();
    options.env = &env;
    options.stdinFd = in[0];
    options.stdoutFd = out[1];
    const pid_t pid = testsupport::Spawn(
        {"/bin/sh", "-c", "read line; echo \"$line $OSTREL_SUPPORT_SET ${OSTREL_SUPPORT_GONE:-none} $(pwd)\"; exit 3"},
        options);
    close(in[0]);
    close(out[1]);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(write(in[1], "hello\n", 6), 6);
    close(in[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(out[0]);
    EXPECT_EQ(testsupport::WaitExit(pid), 3);
    const std::string folder = std::filesystem::canonical(scratch.Path()).string();
    EXPECT_EQ(said, "hello new none " + folder + "\n");

    // Found on PATH only when asked; a program that cannot start is -1.
    testsupport::SpawnOptions onPath;
    onPath.searchPath = true;
    EXPECT_EQ(testsupport::Run({"sh", "-c", "exit 5"}, onPath), 5);
    EXPECT_EQ(testsupport::Run({"sh", "-c", "exit 5"}), -1);
    EXPECT_EQ(testsupport::Run({scratch.Path("missing")}), -1);
    // Ended by a signal: not an exit status.
    EXPECT_EQ(testsupport::Run({"/bin/sh", "-c", "kill -9 $$"}), -1);
}

// Every suite that checks what a window said reads it through the recorder:
// a record lost, reordered or kept past its filter would pass or fail them
// all for the wrong reason.
TEST(MessageRecorder, KeepsWhatItsFilterKeepsInOrderAndAnswersAsAsked) {
    using testsupport::RecordedMessage;
    testsupport::MessageRecorder target;
    std::vector<std::string> texts;
    target.onRecord = [&](const RecordedMessage& m) {
        if (m.message == WM_USER + 6) texts.push_back(reinterpret_cast<const char*>(m.lParam));
    };
    target.answer = [](const RecordedMessage& m) -> std::optional<LRESULT> {
        if (m.message == WM_USER + 5) return LRESULT(m.wParam * 2);
        return std::nullopt;
    };
    ASSERT_TRUE(target.Make());
    const HWND hwnd = target.GetSafeHwnd();

    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 3, 4));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 5, 21, 0), 42);
    {
        // The text lives only while the message is handled.
        char text[16];
        std::strcpy(text, "copied");
        EXPECT_EQ(SendMessageW(hwnd, WM_USER + 6, 0, reinterpret_cast<LPARAM>(text)), 0);
        std::memset(text, 'x', sizeof text - 1);
    }
    // Unanswered: handled as any window does.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 1, 2), 0);
    SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"title"));
    SendMessageW(hwnd, WM_APP, 0, 0);
    platform::PumpMessages();

    // Sent messages come first; the posted one when the queue is run.
    const std::vector<RecordedMessage> expected = {
        {WM_USER + 5, 21, 0}, {WM_USER + 6, 0, 0}, {WM_USER + 7, 1, 2}, {WM_USER + 1, 3, 4}};
    std::vector<RecordedMessage> all = target.All();
    ASSERT_EQ(all.size(), expected.size());
    all[1].lParam = 0;
    EXPECT_EQ(all, expected);
    EXPECT_EQ(texts, std::vector<std::string>{"copied"});
    EXPECT_EQ(target.Codes(), (std::vector<WPARAM>{21, 0, 1, 3}));
    EXPECT_EQ(target.Codes(WM_USER + 7), std::vector<WPARAM>{1});
    EXPECT_EQ(target.Count(WM_USER + 5), 1);
    EXPECT_EQ(target.Count(WM_USER + 5, 22), 0);
    ASSERT_NE(target.Find(WM_USER + 1, 3), nullptr);
    EXPECT_EQ(target.Find(WM_USER + 1, 3)->lParam, 4);
    EXPECT_EQ(target.Find(WM_USER + 2), nullptr);
    EXPECT_EQ(target.Of(WM_USER + 1), (std::vector<RecordedMessage>{{WM_USER + 1, 3, 4}}));
    EXPECT_EQ(target.Take().size(), 4u);
    EXPECT_TRUE(target.Empty());

    // A filter of listed messages keeps exactly those, system messages too,
    // and the window still handles them.
    testsupport::MessageRecorder parent(testsupport::Only({WM_SETTEXT, WM_USER + 2}));
    ASSERT_TRUE(parent.Make());
    SendMessageW(parent.GetSafeHwnd(), WM_USER + 1, 0, 0);
    SendMessageW(parent.GetSafeHwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"named"));
    SendMessageW(parent.GetSafeHwnd(), WM_USER + 2, 7, 0);
    EXPECT_EQ(parent.Codes(), (std::vector<WPARAM>{0, 7}));
    EXPECT_EQ(parent.Count(WM_SETTEXT), 1);
    char16_t title[16] = {};
    GetWindowTextW(parent.GetSafeHwnd(), title, 16);
    EXPECT_EQ(std::u16string(title), u"named");
}

// Copies a test's secret into place with the C library's copy, so the
// test's own code never holds it in registers it might save on the stack.
__attribute__((noinline)) void Place(void* to, const char* form, size_t size) { std::memcpy(to, form, size); }

// The search of the process's memory finds a secret wherever writable
// memory holds it: a heap block, another thread's stack, a mapping of its
// own across the border of two pieces it reads (once), a mapping the kernel
// merged with the search's own storage, and the rest of it in a block whose
// first bytes were overwritten (as an allocator writes into a block it
// takes back). It never finds its own forms, nor a block wiped before it
// was freed.
TEST(MemoryScan, FindsASecretInTheHeapOnAThreadsStackAndAcrossPieces) {
    if (!testsupport::SearchHere()) return;
    testsupport::MemoryScan scan;
    constexpr size_t kLength = 32;
    char* const form = scan.AddForm(kLength);
    ASSERT_NE(form, nullptr);
    for (size_t i = 0; i < kLength; ++i) form[i] = static_cast<char>('A' + (i * 7 + 3) % 26);
    EXPECT_TRUE(scan.Find().empty()) << testsupport::MemoryScan::Describe(scan.Find());

    // Right below the search's storage (which begins with its forms) and of
    // the same kind, so /proc/self/maps shows the two as one mapping. New
    // mappings are placed downwards, so that page is free but for a layout
    // of the address space no run here has had; then this part is left out.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* const beside = static_cast<char*>(mmap(form - page, page, PROT_READ | PROT_WRITE,
                                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0));
    const bool besideMade = beside == form - page;
    if (besideMade) Place(beside + 100, form, kLength);
    auto* heap = static_cast<char*>(std::malloc(128));
    ASSERT_NE(heap, nullptr);
    Place(heap + 8, form, kLength);
    Place(heap + 64, form, kLength);
    std::memset(heap + 64, 0, 16);
    constexpr size_t kMapping = 3 << 20;
    const int fd = memfd_create("scan-pieces", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, kMapping));
    auto* mapped = static_cast<char*>(mmap(nullptr, kMapping, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    ASSERT_NE(mapped, MAP_FAILED);
    char* const across = mapped + (1 << 20) - kLength / 2;
    Place(across, form, kLength);
    std::atomic<const char*> onStack{nullptr};
    std::atomic<bool> done{false};
    std::thread holder([&] {
        char local[64];
        Place(local + 4, form, kLength);
        onStack = local + 4;
        while (!done) std::this_thread::yield();
        explicit_bzero(local, sizeof local);
    });
    while (!onStack) std::this_thread::yield();

    using Found = std::pair<std::uintptr_t, bool>;  // address, only the rest
    std::vector<Found> found;
    for (const auto& hit : scan.Find()) {
        EXPECT_EQ(hit.form, 0u);
        found.emplace_back(hit.address, hit.tail);
    }
    std::sort(found.begin(), found.end());
    std::vector<Found> expected{{reinterpret_cast<std::uintptr_t>(heap + 8), false},
                                {reinterpret_cast<std::uintptr_t>(heap + 64 + 16), true},
                                {reinterpret_cast<std::uintptr_t>(across), false},
                                {reinterpret_cast<std::uintptr_t>(onStack.load()), false}};
    if (besideMade) expected.emplace_back(reinterpret_cast<std::uintptr_t>(beside + 100), false);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    done = true;
    holder.join();
    explicit_bzero(heap, 128);
    std::free(heap);
    explicit_bzero(across, kLength);
    munmap(mapped, kMapping);
    if (besideMade) {
        explicit_bzero(beside, page);
        munmap(beside, page);
    }
    EXPECT_TRUE(scan.Find().empty()) << testsupport::MemoryScan::Describe(scan.Find());
}

}  // namespace
