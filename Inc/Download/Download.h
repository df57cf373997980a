// The engine's download service: the queued downloader (DownloadFile), the
// one-shot downloader (DownloadFile_Old) and the codes both post.
#pragma once

#include "Download/DownloadFile.h"
#include "Download/DownloadFile_Old.h"
#include "Download/DownloadTypes.h"
