/*
 * Runs a fake TCP server on its own thread that accepts one connection at a time, cuts the stream
 * into messages, unscrambles them, records them and hands each to a script. PeerConn wraps the
 * accepted socket for replies and scrambles each plain message on the way out. BalanceScript and
 * MainScript are scripts for the balance and main servers, OneGameTree and UserCountsMsg build
 * parts of the main server's replies, and VersionChecks reads version checks back from the
 * recorded messages. The stop flag set by the destructor ends both the accept loop and any blocked
 * read.
 */
#include "LobbyServer.h"
#include "support/Loopback.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vpeer {

namespace {

uint32_t Le32(const Bytes& m, size_t at) {
    return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) { return testsupport::SendAll(fd, p, n); }

// Reads exactly n bytes, giving up when stop is set (looked at every 50 ms).
bool ReadExact(int fd, uint8_t* p, size_t n, const std::atomic<bool>& stop) {
    return testsupport::ReceiveAll(fd, p, n, &stop);
}

}  // namespace

bool PeerConn::Send(const Bytes& plain) { return SendRaw(Scramble(plain)); }

bool PeerConn::SendRaw(const Bytes& raw) { return m_fd >= 0 && WriteAll(m_fd, raw.data(), raw.size()); }

void PeerConn::Close() {
    // Only shuts the socket down; the pending read in Serve then fails, Serve returns and Run
    // closes the descriptor.
    if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
}

LobbyServer::LobbyServer(Script script) : LobbyServer(std::move(script), 0) {}

LobbyServer::LobbyServer(Script script, uint16_t port)
    : m_script(std::move(script)), m_listener(8, port), m_port(m_listener.port()) {
    // The thread starts in the body, after the listener and port are initialised, because Run uses
    // the listener at once.
    m_thread = std::thread([this] { Run(); });
}

LobbyServer::~LobbyServer() {
    // Run wakes from poll at least every 50 ms and the reads watch the same flag, so the join does
    // not hang on an idle or blocked connection.
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
}

sockaddr_in LobbyServer::Addr() const { return testsupport::LoopbackAddress(m_port); }

std::vector<Bytes> LobbyServer::Received() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_received;
}

void LobbyServer::Run() {
    while (!m_stop.load()) {
        pollfd pfd{m_listener.fd(), POLLIN, 0};
        if (::poll(&pfd, 1, 50) <= 0) continue;
        int fd = ::accept(m_listener.fd(), nullptr, nullptr);
        if (fd < 0) continue;
        // Serve runs on this thread, so a second client waits until the first connection ends.
        Serve(fd);
        ::close(fd);
    }
}

void LobbyServer::Serve(int fd) {
    PeerConn conn(fd);
    for (;;) {
        uint8_t head[4];
        if (!ReadExact(fd, head, 4, m_stop)) return;
        // The size is the low 15 bits of the first two bytes, little-endian, and includes the
        // head: bytes 0x0C 0x80 give 12, so eight body bytes follow.
        size_t size = (head[0] | head[1] << 8) & 0x7FFF;
        if (size < 4) return;
        Bytes msg(head, head + 4);
        msg.resize(size);
        if (size > 4 && !ReadExact(fd, msg.data() + 4, size - 4, m_stop)) return;
        // Only the body is unscrambled; the head stays as read, and this plain form is what gets
        // recorded and scripted.
        for (size_t i = 4; i < msg.size(); ++i) msg[i] ^= 0xA6;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_received.push_back(msg);
        }
        m_script(conn, msg);
    }
}

LobbyServer::Script BalanceScript(uint32_t mainIp, uint16_t mainPort, uint32_t proxyIp, uint16_t proxyPort,
                                  uint16_t proxyType) {
    return [=](PeerConn& c, const Bytes& m) {
        // Only the balance request (main 6, assistant 1) is answered; anything else gets no reply.
        if ((m[2] >> 2) == 6 && m[3] == 1)
            c.Send(Msg(6, 48, Body().u32(mainIp).u16(mainPort).u32(proxyIp).u16(proxyPort).u16(proxyType)));
    };
}

LobbyServer::Script MainScript(const MainOptions& o) {
    return [o](PeerConn& c, const Bytes& m) {
        const uint8_t mainId = m[2] >> 2, assistant = m[3];
        if (mainId != 3) return;
        if (assistant == 5) {
            // u32 port id, u32 version after the head.
            const uint32_t port = m.size() >= 12 ? Le32(m, 4) : 0;
            const uint32_t version = m.size() >= 12 ? Le32(m, 8) : 0;
            auto it = o.portVersions.find(port);
            // A port listed in portVersions must match its own version and gets its own link;
            // other ports fall back to versionOk and newVersionUrl.
            const bool accepted = it != o.portVersions.end() ? it->second.version == version : o.versionOk;
            if (accepted)
                c.Send(Msg(3, 23));
            else
                c.Send(Msg(3, 24, Body().z(it != o.portVersions.end() ? it->second.url : o.newVersionUrl)));
            return;
        }
        // 79 is the head plus 33 + 4 + 33 + 1 + 4; other sizes are ignored. The refusal text goes
        // out only when bindResult is 0.
        if (assistant == 14 && m.size() == 79) {
            // Bind or release: machine code[33], u32 user id, password[33], u8 bind, 4 zero bytes.
            c.Send(Msg(3, 15, Body().u8(o.bindResult).u32(o.userId).z(o.bindResult ? "" : o.bindRefusal)));
            return;
        }
        if (assistant == 7 && m.size() == 4) {
            c.Send(UserCountsMsg(o.userCounts));
            return;
        }
        if (assistant != 31 || m.size() < 45) return;
        // Login: machine code[33] at 4, u16 number, u8 account length, u8
        // password length, u16 token kind, then the texts.
        const size_t la = m[39], lp = m[40];
        // Both texts must fit with two bytes to spare, or the login is dropped without an answer.
        if (45 + la + lp > m.size()) return;
        std::string account(reinterpret_cast<const char*>(&m[43]), la);
        std::string password(reinterpret_cast<const char*>(&m[43 + la]), lp);
        if (account != o.account || password != o.password) {
            c.Send(Msg(3, 17, Body().z(o.refusal)));
            return;
        }
        // User data: fixed fields up to the bound flag at 26; the 2.9 form
        // then has the account at 27 (33 bytes), a u32 at 60 (0: no notice
        // to pop up), six u32 at 64 and the serial block at 88. Then one
        // friend, no enemies, two texts.
        Body ud;
        // The offsets above count the 4-byte head, so these fields fill bytes 4 to 26.
        ud.u32(o.userId).u32(8).u32(12).u8(1).u8(17).u16(18).u32(20).u16(0).u8(0);
        if (o.serials) {
            // The block sent is what SerialBook::Issue returns for this user; RoomLoginRefusal
            // later compares against Current for the same id.
            const Serial serial = o.serials->Issue(o.userId);
            ud.field(o.account.substr(0, 32), 33).u32(0).fill(24).bytes(Bytes(serial.begin(), serial.end()));
        }
        ud.u8(1).u32(99).u8(0).u8(4).u8(0).raw("nick");
        // Sending a serial block changes the assistant from 16 to 36.
        c.Send(Msg(3, o.serials ? 36 : 16, ud));
        if (o.bulkTree) {
            o.bulkTree(c);
        } else {
            c.Send(Msg(7, 48, Cat({EncodeDirEntry(2, 1, 0, 10, "Cards"), EncodeDirEntry(3, 1, 0, 11, "Board")})));
            c.Send(Msg(7, 18));
            ServerEntry casino;
            casino.id = 100;
            casino.parent = 2;
            casino.typeText = "CasinoType";
            casino.flags = 0x0800;
            casino.name = "Casino hall";
            ServerEntry board;
            board.id = 200;
            board.parent = 3;
            board.users = 12;
            board.flags = 0x0014;
            board.name = "Board hall";
            c.Send(Msg(7, 17, Cat({EncodeServerEntry(casino), EncodeServerEntry(board)})));
        }
        // The extra bytes go out unscrambled, exactly as given.
        if (!o.extraAfterTree.empty()) c.SendRaw(o.extraAfterTree);
        c.Send(Msg(3, 25));
        if (!o.userCounts.empty()) c.Send(UserCountsMsg(o.userCounts));
    };
}

std::function<void(PeerConn&)> OneGameTree(uint16_t gamePort, uint16_t gameId, const std::string& gameName,
                                           const std::string& folder, const std::string& roomName, uint32_t users) {
    return [=](PeerConn& c) {
        c.Send(Msg(7, 48, Cat({EncodeDirEntry(1, 0, 0, 0, "Hall"), EncodeDirEntry(2, 1, 201, 0, "Card games"),
                               EncodeDirEntry(10, 2, 0, gameId, gameName)})));
        c.Send(Msg(7, 18));
        ServerEntry room;
        room.ip = 0x7F000001;
        room.port = gamePort;
        room.nameId = gameId;
        room.parent = 10;
        room.id = 100;
        room.users = users;
        room.maxUsers = 100;
        room.text1 = folder;
        room.name = roomName;
        c.Send(Msg(7, 17, EncodeServerEntry(room)));
    };
}

Bytes UserCountsMsg(const std::vector<std::pair<uint16_t, uint16_t>>& counts) {
    Body body;
    // Each pair becomes two u16; an empty list gives a message with no body.
    for (const auto& pair : counts) body.u16(pair.first).u16(pair.second);
    return Msg(3, 27, body);
}

std::vector<std::pair<uint32_t, uint32_t>> VersionChecks(const std::vector<Bytes>& received) {
    std::vector<std::pair<uint32_t, uint32_t>> checks;
    for (const Bytes& m : received)
        if (m.size() == 12 && (m[2] >> 2) == 3 && m[3] == 5) checks.emplace_back(Le32(m, 4), Le32(m, 8));
    return checks;
}

}  // namespace vpeer
