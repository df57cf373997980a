// A host window for controls: records the WM_COMMAND notifications its
// children send, and helpers to type and click at controls.
#pragma once

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/CommCtrl.h"
#include "platform/Windows.h"

#include "ParentClass.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ctltest {

// One recorded notification: the control's id comes from the low word of wParam and the
// notification code from the high word.
struct Command {
    int id;
    int code;
};

// A function-local static, so one log is shared by every host window and every test and outlives
// each test; SetUp clears it, and tests that build several controls in one run clear it themselves
// between them.
inline std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

inline LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Every WM_COMMAND is logged, and it is still passed on to DefWindowProcW.
    if (msg == WM_COMMAND) Commands().push_back(Command{LOWORD(wParam), HIWORD(wParam)});
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class ControlTest : public ::testing::Test {
protected:
    // The log is cleared last, after the host exists and is active, so each test starts counting
    // from zero.
    void SetUp() override {
        uitest::RegisterParentClass(u"CtlHost", HostProc);
        m_host = CreateWindowExW(0, u"CtlHost", u"Host", WS_POPUP | WS_VISIBLE, 100, 100, 320, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        SetActiveWindow(m_host);
        Commands().clear();
    }
    void TearDown() override {
        // Pending messages are pumped before the host is destroyed and again after it, so queued
        // work finishes first. Then capture, focus and any left button, Shift or Control still
        // reported down are released, so the next test starts with no key held.
        platform::PumpMessages();
        if (IsWindow(m_host)) DestroyWindow(m_host);
        platform::PumpMessages();
        ReleaseCapture();
        SetFocus(nullptr);
        for (UINT vk : {VK_LBUTTON, VK_SHIFT, VK_CONTROL}) {
            if (GetKeyState(int(vk)) & 0x8000) platform::InjectKey(vk, false);
        }
        m_scratch.reset();
    }
    HWND EditA(DWORD style, int x = 10, int y = 10, int w = 200, int h = 24, int id = 100) {
        HWND e = CreateWindowExA(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_host,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(e, nullptr);
        return e;
    }
    HWND EditW(DWORD style, int x = 10, int y = 10, int w = 200, int h = 24, int id = 101) {
        HWND e = CreateWindowExW(WS_EX_CLIENTEDGE, u"Edit", u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_host,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(e, nullptr);
        return e;
    }
    static void Key(UINT vk) {
        // Pumping after the press lets the control finish handling the key before the test reads
        // its state.
        testsupport::PressKey(vk);
        platform::PumpMessages();
    }
    static void Chord(UINT modifier, UINT vk) {
        platform::InjectKey(modifier, true);
        Key(vk);
        // The modifier stays down for the whole press and pump of vk and is released only
        // afterwards.
        platform::InjectKey(modifier, false);
        platform::PumpMessages();
    }
    static void Type(const std::u16string& text) {
        platform::InjectText(text);
        platform::PumpMessages();
    }
    static std::string TextA(HWND hwnd) {
        char buffer[512] = {};
        GetWindowTextA(hwnd, buffer, sizeof buffer);
        return buffer;
    }
    static std::pair<DWORD, DWORD> Sel(HWND hwnd) {
        DWORD s = 0, e = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        return {s, e};
    }
    // Counts matching codes from every control id, so a test with one control reads its own
    // notifications.
    static int Count(int code) {
        int n = 0;
        for (const Command& c : Commands()) n += c.code == code;
        return n;
    }
    std::string Snapshot(HWND hwnd, const std::string& name) {
        const char* keep = std::getenv("OSTREL_SNAPSHOT_DIR");
        std::string dir;
        if (keep) {
            dir = keep;
        } else {
            // Without the environment directory, one scratch directory is made lazily on the first
            // snapshot, reused by later ones and released in TearDown.
            if (!m_scratch) m_scratch = std::make_unique<testsupport::ScratchDir>("ctl-test");
            dir = m_scratch->Path();
        }
        std::string path = dir + "/" + name;
        EXPECT_TRUE(platform::SnapshotWindowPng(hwnd, path));
        return path;
    }
    // A manual clock, so time moves only when a test advances it, as Click does by 1000 to keep
    // two clicks from making a double click.
    platform::ScopedManualClock m_clock;
    HWND m_host = nullptr;
    std::unique_ptr<testsupport::ScratchDir> m_scratch;
};

inline std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

}  // namespace ctltest
