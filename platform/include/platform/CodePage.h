// Code pages. The system's 8-bit texts are GBK (code page 936) and its wide
// texts UTF-16; this is the one place that converts between them and UTF-8
// (the encoding of our sources and of Linux file names).
//
// MultiByteToWideChar and WideCharToMultiByte keep the Windows contract:
// a source length of -1 means "up to and including the terminating NUL"
// (which then counts in the result); a destination size of 0 asks for the
// needed size and writes nothing; a destination that is too small fails with
// ERROR_INSUFFICIENT_BUFFER and returns 0. Invalid input is replaced by
// U+FFFD (or the default character '?' when encoding to GBK) unless the
// caller asks for an error with MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/Kernel.h"
#include "platform/Types.h"

#include <string>
#include <string_view>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_GBK 936
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif
#ifndef ERROR_NO_UNICODE_TRANSLATION
#define ERROR_NO_UNICODE_TRANSLATION 1113L
#endif

// The ANSI and OEM code page of the process: 936.
PLATFORM_API UINT GetACP();
PLATFORM_API UINT GetOEMCP();

PLATFORM_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
PLATFORM_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, LPBOOL usedDefaultChar);

namespace platform {

// Whole-string conversions. Invalid input is replaced (U+FFFD, or '?' in
// GBK), so they never fail; use the Win32 calls to detect bad input.
PLATFORM_API std::string Utf8ToGbk(std::string_view utf8);
PLATFORM_API std::string GbkToUtf8(std::string_view gbk);
PLATFORM_API std::u16string GbkToUtf16(std::string_view gbk);
PLATFORM_API std::string Utf16ToGbk(std::u16string_view utf16);
PLATFORM_API std::u16string Utf8ToUtf16(std::string_view utf8);
PLATFORM_API std::string Utf16ToUtf8(std::u16string_view utf16);

// Strict forms: false (and `out` unspecified) when the input holds a byte
// sequence or character the target cannot represent. Paths use these so an
// unconvertible name is kept as raw bytes instead of being altered.
PLATFORM_API bool TryGbkToUtf8(std::string_view gbk, std::string& out);
PLATFORM_API bool TryUtf8ToGbk(std::string_view utf8, std::string& out);

// Case folding for 8-bit texts compared case-insensitively (profile
// sections and keys, registry names): ASCII letters are folded, while both
// bytes of a GBK double-byte character are kept, since a trail byte may
// look like an ASCII letter.
PLATFORM_API std::string FoldCaseAnsi(std::string_view text);
PLATFORM_API bool EqualsNoCaseAnsi(std::string_view a, std::string_view b);

}  // namespace platform
