#include "WindowTestSupport.h"

#include "platform/TestHooks.h"
#include "platform/User.h"

#include <thread>

using namespace wintest;

namespace {

class MessageQueue : public WindowTest {};

const HWND kThreadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));

// Everything the filter admits, removed in retrieval order, as (hwnd, message, wParam).
std::vector<std::tuple<HWND, UINT, WPARAM>> Take(HWND filter, UINT lo, UINT hi) {
    std::vector<std::tuple<HWND, UINT, WPARAM>> out;
    MSG msg;
    while (PeekMessageW(&msg, filter, lo, hi, PM_REMOVE)) out.emplace_back(msg.hwnd, msg.message, msg.wParam);
    return out;
}

TEST_F(MessageQueue, PostedMessagesComeInOrderThroughFilters) {
    Handler handler;
    HWND a = MakeWindow(&handler);
    HWND b = MakeWindow(&handler);
    ASSERT_TRUE(a && b);
    // Interleaved posts to two windows and the thread itself.
    ASSERT_TRUE(PostMessageW(a, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageW(b, WM_USER + 2, 2, 0));
    ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 3, 3, 0));
    ASSERT_TRUE(PostMessageW(a, WM_USER + 4, 4, 0));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP, 5, 0));
    ASSERT_TRUE(PostMessageW(b, WM_USER + 1, 6, 0));

    using Got = std::vector<std::tuple<HWND, UINT, WPARAM>>;
    MSG peek;
    ASSERT_TRUE(PeekMessageW(&peek, a, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(peek.wParam, 1u);
    EXPECT_EQ(Take(a, 0, 0), (Got{{a, WM_USER + 1, 1}, {a, WM_USER + 4, 4}}));
    EXPECT_EQ(Take(nullptr, WM_USER + 1, WM_USER + 1), (Got{{b, WM_USER + 1, 6}}));
    EXPECT_EQ(Take(kThreadOnly, 0, 0), (Got{{nullptr, WM_USER + 3, 3}, {nullptr, WM_APP, 5}}));
    EXPECT_EQ(Take(nullptr, 0, 0), (Got{{b, WM_USER + 2, 2}}));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(MessageQueue, DestroyingAWindowDropsItsPostedMessages) {
    Handler handler;
    HWND a = MakeWindow(&handler);
    HWND b = MakeWindow(&handler);
    PostMessageW(a, WM_USER, 1, 0);
    PostMessageW(b, WM_USER, 2, 0);
    DestroyWindow(a);
    using Got = std::vector<std::tuple<HWND, UINT, WPARAM>>;
    EXPECT_EQ(Take(nullptr, 0, 0), (Got{{b, WM_USER, 2}}));
    DestroyWindow(b);
}

TEST_F(MessageQueue, QuitComesAfterThePostedMessagesAndEndsGetMessage) {
    Handler handler;
    HWND h = MakeWindow(&handler);
    PostMessageW(h, WM_USER + 1, 0, 0);
    PostMessageW(h, WM_USER + 2, 0, 0);
    PostQuitMessage(7);

    MSG msg;
    // A narrow filter still sees WM_QUIT, but not before the posted messages it admits.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 2));
    std::vector<UINT> order;
    BOOL r;
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) order.push_back(msg.message);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // WM_QUIT is taken once
    DestroyWindow(h);
}

TEST_F(MessageQueue, AFullQueueRefusesPostsVisiblyAndLosesNothing) {
    Handler handler;
    HWND h = MakeWindow(&handler);
    WPARAM posted = 0;
    while (posted < 1000000 && PostMessageW(h, WM_USER, posted, 0)) ++posted;
    ASSERT_LT(posted, 1000000u) << "the queue never filled";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    EXPECT_FALSE(PostMessageW(nullptr, WM_USER, 0, 0));  // the thread's own queue is the same one
    PostQuitMessage(0);  // never refused: it is a flag, not an entry

    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_TRUE(PostMessageW(h, WM_USER, posted, 0));  // room again
    WPARAM expected = 1;
    while (PeekMessageW(&msg, h, 0, 0, PM_REMOVE) && msg.message == WM_USER && msg.wParam == expected) {
        ++expected;
    }
    EXPECT_EQ(expected, posted + 1);
    // WM_QUIT passes the window filter, after every posted message.
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    DestroyWindow(h);
}

TEST_F(MessageQueue, ReservedPostsPassTheLimitBehindEverythingPostedAndHaveTheirOwnBound) {
    Handler handler;
    HWND h = MakeWindow(&handler);
    WPARAM posted = 0;
    while (posted < 1000000 && PostMessageW(h, WM_USER, posted, 0)) ++posted;
    ASSERT_EQ(posted, platform::kPostedMessageLimit);

    // At the limit a reserved post still goes in; ordinary ones stay refused.
    platform::ClearDebugOutputLog();
    ASSERT_TRUE(platform::PostMessageReserved(h, WM_APP, 0, 0));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(h, WM_USER, posted, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    EXPECT_TRUE(platform::PostMessageReserved(nullptr, WM_APP + 1, 1, 0));  // the thread's own queue
    WPARAM reserved = 2;
    while (reserved < 1000000 && platform::PostMessageReserved(h, WM_APP, reserved, 0)) ++reserved;
    EXPECT_EQ(reserved, platform::kReservedPostRoom);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_QUOTA));
    // Running out of reserved room is a fault worth a line, once per refusal.
    auto log = platform::DebugOutputLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("PostMessageReserved"), std::string::npos) << log[0];

    // Everything that was accepted comes out in posting order.
    MSG msg;
    for (WPARAM i = 0; i < posted; ++i) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.message, UINT(WM_USER));
        ASSERT_EQ(msg.wParam, i);
    }
    for (WPARAM i = 0; i < reserved; ++i) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, UINT(i == 1 ? WM_APP + 1 : WM_APP));
        EXPECT_EQ(msg.hwnd, i == 1 ? nullptr : h);
        ASSERT_EQ(msg.wParam, i);
    }
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    // Below the limit it is an ordinary post, and a gone window refuses it.
    EXPECT_TRUE(platform::PostMessageReserved(h, WM_APP, 7, 0));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    DestroyWindow(h);
    SetLastError(0);
    EXPECT_FALSE(platform::PostMessageReserved(h, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(MessageQueue, TheUsersInputPassesAFullQueueInOrderWithinItsOwnRoom) {
    // A flood of posted messages fills the window's queue; the user's keys
    // and characters still go in behind it (delayed, never dropped), and
    // their room is not the reserved posts' room.
    Handler handler;
    HWND h = MakeWindow(&handler);
    SetFocus(h);
    ASSERT_EQ(GetFocus(), h);
    WPARAM posted = 0;
    while (posted < 1000000 && PostMessageW(h, WM_USER, posted, 0)) ++posted;
    ASSERT_EQ(posted, platform::kPostedMessageLimit);

    EXPECT_EQ(platform::InjectKey('K', true), h);
    EXPECT_EQ(platform::InjectText(u"k"), h);
    EXPECT_EQ(platform::InjectKey('K', false), h);
    EXPECT_FALSE(PostMessageW(h, WM_USER, posted, 0));
    // The reserved room is still whole after the input.
    WPARAM reserved = 0;
    while (reserved < 1000000 && platform::PostMessageReserved(h, WM_APP, reserved, 0)) ++reserved;
    EXPECT_EQ(reserved, platform::kReservedPostRoom);
    // Input has a bound of its own: a window that never drains refuses it
    // at last instead of growing without end.
    size_t inputs = 0;
    for (;;) {
        SetLastError(0);
        ASSERT_EQ(platform::InjectText(u"x"), h);
        if (GetLastError() == DWORD(ERROR_NOT_ENOUGH_QUOTA) || inputs == 1000000) break;
        ++inputs;
    }
    EXPECT_EQ(inputs, platform::kInputPostRoom - 3);  // the three already queued count

    MSG msg;
    for (WPARAM i = 0; i < posted; ++i) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.message, UINT(WM_USER));
        ASSERT_EQ(msg.wParam, i);
    }
    const std::pair<UINT, WPARAM> expected[] = {{WM_KEYDOWN, 'K'}, {WM_CHAR, 'k'}, {WM_KEYUP, 'K'}};
    for (const auto& [message, wParam] : expected) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, message);
        EXPECT_EQ(msg.wParam, wParam);
        EXPECT_EQ(msg.hwnd, h);
    }
    DestroyWindow(h);
}

TEST_F(MessageQueue, AReservedPostFromAnotherThreadComesAfterThatThreadsAcceptedPosts) {
    // The poster floods the window until refused, then posts its last word
    // reserved; the window thread drains only after the poster is done.
    Handler handler;
    HWND h = MakeWindow(&handler);
    WPARAM accepted = 0;
    BOOL lastWord = FALSE;
    std::thread poster([&] {
        while (accepted < 1000000 && PostMessageW(h, WM_USER, accepted, 0)) ++accepted;
        lastWord = platform::PostMessageReserved(h, WM_APP, accepted, 0);
    });
    poster.join();
    ASSERT_EQ(accepted, platform::kPostedMessageLimit);
    ASSERT_TRUE(lastWord);
    MSG msg;
    WPARAM next = 0;
    while (PeekMessageW(&msg, h, 0, 0, PM_REMOVE) && msg.message == WM_USER && msg.wParam == next) ++next;
    EXPECT_EQ(next, accepted);
    EXPECT_EQ(msg.message, UINT(WM_APP));
    EXPECT_EQ(msg.wParam, accepted);
    EXPECT_FALSE(PeekMessageW(&msg, h, 0, 0, PM_REMOVE));
    DestroyWindow(h);
}

TEST_F(MessageQueue, BadRetrievalArgumentsFail) {
    Handler handler;
    HWND h = MakeWindow(&handler);
    DestroyWindow(h);
    MSG msg;
    EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
    SetLastError(0);
    EXPECT_EQ(GetMessageW(&msg, h, 0, 0), -1);  // a stale filter never blocks
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PeekMessageW(&msg, h, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, GetMessageWithAWindowFilterEndsWhenTheWindowGoes) {
    // The window is destroyed by a message sent from another thread while
    // GetMessage waits for messages of that window only.
    Handler handler;
    HWND h = MakeWindow(&handler);
    std::thread closer([h] { SendMessageW(h, WM_CLOSE, 0, 0); });
    MSG msg;
    EXPECT_EQ(GetMessageW(&msg, h, 0, 0), -1);
    closer.join();
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(MessageQueue, PostThreadMessageReachesAThreadWithAQueue) {
    std::promise<DWORD> ready;
    std::promise<std::pair<UINT, WPARAM>> got;
    std::thread worker([&] {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // creates the queue
        ready.set_value(GetCurrentThreadId());
        GetMessageW(&msg, nullptr, 0, 0);
        got.set_value({msg.message, msg.wParam});
    });
    auto readyFuture = ready.get_future();
    ASSERT_TRUE(Ready(readyFuture));
    DWORD tid = readyFuture.get();
    EXPECT_TRUE(PostThreadMessageW(tid, WM_APP + 1, 99, 0));
    auto gotFuture = got.get_future();
    ASSERT_TRUE(Ready(gotFuture));
    EXPECT_EQ(gotFuture.get(), (std::pair<UINT, WPARAM>{WM_APP + 1, 99}));
    worker.join();
    // The thread has ended, and its queue with it.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(tid, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageQueue, PostsFromManyThreadsArriveWholeAndInPerThreadOrder) {
    Handler handler;
    HWND h = MakeWindow(&handler);
    constexpr int kThreads = 4;
    constexpr int kEach = 1000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([h, t] {
            for (int i = 0; i < kEach; ++i) PostMessageW(h, WM_USER + t, static_cast<WPARAM>(i), 0);
        });
    }
    // Once every poster is done a last message marks the end, so a lost
    // message shows up as a count, never as a wait.
    std::thread marker([&] {
        for (auto& p : posters) p.join();
        PostMessageW(h, WM_APP, 0, 0);
    });
    std::vector<int> next(kThreads, 0);
    MSG msg;
    while (GetMessageW(&msg, h, 0, 0) > 0 && msg.message != WM_APP) {
        int t = static_cast<int>(msg.message - WM_USER);
        if (t < 0 || t >= kThreads) {
            ADD_FAILURE() << "unexpected message " << msg.message;
            break;
        }
        EXPECT_EQ(static_cast<int>(msg.wParam), next[t]) << "thread " << t;
        next[t] = static_cast<int>(msg.wParam) + 1;
    }
    marker.join();
    EXPECT_EQ(next, std::vector<int>(kThreads, kEach));
    DestroyWindow(h);
}

}  // namespace
