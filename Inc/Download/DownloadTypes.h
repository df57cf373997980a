// Records and codes shared by the queued and the one-shot downloader.
#pragma once

#include "Base/ZType.h"
#include "platform/Types.h"

#include <cstddef>

// Codes posted as wParam of the caller's message; lParam is the value.
//   DOWNLOAD_FILESIZE     total size in bytes
//   DOWNLOAD_PROGRESS     bytes received so far (posted after 10,240 or more)
//   DOWNLOAD_FINISHED     the task id (queued) or 0 (one-shot)
//   DOWNLOAD_BEGIN        0 (one-shot only, when the transfer starts)
//   DOWNLOAD_FAILED       the task id (queued) or 0 (one-shot)
//   DOWNLOAD_UNKNOWNSTATUS (Ostrel3::DownloadFile) the task id: the server
//                         answered neither 200, 206 nor 304
//   DOWNLOAD_REPLACEFAIL  the task id (queued) or 0: the target could not be
//                         replaced; the new data stays in "<target>.dl"
constexpr unsigned DOWNLOAD_FILESIZE = 1;
constexpr unsigned DOWNLOAD_PROGRESS = 2;
constexpr unsigned DOWNLOAD_FINISHED = 4;
constexpr unsigned DOWNLOAD_BEGIN = 8;
constexpr unsigned DOWNLOAD_FAILED = 16;
constexpr unsigned DOWNLOAD_REPLACEFAIL = 64;

namespace Ostrel3 {

// Field limits of a queued task, in characters (terminator not counted).
constexpr size_t DOWNLOAD_HOST_MAX = 64;
constexpr size_t DOWNLOAD_URL_MAX = 128;
constexpr size_t DOWNLOAD_PACKNAME_MAX = 64;
constexpr size_t DOWNLOAD_LASTMODIFIED_SIZE = 64;

// The largest file a download may write unless its caller gives its own
// limit (avatars, lists and packages each have theirs): above any game
// package the lobby serves, far below what a 32-bit size can announce.
constexpr uint32 DOWNLOAD_DEFAULT_MAX_SIZE = 512u << 20;

// One queued task; also the record of the task in progress. Texts are
// always terminated (one byte more than their limit).
struct DownloadTask {
    uint32 dwTaskID = 0;
    uint32 dwPackSize = 0;  // total size in bytes
    uint32 dwDownSize = 0;  // bytes done: the resume position
    bool bResume = false;
    char szHost[DOWNLOAD_HOST_MAX + 1] = {};
    char szURL[DOWNLOAD_URL_MAX + 1] = {};
    char szPackName[DOWNLOAD_PACKNAME_MAX + 1] = {};
    char szLastModified[DOWNLOAD_LASTMODIFIED_SIZE] = {};
    HWND hWnd = nullptr;
    unsigned long dwMessage = 0;
    uint32 dwMaxSize = DOWNLOAD_DEFAULT_MAX_SIZE;  // the caller's limit in bytes
};

// The 200-byte record of the resume file "resume_pirsk.dat", little-endian.
#pragma pack(push, 1)
struct DownloadResume {
    char szURL[128];           // the task's URL path (not terminated at 128 characters)
    char szLastModified[64];   // the server's Last-Modified text, terminated
    uint32 dwPackSize;         // total size
    uint32 dwDownSize;         // bytes done
};
#pragma pack(pop)
static_assert(sizeof(DownloadResume) == 200, "the resume file keeps its 200-byte layout");

}  // namespace Ostrel3
