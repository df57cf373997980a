/*
 * Scratch folders and whole-file helpers on std::filesystem, reporting trouble as test failures
 * through error codes rather than exceptions. ScratchDir makes a fresh folder, limits it to its
 * owner and may hold an InFolder that enters it. Its destructor leaves the folder before removing
 * the tree.
 */
#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

namespace testsupport {

InFolder::InFolder(const std::string& folder) : m_folder(folder) {
    std::error_code ec;
    m_previous = fs::current_path(ec);
    fs::current_path(folder, ec);
    if (ec) {
        ADD_FAILURE() << "cannot enter " << folder << ": " << ec.message();
        // A cleared m_previous tells the destructor there is nowhere to go back to.
        m_previous.clear();
    }
}

InFolder::~InFolder() {
    if (m_previous.empty()) return;
    std::error_code ec;
    fs::current_path(m_previous, ec);
    if (ec) ADD_FAILURE() << "cannot leave " << m_folder << ": " << ec.message();
}

ScratchDir::ScratchDir(const std::string& tag, Enter enter) {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    // The name only has to be fresh: create_directory refuses an existing
    // folder, and another try takes a new name.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
        // A name such as "ostrel-test-1234-0-56789". The pid keeps parallel processes apart, the
        // atomic counter keeps threads of one process apart, and the random part sets it apart
        // from folders left behind earlier.
        const fs::path candidate = base / ("ostrel-" + tag + "-" + std::to_string(getpid()) + "-" +
                                           std::to_string(counter++) + "-" + std::to_string(random() % 100000));
        if (fs::create_directory(candidate, ec)) m_path = candidate.string();
    }
    if (m_path.empty()) {
        ADD_FAILURE() << "cannot create a scratch folder under " << base;
        return;
    }
    // Replace leaves only the owner's read, write and search bits (0700).
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (enter == Enter::Yes) m_inside = std::make_unique<InFolder>(m_path);
}

ScratchDir::~ScratchDir() {
    // The working folder is left first, so the tree is not removed out from under the current
    // directory.
    m_inside.reset();
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failure to flush the last bytes counts as well.
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
        return false;
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    // symlink_status makes a dangling symbolic link count as present; a path it cannot examine
    // counts as absent.
    return fs::exists(fs::symlink_status(path, ec));
}

bool RemoveTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec && !FileExists(path);
}

}  // namespace testsupport
