// Machine identity from sysfs. Each reader looks below the configured root,
// so tests give it fixture trees shaped like a PCI machine, a virtual one,
// an NVMe or SCSI disk, or none at all.
#include "platform/Identity.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

// Guards g_root, which SetSystemRoot may change while readers build paths. An empty root means the
// live tree at /.
std::mutex g_rootLock;
std::string g_root;

// Returns a copy under the lock, so each lookup works with one root throughout.
std::string Root() {
    std::lock_guard<std::mutex> guard(g_rootLock);
    return g_root;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A missing file and an empty one both give an empty string.
    if (!in || !std::getline(in, line)) return std::string();
    return line;
}

std::string Trim(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    return s.substr(start);
}

std::vector<std::string> SortedEntries(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        // Skips dot entries. Sorting makes the chosen adapter or disk the same on every run over
        // the same tree.
        if (e->d_name[0] == '.') continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string LinkBase(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    // A path that is not a link, or cannot be read, gives an empty string, which matches no
    // subsystem name.
    if (n <= 0) return std::string();
    std::string target(buf, static_cast<size_t>(n));
    // With no slash in the target, rfind gives npos and npos + 1 wraps to 0, so the whole target
    // is kept. For example, ../../bus/pci gives pci.
    return target.substr(target.rfind('/') + 1);
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// "aa:bb:cc:dd:ee:ff" to "AABBCCDDEEFF"; empty when malformed or all zero.
std::string AddressText(const std::string& sysfs) {
    std::string hex;
    bool nonZero = false;
    for (char c : Trim(sysfs)) {
        if (c == ':') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::string();
        if (c != '0') nonZero = true;
        hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Colons are skipped wherever they fall, so exactly twelve hex digits are required.
    if (hex.size() != 12 || !nonZero) return std::string();
    return hex;
}

constexpr const char* kNet = "/sys/class/net";

}  // namespace

namespace platform {

void SetSystemRoot(const std::string& hostPath) {
    std::lock_guard<std::mutex> guard(g_rootLock);
    // A lone slash becomes empty and trailing slashes are dropped, so /tmp/fx/ and /tmp/fx both
    // prefix paths as /tmp/fx/sys/...
    g_root = (hostPath == "/") ? std::string() : hostPath;
    while (!g_root.empty() && g_root.back() == '/') g_root.pop_back();
}

std::string PciAdapterAddress() {
    const std::string net = Root() + kNet;
    for (const std::string& name : SortedEntries(net)) {
        const std::string dev = net + "/" + name;
        // Only interfaces whose device subsystem link ends in pci count; an interface without a
        // device link fails this test.
        if (LinkBase(dev + "/device/subsystem") != "pci") continue;
        std::string address = AddressText(ReadFirstLine(dev + "/address"));
        if (!address.empty()) return address;
    }
    return std::string();
}

std::string AnyAdapterAddress() {
    const std::string net = Root() + kNet;
    for (const std::string& name : SortedEntries(net)) {
        const std::string dev = net + "/" + name;
        if (name == "lo" || Trim(ReadFirstLine(dev + "/type")) == "772") continue;  // ARPHRD_LOOPBACK
        std::string address = AddressText(ReadFirstLine(dev + "/address"));
        if (!address.empty()) return address;
    }
    return std::string();
}

std::string FirstDiskSerial() {
    const std::string root = Root();
    const std::string block = root + "/sys/block";
    for (const std::string& name : SortedEntries(block)) {
        // Loop, RAM, zram, device-mapper, md and sr devices are passed over by name prefix.
        if (name.compare(0, 4, "loop") == 0 || name.compare(0, 3, "ram") == 0 || name.compare(0, 4, "zram") == 0 ||
            name.compare(0, 3, "dm-") == 0 || name.compare(0, 2, "md") == 0 || name.compare(0, 2, "sr") == 0)
            continue;
        const std::string dev = block + "/" + name;
        // A block entry with no device directory is skipped.
        if (!Exists(dev + "/device")) continue;
        std::string serial = Trim(ReadFirstLine(dev + "/device/serial"));
        if (serial.empty()) {
            // The udev database keeps what the kernel does not show for SATA and SCSI disks.
            std::string numbers = Trim(ReadFirstLine(dev + "/dev"));
            // The udev record is named after the major:minor text from the dev file.
            // ID_SERIAL_SHORT wins over ID_SERIAL whatever their order in the file.
            std::ifstream db(root + "/run/udev/data/b" + numbers);
            std::string line, full;
            while (std::getline(db, line)) {
                if (line.compare(0, 18, "E:ID_SERIAL_SHORT=") == 0) serial = Trim(line.substr(18));
                else if (line.compare(0, 12, "E:ID_SERIAL=") == 0) full = Trim(line.substr(12));
            }
            if (serial.empty()) serial = full;
        }
        // At most 20 characters are kept, then trimmed again, since the cut may leave trailing
        // blanks.
        if (serial.size() > 20) serial.resize(20);
        serial = Trim(serial);
        // The first disk decides, serial or not.
        return serial;
    }
    return std::string();
}

bool CaptureDeviceName(int index, std::string& name) {
    // Only video0 to video9 are looked at. A present file with an empty name still counts as
    // found.
    if (index < 0 || index > 9) return false;
    const std::string path = Root() + "/sys/class/video4linux/video" + std::to_string(index) + "/name";
    if (!Exists(path)) return false;
    name = Trim(ReadFirstLine(path));
    return true;
}

}  // namespace platform

BOOL capGetDriverDescriptionW(WORD index, LPWSTR name, int nameLength, LPWSTR version, int versionLength) {
    std::string text;
    if (!platform::CaptureDeviceName(index, text)) return FALSE;
    auto copy = [](const std::u16string& s, LPWSTR out, int length) {
        if (!out || length <= 0) return;
        // Copies at most length - 1 units so the NUL fits; a null buffer or non-positive length is
        // left untouched.
        size_t n = std::min(s.size(), static_cast<size_t>(length - 1));
        std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), out);
        out[n] = 0;
    };
    copy(platform::Utf8ToUtf16(text), name, nameLength);
    // The version is written as an empty string whenever the device exists.
    copy(std::u16string(), version, versionLength);
    return TRUE;
}
