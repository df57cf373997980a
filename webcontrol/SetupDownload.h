// Fetching and checking the lobby's installer, off the dialog's thread.
//
// `<base><object>` is fetched with one GET (no redirects followed, no
// cache) into "<object>.upg" in the download folder, counting bytes in 64
// bits; it counts only with status 200, exactly Content-Length bytes when
// the server sent one, and no failed read. Then "<object>.sig" from the
// same base must verify (Ed25519) with the key file; only then the file
// becomes "setup-hall" (0700) in that folder. Any failure or a cancel
// deletes what was written.
#pragma once

#include "SkellanApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace skellan {

enum class DownloadResult { Ok, Cancelled, Failed, WriteFailed, BadSignature };

class SKELLAN_API SetupDownload {
public:
    SetupDownload(std::string baseUrl, std::string keyPath);

    // Blocking: run it on a worker. `dir` is the private download folder.
    DownloadResult Run(const std::string& object, const std::string& dir);
    // From any thread: ends a transfer in progress (its blocked read fails).
    void Cancel();

    // The installer's path after a successful Run.
    const std::string& Installer() const { return m_installer; }
    // What failed, for the log and the box.
    std::string Error() const;

    std::atomic<uint64_t> total{0};  // 0 while no length is known
    std::atomic<uint64_t> done{0};

private:
    bool Fetch(const std::string& url, const std::string& path, uint64_t limit, bool counted);
    void SetError(const std::string& e);

    std::string m_base;
    std::string m_key;
    std::string m_installer;
    std::atomic<bool> m_cancelled{false};
    mutable std::mutex m_lock;
    void* m_session = nullptr;  // HINTERNET, closed by Cancel
    std::string m_error;
};

// The private download folder: a fresh 0700 folder under
// $XDG_CACHE_HOME/kestova-hall (else ~/.cache/kestova-hall); "" when none.
SKELLAN_API std::string MakeDownloadFolder();

}  // namespace skellan
