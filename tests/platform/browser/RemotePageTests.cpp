// Remote pages from nginx on loopback: drawn with their pictures, links
// navigate the pane, and what is too big, redirects too often or is no web
// address is refused.
#include "BrowserTestSupport.h"

#include "platform/inet/LoopbackNginx.h"
#include "support/ImageCompare.h"
#include "support/Scratch.h"

#include <filesystem>

namespace {

using browsertest::Event;
using browsertest::Events;

// Each test writes its pages into a scratch folder and serves that folder with nginx on loopback,
// so every page address comes from m_nginx.Url and exists only after SetUp has started the server.
class RemotePageTest : public browsertest::BrowserTest {
protected:
    void SetUp() override {
        // The base fixture is set up before any file is written or the server is started.
        BrowserTest::SetUp();
        const std::string root = m_docroot.Path();
        std::filesystem::create_directories(root + "/images");
        std::filesystem::create_directories(root + "/chain");
        // One picture sits beside index.html and another under /images, so the page refers to one
        // by a relative address and to the other by an absolute path.
        std::filesystem::copy_file(std::string(BROWSER_FIXTURES) + "/images/bugle.gif", root + "/pic.gif");
        std::filesystem::copy_file(std::string(BROWSER_FIXTURES) + "/images/face01.gif", root + "/images/face01.gif");
        // The link is a 200 by 40 green block at the top left, so a click inside it and a count of
        // its green pixels can be checked; the javascript: link is never followed here.
        testsupport::WriteFile(root + "/index.html",
                               "<html><head><meta charset=\"utf-8\"><title>Portal</title></head><body>"
                               "<a href=\"page2.html\" style=\"display:block;width:200px;height:40px;"
                               "background-color:#00c000;color:#ffffff\">下一页</a>"
                               "<p><img src=\"pic.gif\"> <img src=\"/images/face01.gif\"> 大厅首页 portal</p>"
                               "<p><a href=\"javascript:alert(1)\">script</a></p></body></html>");
        testsupport::WriteFile(root + "/page2.html",
                               "<html><body style=\"background-color:#0000c0;color:#ffffff\">second</body></html>");
        testsupport::WriteFile(root + "/chain/index.html", "<html><body>end of chain</body></html>");
        // 2u << 20 is 2 MiB of 'x', twice the 1 MiB fetch limit set in the refusal test, so the
        // body alone is over it.
        testsupport::WriteFile(root + "/big.html", "<html><body>" + std::string(2u << 20, 'x') + "</body></html>");
        std::string error;
        // If the server cannot start, the test stops here and nginx's error text is printed.
        ASSERT_TRUE(m_nginx.Start(root, &error)) << error;
    }
    // The browser calls and events use UTF-16, while nginx gives its address as UTF-8.
    std::u16string Url(const std::string& path) const { return platform::Utf8ToUtf16(m_nginx.Url(path)); }
    // EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions that
    // return void; the window comes back even when navigation or waiting failed.
    HWND Load(const std::u16string& url) {
        HWND b = Browser();
        EXPECT_TRUE(platform::BrowserNavigate(b, url));
        EXPECT_TRUE(platform::BrowserWaitIdle(b));
        return b;
    }
    // Pending messages are pumped first so that painting is finished before capture; each call
    // overwrites the same shot.png in the document root.
    testsupport::Image Snapshot(HWND b) {
        platform::PumpMessages();
        const std::string path = m_docroot.Path("shot.png");
        EXPECT_TRUE(platform::SnapshotWindowPng(b, path));
        testsupport::Image image;
        EXPECT_TRUE(testsupport::ReadPng(path, &image));
        return image;
    }
    // The top byte of each pixel is masked off before comparing with 0xRRGGBB, so 0xFF00C000
    // counts as 0x00C000.
    static int Count(const testsupport::Image& image, uint32_t rgb) {
        int n = 0;
        for (uint32_t p : image.pixels) n += (p & 0xFFFFFF) == rgb;
        return n;
    }
    testsupport::ScratchDir m_docroot{"browser-remote"};
    inet_test::LoopbackNginx m_nginx;
};

TEST_F(RemotePageTest, PageIsDrawnWithItsPicturesAndALinkNavigatesThePane) {
    const std::u16string index = Url("/index.html");
    HWND b = Load(index);
    // Exactly two events, in this order, both carrying the page's own address: no error event
    // comes before them.
    EXPECT_EQ((std::vector<Event>{{DISPID_NAVIGATECOMPLETE2, index}, {DISPID_DOCUMENTCOMPLETE, index}}), Events());
    testsupport::Image shot = Snapshot(b);
    const char* keep = std::getenv("OSTREL_BROWSER_SNAPSHOTS");
    if (keep && *keep) testsupport::WritePng(std::string(keep) + "/remote-page.png", shot);
    // The block has 200 * 40 = 8000 pixels; the threshold of 200 * 30 = 6000 leaves room for the
    // white text drawn over it.
    EXPECT_GT(Count(shot, 0x00C000), 200 * 30) << "the link block";
    EXPECT_GT(Count(shot, 0xE07000), 10) << "a picture beside the page";
    EXPECT_GT(Count(shot, 0xFFD700), 20) << "a picture by absolute path";
    std::u16string result;
    // The remote page has no addChat function, so the call reports NoSuchFunction.
    EXPECT_EQ(platform::BrowserCallResult::NoSuchFunction, platform::BrowserCall(b, u"addChat", {u"x"}, &result));

    // Old events are cleared so that only the navigation caused by the click is compared.
    Events().clear();
    // (60, 25) lies inside the 200 by 40 link block.
    Click(b, 60, 25);
    ASSERT_TRUE(platform::BrowserWaitIdle(b));
    const std::u16string second = Url("/page2.html");
    EXPECT_EQ((std::vector<Event>{{DISPID_NAVIGATECOMPLETE2, second}, {DISPID_DOCUMENTCOMPLETE, second}}), Events());
    EXPECT_EQ(second, platform::BrowserLocation(b));
    shot = Snapshot(b);
    if (keep && *keep) testsupport::WritePng(std::string(keep) + "/remote-page2.png", shot);
    // The blue background of page2 must cover more than 300 * 200 = 60000 pixels.
    EXPECT_GT(Count(shot, 0x0000C0), 300 * 200);
}

TEST_F(RemotePageTest, RefusesOversizedPagesTooManyRedirectsAndOtherSchemes) {
    // 1u << 20 is 1 MiB, so big.html, at over 2 MiB, is refused.
    platform::SetBrowserFetchLimit(1u << 20);
    struct Case {
        std::string url;
        UINT last;  // the last event
    } cases[] = {
        {m_nginx.Url("/big.html"), DISPID_NAVIGATEERROR},
        {m_nginx.Url("/loop"), DISPID_NAVIGATEERROR},
        {m_nginx.Url("/chain/xxxxxx"), DISPID_NAVIGATEERROR},  // six redirects
        {m_nginx.Url("/chain/xxxxx"), DISPID_DOCUMENTCOMPLETE},  // five
        {m_nginx.Url("/missing.html"), DISPID_NAVIGATEERROR},
        {"ftp://127.0.0.1/", DISPID_NAVIGATEERROR},
        {"javascript:alert(1)", DISPID_NAVIGATEERROR},
        {"data:text/html,<b>x</b>", DISPID_NAVIGATEERROR},
    };
    // For every case, the last event must carry the address exactly as requested, including the
    // one that ends in DISPID_DOCUMENTCOMPLETE after redirects. A log entry must be present
    // exactly when the load failed.
    for (const Case& c : cases) {
        Events().clear();
        platform::ClearBrowserLog();
        HWND b = Load(platform::Utf8ToUtf16(c.url));
        ASSERT_FALSE(Events().empty()) << c.url;
        EXPECT_EQ(c.last, Events().back().code) << c.url;
        EXPECT_EQ(platform::Utf8ToUtf16(c.url), Events().back().url) << c.url;
        EXPECT_EQ(c.last == DISPID_NAVIGATEERROR, !platform::BrowserLog().empty()) << c.url;
        DestroyWindow(b);
    }
}

}  // namespace
