// Bytes in, messages out: the receive path's framing, fed in the pieces the
// first input byte chooses, must hand out every message whole, within its
// announced size, and never read past what arrived.
#include "ZNet2/MsgFramer.h"
#include "ZNet2/ZNetMsg.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t step = size_t(data[0] % 64) + 1;
    ++data;
    --size;
    ZNet2::MsgFramer framer(2 * ZNet2::MAX_MSG_SIZE);
    size_t at = 0, handed = 0;
    while (at < size) {
        size_t n = size - at < step ? size - at : step;
        size_t room = framer.WriteSpace();
        if (room < size_t(ZNet2::MAX_MSG_SIZE)) std::abort();
        if (n > room) n = room;
        std::memcpy(framer.WritePtr(), data + at, n);
        framer.Commit(n);
        at += n;
        for (;;) {
            uint8_t* msg;
            int len;
            auto st = framer.Next(&msg, &len);
            if (st == ZNet2::MsgFramer::Status::TooLong) return 0;
            if (st == ZNet2::MsgFramer::Status::NeedMore) break;
            if (len < 4 || len > ZNet2::MAX_MSG_SIZE) std::abort();
            int announced = (msg[0] | (msg[1] << 8)) & 0x7FFF;
            if (announced > 4 && announced != len) std::abort();
            volatile uint8_t sink = 0;
            for (int i = 0; i < len; ++i) sink = sink ^ msg[i];
            (void)sink;
            handed += size_t(len);
            if (handed > at) std::abort();
        }
    }
    return 0;
}
