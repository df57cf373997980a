// Fetching remote pages and their pictures through the platform's Internet
// library: http and https only, certificates checked, redirects followed by
// hand (at most kBrowserMaxRedirects, each to http or https), bodies capped.
#pragma once

#include "platform/WinInet.h"

#include <string>

namespace platform::browser {

struct FetchResult {
    bool ok = false;
    std::string finalUrl;     // after redirects
    std::string contentType;  // as the server sent it
    std::string body;
    std::string error;        // why it failed, for the log
};

// Blocks until done; `session` comes from InternetOpen. Closing the session
// from another thread ends the fetch.
FetchResult FetchUrl(HINTERNET session, const std::string& url, size_t limit);

// The page's bytes as UTF-8: the charset of the Content-Type or of the
// page's <meta>, else UTF-8 when the bytes are valid UTF-8, else GBK.
std::string PageTextToUtf8(const std::string& bytes, const std::string& contentType);

}  // namespace platform::browser
