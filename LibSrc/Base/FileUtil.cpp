// HasFile, DelFile, RenameFile and DelFileEx over the platform file calls.
#include "Base/FileUtil.h"

#include "platform/File.h"

#include <string>
#include <vector>

bool HasFile(const char* name) {
    if (!name) return false;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(name, &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

namespace Ostrel3 {

void DelFile(const char* name) {
    if (name) DeleteFileA(name);
}

void RenameFile(const char* from, const char* to) {
    if (from && to) MoveFileA(from, to);
}

void DelFileEx(const char* pattern) {
    if (!pattern) return;
    const std::string text(pattern);
    const size_t cut = text.find_last_of("\\/");
    const std::string directory = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);

    // Collect first, delete after: the search is never disturbed by its own
    // deletions.
    std::vector<std::string> files;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(directory + data.cFileName);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    for (const std::string& file : files) DeleteFileA(file.c_str());
}

}  // namespace Ostrel3
