// Helpers of the graphics file tests: a device that exposes its readers
// and writers, fixture paths and small file helpers.
#pragma once

#include "LibSrc/graphics/GraphicsTestUtil.h"

#include "graphics/ColorFunc.h"
#include "graphics/ZGraphGDI.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gfxtest {

// The using-declarations make ZGraph's protected readers and writers public, so tests can call
// them directly on in-memory data.
class FileGraph : public ZGraphGDI {
public:
    using ZGraph::_get_spritecolorkey_maskrle;
    using ZGraph::_loadbmp;
    using ZGraph::_loadbmp_mem;
    using ZGraph::_loadgif;
    using ZGraph::_loadjpg;
    using ZGraph::_loadpng;
    using ZGraph::_loadtga;
    using ZGraph::_loadtga_mem;
    using ZGraph::_loadzpc;
    using ZGraph::_loadzpc_mem;
    using ZGraph::_savebmp;
    using ZGraph::_savezpc;
    using ZGraph::_set_spritecolorkey_maskrle;
};

// Builds a 32 x 32 R5G6B5 graph whose presenter records into a static sink. The sink is shared by
// every graph made here and outlives each of them.
inline std::unique_ptr<FileGraph> MakeFileGraph() {
    static std::vector<Presented> sink;
    auto g = std::make_unique<FileGraph>();
    g->SetPresenter(std::make_unique<RecordingPresenter>(&sink, RECT{0, 0, 32, 32}));
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_EQ(0, g->Init(false, 32, 32, OSTREL_COLOR_R5G6B5, false));
    return g;
}

inline std::string Fixture(const char* name) { return std::string(OSTREL_TEST_DIR) + "/fixtures/" + name; }

// A path that cannot be opened gives an empty vector.
inline std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any existing file at the path.
inline void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The fixtures' small pictures (see fixtures/make_fixtures.sh).
inline BYTE FixR(int x, int) { return static_cast<BYTE>(40 * x + 10); }
// Each fixture pixel follows these formulas. For example, pixel (1, 0) is R 50, G 20, B 30, with
// alpha 50.
inline BYTE FixG(int, int y) { return static_cast<BYTE>(50 * y + 20); }
inline BYTE FixB(int x, int y) { return static_cast<BYTE>(7 * x * y + 30); }
inline BYTE FixA(int x, int y) { return static_cast<BYTE>(50 * x + 30 * y); }
// The expected R5G6B5 value is packed with the same ColorPack565 rule the readers use.
inline WORD Fix565(int x, int y) { return ColorPack565(FixR(x, y), FixG(x, y), FixB(x, y)); }

// Least significant byte first, so 12 becomes 0C 00 00 00.
inline void PutLe32(std::vector<BYTE>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}
inline void PutLe16(std::vector<BYTE>& v, uint16_t x) {
    v.push_back(static_cast<BYTE>(x));
    v.push_back(static_cast<BYTE>(x >> 8));
}

}  // namespace gfxtest
