/*
 * Downloads an installer and its detached signature into a private folder, verifies the pair, and
 * turns the package into an executable. Run opens the session under m_lock, calls Fetch for the
 * package and then for the signature, verifies them, and closes the session at the end. Cancel may
 * close that same session from another thread, so Fetch copies the handle under the lock and both
 * steps recheck m_cancelled. Only the first error text is kept, and the public total and done
 * counters move only during the counted fetch.
 */
#include "SetupDownload.h"

#include "platform/PackageSignature.h"
#include "platform/WinInet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace skellan {

namespace {

// Bytes asked of each read; each block is written out before the next read.
constexpr DWORD kBlock = 2048;
// Upper bound on the signature file, applied to both the announced length and the bytes received.
constexpr uint64_t kSignatureLimit = 4096;

// Loops because write may store fewer bytes than asked; a zero or negative return counts as
// failure, and the caller then deletes the partial file.
bool WriteAll(int fd, const char* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        ssize_t n = write(fd, data + at, size - at);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// A relative XDG_CACHE_HOME is ignored in favour of $HOME/.cache. The mkdir results are ignored
// because the folders may already exist; if a parent is still missing, mkdtemp fails and "" comes
// back.
std::string MakeDownloadFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string root;
    if (cache && *cache == '/') {
        root = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home) return {};
        root = std::string(home) + "/.cache";
    }
    mkdir(root.c_str(), 0700);
    root += "/kestova-hall";
    mkdir(root.c_str(), 0700);
    std::string pattern = root + "/setup-XXXXXX";
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

SetupDownload::SetupDownload(std::string baseUrl, std::string keyPath)
    : m_base(std::move(baseUrl)), m_key(std::move(keyPath)) {
    // Makes appending the object name form a path: base "a/b" becomes "a/b/", so "pkg" gives
    // "a/b/pkg".
    if (!m_base.empty() && m_base.back() != '/') m_base += '/';
}

void SetupDownload::SetError(const std::string& e) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Keeps the first error, so later failures that follow from it do not replace it, such as a
    // read failing after Cancel closed the session.
    if (m_error.empty()) m_error = e;
}

std::string SetupDownload::Error() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_error;
}

void SetupDownload::Cancel() {
    // Set before taking the lock so a Fetch already holding its copy of the handle sees the flag
    // when it returns; nulling m_session under the lock keeps Run from closing the handle again.
    m_cancelled = true;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_session) {
        InternetCloseHandle(m_session);  // ends a blocked call on its requests
        m_session = nullptr;
    }
}

// Streams one URL into a newly created file at path, refusing more than limit bytes, and with
// counted publishes progress in total and done. It returns true only for status 200, a body
// matching any Content-Length, and no cancel; otherwise the file is removed.
bool SetupDownload::Fetch(const std::string& url, const std::string& path, uint64_t limit, bool counted) {
    HINTERNET session;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        session = m_session;
    }
    // A session that never opened, or one Cancel already closed, ends the fetch before any
    // request.
    if (!session || m_cancelled) return false;
    HINTERNET request = InternetOpenUrlA(session, url.c_str(), nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                             INTERNET_FLAG_NO_AUTO_REDIRECT,
                                         0);
    if (!request) {
        SetError("cannot reach " + url);
        return false;
    }
    DWORD status = 0, size = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status != HTTP_STATUS_OK) {
        SetError(url + ": status " + std::to_string(status));
        InternetCloseHandle(request);
        return false;
    }
    bool haveLength = false;
    uint64_t length = 0;
    char text[32] = {};
    // One byte is held back so the zeroed buffer stays terminated for strtoull.
    size = sizeof text - 1;
    if (HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &size, nullptr)) {
        char* end = nullptr;
        length = std::strtoull(text, &end, 10);
        // The length counts only when the whole header parses: "1234" gives 1234, while an empty
        // or "12x" header is treated as absent, leaving only limit to bound the body.
        haveLength = end != text && *end == '\0';
    }
    if (haveLength && length > limit) {
        SetError(url + ": too large");
        InternetCloseHandle(request);
        return false;
    }
    if (counted) {
        // An unknown length publishes 0, which the header documents as no length known.
        total = haveLength ? length : 0;
        done = 0;
    }
    // Removing first lets O_EXCL succeed over a leftover file; O_EXCL with O_NOFOLLOW then refuses
    // any file or link placed at the path between the two calls.
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError("cannot write " + path);
        InternetCloseHandle(request);
        return false;
    }
    std::vector<char> block(kBlock);
    uint64_t got = 0;
    bool ok = true;
    for (;;) {
        DWORD n = 0;
        if (!InternetReadFile(request, block.data(), kBlock, &n)) {
            SetError(url + ": read failed");
            ok = false;
            break;
        }
        if (n == 0) break;
        got += n;
        // Checked after adding n, so a block taking the body even one byte past the limit or the
        // announced length is refused before it is written.
        if (got > limit || (haveLength && got > length) || !WriteAll(fd, block.data(), n)) {
            SetError(url + ": more than announced, or the disk refused it");
            ok = false;
            break;
        }
        if (counted) done = got;
    }
    close(fd);
    InternetCloseHandle(request);
    // A body shorter than the announced length fails; without a length, reaching the end of data
    // is success.
    if (ok && haveLength && got != length) {
        SetError(url + ": cut short");
        ok = false;
    }
    // Even a complete transfer is discarded when a cancel arrived meanwhile.
    if (!ok || m_cancelled) unlink(path.c_str());
    return ok && !m_cancelled;
}

// Package failure gives Failed and signature failure BadSignature, unless either was cancelled,
// which gives Cancelled; a failed chmod or rename gives WriteFailed. Only Ok sets m_installer.
DownloadResult SetupDownload::Run(const std::string& object, const std::string& dir) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_session = InternetOpenA("Skellan", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
        if (m_session) {
            // Bounds connecting at 5000 ms; a stalled read is ended by Cancel closing the session.
            DWORD timeout = 5000;
            InternetSetOptionA(m_session, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
        }
    }
    const std::string installer = dir + "/setup-hall";
    const std::string upg = dir + "/" + object + ".upg";
    const std::string sig = dir + "/" + object + ".sig";
    unlink(installer.c_str());  // an earlier run's installer goes first
    DownloadResult result = DownloadResult::Ok;
    // UINT64_MAX leaves the package bounded only by its Content-Length, when the server sends one.
    if (!Fetch(m_base + object, upg, UINT64_MAX, true)) {
        result = m_cancelled ? DownloadResult::Cancelled : DownloadResult::Failed;
    } else if (!Fetch(m_base + object + ".sig", sig, kSignatureLimit, false)) {
        unlink(upg.c_str());
        result = m_cancelled ? DownloadResult::Cancelled : DownloadResult::BadSignature;
    } else {
        platform::SignatureCheck check = platform::VerifyFileSignature(upg, sig, m_key);
        // The signature is removed whatever the check said; only the package may remain.
        unlink(sig.c_str());
        if (check != platform::SignatureCheck::Valid) {
            SetError(std::string("installer not used: ") + platform::SignatureCheckText(check));
            unlink(upg.c_str());
            result = DownloadResult::BadSignature;
        } else if (chmod(upg.c_str(), 0700) != 0 || rename(upg.c_str(), installer.c_str()) != 0) {
            unlink(upg.c_str());
            result = DownloadResult::WriteFailed;
        } else {
            m_installer = installer;
        }
    }
    // Closed here unless Cancel already did; the lock and nulling keep the handle from being
    // closed twice.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_session) {
        InternetCloseHandle(m_session);
        m_session = nullptr;
    }
    return result;
}

}  // namespace skellan
