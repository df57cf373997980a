// The computer's identity for the main server (sent with every login and
// with account binding) and the video-capture probe. The identity is the
// MD5 of the network card's permanent address and the first disk's serial;
// neither value is ever logged or shown.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <string>

// 32 lower-case hex digits, computed on the first call and kept.
const char* GetMachineCode();

// The lobby's text digest (Ostrel3::MD5::Encode) as 32 lower-case hex digits.
std::string MD5HexString(const char* text);
// The same in a per-thread buffer that the thread's next call overwrites.
const char* MD5Hex(const char* text);

// 1 when a video-capture driver 0-2 connects to `captureWindow`, else 0;
// the first answer is kept.
int DetectVideoCaptureDriver(HWND captureWindow);

// Where the identity comes from. Each source returns its text or empty.
struct MachineIdentitySources {
    std::function<std::string()> pciAdapter;    // network card on the PCI bus
    std::function<std::string()> anyAdapter;    // else the first adapter
    std::function<std::string()> ideDisk;       // first disk's serial
    std::function<std::string()> scsiDisk;      // else a SCSI disk's serial
};
// The sources of this computer (sysfs through the platform layer).
MachineIdentitySources DefaultMachineIdentitySources();
// Tests: replaces the sources (empty functions give empty texts) and
// forgets the kept machine code and video answer.
void SetMachineIdentitySources(const MachineIdentitySources& sources);
void ResetMachineIdentityForTests();
