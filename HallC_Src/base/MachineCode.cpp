/*
 * Derives the machine code from a network address and a disk serial, each with a fallback source,
 * digests it to hex and keeps it; it also probes for a video-capture driver once and keeps that
 * answer. One mutex guards both kept answers and the replaceable sources, and replacing the
 * sources forgets both answers so the next call computes them again.
 */
#include "MachineCode.h"

#include "Base/MD5.h"
#include "platform/Identity.h"
#include "platform/Message.h"

#include <mutex>

namespace {

// A video-capture window's messages, by their Windows names.
constexpr UINT WM_CAP_DRIVER_CONNECT = WM_USER + 10;
constexpr UINT WM_CAP_DRIVER_DISCONNECT = WM_USER + 11;

std::mutex g_lock;
std::string g_machineCode;
// -1 means not probed yet; 0 or 1 is the kept answer.
int g_videoAnswer = -1;

MachineIdentitySources& Sources() {
    // Never freed, so the sources outlive static destruction.
    static auto* sources = new MachineIdentitySources(DefaultMachineIdentitySources());
    return *sources;
}

std::string Call(const std::function<std::string()>& source) { return source ? source() : std::string(); }

}  // namespace

MachineIdentitySources DefaultMachineIdentitySources() {
    return MachineIdentitySources{
        [] { return platform::PciAdapterAddress(); },
        [] { return platform::AnyAdapterAddress(); },
        [] { return platform::FirstDiskSerial(); },
        // sysfs names SCSI and SATA disks alike: FirstDiskSerial covers both.
        [] { return std::string(); },
    };
}

std::string MD5HexString(const char* text) {
    unsigned char digest[Ostrel3::MD5::DIGEST_SIZE];
    Ostrel3::MD5::Encode(digest, text);
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        // High nibble first: a digest byte 0xA7 becomes "a7".
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

const char* MD5Hex(const char* text) {
    thread_local char buffer[33];
    const std::string hex = MD5HexString(text);
    hex.copy(buffer, 32);
    buffer[32] = '\0';
    return buffer;
}

const char* GetMachineCode() {
    std::lock_guard<std::mutex> guard(g_lock);
    // The lock stays held while the sources run, so concurrent first calls compute the code only
    // once.
    if (!g_machineCode.empty()) return g_machineCode.c_str();
    std::string nic = Call(Sources().pciAdapter);
    if (nic.empty()) nic = Call(Sources().anyAdapter);
    std::string disk = Call(Sources().ideDisk);
    if (disk.empty()) disk = Call(Sources().scsiDisk);
    // The joined text identifies the hardware: it is digested, never written anywhere.
    g_machineCode = MD5HexString((nic + disk).c_str());
    return g_machineCode.c_str();
}

int DetectVideoCaptureDriver(HWND captureWindow) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The lock is released before probing and taken again only to store the answer.
        if (g_videoAnswer >= 0) return g_videoAnswer;
    }
    int answer = 0;
    // Drivers 0, 1 and 2 are tried in order; the first one that connects ends the loop with 1.
    for (WORD index = 0; index < 3 && !answer; ++index) {
        try {
            WCHAR name[80] = {};
            WCHAR version[80] = {};
            // The window is checked before each message, since it may be destroyed between probes.
            if (!capGetDriverDescriptionW(index, name, 80, version, 80) || !::IsWindow(captureWindow)) continue;
            if (!::SendMessageW(captureWindow, WM_CAP_DRIVER_CONNECT, index, 0)) continue;
            if (::IsWindow(captureWindow)) ::SendMessageW(captureWindow, WM_CAP_DRIVER_DISCONNECT, 0, 0);
            answer = 1;
        } catch (...) {
            // A failing probe skips that driver.
        }
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_videoAnswer = answer;
    return answer;
}

void SetMachineIdentitySources(const MachineIdentitySources& sources) {
    std::lock_guard<std::mutex> guard(g_lock);
    Sources() = sources;
    g_machineCode.clear();
    g_videoAnswer = -1;
}

void ResetMachineIdentityForTests() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_machineCode.clear();
    g_videoAnswer = -1;
}
