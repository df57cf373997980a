// Fuzzes the updater's zip front over an archive in memory: every entry is
// listed and unpacked under its confined name into a fresh folder, one by
// one and then all at once on two threads into a second folder, output
// capped; nothing may be written outside those folders and no call may fail
// other than by its result code.
#include "ZipFront.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    updater::SetZipOutputCap(1 << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    char jail[] = "/tmp/fuzz-zip-front-XXXXXX";
    if (!mkdtemp(jail)) return 0;
    const std::string base = std::string(jail) + "/base";
    const std::string batchBase = std::string(jail) + "/batch";
    std::filesystem::create_directory(base);
    std::filesystem::create_directory(batchBase);
    ZipHandle* h = OpenZipGeneral(data, static_cast<unsigned>(size), ZIP_KIND_MEMORY, nullptr);
    if (h) {
        SetZipBaseDir(h, base.c_str());
        ZipEntryInfo info;
        GetZipEntry(h, -1, &info);
        const int count = info.index < 64 ? info.index : 64;
        std::vector<updater::ZipJob> jobs;
        for (int i = 0; i < count; ++i) {
            ZipEntryInfo e;
            if (GetZipEntry(h, i, &e) != ZR_OK) continue;
            const std::string name = updater::ConfinedName(e.name);
            UnzipZipEntry(h, i, name.empty() ? e.name : name.c_str());
            updater::ZipJob job;
            job.index = i;
            job.target = name.empty() ? e.name : name;
            job.mayFail = true;
            jobs.push_back(job);
        }
        GetZipEntry(h, 0, &info);  // back to the start after the walk
        SetZipBaseDir(h, batchBase.c_str());
        updater::UnzipZipEntries(h, jobs, 2);
        CloseZipFile(h);
    }
    // Only the base folder may hold anything.
    for (auto& entry : std::filesystem::directory_iterator(jail))
        if (entry.path() != base && entry.path() != batchBase) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(jail, ec);
    return 0;
}
