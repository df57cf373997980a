// Fuzzes the ".MAP" reader: any bytes either load a map whose every cell
// can be read, changed and saved, or fail and leave the map empty.
#include "map/ZGameMap.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
char g_dir[] = "/tmp/fuzz-map-load-XXXXXX";

void RemoveWorkDirectory() {
    if (chdir("/") != 0) return;
    std::string dir(g_dir);
    unlink((dir + "/out.map").c_str());
    rmdir((dir + "/debug.log").c_str());
    rmdir(dir.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A private directory where "debug.log" is a directory: the reader's
    // failure lines are skipped instead of filling the disk.
    if (mkdtemp(g_dir) && chdir(g_dir) == 0) {
        mkdir("debug.log", 0700);
        atexit(RemoveWorkDirectory);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZGameMap map;
    if (map.LoadMap(data, size, "fuzz") != 0) {
        if (map.GetLayerCount() != 0) abort();
        return 0;
    }
    uint64_t sum = 0;
    for (int i = 0; i < map.GetLayerCount(); ++i) {
        ZGameMapLayer* layer = map.GetLayer(i);
        if (!layer || layer->GetWidth() != map.GetWidth() || layer->GetHeight() != map.GetHeight()) abort();
        for (LONG y = -1; y <= layer->GetHeight(); ++y)
            for (LONG x = -1; x <= layer->GetWidth(); ++x) sum += layer->GetCell(x, y);
        // Edit a corner and a cell outside, as an editor would.
        layer->SetCell(0, 0, static_cast<DWORD>(sum));
        layer->SetCell(layer->GetWidth(), 0, 1);
    }
    if (map.GetLayerCount() > 0 && size < 4096) {
        if (map.SaveMap("out.map") != 0) abort();
        ZGameMap again;
        if (again.LoadMap("out.map") != 0 || again.GetLayerCount() != map.GetLayerCount()) abort();
    }
    return 0;
}
