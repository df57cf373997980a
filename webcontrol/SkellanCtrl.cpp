// The control's scripting interface.
#include "SkellanCtrl.h"

#include "DlgMain.h"

#include "platform/File.h"
#include "platform/Secret.h"
#include "platform/Windows.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace skellan {

namespace {

// Byte limit on the registry path, also used as the window-title buffer size.
constexpr size_t kPathMax = 260;
// Byte limit on each of AutoLogin's texts.
constexpr size_t kLoginTextMax = 255;

std::mutex g_logLock;
// Allocated once and never freed, so it stays usable from other static destructors.
std::vector<std::string>& LogLines() {
    static auto* lines = new std::vector<std::string>;
    return *lines;
}

// Paths of two characters or fewer, such as "" or "/", count as no installation. stat follows
// links, and a folder named hall does not count.
bool HasHall(const std::string& dir) {
    if (dir.size() <= 2) return false;
    struct stat st {};
    const std::string hall = dir + "/hall";
    return stat(hall.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty result means the path could not be resolved; callers compare it, so empty never matches
// a real executable.
std::string RealPath(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Loops over short writes; a zero or negative return counts as failure.
bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Keeps the newest 200 lines: adding the 201st drops the oldest.
void LogLine(const std::string& line) {
    std::fprintf(stderr, "skellan: %s\n", line.c_str());
    std::lock_guard<std::mutex> guard(g_logLock);
    auto& lines = LogLines();
    lines.push_back(line);
    if (lines.size() > 200) lines.erase(lines.begin());
}

// Returns a copy taken under the lock, so callers read it without holding g_logLock.
std::vector<std::string> ControlLog() {
    std::lock_guard<std::mutex> guard(g_logLock);
    return LogLines();
}

void ClearControlLog() {
    std::lock_guard<std::mutex> guard(g_logLock);
    LogLines().clear();
}

// The first query asks only for the byte size; the buffer of size/2+1 UTF-16 units leaves room for
// a terminator the stored value may lack.
std::string ReadInstallPath() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\KestovaII\\Share", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    DWORD type = 0, size = 0;
    std::string result;
    if (RegQueryValueExW(key, u"Path", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ && size > 0) {
        std::u16string value(size / 2 + 1, u'\0');
        DWORD bytes = static_cast<DWORD>(value.size() * 2);
        if (RegQueryValueExW(key, u"Path", nullptr, &type, reinterpret_cast<LPBYTE>(value.data()), &bytes) ==
            ERROR_SUCCESS) {
            // Cuts at the first NUL, so a value stored with its terminator, or holding several
            // strings, keeps only the first.
            value.resize(value.find(u'\0') == std::u16string::npos ? value.size() : value.find(u'\0'));
            result = platform::Utf16ToUtf8(value);
        }
    }
    RegCloseKey(key);
    // The 260-byte limit is on the UTF-8 text before mapping; trailing separators are then
    // trimmed, but a lone "/" or "\" is kept.
    if (result.size() > kPathMax) return {};
    while (result.size() > 1 && (result.back() == '/' || result.back() == '\\')) result.pop_back();
    // The lobby stores its folder as the system spells paths ('\\'
    // separators, names in any case); the checks below need the host path.
    return result.empty() ? result : platform::MapPath(platform::Utf8ToUtf16(result).c_str());
}

// After length and a leading '-', refuses control characters, DEL, blanks and the three quote
// characters; an empty text passes, and AutoLogin decides what empty means.
bool IsAcceptableLoginText(const std::string& text) {
    if (text.size() > kLoginTextMax) return false;
    // The lobby would read "--login-file=..." as its option, taking (and
    // deleting) a file of the page's choosing.
    if (!text.empty() && text[0] == '-') return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == ' ' || c == '"' || c == '\'' || c == '`') return false;
    }
    return true;
}

// Only control characters and DEL are refused, which keeps the text on one line of the login file;
// blanks and quotes pass.
bool IsAcceptableHandedText(const std::string& text) {
    if (text.size() > kLoginTextMax) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Empty when there is no runtime folder, which AutoLogin treats as a failed write.
std::string HandOverPath() {
    const std::string dir = platform::RuntimeDirectory();
    return dir.empty() ? std::string() : dir + "/k7r.tmp";
}

CSkellanCtrl::CSkellanCtrl(std::string programDir) : m_programDir(std::move(programDir)) {}

// Prefers the registry's folder, then the driver's own. On failure m_installDir still holds the
// registry path, possibly empty.
BOOL CSkellanCtrl::CheckHall() {
    const std::string path = ReadInstallPath();
    if (HasHall(path)) {
        m_installDir = path;
        return TRUE;
    }
    if (HasHall(m_programDir)) {
        m_installDir = m_programDir;
        return TRUE;
    }
    m_installDir = path;
    return FALSE;
}

// A null list is passed on as empty text.
void CSkellanCtrl::DownSetup(const char* serverList) {
    if (CheckHall()) {
        MessageBoxW(nullptr, u"已经安装过游戏大厅!", u"提醒", MB_OK);
        return;
    }
    CDlgMain dialog(m_programDir);
    dialog.SetServerList(serverList ? serverList : "");
    dialog.DoModal();
}

// All three texts are checked before the lobby is looked for, so a refused call shows no dialog
// and only logs.
void CSkellanCtrl::AutoLogin(const char* first, const char* second, const char* third) {
    const std::string a = first ? first : "", b = second ? second : "", c = third ? third : "";
    if (!IsAcceptableLoginText(a) || !IsAcceptableHandedText(b) || !IsAcceptableHandedText(c)) {
        LogLine("AutoLogin refused: an account with blanks, quotes or control characters, or a text with control "
                "characters, or a text over 255 bytes");
        return;
    }
    if (!CheckHall()) {
        MessageBoxW(nullptr, u"未发现游戏大厅!", u"提醒", MB_OK);
        return;
    }
    const std::string ini = m_installDir + "/reslist.ini";
    const std::u16string iniWide = platform::Utf8ToUtf16(ini);
    WCHAR title[kPathMax + 1] = {};
    // The size given is kPathMax while the buffer holds kPathMax+1, leaving room for the
    // terminator; a missing file or key yields the default title.
    GetPrivateProfileStringW(u"GeneralInfo", u"HALLDLG_NAME", u"大厅", title, static_cast<DWORD>(kPathMax),
                             reinterpret_cast<LPCWSTR>(iniWide.c_str()));
    // Resolved once to compare with the window owner's /proc exe link, so a same-titled window of
    // another program gets nothing.
    const std::string hall = RealPath(m_installDir + "/hall");
    HWND lobby = FindWindowW(nullptr, title);
    if (lobby) {
        DWORD pid = 0;
        GetWindowThreadProcessId(lobby, &pid);
        // A pid of 0 means the window's owner could not be found.
        if (pid == 0 || hall.empty() || RealPath("/proc/" + std::to_string(pid) + "/exe") != hall) {
            LogLine("a window has the lobby's title but is not the installed lobby; left alone");
            lobby = nullptr;
        }
    }
    if (lobby) {
        const std::string path = HandOverPath();
        int fd = -1;
        if (!path.empty()) {
            unlink(path.c_str());  // made new: nobody else's file is written through
            fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        }
        // A running lobby receives only the third text; the account and password are not written.
        if (fd < 0 || !WriteAll(fd, c)) {
            if (fd >= 0) close(fd);
            MessageBoxW(nullptr, u"写临时文件错误！\n文件正在使用中，请先关闭程序！", nullptr, MB_ICONHAND);
            return;
        }
        close(fd);
        // Answered within the cross-process time-out, so a hung lobby cannot hang the page.
        SendMessageW(lobby, WM_HALL_AUTOLOGIN, 1, 0);
        return;
    }
    // Without a running lobby, an empty account or password ends the call with nothing done or
    // shown.
    if (a.empty() || b.empty()) return;
    // The password and the third text, a line each; the lobby reads and
    // deletes the file at its start.
    const std::string dir = platform::RuntimeDirectory();
    std::string file = dir.empty() ? std::string() : dir + "/login-XXXXXX";
    // mkstemp fills in XXXXXX and creates the file exclusively.
    int fd = file.empty() ? -1 : mkstemp(file.data());  // 0600
    std::string login = b + "\n" + c;
    const bool written = fd >= 0 && WriteAll(fd, login);
    // Wiped whether or not the write worked, so this copy of the password does not linger.
    platform::WipeString(login);
    if (!written) {
        if (fd >= 0) {
            close(fd);
            unlink(file.c_str());
        }
        MessageBoxW(nullptr, u"写临时文件错误！\n文件正在使用中，请先关闭程序！", nullptr, MB_ICONHAND);
        return;
    }
    close(fd);
    // If realpath failed, the unresolved path is tried. The file is deleted here only when
    // starting fails, since a started lobby deletes it itself.
    if (!platform::StartProgram(hall.empty() ? m_installDir + "/hall" : hall, {a, "--login-file=" + file},
                                m_installDir)) {
        unlink(file.c_str());
        LogLine("cannot start the lobby in " + m_installDir);
    }
}

void CSkellanCtrl::AboutBox() {
    MessageBoxW(nullptr, u"Skellan 1.0: installs and starts the Kestova game hall", u"Skellan", MB_OK);
}

}  // namespace skellan
