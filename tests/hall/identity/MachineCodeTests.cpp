// The machine code from injected sources and from a sysfs fixture.
#include "MachineCode.h"
#include "platform/Identity.h"
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include "Md5Oracle.h"

#include <cstdio>
#include <filesystem>

namespace {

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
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
    SetMachineIdentitySources({});
    EXPECT_STREQ(GetMachineCode(), "d41d8cd98f00b204e9800998ecf8427e");
}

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
