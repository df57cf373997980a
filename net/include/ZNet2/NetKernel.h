// NetKernel: a connection's engine thread and the calls every connection
// answers. ClientNetKernel and ServiceNetKernel name its two sides.
#pragma once

#include "Base/ZThread.h"

#include <cstdint>

namespace ZNet2 {

class NetKernel : public ZThread {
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

class ClientNetKernel : public NetKernel {};
class ServiceNetKernel : public NetKernel {};

}  // namespace ZNet2
