/*
 * Hands injected messages to the library and installs the double as the peer factory. Receive pops
 * the oldest injected message under the Script lock into a HeldPacket that owns its bytes.
 * DeallocatePacket must therefore get back a packet that Receive returned.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>

#include <cstring>

namespace dravel::test {

namespace {
struct HeldPacket : Packet {
    std::vector<uint8_t> bytes;
};
}  // namespace

bool ScriptedPeer::Resolve(const char* host, unsigned short port, PlayerID* out) {
    in_addr a{};
    if (!host || inet_pton(AF_INET, host, &a) != 1) return false;
    *out = PlayerID{a.s_addr, port};
    return true;
}

Packet* ScriptedPeer::Receive() {
    std::lock_guard<std::mutex> g(m_script->lock);
    if (m_script->incoming.empty()) return nullptr;
    auto* p = new HeldPacket;
    p->playerId = m_script->incoming.front().first;
    p->bytes = std::move(m_script->incoming.front().second);
    m_script->incoming.pop_front();
    p->length = static_cast<uint32_t>(p->bytes.size());
    p->data = p->bytes.data();
    return p;
}

void ScriptedPeer::DeallocatePacket(Packet* packet) { delete static_cast<HeldPacket*>(packet); }

ScopedScriptedTransport::ScopedScriptedTransport() {
    // Each peer made while the guard lives shares this one Script with the test.
    auto s = script;
    SetPeerFactory([s] { return std::make_unique<ScriptedPeer>(s); });
}

ScopedScriptedTransport::~ScopedScriptedTransport() { SetPeerFactory(nullptr); }

}  // namespace dravel::test
