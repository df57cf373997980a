// Chat page with 500 lines kept: one line appended through the page's
// "addChat" and the visible part painted, beside litehtml parsing and laying
// out the whole 500-line page again for each line and painting the same
// part (what a page without a line model costs). Prints the ratio; the goal
// is 20 or more.
#include "browser/litehtml/Container.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/Windows.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The same style goes into the file page and the reference page, so both lay out identical text.
const char* kStyle = "body { margin: 4px; font-size: 12px; } img { vertical-align: middle; }";

// The sender number (i % 97) and the line index both vary, so no two consecutive lines are
// identical. Each line contains two line breaks.
std::string Line(int i) {
    return "<font color=\"#0067a0\">玩家" + std::to_string(i % 97) + " 说：<br>　第" + std::to_string(i) +
           "句 hello everyone, 今天的比赛很精彩！</font><br>";
}

// Returning null for every picture means the reference loads no images.
class NoPictures final : public platform::browser::PictureSource {
public:
    const platform::browser::Picture* PictureAt(const std::string&) override { return nullptr; }
};

}  // namespace

int main() {
    // Quick mode here requires the first character to be '1', and it cuts the timed lines from 200
    // to 20.
    const bool quick = getenv("OSTREL_BENCH_QUICK") && getenv("OSTREL_BENCH_QUICK")[0] == '1';
    const int lines = quick ? 20 : 200;
    const int width = 400, height = 280;

    // mkdtemp rewrites the XXXXXX in dir in place. dir then becomes the browser installation
    // directory, with the page at chat/msg.htm.
    char dir[] = "/tmp/bench-browser-XXXXXX";
    if (!mkdtemp(dir)) {
        perror("bench_browser: temporary directory");
        return 1;
    }
    std::filesystem::create_directories(std::string(dir) + "/chat");
    std::ofstream(std::string(dir) + "/chat/msg.htm")
        << "<html><head><style>" << kStyle << "</style></head><body></body></html>";
    platform::SetBrowserInstallationDirectory(dir);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BrowserHost";
    RegisterClassW(&wc);
    HWND host = CreateWindowExW(0, u"BrowserHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                nullptr, nullptr);
    HWND browser = platform::CreateBrowserWindow(host, 1, RECT{0, 0, width, height}, WS_VISIBLE);
    platform::BrowserNavigate(browser, platform::Utf8ToUtf16(std::string("file://") + dir + "/chat/msg.htm"));
    platform::PumpMessages();
    std::u16string ignored;
    // The "clear" call doubles as a load check: any result other than Done means the page never
    // loaded.
    if (platform::BrowserCall(browser, u"clear", {}, &ignored) != platform::BrowserCallResult::Done) {
        fprintf(stderr, "bench_browser: the chat page did not load\n");
        return 1;
    }
    std::deque<std::string> kept;
    // The same 500 lines are put into the page and into kept untimed, so both measured sides start
    // from the same content.
    for (int i = 0; i < 500; ++i) {
        platform::BrowserCall(browser, u"addChat", {platform::Utf8ToUtf16(Line(i))}, &ignored);
        kept.push_back(Line(i));
    }
    // Painting once before timing means the timed loop does not also pay for the initial paint.
    UpdateWindow(browser);

    auto start = Clock::now();
    for (int i = 0; i < lines; ++i) {
        platform::BrowserCall(browser, u"addChat", {platform::Utf8ToUtf16(Line(500 + i))}, &ignored);
        UpdateWindow(browser);
    }
    // model holds seconds per appended line, covering both the append and the paint.
    const double model = std::chrono::duration<double>(Clock::now() - start).count() / lines;

    // The reference: the whole page parsed, laid out and its visible part
    // painted for every line, into a DIB of the same size.
    NoPictures pictures;
    platform::browser::Container container(&pictures, nullptr);
    container.SetViewport(width, height);
    litehtml::context context;
    context.load_master_stylesheet(platform::browser::MasterStylesheet());
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(GetDC(nullptr), width, height);
    HGDIOBJ old = SelectObject(dc, bitmap);
    start = Clock::now();
    for (int i = 0; i < lines; ++i) {
        // Pushing the new line and popping the oldest keeps kept at 500 lines, matching the page.
        kept.push_back(Line(500 + i));
        kept.pop_front();
        std::string page = std::string("<html><head><style>") + kStyle + "</style></head><body>";
        for (const auto& line : kept) page += line;
        page += "</body></html>";
        auto doc = litehtml::document::createFromUTF8(page.c_str(), &container, &context);
        doc->render(width - 16);
        platform::browser::Canvas canvas;
        canvas.dc = dc;
        // Drawing at -scroll shows the bottom of the page, where the newest lines are. For a
        // document 9000 px tall in a 280 px view, scroll is 8720.
        const int scroll = std::max(0, doc->height() - height);
        litehtml::position clip(0, 0, width, height);
        doc->draw(reinterpret_cast<litehtml::uint_ptr>(&canvas), 0, -scroll, &clip);
    }
    const double reparse = std::chrono::duration<double>(Clock::now() - start).count() / lines;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyWindow(host);
    std::filesystem::remove_all(dir);

    printf("bench_browser: %d lines appended to a 500-line chat page%s\n", lines, quick ? " (quick)" : "");
    printf("  line model: %.3f ms per line (append + paint)\n", model * 1000);
    printf("  whole page re-parsed and laid out: %.3f ms per line\n", reparse * 1000);
    // The ratio is reparse time over model time. For example, 40 ms against 1.5 ms prints 26.7x.
    printf("  ratio: %.1fx faster (goal 20x)\n", reparse / model);
    return 0;
}
