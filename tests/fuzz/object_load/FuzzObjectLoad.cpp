// Fuzzes the "obj." reader through the object manager, with a device whose
// image loads find nothing (it has no sprite cache): any bytes either give
// an object that can be measured, drawn and released, or NULL.
#include "graphics/ZGraphGDI.h"
#include "graphics/ZGraphPresenter.h"
#include "graphics/ZSprite.h"
#include "map/ZGameObject.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {
char g_dir[] = "/tmp/fuzz-object-load-XXXXXX";

void RemoveWorkDirectory() {
    if (chdir("/") != 0) return;
    std::string dir(g_dir);
    rmdir((dir + "/debug.log").c_str());
    rmdir(dir.c_str());
}

class NoPresenter final : public ZGraphPresenter {
public:
    bool GetWindowRect(HWND, RECT&) override { return false; }
    bool GetClientRect(HWND, RECT&) override { return false; }
    bool QueryDisplay() override { return true; }
    bool Present(HWND, const SPRITE_DATA*, const RECT&) override { return true; }
};

// Without a sprite cache, ZGraph::Load finds nothing: names in the input
// never reach the disk.
class BlindGraph final : public ZGraphGDI {
public:
    LONG CreateSpriteManager() override { return 0; }
};

BlindGraph* Graph() {
    static BlindGraph* graph = [] {
        auto* g = new BlindGraph;
        g->SetPresenter(std::make_unique<NoPresenter>());
        g->Init(false, 16, 16, OSTREL_COLOR_R5G6B5, false);
        return g;
    }();
    return graph;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (mkdtemp(g_dir) && chdir(g_dir) == 0) {
        mkdir("debug.log", 0700);
        atexit(RemoveWorkDirectory);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    BlindGraph* g = Graph();
    ZGameObjecManager manager(g);
    ZGameObject* object = manager.Load(data + 1, size - 1, "fuzz", data[0] & 1);
    if (!object) return 0;
    ZSprite* back = g->GetBackScreen();
    object->Draw(0, 0);
    object->Draw(*back, 1, 1);
    object->Draw(*back, 2, 2, object->GetWidth(), object->GetHeight());
    for (int y = -1; y <= object->GetHeight_Tile(); ++y)
        for (int x = -1; x <= object->GetWidth_Tile(); ++x) object->SetTileData(x, y, object->GetTileData(x, y) + 1);
    g->RenderToBack();
    manager.ReleaseObject(object);
    return 0;
}
