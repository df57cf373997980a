// Fuzzes the reader of requests from other processes: any bytes, fed whole
// and in two pieces, give a request, a wish for more, or a rejection; an
// accepted request encodes back to the bytes it was read from.
#include "shell/RemoteProtocol.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace platform::shell;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RemoteRequest request;
    size_t needed = 0;
    ParseResult whole = ParseRequest(data, size, request, needed);
    if (whole == ParseResult::NeedMore && needed <= size) std::abort();
    if (whole == ParseResult::Ok) {
        if (needed > size) std::abort();
        std::string again = EncodeRequest(request);
        if (again.size() != needed || std::memcmp(again.data(), data, needed) != 0) std::abort();
    }
    // A prefix never gives a different verdict than more bytes would.
    size_t cut = size / 2;
    RemoteRequest partial;
    size_t partialNeeded = 0;
    ParseResult first = ParseRequest(data, cut, partial, partialNeeded);
    if (first == ParseResult::Ok && whole != ParseResult::Ok) std::abort();
    if (first == ParseResult::Bad && whole != ParseResult::Bad) std::abort();
    RemoteStatus status;
    int64_t value;
    ParseAnswer(data, size, status, value);
    return 0;
}
