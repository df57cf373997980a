// HTML from outside through the browser: other users' chat lines into the
// chat page's model (appended, selected by a drag, copied, painted) and
// whole pages as a remote portal would send them (parsed, laid out,
// painted, clicked). The first byte picks the path; chat input is split
// into lines at '\n'. Nothing may crash, hang or leak.
#include "../common/FuzzSetup.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/Windows.h"
#include "platform/TestHooks.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

std::string g_dir;
HWND g_host = nullptr;
HWND g_chat = nullptr;

void Drag(HWND b, int x0, int y0, int x1, int y1) {
    POINT a{x0, y0}, z{x1, y1};
    ClientToScreen(b, &a);
    ClientToScreen(b, &z);
    platform::InjectMouse(platform::MouseAction::Move, a);
    platform::InjectMouse(platform::MouseAction::LeftDown, a);
    platform::InjectMouse(platform::MouseAction::Move, z);
    platform::InjectMouse(platform::MouseAction::LeftUp, z);
    platform::PumpMessages();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsetup::WarmUpFonts();
    g_dir = (std::filesystem::temp_directory_path() / ("html-page-fuzz-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(g_dir + "/chat");
    std::ofstream(g_dir + "/chat/msg.htm") << "<html><head><style>body{margin:4px;font-size:12px}</style></head>"
                                              "<body></body></html>";
    platform::SetBrowserInstallationDirectory(g_dir);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BrowserHost";
    RegisterClassW(&wc);
    g_host = CreateWindowExW(0, u"BrowserHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 320, 200, nullptr, nullptr, nullptr,
                             nullptr);
    g_chat = platform::CreateBrowserWindow(g_host, 1, RECT{0, 0, 320, 200}, WS_VISIBLE);
    platform::BrowserNavigate(g_chat, platform::Utf8ToUtf16("file://" + g_dir + "/chat/msg.htm"));
    platform::PumpMessages();
    std::atexit([] {
        DestroyWindow(g_host);
        platform::PumpMessages();
        std::filesystem::remove_all(g_dir);
    });
    // Every face the browser maps families onto, in each weight and slant,
    // drawn once here so font look-ups are not counted against an input.
    std::string lines(1, '\0');
    for (const char* face : {"serif", "Arial", "Times", "Courier", "SimHei"})
        for (const char* weight : {"normal", "bold"})
            for (const char* style : {"normal", "italic"})
                for (const char* decoration : {"none", "underline", "line-through"})
                    lines += std::string("<span style=\"font-family:") + face + ";font-weight:" + weight +
                             ";font-style:" + style + ";text-decoration:" + decoration +
                             "\">Aa \xc4\xe3\xba\xc3</span><br>\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    lines[0] = '\1';
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::u16string result;
    if (data[0] & 1) {
        // A whole page, as GBK or UTF-8 bytes (the page's own choice).
        std::ofstream(g_dir + "/page.htm", std::ios::binary | std::ios::trunc) << text;
        HWND page = platform::CreateBrowserWindow(g_host, 2, RECT{0, 0, 300, 180}, WS_VISIBLE);
        platform::BrowserNavigate(page, platform::Utf8ToUtf16("file://" + g_dir + "/page.htm"));
        platform::PumpMessages();
        UpdateWindow(page);
        Drag(page, 20, 20, 20, 20);
        platform::BrowserScrollToEnd(page);
        UpdateWindow(page);
        DestroyWindow(page);
        platform::PumpMessages();
        return 0;
    }
    platform::BrowserCall(g_chat, u"clear", {}, &result);
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::u16string line = platform::GbkToUtf16(text.substr(at, end - at));
        if (data[0] & 2) platform::BrowserCall(g_chat, u"addADItem", {line}, &result);
        else platform::BrowserCall(g_chat, u"addChat", {line}, &result);
        at = end + 1;
    }
    if (data[0] & 2) platform::BrowserCall(g_chat, u"playADItems", {u"10000", u"1000"}, &result);
    Drag(g_chat, 2, 4, 250, 150);
    platform::BrowserCall(g_chat, u"GetSelectedText", {}, &result);
    MSG key{g_chat, WM_KEYDOWN, 'C', 0, 0, {0, 0}};
    platform::BrowserTranslateAccelerator(g_chat, &key);
    UpdateWindow(g_chat);
    return 0;
}
