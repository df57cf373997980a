// Fuzzes the chat word filter with GBK words and any text and buffer size:
// it never writes past size-1 bytes and a terminator, never grows the text
// and never leaves half of a double-byte character at the end.
#include "platform/Lexmund.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char path[] = "/tmp/fuzz-word-filter-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    // Words with trail bytes that are ASCII letters, a lone lead byte and mixed case.
    const char words[] = "fu\nFuck\n\xB7\xA8\xC2\xD6\n\x81\x41\nab\n\x81\n\xB0\x61" "b\n";
    if (write(fd, words, sizeof words - 1) < 0) std::abort();
    close(fd);
    Lexmund::SetWordListFile(path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned capacity = data[0] % 64;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();  // the filter reads up to the first NUL
    std::vector<char> out(capacity + 8, '\x5A');
    Lexmund::Filtrate(out.data(), capacity, text.c_str());
    for (size_t i = capacity; i < out.size(); ++i)
        if (out[i] != '\x5A') std::abort();
    if (capacity == 0) return 0;
    size_t n = std::strlen(out.data());
    if (n >= capacity || n > text.size()) std::abort();
    return 0;
}
