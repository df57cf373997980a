// The machine code from injected sources and from a sysfs fixture.
#include "MachineCode.h"
#include "platform/Identity.h"
#include "platform/Message.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include "Md5Oracle.h"
#include "support/MessageRecorder.h"

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Restores the default sources and the system root after each test, so that injected sources or a
// fixture tree cannot leak into later tests.
class MachineCodeTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetMachineIdentitySources(DefaultMachineIdentitySources());
        platform::SetSystemRoot("/");
    }
};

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
    // The card text comes from the PCI source and falls back to the adapter list. The disk serial
    // comes from IDE and falls back to SCSI. The code is the MD5 of the card text followed by the
    // disk serial, so in the first row "001122AABBCC" beats "FFFFFFFFFFFF" and "WD-123" beats
    // "SCSI9".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        // Each source returns its fixed string and bumps the shared counter, which is captured by
        // reference so that every copy of the lambda counts into it.
        auto source = [&calls](const char* value) {
            return [&calls, value] {
                ++calls;
                return std::string(value);
            };
        };
        // Setting new sources on each pass must drop the code kept from the previous case, or the
        // first expectation would see a stale digest.
        SetMachineIdentitySources({source(c.pci), source(c.adapter), source(c.ide), source(c.scsi)});
        const std::string code = GetMachineCode();
        EXPECT_EQ(code, OpenSslMd5Hex(c.joined));
        // Kept: a second call asks no source.
        const int asked = calls;
        // The code is kept after the first call, so asking again must not touch any source.
        EXPECT_EQ(std::string(GetMachineCode()), code);
        EXPECT_EQ(calls, asked);
    }
    // With no sources at all, the joined text is empty and the code is the MD5 of empty text.
    SetMachineIdentitySources({});
    EXPECT_STREQ(GetMachineCode(), "d41d8cd98f00b204e9800998ecf8427e");
}

// The loopback entry adds nothing. The eth0 address loses its colons and becomes upper case, and
// the disk serial loses its trailing spaces and newline, which gives "525400ABCDEFVIRTSERIAL01".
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

TEST_F(MachineCodeTest, VideoProbeConnectsTheFirstDriverThatAnswersAndKeepsTheAnswer) {
    // A capture window that accepts the connect message for one driver index.
    constexpr UINT kConnect = WM_USER + 10, kDisconnect = WM_USER + 11;
    int acceptIndex = -1;
    testsupport::MessageRecorder capture(testsupport::Only({kConnect, kDisconnect}));
    capture.answer = [&acceptIndex](const testsupport::RecordedMessage& m) -> std::optional<LRESULT> {
        // The bool converts to 1 for an accepted connect and for every disconnect, and to 0 for a
        // refused connect.
        return m.message == kDisconnect || static_cast<int>(m.wParam) == acceptIndex;
    };
    ASSERT_TRUE(capture.Make());
    const HWND window = capture.GetSafeHwnd();
    testsupport::ScratchDir root("video");
    platform::SetSystemRoot(root.Path());
    struct Case {
        const char* what;
        std::vector<int> devices;  // video<N> present
        int accepting;
        int answer;
        std::vector<testsupport::RecordedMessage> messages;
    } cases[] = {
        {"no device", {}, 0, 0, {}},
        {"device 0 refuses, 1 connects", {0, 1}, 1, 1, {{kConnect, 0, 0}, {kConnect, 1, 0}, {kDisconnect, 0, 0}}},
        {"only device 2", {2}, 2, 1, {{kConnect, 2, 0}, {kDisconnect, 0, 0}}},
        {"device 3 is not probed", {3}, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tree is rebuilt on every pass, so that devices from an earlier case do not remain.
        std::filesystem::remove_all(root.Path("sys"));
        for (int n : c.devices)
            ASSERT_TRUE(testsupport::WriteFile(root.Path("sys/class/video4linux/video" + std::to_string(n) + "/name"),
                                               "Test camera\n"));
        // Clears the kept answer, so that each case probes afresh. The second call below must then
        // send no message.
        ResetMachineIdentityForTests();
        acceptIndex = c.accepting;
        capture.Clear();
        EXPECT_EQ(DetectVideoCaptureDriver(window), c.answer);
        EXPECT_EQ(capture.All(), c.messages);
        // Kept: no second probe.
        capture.Clear();
        EXPECT_EQ(DetectVideoCaptureDriver(window), c.answer);
        EXPECT_TRUE(capture.Empty());
    }
    ResetMachineIdentityForTests();
    // After a reset, a null window yields 0.
    EXPECT_EQ(DetectVideoCaptureDriver(nullptr), 0);
}

}  // namespace
