// Fuzzes the text-table loader: any bytes must load into a table whose
// every cell can be read, searched and saved without leaving the buffer.
#include "Base/ZExcelTable.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {
char g_dir[] = "/tmp/fuzz-excel-table-XXXXXX";

void RemoveWorkDirectory() {
    if (chdir("/") != 0) return;
    std::string dir(g_dir);
    unlink((dir + "/table.out").c_str());
    rmdir((dir + "/debug.log").c_str());
    rmdir(dir.c_str());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Work in a private directory where "debug.log" is a directory: the
    // loader's failure lines are then skipped instead of filling the disk.
    if (mkdtemp(g_dir) && chdir(g_dir) == 0) {
        mkdir("debug.log", 0700);
        atexit(RemoveWorkDirectory);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZExcelTable table;
    table.LoadMemory(data, size, "fuzz");
    size_t total = 0;
    for (int y = 0; y < table.GetRow(); ++y)
        for (int x = 0; x < table.GetWidth(); ++x) total += strlen(table.GetData(x, y));
    if (table.GetRow() > 0) {
        const char* probe = table.GetData(table.GetWidth() - 1, table.GetRow() - 1);
        if (table.Find_Y(table.GetWidth() - 1, probe) < 0) abort();  // the cell's own row must be found
        table.Save("table.out");
    }
    (void)total;
    return 0;
}
