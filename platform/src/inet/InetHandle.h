// The Internet library's handles: sessions, connections and requests in one
// table. A handle value is never reused, so a closed handle fails cleanly.
// Callers hold a shared_ptr to an object for the length of a call, so closing
// it from another thread never frees it under them.
#pragma once

#include "inet/InetHeaders.h"
#include "inet/InetTransfer.h"
#include "platform/WinInet.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::inet {

enum class InetKind { Session, Connect, Request };

struct InetObject {
    explicit InetObject(InetKind k) : kind(k) {}
    InetObject(const InetObject&) = delete;
    InetObject& operator=(const InetObject&) = delete;

    const InetKind kind;
    HINTERNET handle = nullptr;
    std::shared_ptr<InetObject> parent;
    std::atomic<INTERNET_STATUS_CALLBACK> callback{nullptr};
    DWORD_PTR context = 0;
    DWORD flags = 0;
    // -1 while not set on this handle (the parent's value then applies).
    std::atomic<int64_t> receiveTimeout{-1};
    std::atomic<int64_t> connectTimeout{-1};
    std::atomic<int64_t> headersTimeout{-1};

    // Session
    std::string agent;
    DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
    std::string proxy;
    std::string bypass;
    bool async = false;

    // Connection
    std::string server;
    INTERNET_PORT port = 0;
    std::string user;
    std::string password;

    // Request (guarded by `mutex`)
    std::mutex mutex;
    std::string verb;
    std::string url;
    std::string host;  // for the proxy bypass list
    std::string scheme;
    bool isHttp = true;
    RequestHeaders headers;
    std::shared_ptr<InetTransfer> transfer;

    // The session this handle belongs to.
    const InetObject& Session() const;
    uint32_t ReceiveTimeoutMs() const;
    uint32_t ConnectTimeoutMs() const;
    uint32_t HeadersTimeoutMs() const;
};

// Registers `object` and returns its new handle.
HINTERNET InetRegister(const std::shared_ptr<InetObject>& object);
// The live object of a handle, or null.
std::shared_ptr<InetObject> InetLookup(HINTERNET handle);
// Removes the handle and every handle created under it; returns them,
// children first. Empty when the handle is unknown.
std::vector<std::shared_ptr<InetObject>> InetUnregister(HINTERNET handle);

// Process-wide time-outs set with a null handle.
extern std::atomic<int64_t> g_inetReceiveTimeout;
extern std::atomic<int64_t> g_inetConnectTimeout;
extern std::atomic<int64_t> g_inetHeadersTimeout;

}  // namespace platform::inet
