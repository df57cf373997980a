// A private scratch folder per test, on std::filesystem. ctest runs suites
// in parallel processes, so every test that writes files works in its own
// folder; it is removed with everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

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
    std::filesystem::path m_previous;
};

// Whole-file helpers. WriteFile creates missing parent folders and reports
// failure as a test failure as well as by its result.
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace testsupport
