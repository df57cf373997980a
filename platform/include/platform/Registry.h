// The registry: a small file-backed store per user, with the Win32 calls
// the system uses.
//
// Each root is one file under "$XDG_CONFIG_HOME/kestova-hall/registry/"
// (or "~/.config/..."): "HKEY_CURRENT_USER" and "HKEY_LOCAL_MACHINE" (the
// machine root is per user too: the system only reads settings there, such
// as the proxy and the logon domain). The directory is read again on every
// call, so the location may change while the process runs (tests point it
// at a temporary folder). Every change rewrites the root's file atomically
// under a lock shared by the threads of the process and, through flock, by
// other processes of the user.
//
// Key and value names compare case-insensitively. String values (REG_SZ,
// REG_EXPAND_SZ, REG_MULTI_SZ) are kept in UTF-8, so the A calls (GBK) and
// the W calls (UTF-16) see the same text; other types are kept as bytes.
// Calls return the Win32 error code and leave the last error alone.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Kernel.h"
#include "platform/Types.h"

// A call on an open key that was deleted meanwhile.
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

using REGSAM = DWORD;
using LSTATUS = LONG;
using PHKEY = HKEY*;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x00000000
#define REG_CREATED_NEW_KEY 0x00000001
#define REG_OPENED_EXISTING_KEY 0x00000002

// Opens an existing key (ERROR_FILE_NOT_FOUND when it does not exist). A
// null or empty `subKey` opens `key` itself again.
PLATFORM_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// Opens or creates the key and every missing key above it.
PLATFORM_API LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
PLATFORM_API LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result);
PLATFORM_API LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result);

// A null `data` asks only for the type and size. A buffer smaller than the
// value gives ERROR_MORE_DATA with the size needed in *dataSize. A string
// value stored without its NUL is returned with one (and counted).
PLATFORM_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);
// A REG_DWORD must be 4 bytes, a REG_QWORD 8.
PLATFORM_API LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
PLATFORM_API LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED when it has some).
PLATFORM_API LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
PLATFORM_API LSTATUS RegCloseKey(HKEY key);
