// What the web control's download dialog suites share: a scripted HTTP
// peer and nginx on loopback, the download base in the registry store, and
// a fixture with a scratch installation of the driver (its key and
// pictures), signed installers to serve, and the dialog's boxes as text.
#pragma once

#include "updater/common/LuntheTestSupport.h"
#include "webcontrol/common/UserRegistry.h"

#include "DlgMain.h"

#include "platform/CodePage.h"
#include "platform/TestHooks.h"
#include "platform/Windows.h"
#include "support/Loopback.h"
#include "support/Scratch.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace skellantest {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// A peer answering each request by path with canned bytes, then closing;
// an answer starting with "HOLD:" keeps the connection open until the peer
// goes. A path given a second part in `rests` gets its answer, then that
// part once the test calls Release(), as a transfer that stalls and goes on.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::map<std::string, std::string> answers, std::map<std::string, std::string> rests = {})
        : m_answers(std::move(answers)), m_rests(std::move(rests)) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                int fd = m_listener.Accept(200, &m_stop);
                if (fd < 0) continue;
                const std::string request = testsupport::ReceiveHead(fd);
                const size_t start = request.find(' ') + 1;
                const std::string path = request.substr(start, request.find(' ', start) - start);
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    ++m_requests[path];
                }
                auto it = m_answers.find(path);
                std::string answer =
                    it != m_answers.end() ? it->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
                const bool hold = answer.compare(0, 5, "HOLD:") == 0;
                testsupport::SendAll(fd, hold ? answer.substr(5) : answer);
                auto rest = m_rests.find(path);
                while ((hold || (rest != m_rests.end() && !m_released)) && !m_stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (rest != m_rests.end() && !m_stop) testsupport::SendAll(fd, rest->second);
                testsupport::CloseSocket(fd);
            }
        });
    }
    ~ScriptedPeer() {
        m_stop = true;
        m_thread.join();
    }
    uint16_t Port() const { return m_listener.port(); }
    // Lets the stalled transfers go on with their second parts.
    void Release() { m_released = true; }
    // How often `path` was asked for.
    int Requests(const std::string& path) {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_requests[path];
    }

private:
    testsupport::LoopbackListener m_listener;
    std::map<std::string, std::string> m_answers;
    std::map<std::string, std::string> m_rests;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::mutex m_lock;
    std::map<std::string, int> m_requests;
    std::thread m_thread;
};

class Nginx {
public:
    explicit Nginx(const std::string& root) {
        const std::string out = m_work.Path("port.txt");
        const int rc = luntest::Run({"bash", "-c",
                                     "'" + std::string(OSTREL_SOURCE_DIR) + "/scripts/nginx.sh' start '" +
                                         m_work.Path() + "' '" + root + "' > '" + out + "'"});
        EXPECT_EQ(0, rc);
        m_port = std::atoi(ReadFile(out).c_str());
    }
    ~Nginx() { luntest::Run({std::string(OSTREL_SOURCE_DIR) + "/scripts/nginx.sh", "stop", m_work.Path()}); }
    int Port() const { return m_port; }

private:
    ScratchDir m_work{"sknginx"};
    int m_port = 0;
};

inline void SetBase(const std::string& url) { SetUserText(u"Software\\KestovaII\\Skellan", u"DownloadBase", url); }

inline std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& b : platform::MessageBoxLog()) out.push_back(platform::Utf16ToUtf8(b.text));
    return out;
}

class DownloadDialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
        setenv("XDG_CACHE_HOME", m_cache.Path().c_str(), 1);
        m_key = luntest::MakeKey(m_keys.Path());
        WriteFile(m_program.Path("keys/update.pub"), ReadFile(m_key.publicPem));
        // The control's own pictures, as the build lays them beside `skellan`.
        fs::create_directories(m_program.Path("res/skellan"));
        fs::copy(std::string(HALL_INSTALL_DIR) + "/res/skellan", m_program.Path("res/skellan"),
                 fs::copy_options::recursive);
        // Installers: a script that leaves a mark beside the test and exits 0, one exiting 1.
        Installer("setup.bin", 0);
        Installer("fail.bin", 1);
        WriteFile(m_www.Path("unsigned.bin"), ReadFile(m_www.Path("setup.bin")));
        const luntest::TestKey stranger = luntest::MakeKey(m_keys.Path(), "stranger");
        WriteFile(m_www.Path("stranger.bin"), ReadFile(m_www.Path("setup.bin")));
        luntest::Sign(stranger, m_www.Path("stranger.bin"), m_www.Path("stranger.bin.sig"));
        platform::ClearMessageBoxLog();
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
    }
    void Installer(const std::string& name, int code) {
        WriteFile(m_www.Path(name),
                  "#!/bin/sh\necho ran > '" + m_marks.Path(name) + "'\nexit " + std::to_string(code) + "\n");
        luntest::Sign(m_key, m_www.Path(name), m_www.Path(name + ".sig"));
    }
    // A dialog over the download base `base` with the server list `list`, made.
    std::unique_ptr<skellan::CDlgMain> Open(const std::string& base, const std::string& list) {
        SetBase(base);
        auto dlg = std::make_unique<skellan::CDlgMain>(m_program.Path());
        dlg->SetServerList(list);
        EXPECT_TRUE(dlg->Create());
        return dlg;
    }
    static void Click(skellan::CDlgMain& dlg, UINT id) {
        platform::InjectClick(testsupport::CenterOf(dlg.Control(id)));
        platform::PumpMessages();
    }
    // A download under way from `peer`, which sends 3000 bytes of big.bin
    // and then holds the connection: `dlg` made, its OK clicked, the part
    // on disk. Returns the part's path.
    std::string HeldTransfer(const ScriptedPeer& peer, skellan::CDlgMain& dlg) {
        SetBase("http://127.0.0.1:" + std::to_string(peer.Port()) + "/");
        dlg.SetServerList("http://x/big.bin,A;http://y/big.bin,B");
        EXPECT_TRUE(dlg.Create());
        Click(dlg, 201);
        const std::string partial = dlg.DownloadFolder() + "/big.bin.upg";
        EXPECT_TRUE(PumpUntil([&] { return fs::exists(partial) && fs::file_size(partial) == 3000; }));
        return partial;
    }
    static std::map<std::string, std::string> Held() {
        return {{"/big.bin", "HOLD:HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(3000, 'x')}};
    }
    // Pumps until `done` (watchdog: two minutes of real time).
    static bool PumpUntil(const std::function<bool()>& done) {
        platform::PumpMessages();
        return testsupport::PumpUntil(done, 120000);
    }

    ScratchDir m_config{"dlgcfg"};
    ScratchDir m_cache{"dlgcache"};
    ScratchDir m_keys{"dlgkeys"};
    ScratchDir m_program{"dlgprog"};
    ScratchDir m_www{"dlgwww"};
    ScratchDir m_marks{"dlgmarks"};
    luntest::TestKey m_key;
};

}  // namespace skellantest
