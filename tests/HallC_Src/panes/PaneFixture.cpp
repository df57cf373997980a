/*
 * Each pane test runs in a scratch folder that becomes the current directory, filled by copying
 * parts of the built installation, with browsers using the recording back end. Teardown destroys
 * the host window, which Host makes only on its first call, then drains queued messages, then
 * removes the folder. NotifyHost logs each WM_NOTIFY as an id, a code and, for the two browser
 * completion codes only, a URL, and then passes every message on to the recorder.
 */
#include "PaneFixture.h"

#include "platform/Browser.h"

#include <filesystem>

namespace panetest {

void PaneTest::SetUp() {
    platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    m_dir = std::make_unique<testsupport::ScratchDir>("panes", testsupport::ScratchDir::Enter::Yes);
    Install("Reslist.ini");
    Install("WinMain");
    Install("common");
    Install("res");
}

void PaneTest::TearDown() {
    if (m_host) m_host->DestroyWindow();
    m_host.reset();
    // Messages still queued for the destroyed window are handled here, before the folder they may
    // rely on is removed.
    platform::PumpMessages();
    m_dir.reset();
}

void PaneTest::Install(const std::string& relative) {
    namespace fs = std::filesystem;
    const fs::path from = fs::path(HALL_INSTALL_DIR) / relative;
    std::error_code ec;
    fs::copy(from, fs::path(m_dir->Path()) / relative, fs::copy_options::recursive, ec);
    // A fatal assertion inside this helper returns only from Install, so SetUp goes on to copy the
    // remaining entries.
    ASSERT_FALSE(ec) << "cannot copy " << from << ": " << ec.message();
}

CWnd* PaneTest::Host(int width, int height) {
    if (!m_host) m_host = std::make_unique<NotifyHost>();
    RECT rect{0, 0, width, height};
    EXPECT_TRUE(
        static_cast<NotifyHost*>(m_host.get())->Make(rect, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, u"pane host"));
    return m_host.get();
}

LRESULT NotifyHost::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
        Event event{UINT(hdr->idFrom), hdr->code, {}};
        if (hdr->code == DISPID_DOCUMENTCOMPLETE || hdr->code == DISPID_NAVIGATECOMPLETE2) {
            const NMBROWSER* browser = reinterpret_cast<const NMBROWSER*>(lParam);
            if (browser->url) event.url = browser->url;
        }
        events.push_back(event);
    }
    return MessageRecorder::WindowProc(message, wParam, lParam);
}

}  // namespace panetest
