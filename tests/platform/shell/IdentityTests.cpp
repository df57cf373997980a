// Machine identity read from fixture trees shaped like sysfs.
#include "ShellTestSupport.h"

#include "platform/Identity.h"

using shelltest::TempFolder;
using shelltest::WriteFile;

namespace {

// Adapters marked with a bus get a device/subsystem symlink into bus/<bus>; with a null bus they
// get no device directory. Type is 772 for lo and 1 otherwise.
void Adapter(const std::string& root, const std::string& name, const std::string& address, const char* bus) {
    std::string dir = root + "/sys/class/net/" + name;
    WriteFile(dir + "/address", address + "\n");
    WriteFile(dir + "/type", name == "lo" ? "772\n" : "1\n");
    if (bus) {
        std::filesystem::create_directories(dir + "/device");
        std::filesystem::create_directory_symlink(std::string("../../../bus/") + bus, dir + "/device/subsystem");
    }
}

// The serial is written as given, with no newline added; udev data is keyed by the major:minor
// numbers held in the dev file.
void Disk(const std::string& root, const std::string& name, const char* serial, const char* devNumbers,
          const char* udev) {
    std::string dir = root + "/sys/block/" + name;
    std::filesystem::create_directories(dir + "/device");
    WriteFile(dir + "/dev", std::string(devNumbers) + "\n");
    if (serial) WriteFile(dir + "/device/serial", serial);
    if (udev) WriteFile(root + "/run/udev/data/b" + devNumbers, udev);
}

// capture is indexed by video number, and an empty string marks a number that has no device.
struct Expected {
    std::string pci;
    std::string any;
    std::string disk;
    std::vector<std::string> capture;
};

TEST(Identity, FixtureMachines) {
    struct Case {
        const char* name;
        void (*build)(const std::string& root);
        Expected expected;
    } cases[] = {
        {"pci",
         [](const std::string& r) {
             Adapter(r, "lo", "00:00:00:00:00:00", nullptr);
             Adapter(r, "docker0", "02:42:ac:11:00:01", nullptr);
             Adapter(r, "wlp3s0", "a4:c3:f0:01:02:03", "pci");
             // Expected PCI address is this adapter's, not that of wlp3s0 created before it;
             // addresses come back upper-case without colons.
             Adapter(r, "enp0s31f6", "8c:16:45:aa:bb:cc", "pci");
             Adapter(r, "enx001122", "00:11:22:33:44:55", "usb");
             Disk(r, "loop0", nullptr, "7:0", nullptr);
             // The disk serial comes from ID_SERIAL_SHORT in the udev data; loop0 contributes
             // nothing.
             Disk(r, "sda", nullptr, "8:0",
                  "S:disk/by-id/x\nE:ID_SERIAL=Samsung_SSD_860_S3Z9NB0K123456A\nE:ID_SERIAL_SHORT=S3Z9NB0K123456A\n");
             WriteFile(r + "/sys/class/video4linux/video0/name", "Integrated Camera: Integrated C\n");
             WriteFile(r + "/sys/class/video4linux/video2/name", "USB Cam\n");
         },
         {"8C1645AABBCC", "0242AC110001", "S3Z9NB0K123456A", {"Integrated Camera: Integrated C", "", "USB Cam"}}},
        {"virtual only",
         [](const std::string& r) {
             Adapter(r, "lo", "00:00:00:00:00:00", nullptr);
             // lo and an all-zero address are passed over, so eth0 on virtio is the only candidate
             // for any and none for PCI.
             Adapter(r, "veth9", "00:00:00:00:00:00", nullptr);
             Adapter(r, "eth0", "52:54:00:12:34:56", "virtio");
             Disk(r, "vda", nullptr, "254:0", nullptr);
         },
         {"", "525400123456", "", {}}},
        {"nvme",
         [](const std::string& r) {
             Adapter(r, "eno1", "3c:ec:ef:00:00:01", "pci");
             // Expected result is this nvme serial with its blanks and newline trimmed, not the
             // one on sda.
             Disk(r, "nvme0n1", "  S4EWNX0R123456      \n", "259:0", nullptr);
             Disk(r, "sda", "SHOULD-NOT-BE-USED", "8:0", nullptr);
         },
         {"3CECEF000001", "3CECEF000001", "S4EWNX0R123456", {}}},
        {"scsi long serial",
         [](const std::string& r) {
             Disk(r, "dm-0", "MAPPER", "253:0", nullptr);
             // With only ID_SERIAL present, the expected value is its first 20 characters; dm-0's
             // serial is not used.
             Disk(r, "sda", nullptr, "8:0", "E:ID_SERIAL=SEAGATE_ST4000NM_ZC1234567890ABCDEFGH\n");
         },
         {"", "", "SEAGATE_ST4000NM_ZC1", {}}},
        {"none", [](const std::string&) {}, {"", "", "", {}}},
    };
    for (const Case& c : cases) {
        TempFolder root;
        c.build(root.Path());
        // Lookups read the fixture tree until the root is set back to "/" at the end of each case.
        platform::SetSystemRoot(root.Path());
        EXPECT_EQ(c.expected.pci, platform::PciAdapterAddress()) << c.name;
        EXPECT_EQ(c.expected.any, platform::AnyAdapterAddress()) << c.name;
        EXPECT_EQ(c.expected.disk, platform::FirstDiskSerial()) << c.name;
        for (int i = 0; i < 3; ++i) {
            std::string name;
            bool present = platform::CaptureDeviceName(i, name);
            // A name is expected only at indices with a non-empty entry, so video1 in the first
            // case must be absent.
            bool expected = i < static_cast<int>(c.expected.capture.size()) && !c.expected.capture[i].empty();
            EXPECT_EQ(expected, present) << c.name << " video" << i;
            if (expected) {
                EXPECT_EQ(c.expected.capture[i], name) << c.name;
            }
        }
        WCHAR name[80];
        WCHAR version[80];
        // Description 0 succeeds exactly when the fixture has at least one capture entry.
        EXPECT_EQ(c.expected.capture.empty() ? FALSE : TRUE, capGetDriverDescriptionW(0, name, 80, version, 80))
            << c.name;
        platform::SetSystemRoot("/");
    }
}

}  // namespace
