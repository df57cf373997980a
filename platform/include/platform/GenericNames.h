// The generic Windows names (`SendMessage`, `DrawText`, `CreateFile`...)
// and the character form each one takes. Every generic name of the layer is
// here and nowhere else; a family that adds A and W entry points adds its
// generic name here.
//
// The rule, chosen once:
//  1. A name that takes a text is a pair of overloads, one per character
//     type: 8-bit texts (`char`, code page 936) reach the A form, UTF-16
//     texts (`WCHAR`) the W form. One process holds both kinds: the engine,
//     transport, protocol, configuration and file texts are 8-bit while the
//     lobby's windows are wide, and where the system built each module with
//     its own setting, the caller's text now picks the form.
//  2. A name with no text to pick by (messages, window data, GDI object
//     records, system parameters) and every generic structure take the form
//     of its family's texts: windows, messages, drawing and the screen are
//     wide, because the lobby's windows are; files, profiles, the registry,
//     kernel objects, sockets and the Internet library are 8-bit, because the
//     configuration, file and protocol texts are. Where a family has only
//     one form, the generic name is that form.
//     Launching programs and shell services take 8-bit texts (command lines,
//     paths and addresses are configuration and file texts); the tray icon
//     has only its wide form.
//  3. Generic names are inline functions and type aliases, never macros, so
//     members of the same name (`CWnd::SendMessage`, `CWnd::MessageBox`,
//     `CDC::DrawText`, `CGdiObject::GetObject`) are not renamed. A class
//     reaches the global function as `::SendMessage`.
//
// The common controls (platform/CommCtrl.h, not part of Windows.h, as on
// Windows) name their own generic message codes and records, wide, beside
// the codes and records they stand for.
#pragma once

#include "platform/File.h"
#include "platform/Gdi.h"
#include "platform/Kernel.h"
#include "platform/Message.h"
#include "platform/Module.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/Socket.h"
#include "platform/User.h"
#include "platform/WinInet.h"

#include <cstddef>

// ---- Structures ---------------------------------------------------------------------
using WIN32_FIND_DATA = WIN32_FIND_DATAA;
using LPWIN32_FIND_DATA = LPWIN32_FIND_DATAA;
using INTERNET_BUFFERS = INTERNET_BUFFERSA;
using LPINTERNET_BUFFERS = LPINTERNET_BUFFERSA;
using WSAPROTOCOL_INFO = WSAPROTOCOL_INFOA;
using OSVERSIONINFO = OSVERSIONINFOW;
using LPOSVERSIONINFO = LPOSVERSIONINFOW;
using STARTUPINFO = STARTUPINFOA;
using LPSTARTUPINFO = LPSTARTUPINFOA;
using NOTIFYICONDATA = NOTIFYICONDATAW;
using PNOTIFYICONDATA = PNOTIFYICONDATAW;
using WNDCLASS = WNDCLASSW;
using CREATESTRUCT = CREATESTRUCTW;
using LOGFONT = LOGFONTW;
using TEXTMETRIC = TEXTMETRICW;

// A resource id in place of a resource name, for the wide resource calls.
inline LPWSTR MAKEINTRESOURCE(WORD id) { return MAKEINTRESOURCEW(id); }

// ---- Kernel objects -----------------------------------------------------------------
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name) {
    // The name's type alone picks the form: a narrow literal such as "Ready" resolves here and
    // L"Ready" resolves to the next overload. This wrapper forwards the text with no conversion of
    // its own.
    return CreateEventA(sa, manualReset, initialState, name);
}
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return CreateEventW(sa, manualReset, initialState, name);
}
// An unnamed event: a null name matches both forms.
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, std::nullptr_t) {
    // A bare nullptr converts equally well to LPCSTR and LPCWSTR, so it would tie between the two
    // overloads above. This exact std::nullptr_t match breaks the tie, and with no name to carry,
    // the 8-bit form is taken.
    return CreateEventA(sa, manualReset, initialState, nullptr);
}
// Only the wide form is reachable, in step with the OSVERSIONINFO alias. An OSVERSIONINFOA
// argument has no overload and does not compile.
inline BOOL GetVersionEx(LPOSVERSIONINFOW info) { return GetVersionExW(info); }
// LoadLibrary("x.dll") resolves here and LoadLibrary(L"x.dll") to the next line. A char pointer
// variable behaves like a literal, since only the pointee type matters.
inline HMODULE LoadLibrary(LPCSTR name) { return LoadLibraryA(name); }
inline HMODULE LoadLibrary(LPCWSTR name) { return LoadLibraryW(name); }
// A null name matches both forms: an unnamed mutex.
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name) {
    // A typed null such as static_cast<LPCWSTR>(nullptr) still picks the wide overload. Only an
    // untyped nullptr reaches the nullptr_t overload below.
    return CreateMutexA(sa, initialOwner, name);
}
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name) {
    return CreateMutexW(sa, initialOwner, name);
}
// This exact match keeps a literal nullptr from being ambiguous between the two text overloads,
// and sends it to the 8-bit form.
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, std::nullptr_t) {
    return CreateMutexA(sa, initialOwner, nullptr);
}

// ---- Programs and the shell ---------------------------------------------------------
inline BOOL CreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                          LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                          LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startup,
                          LPPROCESS_INFORMATION info) {
    // commandLine is a non-const LPSTR, so a string literal does not bind here and callers pass a
    // writable char buffer. startup must be the STARTUPINFOA that the generic STARTUPINFO alias
    // names.
    return CreateProcessA(application, commandLine, processAttributes, threadAttributes, inheritHandles, flags,
                          environment, currentDirectory, startup, info);
}
// Every text here and the startup record must be wide together. Mixing an L"" application with a
// STARTUPINFOA leaves no viable overload.
inline BOOL CreateProcess(LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                          LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD flags,
                          LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startup,
                          LPPROCESS_INFORMATION info) {
    return CreateProcessW(application, commandLine, processAttributes, threadAttributes, inheritHandles, flags,
                          environment, currentDirectory, startup, info);
}
// One typed argument fixes the form and nullptr fills the rest: ShellExecute(hwnd, "open", path,
// nullptr, nullptr, show) with a char path resolves here. If every text argument is nullptr, both
// overloads match equally and the call is ambiguous.
inline HINSTANCE ShellExecute(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                              int show) {
    return ShellExecuteA(hwnd, operation, file, parameters, directory, show);
}
inline HINSTANCE ShellExecute(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters,
                              LPCWSTR directory, int show) {
    return ShellExecuteW(hwnd, operation, file, parameters, directory, show);
}
// message and data are forwarded unchanged. Only a NOTIFYICONDATAW record converts, which is what
// the generic NOTIFYICONDATA alias names.
inline BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAW data) { return Shell_NotifyIconW(message, data); }

// ---- Files and folders --------------------------------------------------------------
inline HANDLE CreateFile(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                         DWORD flagsAndAttributes, HANDLE templateFile) {
    // A char path, such as one read from configuration text, lands here with no conversion. All
    // seven arguments pass through unchanged.
    return CreateFileA(name, access, share, sa, disposition, flagsAndAttributes, templateFile);
}
inline HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                         DWORD flagsAndAttributes, HANDLE templateFile) {
    return CreateFileW(name, access, share, sa, disposition, flagsAndAttributes, templateFile);
}
// The pattern and the find record must share one form: FindFirstFile("*.cfg", &data), with data
// declared as the generic WIN32_FIND_DATA (the A record), resolves here. A wide pattern with that
// record has no matching overload.
inline HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATAA data) { return FindFirstFileA(pattern, data); }
inline HANDLE FindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    return FindFirstFileW(pattern, data);
}
// The search handle carries no type, so the record alone picks the overload. Continue a search
// with the same record form that FindFirstFile filled.
inline BOOL FindNextFile(HANDLE search, LPWIN32_FIND_DATAA data) { return FindNextFileA(search, data); }
inline BOOL FindNextFile(HANDLE search, LPWIN32_FIND_DATAW data) { return FindNextFileW(search, data); }
inline BOOL DeleteFile(LPCSTR name) { return DeleteFileA(name); }
inline BOOL DeleteFile(LPCWSTR name) { return DeleteFileW(name); }
// Both paths must be the same character type; MoveFile("a", L"b") matches neither overload and
// does not compile.
inline BOOL MoveFile(LPCSTR from, LPCSTR to) { return MoveFileA(from, to); }
inline BOOL MoveFile(LPCWSTR from, LPCWSTR to) { return MoveFileW(from, to); }
// flags are forwarded unchanged to whichever form the two paths select.
inline BOOL MoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) { return MoveFileExA(from, to, flags); }
inline BOOL MoveFileEx(LPCWSTR from, LPCWSTR to, DWORD flags) { return MoveFileExW(from, to, flags); }
// failIfExists passes through as is; only the two texts choose between CopyFileA and CopyFileW.
inline BOOL CopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) { return CopyFileA(from, to, failIfExists); }
inline BOOL CopyFile(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
    return CopyFileW(from, to, failIfExists);
}
// sa may be nullptr without affecting the choice, because only name has a character type.
inline BOOL CreateDirectory(LPCSTR name, LPSECURITY_ATTRIBUTES sa) { return CreateDirectoryA(name, sa); }
inline BOOL CreateDirectory(LPCWSTR name, LPSECURITY_ATTRIBUTES sa) { return CreateDirectoryW(name, sa); }
inline BOOL RemoveDirectory(LPCSTR name) { return RemoveDirectoryA(name); }
inline BOOL RemoveDirectory(LPCWSTR name) { return RemoveDirectoryW(name); }
inline DWORD GetFileAttributes(LPCSTR name) { return GetFileAttributesA(name); }
inline DWORD GetFileAttributes(LPCWSTR name) { return GetFileAttributesW(name); }
// The buffer's element type picks the form. size is forwarded untouched, so the caller sizes it to
// the buffer it actually passes.
inline DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) { return GetCurrentDirectoryA(size, buffer); }
inline DWORD GetCurrentDirectory(DWORD size, LPWSTR buffer) { return GetCurrentDirectoryW(size, buffer); }
inline BOOL SetCurrentDirectory(LPCSTR name) { return SetCurrentDirectoryA(name); }
inline BOOL SetCurrentDirectory(LPCWSTR name) { return SetCurrentDirectoryW(name); }
// The module handle carries no type, so only the output buffer decides the form. A null module is
// just an HMODULE argument and plays no part in the choice.
inline DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size) {
    return GetModuleFileNameA(module, buffer, size);
}
inline DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size) {
    return GetModuleFileNameW(module, buffer, size);
}

// ---- Profile (INI) files ------------------------------------------------------------
inline DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                     DWORD size, LPCSTR fileName) {
    // A call with char section, key, default and buffer lands here. All five texts must share one
    // type, or no overload matches.
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, fileName);
}
inline DWORD GetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                                     DWORD size, LPCWSTR fileName) {
    return GetPrivateProfileStringW(section, key, defaultValue, buffer, size, fileName);
}
// Only the texts pick the form; defaultValue is forwarded unchanged.
inline UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    return GetPrivateProfileIntA(section, key, defaultValue, fileName);
}
inline UINT GetPrivateProfileInt(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
    return GetPrivateProfileIntW(section, key, defaultValue, fileName);
}
// A nullptr key or value still resolves, because a typed section fixes the form. Only a call whose
// every text is an untyped nullptr is ambiguous.
inline BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    return WritePrivateProfileStringA(section, key, value, fileName);
}
inline BOOL WritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    return WritePrivateProfileStringW(section, key, value, fileName);
}

// ---- Registry store -----------------------------------------------------------------
inline LSTATUS RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    // The subkey's type alone chooses between RegOpenKeyExA and RegOpenKeyExW; options, access and
    // result are forwarded as given.
    return RegOpenKeyExA(key, subKey, options, access, result);
}
inline LSTATUS RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    return RegOpenKeyExW(key, subKey, options, access, result);
}
inline LSTATUS RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                              REGSAM access, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition) {
    // keyClass is a writable text of the same type as subKey, so a literal does not bind there.
    // Passing nullptr for it leaves subKey to choose the form.
    return RegCreateKeyExA(key, subKey, reserved, keyClass, options, access, sa, result, disposition);
}
inline LSTATUS RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                              REGSAM access, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition) {
    return RegCreateKeyExW(key, subKey, reserved, keyClass, options, access, sa, result, disposition);
}
// These two calls exist only in their 8-bit form, so a wide subkey has no overload. Wide callers
// use RegOpenKeyEx or RegCreateKeyEx instead.
inline LSTATUS RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result) { return RegOpenKeyA(key, subKey, result); }
inline LSTATUS RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegCreateKeyA(key, subKey, result);
}
// Only the value name picks the form. data and dataSize are byte-typed in both overloads, so the
// buffer plays no part in the choice.
inline LSTATUS RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                               LPDWORD dataSize) {
    return RegQueryValueExA(key, name, reserved, type, data, dataSize);
}
inline LSTATUS RegQueryValueEx(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                               LPDWORD dataSize) {
    return RegQueryValueExW(key, name, reserved, type, data, dataSize);
}
// Likewise only name chooses the form. data is a const BYTE pointer in both overloads and dataSize
// is forwarded as given.
inline LSTATUS RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                             DWORD dataSize) {
    return RegSetValueExA(key, name, reserved, type, data, dataSize);
}
inline LSTATUS RegSetValueEx(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                             DWORD dataSize) {
    return RegSetValueExW(key, name, reserved, type, data, dataSize);
}
inline LSTATUS RegDeleteValue(HKEY key, LPCSTR name) { return RegDeleteValueA(key, name); }
inline LSTATUS RegDeleteValue(HKEY key, LPCWSTR name) { return RegDeleteValueW(key, name); }
inline LSTATUS RegDeleteKey(HKEY key, LPCSTR subKey) { return RegDeleteKeyA(key, subKey); }
inline LSTATUS RegDeleteKey(HKEY key, LPCWSTR subKey) { return RegDeleteKeyW(key, subKey); }

// ---- Sockets ------------------------------------------------------------------------
inline SOCKET WSASocket(int af, int type, int protocol, WSAPROTOCOL_INFOA* protocolInfo, GROUP group,
                        DWORD flags) {
    // There is no wide overload, so protocolInfo must be the WSAPROTOCOL_INFOA that the generic
    // WSAPROTOCOL_INFO names. A nullptr there is accepted as a plain pointer.
    return WSASocketA(af, type, protocol, protocolInfo, group, flags);
}

// ---- Internet (HTTP) ----------------------------------------------------------------
inline HINTERNET InternetOpen(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags) {
    // The Internet calls have only 8-bit overloads here. agent, proxy and bypass must be char
    // texts, and a wide literal fails to compile rather than being converted.
    return InternetOpenA(agent, accessType, proxy, proxyBypass, flags);
}
inline HINTERNET InternetConnect(HINTERNET session, LPCSTR serverName, INTERNET_PORT port, LPCSTR userName,
                                 LPCSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
    // port and context pass through unchanged. The three text parameters are all char.
    return InternetConnectA(session, serverName, port, userName, password, service, flags, context);
}
inline HINTERNET HttpOpenRequest(HINTERNET connect, LPCSTR verb, LPCSTR objectName, LPCSTR version,
                                 LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
    // acceptTypes points to char texts, matching the only form available; a wide accept list has
    // no overload.
    return HttpOpenRequestA(connect, verb, objectName, version, referrer, acceptTypes, flags, context);
}
inline BOOL HttpAddRequestHeaders(HINTERNET request, LPCSTR headers, DWORD headersLength, DWORD modifiers) {
    return HttpAddRequestHeadersA(request, headers, headersLength, modifiers);
}
inline BOOL HttpSendRequest(HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional,
                            DWORD optionalLength) {
    // optional is an untyped body pointer, and both lengths are forwarded unchanged.
    return HttpSendRequestA(request, headers, headersLength, optional, optionalLength);
}
inline BOOL HttpQueryInfo(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength,
                          LPDWORD index) {
    // buffer is untyped, so the call always reaches HttpQueryInfoA whatever buffer is passed.
    return HttpQueryInfoA(request, infoLevel, buffer, bufferLength, index);
}
inline BOOL InternetReadFileEx(HINTERNET file, LPINTERNET_BUFFERSA buffersOut, DWORD flags,
                               DWORD_PTR context) {
    // The buffers record is INTERNET_BUFFERSA, the record the generic INTERNET_BUFFERS alias
    // names.
    return InternetReadFileExA(file, buffersOut, flags, context);
}
inline HINTERNET InternetOpenUrl(HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength,
                                 DWORD flags, DWORD_PTR context) {
    // With a single overload, InternetOpenUrl(session, url, nullptr, 0, flags, 0) resolves without
    // the ambiguity a null headers text would cause between two forms.
    return InternetOpenUrlA(session, url, headers, headersLength, flags, context);
}
inline BOOL InternetSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD bufferLength) {
    // Options carry no character type, so these always reach the 8-bit form.
    return InternetSetOptionA(handle, option, buffer, bufferLength);
}
inline BOOL InternetQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD bufferLength) {
    return InternetQueryOptionA(handle, option, buffer, bufferLength);
}

// ---- Windows and messages -----------------------------------------------------------
inline ATOM RegisterClass(const WNDCLASSA* wc) { return RegisterClassA(wc); }
// The record picks the form. The generic WNDCLASS alias is WNDCLASSW, so a class built from it
// registers through RegisterClassW.
inline ATOM RegisterClass(const WNDCLASSW* wc) { return RegisterClassW(wc); }
inline BOOL UnregisterClass(LPCSTR className, HINSTANCE instance) {
    return UnregisterClassA(className, instance);
}
inline BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance) {
    return UnregisterClassW(className, instance);
}
// The output buffer's type picks the form, and size is forwarded as given.
inline int GetClassName(HWND hwnd, LPSTR buffer, int size) { return GetClassNameA(hwnd, buffer, size); }
inline int GetClassName(HWND hwnd, LPWSTR buffer, int size) { return GetClassNameW(hwnd, buffer, size); }
// className and windowName must share one type. A typed className with nullptr for windowName
// still resolves, because the class name fixes the form.
inline HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}
inline HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, parent, menu, instance,
                           param);
}
// Messages carry no text to pick by, so this and the message calls below always reach the wide
// form, whichever form registered the window's class.
inline LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}
inline LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // proc is forwarded as given. Like GetWindowLongPtr below, this always uses the wide form, so
    // a procedure read by one is passed back through the other in the same form.
    return CallWindowProcW(proc, hwnd, msg, wParam, lParam);
}
inline LONG_PTR GetWindowLongPtr(HWND hwnd, int index) { return GetWindowLongPtrW(hwnd, index); }
inline LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    return SetWindowLongPtrW(hwnd, index, value);
}
inline LONG GetWindowLong(HWND hwnd, int index) { return GetWindowLongW(hwnd, index); }
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) { return SetWindowLongW(hwnd, index, value); }
// A char title goes through SetWindowTextA and a WCHAR title through SetWindowTextW on the same
// window. The caller's text type decides the form, not the window.
inline BOOL SetWindowText(HWND hwnd, LPCSTR text) { return SetWindowTextA(hwnd, text); }
inline BOOL SetWindowText(HWND hwnd, LPCWSTR text) { return SetWindowTextW(hwnd, text); }
inline int GetWindowText(HWND hwnd, LPSTR buffer, int size) { return GetWindowTextA(hwnd, buffer, size); }
inline int GetWindowText(HWND hwnd, LPWSTR buffer, int size) { return GetWindowTextW(hwnd, buffer, size); }
// It takes no text to pick by, so it always reaches GetWindowTextLengthW, whichever GetWindowText
// overload the caller uses next.
inline int GetWindowTextLength(HWND hwnd) { return GetWindowTextLengthW(hwnd); }
// One typed argument fixes the form: FindWindow(L"cls", nullptr) resolves to the wide overload,
// while FindWindow(nullptr, nullptr) matches both overloads and does not compile.
inline HWND FindWindow(LPCSTR className, LPCSTR windowName) { return FindWindowA(className, windowName); }
inline HWND FindWindow(LPCWSTR className, LPCWSTR windowName) { return FindWindowW(className, windowName); }
// PostMessage, PostThreadMessage and SendMessage forward their four values unchanged to the wide
// form.
inline BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(hwnd, msg, wParam, lParam);
}
inline BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageW(threadId, msg, wParam, lParam);
}
inline LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(hwnd, msg, wParam, lParam);
}
// Paired with DispatchMessage below, both ends of a message loop built on the generic names use
// the wide form.
inline BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    return GetMessageW(msg, hwnd, filterMin, filterMax);
}
inline BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    return PeekMessageW(msg, hwnd, filterMin, filterMax, removeFlags);
}
inline LRESULT DispatchMessage(const MSG* msg) { return DispatchMessageW(msg); }

// ---- Drawing and text ---------------------------------------------------------------
inline int GetObject(HGDIOBJ object, int size, LPVOID buffer) { return GetObjectW(object, size, buffer); }
// The record's form picks the entry point. A LOGFONT read back by GetObject is LOGFONTW, so it
// creates its font through CreateFontIndirectW.
inline HFONT CreateFontIndirect(const LOGFONTA* font) { return CreateFontIndirectA(font); }
inline HFONT CreateFontIndirect(const LOGFONTW* font) { return CreateFontIndirectW(font); }
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    // face is the only argument with a character type, so it alone picks the form. With no
    // nullptr_t overload here, a null face must be typed, for example
    // static_cast<LPCWSTR>(nullptr).
    return CreateFontA(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, face);
}
inline HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
    return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                       outPrecision, clipPrecision, quality, pitchAndFamily, face);
}
// The metrics record picks the form. TEXTMETRIC names TEXTMETRICW, so a generic record goes to
// GetTextMetricsW.
inline BOOL GetTextMetrics(HDC hdc, TEXTMETRICA* metrics) { return GetTextMetricsA(hdc, metrics); }
inline BOOL GetTextMetrics(HDC hdc, TEXTMETRICW* metrics) { return GetTextMetricsW(hdc, metrics); }
inline int GetTextFace(HDC hdc, int size, LPSTR face) { return GetTextFaceA(hdc, size, face); }
inline int GetTextFace(HDC hdc, int size, LPWSTR face) { return GetTextFaceW(hdc, size, face); }
inline BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int length, SIZE* size) {
    return GetTextExtentPoint32A(hdc, text, length, size);
}
inline BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int length, SIZE* size) {
    return GetTextExtentPoint32W(hdc, text, length, size);
}
// TextOut and ExtTextOut follow the text's type: a char text reaches the A form and a WCHAR text
// the W form. x, y and length are forwarded as given.
inline BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int length) {
    return TextOutA(hdc, x, y, text, length);
}
inline BOOL TextOut(HDC hdc, int x, int y, LPCWSTR text, int length) {
    return TextOutW(hdc, x, y, text, length);
}
// rect and dx may be nullptr without affecting the choice, since neither has a character type;
// only text decides.
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                       const INT* dx) {
    return ExtTextOutA(hdc, x, y, options, rect, text, length, dx);
}
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length,
                       const INT* dx) {
    return ExtTextOutW(hdc, x, y, options, rect, text, length, dx);
}
// 8-bit text such as a protocol string resolves here, so engine text need not be widened before it
// is drawn.
inline int DrawText(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
    return DrawTextA(hdc, text, length, rect, format);
}
inline int DrawText(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format) {
    return DrawTextW(hdc, text, length, rect, format);
}
// ch is a UINT with no character type to pick by, and there is no 8-bit overload, so the wide form
// is always reached.
inline DWORD GetGlyphOutline(HDC hdc, UINT ch, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                             const MAT2* matrix) {
    return GetGlyphOutlineW(hdc, ch, format, metrics, size, buffer, matrix);
}

// ---- Windows on screen --------------------------------------------------------------
inline BOOL SystemParametersInfo(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
    // pvParam is untyped, so this always reaches SystemParametersInfoW, whatever it points at.
    return SystemParametersInfoW(action, uiParam, pvParam, winIni);
}
// MAKEINTRESOURCE above returns an LPWSTR, so LoadCursor(instance, MAKEINTRESOURCE(id)) always
// resolves to the wide overload. A char name resolves to this one.
inline HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) { return LoadCursorA(instance, name); }
inline HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR name) { return LoadCursorW(instance, name); }
// The same holds for icons: an id from MAKEINTRESOURCE reaches LoadIconW, while a char resource
// name reaches LoadIconA.
inline HICON LoadIcon(HINSTANCE instance, LPCSTR name) { return LoadIconA(instance, name); }
inline HICON LoadIcon(HINSTANCE instance, LPCWSTR name) { return LoadIconW(instance, name); }
// text and caption must share one type. MessageBox(owner, text, nullptr, type) with a char text
// still resolves here, since the text fixes the form.
inline int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}
inline int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    return MessageBoxW(owner, text, caption, type);
}
