// Test support: a minimal FTP server on loopback serving one file in passive
// mode (EPSV or PASV), one session at a time. Plain BSD sockets, written
// from the protocol's replies, apart from the code under test.
#pragma once

#include "support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inet_test {

class FtpPeer {
public:
    // `claimedSize` is what SIZE answers (the data's size when negative).
    FtpPeer(std::string name, std::string data, long long claimedSize = -1)
        : m_name(std::move(name)), m_data(std::move(data)),
          m_claimedSize(claimedSize < 0 ? static_cast<long long>(m_data.size()) : claimedSize) {
        m_port = m_listener.port();
        if (m_listener.ok()) m_thread = std::thread([this] { AcceptLoop(); });
    }
    ~FtpPeer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    FtpPeer(const FtpPeer&) = delete;
    FtpPeer& operator=(const FtpPeer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "ftp://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> Commands() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }

private:
    // Accepts on `fd`, waiting in short slices so the peer can stop.
    int AcceptSoon(int fd) {
        for (int i = 0; i < 1000 && !m_stop; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) return accept(fd, nullptr, nullptr);
        }
        return -1;
    }

    void AcceptLoop() {
        while (!m_stop) {
            pollfd p{m_listener.fd(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int fd = accept(m_listener.fd(), nullptr, nullptr);
            if (fd >= 0) Session(fd);
        }
    }

    static void SendAll(int fd, const std::string& bytes) { testsupport::SendAll(fd, bytes); }

    void Session(int fd) {
        SendAll(fd, "220 test peer\r\n");
        std::string pending;
        std::unique_ptr<testsupport::LoopbackListener> dataListen;
        char buf[512];
        while (!m_stop) {
            size_t eol = pending.find("\r\n");
            if (eol == std::string::npos) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0) continue;
                ssize_t n = recv(fd, buf, sizeof(buf), 0);
                if (n <= 0) break;
                pending.append(buf, static_cast<size_t>(n));
                continue;
            }
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 2);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.push_back(line);
            }
            std::string verb = line.substr(0, line.find(' '));
            std::string arg = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : "";
            if (!arg.empty() && arg[0] == '/') arg.erase(0, 1);
            if (verb == "USER") {
                SendAll(fd, "331 password please\r\n");
            } else if (verb == "PASS") {
                SendAll(fd, "230 logged in\r\n");
            } else if (verb == "PWD") {
                SendAll(fd, "257 \"/\"\r\n");
            } else if (verb == "CWD" || verb == "TYPE" || verb == "MODE") {
                SendAll(fd, verb == "CWD" ? "250 ok\r\n" : "200 ok\r\n");
            } else if (verb == "EPSV" || verb == "PASV") {
                dataListen = std::make_unique<testsupport::LoopbackListener>(4);
                const int port = dataListen->port();
                if (verb == "EPSV")
                    SendAll(fd, "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n");
                else
                    SendAll(fd, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                                    std::to_string(port % 256) + ")\r\n");
            } else if (verb == "SIZE") {
                SendAll(fd, arg == m_name ? "213 " + std::to_string(m_claimedSize) + "\r\n"
                                          : std::string("550 no such file\r\n"));
            } else if (verb == "RETR") {
                if (arg != m_name || !dataListen || !dataListen->ok()) {
                    SendAll(fd, "550 no such file\r\n");
                    continue;
                }
                int data = AcceptSoon(dataListen->fd());
                if (data < 0) {
                    SendAll(fd, "425 no data connection\r\n");
                    continue;
                }
                SendAll(fd, "150 sending\r\n");
                SendAll(data, m_data);
                shutdown(data, SHUT_RDWR);
                close(data);
                SendAll(fd, "226 done\r\n");
            } else if (verb == "QUIT") {
                SendAll(fd, "221 bye\r\n");
                break;
            } else {
                SendAll(fd, "502 not implemented\r\n");
            }
        }
        dataListen.reset();
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }

    std::string m_name;
    std::string m_data;
    long long m_claimedSize;
    testsupport::LoopbackListener m_listener{4};
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_commands;
};

}  // namespace inet_test
