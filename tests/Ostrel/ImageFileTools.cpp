/*
 * Supplies file helpers for the image codec tests: paths into the fixtures folder, whole-file
 * binary reads and writes, decoding a fixture, and a scratch working directory. Fixture and
 * DecodeFixture build on FixturePath and ReadFile, and an unreadable file becomes an empty buffer,
 * which DecodeFixture answers with false before reaching ZImage::Decode. ScopedTempDir changes the
 * process's working directory when built and restores and deletes it when destroyed, so relative
 * paths land in scratch space.
 */
#include "ImageFileTools.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <ftw.h>
#include <unistd.h>

namespace imagefiles {

std::string FixturePath(const std::string& name)
{
    return std::string(OSTREL_TEST_DIR) + "/fixtures/" + name;
}

Bytes ReadFile(const std::string& path)
{
    // A stream that failed to open yields no characters, so a missing file reads as an empty
    // vector.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

Bytes Fixture(const std::string& name)
{
    return ReadFile(FixturePath(name));
}

bool DecodeFixture(ZImage& img, const std::string& name, DWORD id)
{
    Bytes data = Fixture(name);
    if (data.empty())
        return false;
    return img.Decode(data.data(), static_cast<DWORD>(data.size()), id);
}

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

} // namespace

ScopedTempDir::ScopedTempDir()
{
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr)
        m_previous = cwd;
    char tmpl[] = "/tmp/ostrel-image-XXXXXX";
    // mkdtemp fills the XXXXXX in place; if it or chdir fails, m_path stays empty and the
    // destructor deletes nothing.
    if (mkdtemp(tmpl) != nullptr) {
        m_path = tmpl;
        if (chdir(m_path.c_str()) != 0)
            m_path.clear();
    }
}

ScopedTempDir::~ScopedTempDir()
{
    if (!m_previous.empty() && chdir(m_previous.c_str()) != 0) {
        // nothing more to do: the directory is removed below either way
    }
    if (!m_path.empty())
        nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace imagefiles
