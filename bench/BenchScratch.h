// A scratch folder a benchmark works in: made under /tmp and entered, so the
// process log ("debug.log") and anything else written to the current folder
// land there; removed with everything in it at the end of the scope.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class BenchScratch {
public:
    explicit BenchScratch(const char* name) {
        std::string pattern = std::string("/tmp/") + name + "_XXXXXX";
        if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) {
            std::fprintf(stderr, "%s: no scratch folder under /tmp\n", name);
            std::exit(1);
        }
        m_dir = pattern;
    }
    ~BenchScratch() {
        std::error_code ignored;
        if (chdir("/") == 0) std::filesystem::remove_all(m_dir, ignored);
    }
    BenchScratch(const BenchScratch&) = delete;
    BenchScratch& operator=(const BenchScratch&) = delete;

private:
    std::string m_dir;
};
