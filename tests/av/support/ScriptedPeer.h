// A transport double for dispatch tests: records every call the library
// makes and hands out packets the test injects, in order.
#pragma once

#include "transport/PeerInterface.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dravel::test {

// One Send call as the peer saw it: a copy of the payload, its priority and reliability, and the
// destination. The ordering channel and the last flag are not kept.
struct SentRecord {
    std::vector<uint8_t> bytes;
    int priority;
    int reliability;
    PlayerID to;
};

// A host and port as passed to Connect or AdvertiseSystem. Equality compares the host text as a
// string, so two spellings of one address are different endpoints.
struct Endpoint {
    std::string host;
    uint16_t port;
    bool operator==(const Endpoint& o) const { return host == o.host && port == o.port; }
};

// Shared between the test and the peer the library owns.
struct Script {
    // Guards every field below. Each peer method and each test helper locks it, so the test and
    // the peer can use the Script from different threads.
    std::mutex lock;
    std::deque<std::pair<PlayerID, std::vector<uint8_t>>> incoming;
    std::vector<SentRecord> sent;
    std::vector<Endpoint> connects;
    std::vector<std::pair<Endpoint, std::vector<uint8_t>>> punches;
    // What GetInternalID returns, whatever it is asked.
    PlayerID internal{0x0100007Fu, 4000};
    bool disconnected = false;

    void Inject(const PlayerID& from, std::vector<uint8_t> bytes) {
        std::lock_guard<std::mutex> g(lock);
        incoming.emplace_back(from, std::move(bytes));
    }
    // Swapping with an empty vector hands back everything recorded since the last call and leaves
    // the record empty, so each send is reported once.
    std::vector<SentRecord> TakeSent() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<SentRecord> out;
        out.swap(sent);
        return out;
    }
    std::vector<Endpoint> TakeConnects() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Endpoint> out;
        out.swap(connects);
        return out;
    }
};

class ScriptedPeer final : public PeerInterface {
public:
    explicit ScriptedPeer(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    void SetMTUSize(int) override {}
    // Always succeeds. Sizes, limits and MTU are ignored; only the calls that write to the Script
    // leave traces.
    bool Initialize(unsigned short, unsigned short, int) override { return true; }
    void SetMaximumIncomingConnections(unsigned short) override {}
    bool Resolve(const char* host, unsigned short port, PlayerID* out) override;
    PlayerID GetInternalID(const PlayerID&) override {
        std::lock_guard<std::mutex> g(m_script->lock);
        return m_script->internal;
    }
    bool Connect(const char* host, unsigned short port) override {
        std::lock_guard<std::mutex> g(m_script->lock);
        m_script->connects.push_back({host, port});
        return true;
    }
    bool AdvertiseSystem(const char* host, unsigned short port, const void* data, int length) override {
        std::lock_guard<std::mutex> g(m_script->lock);
        auto* p = static_cast<const uint8_t*>(data);
        m_script->punches.push_back({{host, port}, std::vector<uint8_t>(p, p + length)});
        return true;
    }
    // Copies the payload, so the caller may reuse its buffer at once. It always reports success,
    // whatever the destination.
    bool Send(const void* data, int length, int priority, int reliability, char, const PlayerID& to,
              bool) override {
        std::lock_guard<std::mutex> g(m_script->lock);
        auto* p = static_cast<const uint8_t*>(data);
        m_script->sent.push_back({std::vector<uint8_t>(p, p + length), priority, reliability, to});
        return true;
    }
    Packet* Receive() override;
    void DeallocatePacket(Packet* packet) override;
    void Disconnect(unsigned int) override {
        std::lock_guard<std::mutex> g(m_script->lock);
        m_script->disconnected = true;
    }

private:
    std::shared_ptr<Script> m_script;
};

// Installs the double as the transport of every endpoint created meanwhile.
class ScopedScriptedTransport {
public:
    ScopedScriptedTransport();
    ~ScopedScriptedTransport();
    // Created with the guard and captured by the factory the constructor installs, so a peer that
    // outlives the guard still holds it.
    std::shared_ptr<Script> script = std::make_shared<Script>();
};

}  // namespace dravel::test
