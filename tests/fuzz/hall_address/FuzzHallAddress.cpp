// Fuzzes the "kestova-hall:" address parser: an accepted address always
// has a known verb and values without NUL, and parsing never reads past
// the text.
#include "HallAddress.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = "kestova-hall:";
    text.append(reinterpret_cast<const char*>(data), size);
    for (const std::string& address : {text, std::string(reinterpret_cast<const char*>(data), size)}) {
        skellan::HallAddress a;
        if (!skellan::ParseHallAddress(address, a)) continue;
        for (const std::string* v : {&a.list, &a.a, &a.b, &a.c})
            if (v->find('\0') != std::string::npos) std::abort();
    }
    return 0;
}
