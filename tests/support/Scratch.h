// A private scratch folder per test, on std::filesystem. ctest runs suites
// in parallel processes, so every test that writes files works in its own
// folder; it is removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace testsupport {

// Makes `folder` the current directory until the object goes, for code that
// finds its files relative to it as the system does (the installation
// folder, a scratch folder). A folder that cannot be entered or left is a
// test failure.
class InFolder {
public:
    explicit InFolder(const std::string& folder);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::string m_folder;
    std::filesystem::path m_previous;
};

class ScratchDir {
public:
    // Enter::Yes also makes the folder the current directory until the
    // object goes, for code that works relative to it as the system does.
    enum class Enter { No, Yes };

    explicit ScratchDir(const std::string& tag = "test", Enter enter = Enter::No);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }
    // `name` inside the folder (sub-folders in `name` are not created).
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
    std::unique_ptr<InFolder> m_inside;
};

// Whole-file helpers. WriteFile creates missing parent folders and reports
// failure as a test failure as well as by its result.
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// Removes a file or a folder with everything in it (no shell involved).
// True when nothing is left at `path`.
bool RemoveTree(const std::string& path);

}  // namespace testsupport
