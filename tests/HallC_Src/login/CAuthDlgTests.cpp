// The proxy credentials dialog as a user meets it: filled in and confirmed
// (or cancelled) with injected input, asked for from a connecting thread
// and answered on the window thread, and a waiting thread let go when the
// window that owns the dialog goes.
#include "CAuthDlg.h"
#include "DialogTestSupport.h"
#include "HallMessages.h"

#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "support/SecretWatch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace {

using namespace halltest;

constexpr size_t kSize = 256;

// The tunnel's three buffers, filled with a marker so that a write shows.
struct Buffers {
    char user[kSize], password[kSize], domain[kSize];
    explicit Buffers(const char* startDomain = "") {
        std::memset(user, 'u', sizeof user);
        std::memset(password, 'p', sizeof password);
        user[kSize - 1] = password[kSize - 1] = '\0';
        std::snprintf(domain, sizeof domain, "%s", startDomain);
    }
    bool Untouched() const { return user[0] == 'u' && password[0] == 'p'; }
};

bool IsAuthDialog(HWND modal) {
    WCHAR title[32] = {};
    GetWindowTextW(modal, title, 32);
    return std::u16string(title) == u"认证提示";
}

class AuthDialogTest : public HallDialogTest {
protected:
    void SetUp() override {
        HallDialogTest::SetUp();
        ASSERT_TRUE(testsupport::RegisterTestClass("AuthOwner", DefWindowProcA));
        m_owner = CreateWindowExA(0, "AuthOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_owner);
        CAuthDlg::InstallPrompt(m_owner);
    }
    void TearDown() override {
        if (IsWindow(m_owner)) DestroyWindow(m_owner);
        HallDialogTest::TearDown();
    }

    HWND m_owner = nullptr;
};

TEST_F(AuthDialogTest, TypedLoginIsHandedOverInCodePage936) {
    CAuthDlg dialog(CWnd::FromHandle(m_owner), "CORP", kSize);
    RunSteps(dialog,
             {
                 [](HWND d) {
                     EXPECT_TRUE(IsAuthDialog(d));
                     EXPECT_EQ(GetDlgItem(d, CAuthDlg::IDC_AUTH_USER), GetFocus());
                     for (int id : {CAuthDlg::IDC_AUTH_USER, CAuthDlg::IDC_AUTH_PASSWORD, CAuthDlg::IDC_AUTH_DOMAIN})
                         EXPECT_EQ(127, SendMessageW(GetDlgItem(d, id), EM_GETLIMITTEXT, 0, 0));
                     platform::InjectText(u"张三");
                 },
                 [](HWND d) { ClickChild(d, CAuthDlg::IDC_AUTH_PASSWORD); },
                 [](HWND) { platform::InjectText(u"a-password-longer-than-14"); },
                 [](HWND d) {
                     EXPECT_EQ("CORP", ItemText(d, CAuthDlg::IDC_AUTH_DOMAIN));
                     EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("proxy_login.png")));
                     ClickChild(d, IDOK);
                 },
             },
             IDOK);
    Buffers b;
    ASSERT_TRUE(dialog.TakeAnswer(b.user, b.password, b.domain));
    EXPECT_EQ(Gbk("张三"), b.user);
    EXPECT_STREQ("a-password-longer-than-14", b.password);
    EXPECT_STREQ("CORP", b.domain);
    // Handed over once: the dialog keeps nothing.
    Buffers again;
    EXPECT_FALSE(dialog.TakeAnswer(again.user, again.password, again.domain));
    EXPECT_TRUE(again.Untouched());
}

// No copy of the password is left behind when the dialog ends: the password
// edit's text, the dialog's answer and the conversion between them are
// wiped before their memory is given back, and read back after each wipe
// no block still holds the password. A short password lives inside the
// answer's string object, so the dialog's own storage is wiped too; a long
// one, in the heap, with the buffers it goes through.
TEST_F(AuthDialogTest, ThePasswordLeavesNoCopyBehind) {
    for (const std::u16string password : {u"pw-1234", u"a-password-longer-than-14"}) {
        SCOPED_TRACE(platform::Utf16ToUtf8(password));
        const std::string gbk = platform::Utf16ToGbk(password);
        testsupport::SecretWatch watch({gbk, testsupport::SecretWatch::Bytes(password)});
        Buffers b;
        {
            CAuthDlg dialog(CWnd::FromHandle(m_owner), "", kSize);
            RunSteps(dialog,
                     {
                         [](HWND) { platform::InjectText(u"lobbyuser"); },
                         [](HWND d) { ClickChild(d, CAuthDlg::IDC_AUTH_PASSWORD); },
                         [&](HWND) { platform::InjectText(password); },
                         [](HWND d) { ClickChild(d, IDOK); },
                     },
                     IDOK);
            ASSERT_TRUE(dialog.TakeAnswer(b.user, b.password, b.domain));
            if (password.size() < 8) {
                EXPECT_GE(watch.WipedWithin(0, reinterpret_cast<std::uintptr_t>(&dialog), sizeof dialog), 1);
            }
        }
        EXPECT_EQ(gbk, b.password);
        EXPECT_GE(watch.Wiped(0), 1);  // code page 936: the answer
        EXPECT_GE(watch.Wiped(1), 1);  // UTF-16: the password edit
        EXPECT_EQ(0, watch.LeftReadable());
    }
}

// The domain edit starts with the NTLM domain only when it is longer than
// one character; Cancel hands nothing over.
TEST_F(AuthDialogTest, DomainStartsFilledAndCancelHandsNothingOver) {
    struct Case {
        const char* domain;
        const char* shown;
    } cases[] = {{"", ""}, {"X", ""}, {"HALLDOM", "HALLDOM"}, {nullptr, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain ? c.domain : "(null)");
        CAuthDlg dialog(CWnd::FromHandle(m_owner), c.domain, kSize);
        RunSteps(dialog,
                 {
                     [](HWND) { platform::InjectText(u"someone"); },
                     [&](HWND d) {
                         EXPECT_EQ(c.shown, ItemText(d, CAuthDlg::IDC_AUTH_DOMAIN));
                         ClickChild(d, IDCANCEL);
                     },
                 },
                 IDCANCEL);
        Buffers b;
        EXPECT_FALSE(dialog.TakeAnswer(b.user, b.password, b.domain));
        EXPECT_TRUE(b.Untouched());
    }
}

// Asked on a connecting thread: the dialog comes up on this (window) thread
// over the owner, and the thread gets the answer.
TEST_F(AuthDialogTest, AConnectingThreadIsAnsweredFromTheWindowThread) {
    struct Case {
        int button;
        bool ok;
    } cases[] = {{IDOK, true}, {IDCANCEL, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Buffers b("HALLDOM");
        std::future<bool> asked = std::async(std::launch::async, [&] {
            return CAuthDlg::Prompt(nullptr, "127.0.0.1:3128", b.user, b.password, b.domain, kSize);
        });
        int shown = 0;
        HWND owner = nullptr;
        platform::SetModalHook([&](HWND modal) {
            if (!IsAuthDialog(modal)) return;
            if (shown++ == 0) {
                owner = GetWindow(modal, GW_OWNER);
                EXPECT_FALSE(IsWindowEnabled(m_owner));  // modal over its owner
                EXPECT_EQ("HALLDOM", ItemText(modal, CAuthDlg::IDC_AUTH_DOMAIN));
                platform::InjectText(u"lobbyuser");
                return;
            }
            if (shown == 2) {
                ClickChild(modal, CAuthDlg::IDC_AUTH_PASSWORD);
                return;
            }
            if (shown == 3) {
                platform::InjectText(u"secret");
                return;
            }
            ClickChild(modal, c.button);
        });
        EXPECT_TRUE(testsupport::PumpUntil(
            [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        platform::SetModalHook(nullptr);
        EXPECT_EQ(m_owner, owner);
        EXPECT_EQ(c.ok, asked.get());
        if (c.ok) {
            EXPECT_STREQ("lobbyuser", b.user);
            EXPECT_STREQ("secret", b.password);
            EXPECT_STREQ("HALLDOM", b.domain);
        } else {
            EXPECT_TRUE(b.Untouched());
        }
        EXPECT_TRUE(IsWindowEnabled(m_owner));
    }
}

// The owner (the frame) goes while a thread waits, with the dialog open or
// with the question not shown yet: the thread is let go with Cancel at once,
// before anything else runs on the window thread, so a frame that joins
// its connecting threads while going never waits on a question.
TEST_F(AuthDialogTest, AWaitingThreadIsLetGoWhenTheOwnerGoes) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "dialog open" : "question waiting");
        CAuthDlg::InstallPrompt(m_owner);
        Buffers b;
        std::future<bool> asked = std::async(std::launch::async, [&] {
            return CAuthDlg::Prompt(nullptr, "127.0.0.1:3128", b.user, b.password, b.domain, kSize);
        });
        bool releasedAtOnce = false;
        int dialogs = 0;
        auto destroyOwner = [&] {
            DestroyWindow(m_owner);
            releasedAtOnce = asked.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        };
        platform::SetModalHook([&](HWND modal) {
            if (!IsAuthDialog(modal) || dialogs++ > 0) return;
            if (open) destroyOwner();
        });
        if (open) {
            EXPECT_TRUE(testsupport::PumpUntil([&] { return !IsWindow(m_owner); }));
        } else {
            // The question is in this thread's queue; nothing runs it before the owner goes.
            MSG msg;
            auto watchdog = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!PeekMessageW(&msg, nullptr, WM_HALL_AUTHPROMPT, WM_HALL_AUTHPROMPT, PM_NOREMOVE) &&
                   std::chrono::steady_clock::now() < watchdog) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            destroyOwner();
            platform::PumpMessages();
        }
        platform::SetModalHook(nullptr);
        EXPECT_TRUE(releasedAtOnce);
        EXPECT_FALSE(asked.get());
        EXPECT_TRUE(b.Untouched());
        EXPECT_EQ(open ? 1 : 0, dialogs);
        // With its owner gone the prompt answers Cancel without asking.
        EXPECT_FALSE(CAuthDlg::Prompt(nullptr, "127.0.0.1:3128", b.user, b.password, b.domain, kSize));
        m_owner = CreateWindowExA(0, "AuthOwner", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 600, 400, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, m_owner);
    }
}

}  // namespace
