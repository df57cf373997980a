// An endpoint on the scripted transport, driven by hand: no receive, timer
// or send threads, no capture; the test injects packets and pumps.
#pragma once

#include "AVClientMgr.h"
#include "Capture.h"
#include "Local.h"
#include "ScriptedPeer.h"

#include "platform/Message.h"
#include "platform/TestHooks.h"
#include "platform/User.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace dravel::test {

using Bytes = std::vector<uint8_t>;

// Every window the fixture creates is given this same module handle.
inline HINSTANCE TestInstance() { return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)); }

inline HWND MakeParent() {
    return testsupport::MakeTestWindow("DravelTestParent", DefWindowProcA, "module", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                       0, 0, 700, 500, TestInstance());
}

// Appends `v` little-endian.
inline void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// 8-byte wire PlayerID: address bytes as kept (network order), port LE, padding.
inline void PutId(Bytes& b, const PlayerID& id) {
    const auto* a = reinterpret_cast<const uint8_t*>(&id.binaryAddress);
    b.insert(b.end(), a, a + 4);
    b.push_back(static_cast<uint8_t>(id.port));
    b.push_back(static_cast<uint8_t>(id.port >> 8));
    // The pad bytes are 0xEE rather than zero, so a reader has to skip them instead of relying on
    // their value.
    b.push_back(0xEE);
    b.push_back(0xEE);
}
inline uint32_t Read32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Puts 127 in the low byte and `last` in the high byte, so the bytes as kept read 127.0.0.`last`.
inline PlayerID Loopback(uint8_t last, uint16_t port) {
    return PlayerID{static_cast<uint32_t>(127 | last << 24), port};
}

// A 29-byte connect order in the relay's layout, padded with 0x5A filler.
inline Bytes Order(char kind, uint32_t peer, const PlayerID& external, const PlayerID& internal) {
    Bytes b = {static_cast<uint8_t>(kind)};
    Put32(b, peer);
    PutId(b, external);
    PutId(b, internal);
    b.resize(29, 0x5A);
    return b;
}
// A 9-byte packet made of a kind and two little-endian words.
inline Bytes Short(char kind, uint32_t a, uint32_t c) {
    Bytes b = {static_cast<uint8_t>(kind)};
    Put32(b, a);
    Put32(b, c);
    return b;
}
inline Bytes Reply(const PlayerID& external) {
    Bytes b = {'I'};
    PutId(b, external);
    return b;
}

class EndpointTest : public ::testing::Test {
protected:
    static constexpr uint32_t kLocalId = 7;
    const PlayerID kServer = Loopback(1, 9000);
    const PlayerID kOwnExternal = Loopback(1, 40000);

    void SetUp() override {
        SetManualPumping(true);
        SetCaptureFactory([] { return std::unique_ptr<CaptureSource>(); });
        m_parent = MakeParent();
        ASSERT_NE(m_parent, nullptr);
        char server[] = "127.0.0.1";
        m_localWnd = m_mgr.CreateLocal(TestInstance(), m_parent, RECT{0, 0, 160, 120}, kLocalId, server, 9000);
        ASSERT_NE(m_localWnd, nullptr);
        m_local = m_mgr.Local();
    }
    // The endpoint is closed before its parent window is destroyed, and the messages still queued
    // are pumped last.
    void TearDown() override {
        m_mgr.CloseLocal();
        DestroyWindow(m_parent);
        SetCaptureFactory(nullptr);
        SetManualPumping(false);
        platform::PumpMessages();
    }

    // Pumping once after each injection means the endpoint has handled that packet before the test
    // checks anything.
    void Inject(const PlayerID& from, Bytes b) {
        m_transport.script->Inject(from, std::move(b));
        m_local->PumpOnce();
    }
    // Connection accepted by the server and its hello reply: state 3.
    void Start() {
        // A {16} is injected, followed by the hello reply. The start's own sends and connects are
        // then cleared so later checks see only what follows.
        Inject(kServer, {16});
        Inject(kServer, Reply(kOwnExternal));
        ASSERT_TRUE(m_mgr.IsLocalStart());
        m_transport.script->TakeSent();
        m_transport.script->TakeConnects();
    }
    HWND AddPeer(uint32_t id) {
        return m_mgr.CreatePeer(TestInstance(), m_parent, RECT{0, 0, 80, 60}, id);
    }
    // Packs each notice as wParam * 1000 + lParam, so wParam 3 with lParam 2 reads 3002.
    std::vector<UINT_PTR> TakeNotices() {
        std::vector<UINT_PTR> out;
        MSG msg;
        while (PeekMessageA(&msg, m_parent, WM_AVNOTIFY, WM_AVNOTIFY, PM_REMOVE)) {
            out.push_back(msg.wParam * 1000 + static_cast<UINT_PTR>(msg.lParam));
        }
        return out;
    }

    ScopedScriptedTransport m_transport;
    CAVClientMgr m_mgr;
    HWND m_parent = nullptr;
    HWND m_localWnd = nullptr;
    CLocal* m_local = nullptr;
};

}  // namespace dravel::test
