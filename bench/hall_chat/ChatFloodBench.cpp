// A chat flood: 1,000-byte lines of mixed Chinese and Latin text with faces
// shown through the game panel's AddChatData and the chat page's AddChat,
// up to the browser host's call (the recording back end), beside the
// straightforward way in the same run: glibc iconv from GBK to UTF-16 plus a
// plain replace-all of every code of the same face table over the line.
// Prints lines per second of both and the ratio (panel / reference); the aim
// is at least 1. OSTREL_BENCH_QUICK=1 runs a short flood.
#include "ChatTables.h"
#include "WebChatWndForGame.h"

#include "platform/Browser.h"
#include "platform/CodePage.h"
#include "platform/Windows.h"

#include <iconv.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFaces = 100;
constexpr size_t kLineBytes = 1000;

// Face codes as players type them: "/" and two letters, a hundred rows.
std::string FaceCode(int i) { return std::string("/") + char('a' + i / 26 % 26) + char('a' + i % 26); }
std::string FaceHtml(int i) { return "<img src=images/face/" + std::to_string(i) + ".gif>"; }

std::vector<std::string> MakeLines(int count) {
    const std::string words[] = {platform::Utf8ToGbk("大家好"), "hello ", platform::Utf8ToGbk("今天的比赛真精彩，"),
                                 "good game! ", platform::Utf8ToGbk("再来一局吧")};
    std::vector<std::string> lines;
    uint32_t seed = 22;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int n = 0; n < count; ++n) {
        std::string line;
        while (line.size() < kLineBytes - 8) {
            if (next() % 8 == 0)
                line += FaceCode(int(next() % kFaces)) + " ";
            else
                line += words[next() % 5];
        }
        line.resize(kLineBytes);
        // Never end on half a character.
        size_t i = 0;
        while (i < line.size()) i += (static_cast<unsigned char>(line[i]) >= 0x81 && i + 1 < line.size()) ? 2 : 1;
        if (i > line.size()) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The reference: one plain pass per face code, then iconv to UTF-16.
size_t ReferenceLine(iconv_t cd, const std::string& text, std::vector<char16_t>& wide) {
    std::string line = text;
    for (int f = 0; f < kFaces; ++f) {
        const std::string code = FaceCode(f), html = FaceHtml(f);
        for (size_t at = line.find(code); at != std::string::npos; at = line.find(code, at + html.size()))
            line.replace(at, code.size(), html);
    }
    wide.resize(line.size() + 1);
    char* in = line.data();
    size_t inLeft = line.size();
    char* out = reinterpret_cast<char*>(wide.data());
    size_t outLeft = wide.size() * sizeof(char16_t);
    iconv(cd, &in, &inLeft, &out, &outLeft);
    return wide.size() - outLeft / sizeof(char16_t);
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int lineCount = quick ? 200 : 2000, rounds = quick ? 2 : 10;
    if (chdir(HALL_INSTALL_DIR) != 0) {
        std::fprintf(stderr, "bench_hall_chat: no installation at %s\n", HALL_INSTALL_DIR);
        return 1;
    }
    platform::SetBrowserBackend(platform::BrowserBackend::Recording);
    std::string table;
    for (int f = 0; f < kFaces; ++f) table += FaceCode(f) + "\t" + FaceHtml(f) + "\r\n";
    if (!GetChatFaceTable().LoadMemory(table.data(), table.size(), "bench faces")) return 1;
    const std::vector<std::string> lines = MakeLines(lineCount);

    CWnd host;
    if (!host.CreateEx(0, AfxRegisterWndClass(0), u"bench", WS_POPUP, CRect(0, 0, 320, 240), nullptr, 0)) return 1;
    WebChatWndForGame panel(nullptr);
    if (!panel.Create(nullptr, u"WebChatWindow", WS_CHILD | WS_VISIBLE, CRect(0, 0, 320, 240), &host, 19)) {
        std::fprintf(stderr, "bench_hall_chat: the chat panel cannot be made here\n");
        return 1;
    }
    platform::RecordingBrowser* page = platform::RecordingBrowserOf(panel.GetWebChat().GetSafeHwnd());
    page->SetHasDocument(true);
    page->SetFunction(u"addChat");
    const std::string speaker = platform::Utf8ToGbk("玩家一号");

    double panelSeconds = 0, referenceSeconds = 0;
    size_t checksum = 0;
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    std::vector<char16_t> wide;
    for (int r = 0; r < rounds; ++r) {
        page->ClearRecord();
        auto t0 = Clock::now();
        for (const std::string& line : lines) panel.AddChatData(line.c_str(), 0, 0, 0, speaker.c_str());
        auto t1 = Clock::now();
        checksum += page->Calls().size();
        for (const std::string& line : lines) checksum += ReferenceLine(cd, line, wide);
        auto t2 = Clock::now();
        panelSeconds += std::chrono::duration<double>(t1 - t0).count();
        referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    iconv_close(cd);
    const double total = double(lineCount) * rounds;
    const double panelRate = total / panelSeconds, referenceRate = total / referenceSeconds;
    std::printf("chat flood, %zu-byte lines, %d faces: panel %.0f lines/s, iconv + replace-all %.0f lines/s, "
                "ratio %.2f (aim >= 1; checksum %zu)\n",
                kLineBytes, kFaces, panelRate, referenceRate, panelRate / referenceRate, checksum);
    panel.DestroyWindow();
    host.DestroyWindow();
    return 0;
}
