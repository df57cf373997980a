// NetKernel: a connection's engine thread and the calls every connection
// answers. ClientNetKernel and ServiceNetKernel name its two sides.
#pragma once

#include "ZNet2/OstrelNet21Api.h"

#include "Base/ZThread.h"

#include <cstdint>

namespace ZNet2 {

class OSTRELNET21_API NetKernel : public ZThread {
public:
    NetKernel() = default;
    ~NetKernel() override = default;

    // Sends one message to `peer` (null on a client connection).
    virtual int SendMsg(void* peer, void* msg, int len) = 0;
    // Logs `text` and returns `code`.
    virtual int32_t Error(void* peer, int32_t code, const char* text) = 0;
    virtual void SetData(void* key, void* data) = 0;
    virtual void* GetData(void* key) = 0;

    using ZThread::GetData;
    using ZThread::SetData;
};

class OSTRELNET21_API ClientNetKernel : public NetKernel {};
class OSTRELNET21_API ServiceNetKernel : public NetKernel {};

}  // namespace ZNet2
