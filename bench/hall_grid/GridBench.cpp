// A full repaint of a 200-table room in the table grid (keyed table, seat,
// ready-mark and star bitmaps, avatars and nicknames; every table visible)
// beside pixman compositing the same cells in the same run: the same
// pictures with their keyed pixels made transparent, OVER onto a surface of
// the same size, with each nickname as an 8-bit mask of its size. Prints
// repaints per second and the ratio (grid / pixman); the aim is at least 1.
// OSTREL_BENCH_QUICK=1 runs briefly.
#include "GameWire.h"
#include "GridGame.h"

#include "GameCreator.h"
#include "GameHallView.h"
#include "GameServerClient.h"
#include "HallResources.h"
#include "UserLevel.h"

#include "platform/Windows.h"
#include "platform/classlib/ClassLib.h"

#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Five columns of 200 tables make 40 rows; the client is told of four seats per table, while both
// benchmarks fill and draw three of them.
constexpr int kTables = 200, kColumns = 5, kSeats = 4;

// Repaints (or passes) per second, best of `rounds`, after one untimed run:
// the first repaint also makes the window's and the back buffer's pixels and
// the glyphs, which a short quick-mode round would otherwise mostly measure.
double Rate(const std::function<void()>& op, double seconds, int rounds) {
    op();
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        size_t runs = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        // The loop runs the operation at least once per round, so elapsed is above zero when the
        // rate is taken; for example, 37 runs in 0.2013 s give about 183.8 per second.
        do {
            op();
            ++runs;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < seconds);
        // The fastest round is kept rather than the mean, so a round slowed by other work on the
        // machine does not lower the figure.
        best = std::max(best, double(runs) / elapsed);
    }
    return best;
}

class BenchCreator : public GameCreator {
public:
    // GameCreator's level pointer is aimed at this object's own table, and the destructor clears
    // it: levels is destroyed before the base destructor runs, so the pointer never outlives it.
    explicit BenchCreator(const _Param& p) : GameCreator(p) { m_pUserLevel = &levels; }
    ~BenchCreator() override { m_pUserLevel = nullptr; }
    UserLevel levels;
};

class BenchClient : public NetCore2::GameServerClient {
public:
    BenchClient() : GameServerClient(reinterpret_cast<HWND>(uintptr_t(0x1000)), WM_USER + 206, Me(), nullptr) {
        SetServerInfo(kSeats, 0, 8, true);
    }
    static NetCore2::BaseUserData Me() {
        NetCore2::BaseUserData b{};
        b.data[0] = 1;
        return b;
    }
};

int32 Feed(NetCore2::GameServerClient& client, uint8_t id, const vpeer::Bytes& body) {
    // Wraps the body as a server message with main id 4 and the given sub id, then hands it to the
    // client as if it came off the wire; the callers here ignore the result.
    vpeer::Bytes m = vpeer::Msg(4, id, body);
    return client.HandleMessage(m.data(), int(m.size()), nullptr, nullptr);
}

// A 32-bit ARGB pixman image of a BMP's pixels, the key colour transparent.
pixman_image_t* KeyedImage(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A BMP's file and info headers take 54 bytes; anything shorter is refused with nullptr before
    // any offset is read.
    if (b.size() < 54) return nullptr;
    auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    // Width and height are read from header offsets 18 and 22, and the pixel data's start from
    // offset 10; the loop below reads three bytes per pixel with no palette.
    const int w = int(u32(18)), h = int(u32(22));
    // Each 24-bit row is padded to a multiple of four bytes: a 75-pixel row holds 225 bytes and is
    // stored in 228.
    const uint32_t row = (uint32_t(w) * 3 + 3) & ~3u;
    auto* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, nullptr, w * 4);
    auto* bits = pixman_image_get_data(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stored bottom-up, so image row y is read from file row h-1-y.
            const uint8_t* p = b.data() + u32(10) + size_t(h - 1 - y) * row + size_t(x) * 3;
            const uint32_t c = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            // Pixels equal to the key colour become fully transparent zero; all others get full
            // alpha, so OVER copies them unchanged.
            bits[y * w + x] = c == 0xFF00FF ? 0 : (0xFF000000u | c);
        }
    return image;
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const double seconds = quick ? 0.2 : 1.5;
    const int rounds = quick ? 1 : 3;
    char folder[] = "/tmp/grid-bench-XXXXXX";
    // A fresh scratch folder per run, removed at the end, so the copied resources and the game
    // files written below never touch the build tree.
    if (!mkdtemp(folder)) return 1;
    // The tree root is two levels above the running executable's folder; its bin folder supplies
    // the three folders copied into the scratch folder.
    const std::filesystem::path tree = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path();
    for (const char* part : {"common", "res", "Hall"})
        std::filesystem::copy(tree / "bin" / part, std::filesystem::path(folder) / part, std::filesystem::copy_options::recursive);
    if (chdir(folder) != 0) return 1;
    // The game's files are written relative to the current folder, which is why the chdir comes
    // first.
    gridtest::WriteGame(gridtest::GameFiles());
    RegisterHallResources();

    GameCreator::_Param param;
    std::strcpy(param.szConfigPath, "grid\\config.txt");
    param.dwGameKind = 1;
    BenchCreator creator(param);
    creator.levels.Init("grid\\level.txt", 0);
    auto* client = new BenchClient;
    creator.SetGameServerClient(client);
    Feed(*client, 16, {});
    vpeer::ServerInfoBody info;
    info.rooms = kTables;
    info.flags = 2;
    Feed(*client, 106, info.Pack(true));
    // Three of four seats taken at every table.
    vpeer::Body list;
    uint32_t id = 100;
    // Ids run from 100 to 699, three per table; money is id × 997 mod 900000, so id 100 has 99700.
    for (int t = 1; t <= kTables; ++t)
        for (int s = 1; s <= 3; ++s, ++id) {
            vpeer::UserRec u;
            u.id = id;
            u.room = uint16_t(t);
            u.seat = uint8_t(s);
            u.money = int32_t(id * 997 % 900000);
            u.nick = "player" + std::to_string(id);
            list.bytes(u.Pack(true));
            // A user list message is sent once its body passes 1200 bytes, and a fresh body is
            // started; the records left after the loop go out in one last message.
            if (list.get().size() > 1200) {
                Feed(*client, 56, list.get());
                list = vpeer::Body();
            }
        }
    if (!list.get().empty()) Feed(*client, 56, list.get());

    const int W = gridtest::kCellW, H = gridtest::kCellH;
    // The height holds all 40 rows of cells, so every table is visible without scrolling; the
    // width adds 24 pixels to five cell widths.
    const int width = kColumns * W + 6 * 4, height = (kTables / kColumns) * H;
    CWnd host;
    host.CreateEx(0, AfxRegisterWndClass(0), u"bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0);
    GameHallView view(&creator);
    if (!view.Create(nullptr, u"GameHallView", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height), &host, 109)) {
        std::fprintf(stderr, "the grid did not open\n");
        return 1;
    }
    view.RecaluTableNumber();
    // RDW_UPDATENOW paints inside the call, so each timed operation is one whole synchronous
    // repaint of the invalidated view.
    const double ours = Rate([&] { view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }, seconds, rounds);

    // pixman: the same cells onto a surface of the same size.
    pixman_image_t* table = KeyedImage("grid/table.bmp");
    pixman_image_t* avatars = KeyedImage("grid/logo.bmp");
    pixman_image_t* stars = KeyedImage("Hall/room/tablelevel.bmp");
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, nullptr, width * 4);
    // One 60 by 12 mask at half coverage serves for every nickname, so the reference pays for
    // blending text but not for making glyphs.
    pixman_image_t* name = pixman_image_create_bits(PIXMAN_a8, 60, 12, nullptr, 60);
    std::memset(pixman_image_get_data(name), 0x80, 60 * 12);
    pixman_color_t white{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    pixman_image_t* ink = pixman_image_create_solid_fill(&white);
    // Cell origins and the seat and name rectangles come from the view itself, so the reference
    // places each picture where the grid draws it.
    const auto& layout = view.GetSeatLayout();
    const auto& grid = view.GetGrid();
    const double reference = Rate(
        [&] {
            pixman_color_t bg{0, 0x2020, 0x2929, 0xFFFF};
            pixman_rectangle16_t all{0, 0, uint16_t(width), uint16_t(height)};
            // Each pass begins by filling the whole surface with the background, as a full repaint
            // erases it.
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, target, &bg, 1, &all);
            for (int t = 1; t <= kTables; ++t) {
                const CPoint o = grid.CellOrigin(t);
                pixman_image_composite32(PIXMAN_OP_OVER, table, nullptr, target, 0, 0, 0, 0, o.x, o.y, W, H);
                for (int s = 1; s <= 3; ++s) {
                    // Seat s takes the avatar at x = (s-1) × 32 in the bitmap's second 32-pixel
                    // row: seat 3 reads from (64, 32).
                    pixman_image_composite32(PIXMAN_OP_OVER, avatars, nullptr, target, (s - 1) * 32, 32, 0, 0,
                                             o.x + layout.seat[s - 1].left, o.y + layout.seat[s - 1].top, 32, 32);
                    pixman_image_composite32(PIXMAN_OP_OVER, ink, name, target, 0, 0, 0, 0, o.x + layout.name[s - 1].left,
                                             o.y + layout.name[s - 1].top, 60, 12);
                }
                // One more 28 by 12 label near the cell's bottom centre, drawn with the first 28
                // columns of the same mask.
                pixman_image_composite32(PIXMAN_OP_OVER, ink, name, target, 0, 0, 0, 0, o.x + W / 2 - 12, o.y + H - 10, 28, 12);
                for (int k = 0; k < 2; ++k)
                    pixman_image_composite32(PIXMAN_OP_OVER, stars, nullptr, target, 0, 0, 0, 0, o.x + 74 + 17 * k,
                                             o.y + H - 38, 16, 16);
            }
        },
        seconds, rounds);
    std::printf("%-40s grid %8.2f/s   pixman %8.2f/s   ratio %.2f\n", "full repaint, 200 tables", ours, reference,
                ours / reference);
    for (pixman_image_t* i : {table, avatars, stars, target, name, ink}) pixman_image_unref(i);
    view.DestroyWindow();
    host.DestroyWindow();
    chdir("/");
    std::filesystem::remove_all(folder);
    return 0;
}
