// A host window that records the browser's events, the engine's image
// library installed as the browser's picture decoder, and mouse helpers in
// the browser's client coordinates.
#pragma once

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/Windows.h"

#include "image/ZImageArgb.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace browsertest {

struct Event {
    UINT code;
    std::u16string url;
    // Field-wise equality lets EXPECT_EQ compare whole event lists.
    bool operator==(const Event& o) const { return code == o.code && url == o.url; }
};

inline std::vector<Event>& Events() {
    // One list for the whole process, shared by every host window. SetUp clears it before each
    // test.
    static std::vector<Event> events;
    return events;
}

inline LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NOTIFY) {
        // Every WM_NOTIFY is read as an NMBROWSER. A null url becomes an empty string so that the
        // event still compares.
        const auto* nm = reinterpret_cast<const NMBROWSER*>(lParam);
        Events().push_back(Event{nm->hdr.code, nm->url ? std::u16string(nm->url) : std::u16string()});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Decodes through the engine's image library, as the lobby installs it.
inline bool DecodeWithImageLibrary(const uint8_t* data, size_t size, platform::BrowserImage* out) {
    return ZImageDecodeArgb(data, size, out->width, out->height, out->pixels);
}

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::RegisterTestClass(u"BrowserHost", HostProc);
        // A visible 420 x 300 popup, so the default 400 x 280 browser at the origin fits inside
        // it.
        m_host = CreateWindowExW(0, u"BrowserHost", u"Host", WS_POPUP | WS_VISIBLE, 50, 40, 420, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        SetActiveWindow(m_host);
        Events().clear();
        platform::ClearBrowserLog();
        platform::SetBrowserImageDecoder(DecodeWithImageLibrary);
    }
    void TearDown() override {
        // Pumping before and after the destroy lets posts still queued for the browser and the
        // host run before the next test.
        platform::PumpMessages();
        if (IsWindow(m_host)) DestroyWindow(m_host);
        platform::PumpMessages();
        ReleaseCapture();
        // Releases either of the two keys that is still held down (bit 0x8000 of GetKeyState). A
        // test that stopped mid-drag or mid-Ctrl then cannot leave them held for the next one.
        for (UINT vk : {VK_LBUTTON, VK_CONTROL})
            if (GetKeyState(int(vk)) & 0x8000) platform::InjectKey(vk, false);
        // Puts the process-wide browser settings back: the Litehtml back end, no decoder, no
        // installation folder, and a fetch limit of 4u << 20 = 4,194,304 bytes.
        platform::SetBrowserBackend(platform::BrowserBackend::Litehtml);
        platform::SetBrowserImageDecoder(nullptr);
        platform::SetBrowserInstallationDirectory("");
        platform::SetBrowserFetchLimit(4u << 20);
    }
    HWND Browser(int width = 400, int height = 280) {
        HWND b = platform::CreateBrowserWindow(m_host, 1, RECT{0, 0, width, height}, WS_VISIBLE);
        EXPECT_NE(b, nullptr);
        return b;
    }
    static POINT Screen(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }
    // Moves, presses, passes through the midpoint, reaches the end and releases, with client
    // coordinates turned into screen ones. From (1, 6) to (300, 8) the midpoint is (150, 7).
    static void Drag(HWND hwnd, POINT from, POINT to) {
        platform::InjectMouse(platform::MouseAction::Move, Screen(hwnd, from.x, from.y));
        platform::InjectMouse(platform::MouseAction::LeftDown, Screen(hwnd, from.x, from.y));
        platform::InjectMouse(platform::MouseAction::Move, Screen(hwnd, (from.x + to.x) / 2, (from.y + to.y) / 2));
        platform::InjectMouse(platform::MouseAction::Move, Screen(hwnd, to.x, to.y));
        platform::InjectMouse(platform::MouseAction::LeftUp, Screen(hwnd, to.x, to.y));
        platform::PumpMessages();
    }
    static void Click(HWND hwnd, int x, int y) {
        platform::InjectMouse(platform::MouseAction::Move, Screen(hwnd, x, y));
        platform::InjectClick(Screen(hwnd, x, y));
        platform::PumpMessages();
    }
    static std::u16string Call(HWND b, const std::u16string& name, std::vector<std::u16string> args = {}) {
        std::u16string result;
        // The failure message gives the length of name, not the name itself.
        EXPECT_EQ(platform::BrowserCallResult::Done, platform::BrowserCall(b, name, args, &result)) << name.size();
        return result;
    }
    HWND m_host = nullptr;
};

}  // namespace browsertest
