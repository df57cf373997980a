// File helpers shared by the image codec suites: fixtures, whole-file reads
// and writes, a scratch working directory, decoding a fixture.
#pragma once

#include "image/ZImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace imagefiles {

using Bytes = std::vector<uint8_t>;

// A file of the suite's fixtures folder (beside the test sources).
std::string FixturePath(const std::string& name);
Bytes ReadFile(const std::string& path);
bool WriteFile(const std::string& path, const Bytes& data);
Bytes Fixture(const std::string& name);
// Decodes a fixture through ZImage::Decode with the given format id.
bool DecodeFixture(ZImage& img, const std::string& name, DWORD id);

// Makes a fresh temporary directory the working directory for the life of
// the object, then goes back and removes it.
class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
};

}  // namespace imagefiles
