// Fuzzes the graphics readers of outside files: the first byte picks the
// reader (BMP, TGA, ZPC, "ZAni"), the rest is the file.
#include "graphics/ZAni.h"
#include "graphics/ZGraphGDI.h"
#include "graphics/ZGraphPresenter.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Stands in for a window: it reports no window or client rectangle, and answers true to the
// display query and to every present, so the graph can start up with no real window behind it.
class NoPresenter final : public ZGraphPresenter {
public:
    bool GetWindowRect(HWND, RECT&) override { return false; }
    bool GetClientRect(HWND, RECT&) override { return false; }
    bool QueryDisplay() override { return true; }
    bool Present(HWND, const SPRITE_DATA*, const RECT&) override { return true; }
};

// The using-declarations bring the three in-memory readers of ZGraph into this class's public
// section, so the harness can call them directly.
class FuzzGraph : public ZGraphGDI {
public:
    using ZGraph::_loadbmp_mem;
    using ZGraph::_loadtga_mem;
    using ZGraph::_loadzpc_mem;
};

// One graph serves the whole run. It is built on the first call and never freed, so the 16 by 16
// R5G6B5 set-up is paid once and not for each input.
FuzzGraph* Graph() {
    static FuzzGraph* graph = [] {
        auto* g = new FuzzGraph;
        g->SetPresenter(std::make_unique<NoPresenter>());
        g->Init(false, 16, 16, OSTREL_COLOR_R5G6B5, false);
        return g;
    }();
    return graph;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzGraph* g = Graph();
    const uint8_t* file = data + 1;
    const size_t bytes = size - 1;
    // Bit 4 of the selector is the only bit that reaches the flags. For example, 0x13 gives flags
    // 0x10.
    const DWORD flags = (data[0] & 0x10) ? 0x10 : 0;
    SPRITE_DATA* buffer = nullptr;
    SPRITE_DATA* alpha = nullptr;
    // The low two bits pick the reader, so every selector byte lands in one of the four cases. For
    // example, 0x13 & 3 = 3 takes the animation path.
    switch (data[0] & 3) {
    case 0:
        buffer = g->_loadbmp_mem(file, bytes, "fuzz.bmp", OSTREL_COLOR_R5G6B5, flags);
        break;
    case 1:
        buffer = g->_loadtga_mem(&alpha, file, bytes, "fuzz.tga", OSTREL_COLOR_R5G6B5, flags);
        break;
    case 2:
        buffer = g->_loadzpc_mem(file, bytes, "fuzz.zpc", OSTREL_COLOR_R5G6B5, flags);
        break;
    case 3: {
        ZAni ani;
        ani.Load(file, bytes, "fuzz\\a.ani", g);
        // At most four frames are stepped, however many the animation claims.
        for (DWORD i = 0; i < ani.GetMaxFrames() && i < 4; ++i) ani.NextFrame();
        break;
    }
    }
    // Both pointers start null and only the case that ran may set them. Both are released on every
    // path, so nothing the readers hand back is kept past this input.
    g->_releasesprite(alpha);
    g->_releasesprite(buffer);
    return 0;
}
