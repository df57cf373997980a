// What identifies this computer: a network adapter's address, the first
// disk's serial number and the names of video-capture devices, read from
// sysfs (and the udev database) below a root folder that tests point at
// fixture trees. Nothing here is ever logged: the values identify the
// machine to the lobby's servers.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Types.h"

#include <string>
#include <vector>

namespace platform {

// The folder that stands for "/" when reading (empty or "/" for the real one).
PLATFORM_API void SetSystemRoot(const std::string& hostPath);

// The first PCI network adapter's address (adapters in name order) as 12
// upper-case hex digits, or empty.
PLATFORM_API std::string PciAdapterAddress();
// The first adapter by name that is not a loopback and has a non-zero
// address, or empty.
PLATFORM_API std::string AnyAdapterAddress();
// The first disk's serial number (sysfs, else the udev database), blanks
// trimmed, at most 20 characters, or empty. Disks are whole block devices
// backed by a device, in name order; loop, RAM and mapper devices are not.
PLATFORM_API std::string FirstDiskSerial();
// The name of video-capture device `index` ("/sys/class/video4linux/video<index>/name").
PLATFORM_API bool CaptureDeviceName(int index, std::string& name);

}  // namespace platform

// The capture driver's name and version ("" when unknown) for index 0-9.
PLATFORM_API BOOL capGetDriverDescriptionW(WORD index, LPWSTR name, int nameLength, LPWSTR version, int versionLength);
