/*
 * Reads and writes the login dialog's files under the current directory, through
 * platform::MapPath: the fixed-layout last-choices record, each account's remembered password and
 * the one-shot last-user hand-over. Formatters build whole bodies in wiping strings, and parsers
 * take views of bodies that ReadWhole has loaded. So each public Save or Load is one format or
 * parse joined to one whole-file write or read. Account names pass IsAccountName before they
 * become paths. Folders are created 0700 and files are written 0600.
 */
#include "AccountFiles.h"

#include "platform/File.h"
#include "platform/Secret.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kLastInfo = "lastinfo.dat";
constexpr const char* kLastUser = "lastuser.dat";

// The files hold passwords: their bytes live only in wiping strings.
using Bytes = platform::SecretText;

// Little-endian: the bytes 01 02 00 00 at `at` read as 0x0201 = 513. The caller must have checked
// that four bytes exist from `at`.
uint32 ReadU32(std::string_view b, size_t at) {
    return static_cast<uint32>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Appends the lowest byte first, the layout ReadU32 reads back, so 513 becomes 01 02 00 00.
void PutU32(Bytes& b, uint32 v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The text in a field of `size` bytes, zero-filled, its last byte zero.
void PutText(Bytes& b, const char* text, size_t size) {
    // The field always takes exactly `size` bytes, with at most size-1 of them text: "bob" in a
    // 48-byte field gives 3 bytes and 45 zeros.
    const size_t length = strnlen(text, size - 1);
    b.append(text, length);
    b.append(size - length, '\0');
}

// Reads whole fields one after another while the body lasts.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : m_bytes(bytes) {}
    // A field past the end leaves `out` as it was. The position still advances, so every later
    // field is missed too and keeps its old value.
    void U32(uint32& out) {
        if (m_at + 4 <= m_bytes.size()) out = ReadU32(m_bytes, m_at);
        m_at += 4;
    }
    // Copies the whole field, including any bytes after its first zero, then forces the last byte
    // to zero so the text ends even when the stored field did not.
    void Text(char* out, size_t size) {
        if (m_at + size <= m_bytes.size()) {
            std::memcpy(out, m_bytes.data() + m_at, size);
            out[size - 1] = '\0';
        }
        m_at += size;
    }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

// True once the file was opened and read, even if the read came up short; `bytes` then holds only
// what read returned. A missing file, a non-regular file or one over 4096 bytes gives false.
bool ReadWhole(const std::string& systemPath, Bytes& bytes) {
    const int fd = open(platform::MapPath(systemPath.c_str()).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // The files are small; anything larger than a few records is not ours.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 4096) {
        close(fd);
        return false;
    }
    // Sized to the file first and shrunk to what was read, so a file that shrinks between fstat
    // and read gives a shorter body, not trailing zeros.
    bytes.assign(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, &bytes[got], bytes.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    close(fd);
    return true;
}

// True only when every byte was written.
bool WritePrivate(const std::string& systemPath, const Bytes& bytes) {
    const int fd = open(platform::MapPath(systemPath.c_str()).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The mode given to open applies only when the file is created; fchmod narrows an existing
    // file to 0600 as well.
    fchmod(fd, 0600);
    size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + put, bytes.size() - put);
        if (n <= 0) break;
        put += static_cast<size_t>(n);
    }
    close(fd);
    return put == bytes.size();
}

// True when the folder was made or a folder already stands there; an existing file of that name
// gives false.
bool MakePrivateFolder(const std::string& systemPath) {
    const std::string host = platform::MapPath(systemPath.c_str());
    if (mkdir(host.c_str(), 0700) == 0) return true;
    struct stat st;
    return errno == EEXIST && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A system path with a backslash; callers check the name with IsAccountName and map the path
// before use.
std::string AccountFolder(const char* account) { return std::string("user\\") + account; }

// Removes a host folder and what it holds, depth first; links are removed,
// never followed.
bool RemoveTree(const std::string& host) {
    DIR* dir = opendir(host.c_str());
    if (!dir) return false;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        const std::string path = host + "/" + e->d_name;
        struct stat st;
        // An entry whose lstat fails is left in place, and the rmdir of this folder then fails, so
        // the result is false.
        if (lstat(path.c_str(), &st) != 0) continue;
        // lstat does not follow links, so a link to a folder is unlinked like a file and its
        // target stays. Nested results are not checked; the final rmdir reports whether everything
        // went.
        if (S_ISDIR(st.st_mode)) RemoveTree(path);
        else unlink(path.c_str());
    }
    closedir(dir);
    return rmdir(host.c_str()) == 0;
}

}  // namespace

bool IsAccountName(const char* account) {
    if (!account || !*account) return false;
    const size_t length = std::strlen(account);
    // 48 bytes or more are refused, so the name always fits a 48-byte field with its zero.
    if (length >= kAccountFieldSize) return false;
    if (std::strcmp(account, ".") == 0 || std::strcmp(account, "..") == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(account[i]);
        // Refuses control bytes, DEL and the characters Windows forbids in names. Bytes from 0x80
        // up pass, so code page 936 names are allowed.
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c)) return false;
    }
    const char last = account[length - 1];
    return last != '.' && last != ' ';
}

// Only the proxy password is wiped; the other fields go as they are.
LastLoginInfo::~LastLoginInfo() { platform::WipeSecret(proxyPassword, sizeof proxyPassword); }

// Fields in file order: six numbers (24 bytes), two texts (96), remember (4) and account (48), 172
// bytes in all. A 30-byte body sets only the six numbers, because proxyUser would need bytes
// 24..71.
void ParseLastInfo(std::string_view bytes, LastLoginInfo& info) {
    FieldReader in(bytes);
    in.U32(info.tab);
    in.U32(info.server);
    in.U32(info.useProxy);
    in.U32(info.socksType);
    in.U32(info.proxyIp);
    in.U32(info.proxyPort);
    in.Text(info.proxyUser, kAccountFieldSize);
    in.Text(info.proxyPassword, kAccountFieldSize);
    in.U32(info.remember);
    in.Text(info.account, kAccountFieldSize);
}

// Mirrors ParseLastInfo field for field. PutText pads each text, so the body is always 172 bytes.
platform::SecretText FormatLastInfo(const LastLoginInfo& info) {
    Bytes b;
    PutU32(b, info.tab);
    PutU32(b, info.server);
    PutU32(b, info.useProxy);
    PutU32(b, info.socksType);
    PutU32(b, info.proxyIp);
    PutU32(b, info.proxyPort);
    PutText(b, info.proxyUser, kAccountFieldSize);
    PutText(b, info.proxyPassword, kAccountFieldSize);
    PutU32(b, info.remember);
    PutText(b, info.account, kAccountFieldSize);
    return b;
}

// Layout: password size, inverted password bytes, name size, name bytes; both sizes count the
// terminating zero.
bool ParseUserDat(std::string_view bytes, char account[kAccountFieldSize], char password[kAccountFieldSize]) {
    if (bytes.size() < 4) return false;
    const uint32 passwordSize = ReadU32(bytes, 0);
    // Every size is checked before any buffer is touched, so a false result leaves both as they
    // were.
    if (passwordSize == 0 || passwordSize > kAccountFieldSize || bytes.size() < 4 + passwordSize + 4) return false;
    const uint32 nameSize = ReadU32(bytes, 4 + passwordSize);
    if (nameSize == 0 || nameSize > kAccountFieldSize || bytes.size() < 8 + passwordSize + nameSize) return false;
    char clear[kAccountFieldSize] = {};
    std::memcpy(clear, bytes.data() + 4, passwordSize);
    // Each byte is stored as 255 minus itself: 'a' (0x61) is stored as 0x9E and comes back as
    // 0x61. Inversion stops at the first zero, so the stored terminator stays zero.
    for (size_t i = 0; i < kAccountFieldSize && clear[i]; ++i) clear[i] = static_cast<char>(255 - static_cast<unsigned char>(clear[i]));
    // Forced for a stored size of 48 whose bytes hold no zero.
    clear[kAccountFieldSize - 1] = '\0';
    char name[kAccountFieldSize] = {};
    std::memcpy(name, bytes.data() + 8 + passwordSize, nameSize);
    name[kAccountFieldSize - 1] = '\0';
    // The password goes through a local buffer that is then wiped, so only `password` keeps the
    // clear text.
    std::memcpy(password, clear, kAccountFieldSize);
    platform::WipeSecret(clear, sizeof clear);
    std::memcpy(account, name, kAccountFieldSize);
    return true;
}

// Account "bob", password "ab" gives 03 00 00 00, 9E 9D 00, 04 00 00 00, 'b' 'o' 'b' 00: 15 bytes.
// No length is checked here; SaveAccount refuses passwords of 48 bytes or more.
platform::SecretText FormatUserDat(const char* account, const char* password) {
    Bytes b;
    const size_t passwordLength = std::strlen(password);
    PutU32(b, static_cast<uint32>(passwordLength + 1));
    for (size_t i = 0; i < passwordLength; ++i) b += static_cast<char>(255 - static_cast<unsigned char>(password[i]));
    b += '\0';
    const size_t nameLength = std::strlen(account);
    PutU32(b, static_cast<uint32>(nameLength + 1));
    b.append(account, nameLength);
    b += '\0';
    return b;
}

bool ParseLastUser(std::string_view bytes, char account[kAccountFieldSize]) {
    if (bytes.size() < 4) return false;
    const uint32 n = ReadU32(bytes, 0);
    if (n > kAccountFieldSize || bytes.size() < 4 + static_cast<size_t>(n)) return false;
    // One byte longer than the field and zeroed, so a 48-byte name with no zero still ends, and
    // IsAccountName then refuses it for its length. A length of 0 gives an empty name, which is
    // refused too.
    char name[kAccountFieldSize + 1] = {};
    std::memcpy(name, bytes.data() + 4, n);
    if (!IsAccountName(name)) return false;
    std::memcpy(account, name, kAccountFieldSize);
    account[kAccountFieldSize - 1] = '\0';
    return true;
}

int SaveServerInfo(const LastLoginInfo& info) { return WritePrivate(kLastInfo, FormatLastInfo(info)) ? 1 : 0; }

// 1 whenever the file was read, even if it holds fewer than 172 bytes; the missing fields keep
// info's previous values.
int LoadServerInfo(LastLoginInfo& info) {
    Bytes bytes;
    if (!ReadWhole(kLastInfo, bytes)) return 0;
    ParseLastInfo(bytes, info);
    return 1;
}

int SaveAccount(const char* account, const char* password) {
    if (!IsAccountName(account) || !password || std::strlen(password) >= kAccountFieldSize) return 0;
    // Results are not checked here: if a folder cannot be made, the write below fails and gives 0.
    MakePrivateFolder("user");
    MakePrivateFolder(AccountFolder(account));
    return WritePrivate(AccountFolder(account) + "\\user.dat", FormatUserDat(account, password)) ? 1 : 0;
}

int LoadAccount(char account[kAccountFieldSize], char password[kAccountFieldSize]) {
    // The name comes in through `account` and is checked before it becomes a path. A body that
    // does not parse leaves both buffers as they were and still gives 1.
    if (!IsAccountName(account)) return 0;
    Bytes bytes;
    if (!ReadWhole(AccountFolder(account) + "\\user.dat", bytes)) return 0;
    ParseUserDat(bytes, account, password);
    return 1;
}

// Removes only user.dat; the account folder stays and LoadAllUser still lists it.
int ForgetAccountPassword(const char* account) {
    if (!IsAccountName(account)) return 0;
    return unlink(platform::MapPath((AccountFolder(account) + "\\user.dat").c_str()).c_str()) == 0 ? 1 : 0;
}

std::vector<std::string> LoadAllUser() {
    std::vector<std::string> names;
    const std::string host = platform::MapPath("user");
    DIR* dir = opendir(host.c_str());
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        struct stat st;
        // lstat skips links and files, so only real folders are listed.
        if (lstat((host + "/" + e->d_name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // Host names are turned back into system form before the check. "." and ".." fail
        // IsAccountName and are dropped there.
        const std::string name = platform::HostPathToSystem(e->d_name);
        if (IsAccountName(name.c_str())) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool DeleteAccountDirectory(const char* account, const std::vector<std::string>& listed) {
    if (!IsAccountName(account)) return false;
    // Only a folder that the dialog's list showed can be removed.
    if (std::find(listed.begin(), listed.end(), account) == listed.end()) return false;
    const std::string host = platform::MapPath(AccountFolder(account).c_str());
    struct stat st;
    // A link with the account's name is refused, not followed.
    if (lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return RemoveTree(host);
}

bool TakeLastUser(char account[kAccountFieldSize]) {
    // Zeroed first, so every false return leaves an empty name.
    std::memset(account, 0, kAccountFieldSize);
    Bytes bytes;
    if (!ReadWhole(kLastUser, bytes)) {
        // Something that is no plain file is still taken away.
        unlink(platform::MapPath(kLastUser).c_str());
        return false;
    }
    // Deleted before parsing, so a body that fails to parse is not read again next time.
    unlink(platform::MapPath(kLastUser).c_str());
    return ParseLastUser(bytes, account);
}
