// The chat word filter over GBK text: whole characters, ASCII folding only
// on single-byte characters, never a match from a trail byte.
#include "ShellTestSupport.h"

#include "platform/Lexmund.h"

using shelltest::TempFolder;

namespace {

std::string Filter(const std::string& in, unsigned size = 1024) {
    std::vector<char> out(size + 1, '#');
    Lexmund::Filtrate(out.data(), size, in.c_str());
    EXPECT_EQ('#', out[size]) << "wrote past the buffer";
    return size ? std::string(out.data()) : std::string();
}

class LexmundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GBK: 法轮 B7A8 C2D6; a character whose trail byte is 'A' (81 41);
        // "ab"; "fu" and "fuck" (the longer wins).
        shelltest::WriteFile(m_dir / "words.txt",
                             "fu\r\nFuck\n\xB7\xA8\xC2\xD6\n\n  ab  \n\x81\x41\n");
        Lexmund::SetWordListFile(m_dir / "words.txt");
    }
    void TearDown() override { Lexmund::SetWordListFile(""); }
    TempFolder m_dir;
};

TEST_F(LexmundTest, MasksWholeCharacters) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"FUCK you", "**** you"},
        {"fucked fun", "****ed **n"},
        {"\xB7\xA8\xC2\xD6\xB9\xA6", "**\xB9\xA6"},           // 法轮功 -> **功
        {"x\xB7\xA8\xC2\xD6", "x**"},
        {"\x81" "ab", "\x81" "ab"},                          // 'a' is a trail byte: no word starts there
        {"\x81" "aab", "\x81" "a**"},
        {"\x81\x61", "\x81\x61"},                            // trail 'a' folded would be 'A': not a match
        {"\x81\x41", "*"},
        {"A\x81\x41" "B", "A*B"},
        {"\xB7\xA8", "\xB7\xA8"},                            // half a word
        {"", ""},
        {"plain text", "plain text"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, Filter(c.in)) << c.in;
}

TEST_F(LexmundTest, CutsOnlyBetweenCharacters) {
    struct Case {
        std::string in;
        unsigned size;
        std::string out;
    } cases[] = {
        {"abc\xB4\xF3", 5, "**c"},                 // "ab" masked; 大 no longer fits
        {"xyz\xB4\xF3", 5, "xyz"},
        {"xyz\xB4\xF3", 6, "xyz\xB4\xF3"},
        {"xyz", 1, ""},
        {"fuck", 3, "**"},
        {"xy\xB4", 8, "xy\xB4"},                   // a lone lead byte at the end stays a byte
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, Filter(c.in, c.size)) << c.in << " in " << c.size;
    char untouched = '#';
    Lexmund::Filtrate(&untouched, 0, "fuck");
    EXPECT_EQ('#', untouched);
    char out[8] = "#######";
    Lexmund::Filtrate(out, sizeof out, nullptr);
    EXPECT_EQ('\0', out[0]);
}

TEST_F(LexmundTest, FiltersABufferOverItself) {
    char buffer[1024] = "say fuck now";
    Lexmund::Filtrate(buffer, sizeof buffer, buffer);
    EXPECT_STREQ("say **** now", buffer);
}

TEST(Lexmund, WithoutAListTextPassesUnchanged) {
    TempFolder dir;
    Lexmund::SetWordListFile(dir / "missing.txt");
    char out[64];
    Lexmund::Filtrate(out, sizeof out, "fuck \xB7\xA8\xC2\xD6");
    EXPECT_STREQ("fuck \xB7\xA8\xC2\xD6", out);
    Lexmund::SetWordListFile("");
}

}  // namespace
