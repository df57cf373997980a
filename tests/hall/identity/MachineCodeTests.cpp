// The machine code from injected sources and from a sysfs fixture.
#include "MachineCode.h"
#include "platform/Identity.h"
#include "platform/Message.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include "Md5Oracle.h"
#include "support/TestWindow.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Each test changes process-wide state: the identity sources and the system root that the sysfs
// readers resolve paths under. TearDown puts back the default sources and "/" so later tests read
// the real tree again.
class MachineCodeTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetMachineIdentitySources(DefaultMachineIdentitySources());
        platform::SetSystemRoot("/");
    }
};

// Each case shows the order of preference: the PCI card text if it is non-empty, else the adapter
// list; then the IDE serial if non-empty, else the SCSI one. The two picks are joined and hashed.
// For "adapter list only", the empty PCI text gives way to "0A0B0C0D0E0F" and the empty IDE text
// to "SCSI9".
TEST_F(MachineCodeTest, CardTextThenDiskSerialWithFallbacks) {
    struct Case {
        const char* what;
        const char *pci, *adapter, *ide, *scsi;
        std::string joined;
    } cases[] = {
        {"PCI card and IDE disk", "001122AABBCC", "FFFFFFFFFFFF", "WD-123", "SCSI9", "001122AABBCCWD-123"},
        {"adapter list only", "", "0A0B0C0D0E0F", "", "SCSI9", "0A0B0C0D0E0FSCSI9"},
        {"disk only", "", "", "S3Z9NB0K", "", "S3Z9NB0K"},
        {"neither", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        // Each source is a lambda that counts its calls through the shared counter, so the test
        // can tell whether a later GetMachineCode consulted any source.
        auto source = [&calls](const char* value) {
            return [&calls, value] {
                ++calls;
                return std::string(value);
            };
        };
        SetMachineIdentitySources({source(c.pci), source(c.adapter), source(c.ide), source(c.scsi)});
        const std::string code = GetMachineCode();
        EXPECT_EQ(code, OpenSslMd5Hex(c.joined));
        // Kept: a second call asks no source.
        const int asked = calls;
        EXPECT_EQ(std::string(GetMachineCode()), code);
        EXPECT_EQ(calls, asked);
    }
    // With no sources at all, the result is a fixed digest.
    SetMachineIdentitySources({});
    EXPECT_STREQ(GetMachineCode(), "d41d8cd98f00b204e9800998ecf8427e");
}

// The fixture tree has a loopback and an eth0 address and a padded disk serial. The expected text
// holds only eth0's address, with colons dropped and letters upper-cased, followed by the serial
// without its trailing spaces and newline.
TEST_F(MachineCodeTest, ReadsTheAdapterAndDiskOfTheSystemTree) {
    testsupport::ScratchDir root("sysfs");
    ASSERT_TRUE(testsupport::WriteFile(root.Path("sys/class/net/lo/address"), "00:00:00:00:00:00\n"));
    ASSERT_TRUE(testsupport::WriteFile(root.Path("sys/class/net/eth0/address"), "52:54:00:ab:cd:ef\n"));
    ASSERT_TRUE(testsupport::WriteFile(root.Path("sys/block/vda/device/serial"), "VIRTSERIAL01  \n"));
    platform::SetSystemRoot(root.Path());
    SetMachineIdentitySources(DefaultMachineIdentitySources());
    EXPECT_EQ(std::string(GetMachineCode()), OpenSslMd5Hex("525400ABCDEFVIRTSERIAL01"));
}

TEST(MD5HexTest, LowerCaseDigestOfTheText) {
    for (const char* text : {"", "a", "abc", "message digest", "12345607k3m9x2q8w4z6r1t5"})
        EXPECT_EQ(std::string(MD5Hex(text)), OpenSslMd5Hex(text)) << text;
}

}  // namespace

namespace {

// A capture window that accepts the connect message for one driver index.
int g_acceptIndex = -1;
std::vector<std::pair<UINT, WPARAM>> g_capMessages;

// Answers nonzero to every WM_USER + 11. It answers nonzero to WM_USER + 10 only when wParam
// equals g_acceptIndex. It records both, so a case can compare the exact sequence of probes.
LRESULT CaptureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 10 || message == WM_USER + 11) {
        g_capMessages.emplace_back(message, wParam);
        return message == WM_USER + 11 || static_cast<int>(wParam) == g_acceptIndex;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(MachineCodeTest, VideoProbeConnectsTheFirstDriverThatAnswersAndKeepsTheAnswer) {
    testsupport::RegisterTestClass(u"HallCaptureProbe", CaptureProc);
    HWND window = CreateWindowExW(0, u"HallCaptureProbe", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    testsupport::ScratchDir root("video");
    platform::SetSystemRoot(root.Path());
    // The cases show that only video0 to video2 are probed, each in turn, until one connects. A
    // connection is followed by WM_USER + 11 with wParam 0 and an answer of 1; no connection gives
    // 0. For "device 3 is not probed", video3 exists but no message is sent.
    struct Case {
        const char* what;
        std::vector<int> devices;  // video<N> present
        int accepting;
        int answer;
        std::vector<std::pair<UINT, WPARAM>> messages;
    } cases[] = {
        {"no device", {}, 0, 0, {}},
        {"device 0 refuses, 1 connects", {0, 1}, 1, 1, {{WM_USER + 10, 0}, {WM_USER + 10, 1}, {WM_USER + 11, 0}}},
        {"only device 2", {2}, 2, 1, {{WM_USER + 10, 2}, {WM_USER + 11, 0}}},
        {"device 3 is not probed", {3}, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root.Path("sys"));
        for (int n : c.devices)
            ASSERT_TRUE(testsupport::WriteFile(root.Path("sys/class/video4linux/video" + std::to_string(n) + "/name"),
                                               "Test camera\n"));
        // The answer is kept after the first probe, so it must be cleared before each case, or the
        // case would see the previous case's result.
        ResetMachineIdentityForTests();
        g_acceptIndex = c.accepting;
        g_capMessages.clear();
        EXPECT_EQ(DetectVideoCaptureDriver(window), c.answer);
        EXPECT_EQ(g_capMessages, c.messages);
        // Kept: no second probe.
        g_capMessages.clear();
        EXPECT_EQ(DetectVideoCaptureDriver(window), c.answer);
        EXPECT_TRUE(g_capMessages.empty());
    }
    ResetMachineIdentityForTests();
    // A null window gives 0.
    EXPECT_EQ(DetectVideoCaptureDriver(nullptr), 0);
    DestroyWindow(window);
}

}  // namespace
