// The INI binding: relative names made absolute, reads with defaults,
// writes, and the bounded path.
#include "controls/CODINIScript.h"

#include "support/Scratch.h"

#include "platform/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using COD::CODINIScript;

// The scratch folder is also made the current directory, so the relative name "skin.ini" below
// resolves inside it; the file is written with CRLF line ends.
TEST(KitIni, BindsRelativeNamesReadsAndWrites) {
    testsupport::ScratchDir dir("kit", testsupport::ScratchDir::Enter::Yes);
    ASSERT_TRUE(testsupport::WriteFile(dir.Path("skin.ini"),
                                       "[GeneralInfo]\r\nTitlePath=common\\title.bmp\r\nT1=12abc\r\nNeg=-5\r\n"));
    CODINIScript ini;
    char out[64] = "unchanged";
    // Unbound: defaults.
    EXPECT_EQ(ini.GetProfileIntW("GeneralInfo", "T1"), 0u);
    // With nothing bound yet, a name that does not exist answers 0 and the path stays empty.
    EXPECT_EQ(ini.InitINIFile("missing.ini"), 0);
    EXPECT_STREQ(ini.GetPath(), "");

    ASSERT_EQ(ini.InitINIFile("skin.ini"), 1);
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof cwd, cwd);
    // A relative name is stored as an absolute path: the current directory, a backslash, then the
    // name as given.
    EXPECT_EQ(std::string(ini.GetPath()), std::string(cwd) + "\\skin.ini");
    EXPECT_EQ(ini.InitINIFile("missing.ini"), 0);
    EXPECT_EQ(std::string(ini.GetPath()), std::string(cwd) + "\\skin.ini") << "a failed binding keeps the old one";

    struct Read { const char* key; UINT value; const char* text; };
    // Lookups are expected to ignore case, since "generalinfo" and "neg" still find "GeneralInfo"
    // and "Neg"; "12abc" reads as 12 from its leading digits, "-5" comes back as the unsigned wrap
    // of -5, and an absent key gives 0 and an empty string.
    for (Read r : {Read{"T1", 12, "12abc"}, Read{"neg", UINT(-5), "-5"}, Read{"none", 0, ""}}) {
        EXPECT_EQ(ini.GetProfileIntW("generalinfo", r.key), r.value) << r.key;
        // Refilling the buffer before each read shows that an absent key writes an empty string
        // rather than leaving the old text.
        std::strcpy(out, "x");
        ini.GetProfileStringW("GeneralInfo", r.key, out, sizeof out);
        EXPECT_STREQ(out, r.text) << r.key;
    }
    char value[] = "common\\frame.bmp";
    EXPECT_TRUE(ini.SetProfileString("GeneralInfo", "FramePath", value));
    EXPECT_TRUE(ini.SetProfileInt("New", "Count", -42));
    // The written values are read back through a copy of the binding, and the last check confirms
    // that the file on disk holds the new entry.
    CODINIScript again = ini;
    EXPECT_EQ(again.GetProfileIntW("New", "Count"), UINT(-42));
    again.GetProfileStringW("GeneralInfo", "FramePath", out, sizeof out);
    EXPECT_STREQ(out, "common\\frame.bmp");
    EXPECT_NE(testsupport::ReadFile(dir.Path("skin.ini")).find("Count=-42"), std::string::npos);
}

TEST(KitIni, APathBeyondTheBufferIsRefusedAndLogged) {
    testsupport::ScratchDir dir("kit", testsupport::ScratchDir::Enter::Yes);
    char cwd[MAX_PATH] = {};
    const size_t cwdLength = GetCurrentDirectoryA(sizeof cwd, cwd);
    // The directory must leave room for a name, because the name's length is computed from it.
    ASSERT_LT(cwdLength, 200u);
    // The longest name that fits: directory + '\' + name + NUL = 255 bytes.
    const std::string fits(254 - cwdLength - 1, 'a'), over(fits.size() + 1, 'b');
    // Worked example: with a 40-byte directory, fits is 213 bytes, so 40 + '\' + 213 = 254
    // characters plus NUL fill 255 bytes; over is one byte longer and would need 256.
    ASSERT_TRUE(testsupport::WriteFile(dir.Path(fits), "[s]\nk=1\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.Path(over), "[s]\nk=2\n"));
    CODINIScript ini;
    ASSERT_EQ(ini.InitINIFile(fits.c_str()), 1);
    EXPECT_EQ(std::strlen(ini.GetPath()), 254u);
    EXPECT_EQ(ini.GetProfileIntW("s", "k"), 1u);
    // The log is cleared so that the refusal's message is the only entry counted below.
    platform::ClearDebugOutputLog();
    EXPECT_EQ(ini.InitINIFile(over.c_str()), 0);
    // Reading 1 rather than 2 shows that the refused name left the first binding in place.
    EXPECT_EQ(ini.GetProfileIntW("s", "k"), 1u) << "still bound to the first file, never a cut path";
    std::vector<std::string> log = platform::DebugOutputLog();
    ASSERT_EQ(log.size(), 1u);
    // The refusal's message names the 255-byte limit.
    EXPECT_NE(log[0].find("255"), std::string::npos) << log[0];
}

}  // namespace
