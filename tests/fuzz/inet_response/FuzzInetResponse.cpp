// What servers, the registry and the resume file hand the download path:
// response header lines, request header texts, addresses, proxy lists and
// the 200-byte resume record. The first byte picks the parser.
#include "Download/DownloadCommon.h"
#include "Download/DownloadResume.h"
#include "inet/InetHeaders.h"
#include "platform/WinInet.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using namespace platform::inet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t selector = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (selector % 5) {
        case 0: {  // a response head, line by line, then the queries made on it
            ResponseHeaders h;
            size_t start = 0;
            while (start < text.size()) {
                size_t nl = text.find('\n', start);
                size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
                h.Feed(text.substr(start, end - start));
                start = end;
            }
            for (const char* name : {"Content-Length", "Last-Modified", "Content-Range", "Location"})
                if (const std::string* v = h.Find(name)) {
                    uint32_t n = 0;
                    Ostrel3::DownloadParseSize(v->c_str(), &n);
                }
            (void)h.RawCrlf();
            (void)IsFollowedRedirect(h.Status(), h.Find("Location") != nullptr);
            break;
        }
        case 1: {  // request header texts with each modifier
            RequestHeaders h;
            for (DWORD m : {HTTP_ADDREQ_FLAG_ADD, HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE,
                            HTTP_ADDREQ_FLAG_REPLACE, HTTP_ADDREQ_FLAG_ADD_IF_NEW})
                (void)h.Apply(text, m);
            break;
        }
        case 2: {  // addresses and names
            std::string out;
            bool http = false;
            (void)NormalizeUrl(text, &out, &http);
            (void)NormalizeObjectPath(text, &out);
            (void)IsValidHostName(text);
            std::string name(text);
            (void)Ostrel3::DownloadLocalNameIsSafe(name.c_str());
            break;
        }
        case 3: {  // proxy list and bypass list, split at the first NUL
            size_t cut = text.find('\0');
            std::string_view list = text.substr(0, cut);
            std::string_view host = cut == std::string_view::npos ? "" : text.substr(cut + 1);
            for (const char* scheme : {"http", "https", "ftp"}) (void)ProxyFor(scheme, list);
            (void)ProxyBypassed(host, list);
            break;
        }
        default: {  // a resume file's bytes against a task
            unsigned char record[sizeof(Ostrel3::DownloadResume)] = {};
            std::memcpy(record, text.data(), std::min(text.size(), sizeof(record)));
            Ostrel3::DownloadTask task;
            std::strcpy(task.szHost, "127.0.0.1:80");
            std::strcpy(task.szURL, "/pack/hallpack.zip");
            std::strcpy(task.szPackName, "hallpack.zip");
            (void)Ostrel3::MatchResumeRecord(Ostrel3::DecodeResumeRecord(record), &task);
            break;
        }
    }
    return 0;
}
