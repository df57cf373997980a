// Fuzzes the updater's zip front over an archive in memory: every entry is
// listed and unpacked under its confined name into a fresh folder, output
// capped; nothing may be written outside that folder and no call may fail
// other than by its result code.
#include "ZipFront.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    updater::SetZipOutputCap(1 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    char jail[] = "/tmp/fuzz-zip-front-XXXXXX";
    if (!mkdtemp(jail)) return 0;
    const std::string base = std::string(jail) + "/base";
    std::filesystem::create_directory(base);
    ZipHandle* h = OpenZipGeneral(data, static_cast<unsigned>(size), ZIP_KIND_MEMORY, nullptr);
    if (h) {
        SetZipBaseDir(h, base.c_str());
        ZipEntryInfo info;
        GetZipEntry(h, -1, &info);
        const int count = info.index < 64 ? info.index : 64;
        for (int i = 0; i < count; ++i) {
            ZipEntryInfo e;
            if (GetZipEntry(h, i, &e) != ZR_OK) continue;
            const std::string name = updater::ConfinedName(e.name);
            UnzipZipEntry(h, i, name.empty() ? e.name : name.c_str());
        }
        GetZipEntry(h, 0, &info);  // back to the start after the walk
        CloseZipFile(h);
    }
    // Only the base folder may hold anything.
    for (auto& entry : std::filesystem::directory_iterator(jail))
        if (entry.path() != base) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(jail, ec);
    return 0;
}
