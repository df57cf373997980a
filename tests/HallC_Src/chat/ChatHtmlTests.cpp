// The chat line builder: escaping of user and server texts, the three line
// forms, the marked speakers, and face replacement in the message only.
#include "ChatHtml.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

// Builds code page 936 bytes from UTF-8 literals, since the builder works on those bytes.
std::string G(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// The cases cover each of the five characters. A literal "&lt;" is escaped again because its '&'
// is escaped. The embedded zero byte stays because the string_view carries the length.
TEST(ChatHtmlEscape, EscapesTheFiveCharactersAndKeepsEveryOtherByte) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
        {"&lt;", "&amp;lt;"},
        {G("你好<b>世界"), G("你好") + "&lt;b&gt;" + G("世界")},
        // A trail byte in the letter range stays as it is.
        {"\x81\x40<", "\x81\x40&lt;"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, ChatHtml::Escape(std::string_view(c.in))) << c.in;
    // The cast selects the const char* overload, which gives an empty string for null.
    EXPECT_EQ("", ChatHtml::Escape(static_cast<const char*>(nullptr)));
}

// The colour 10, 123, 255 becomes "#0a7bff" (0x0a, 0x7b, 0xff). The same escaped nickname and text
// appear in every speaker form, and only the prefix before the text changes.
TEST(ChatHtmlLine, ThreeFormsWithEscapedNicknameAndText) {
    const std::string nick = "<script>x</script>";
    const std::string escNick = "&lt;script&gt;x&lt;/script&gt;";
    struct Case {
        ChatHtml::Speaker speaker;
        std::string expected;
    } cases[] = {
        {ChatHtml::Speaker::None(), "<font color=\"#0a7bff\">a&lt;b&gt;</font><br>"},
        {ChatHtml::Speaker::System(), "<font color=\"#0a7bff\">" + G("【系统】") + "a&lt;b&gt;</font><br>"},
        {ChatHtml::Speaker::User(nick),
         "<font color=\"#0a7bff\">" + escNick + G(" 说：<br>　") + "a&lt;b&gt;</font><br>"},
        {ChatHtml::Speaker::GameMaster(nick), "<font color=\"#0a7bff\"><img border=0 src=images/gm.bmp>" +
                                                  G("【") + escNick + G("】") + G(" 说：<br>　") +
                                                  "a&lt;b&gt;</font><br>"},
        {ChatHtml::Speaker::Bugle(nick), "<font color=\"#0a7bff\"><img border=0 src=images/bugle.gif>" + escNick +
                                             G(" 说：<br>　") + "a&lt;b&gt;</font><br>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ChatHtml::Line("a<b>", 10, 123, 255, c.speaker, nullptr));
}

// Only the exact system speaker bytes give System and null gives None. Anything else gives User,
// including the empty text and the system name followed by more characters.
TEST(ChatHtmlLine, SpeakerFromTextRecognisesOnlyTheSystemSpeakersBytes) {
    EXPECT_EQ(ChatHtml::Speaker::Kind::None, ChatHtml::Speaker::FromText(nullptr).GetKind());
    EXPECT_EQ(ChatHtml::Speaker::Kind::System, ChatHtml::Speaker::FromText(G("【系统】").c_str()).GetKind());
    EXPECT_EQ(ChatHtml::Speaker::Kind::User, ChatHtml::Speaker::FromText(G("【系统】x").c_str()).GetKind());
    EXPECT_EQ(ChatHtml::Speaker::Kind::User, ChatHtml::Speaker::FromText("").GetKind());
    EXPECT_TRUE(ChatHtml::IsSystemSpeaker(ChatHtml::SystemSpeakerName()));
    EXPECT_FALSE(ChatHtml::IsSystemSpeaker(nullptr));
}

// Rows are added in the listed order, which sets which code wins when one code begins another.
ChatHtml::FaceSet Faces(std::initializer_list<std::pair<const char*, const char*>> rows) {
    ChatHtml::FaceSet set;
    for (const auto& row : rows) set.Add(row.first, row.second);
    return set;
}

// AppendMessage escapes the plain text and puts faces in, appending to an empty string.
std::string Replaced(const ChatHtml::FaceSet& faces, const std::string& plain) {
    std::string out;
    ChatHtml::AppendMessage(out, plain, &faces);
    return out;
}

// Example: with "/a" listed before "/ab", "/ab" loses its start to "/a" and becomes "[A]b". Other
// cases show that codes match the user's text, not the inserted face HTML or the entities escaping
// produces. The "<lt" case gives "&lt;" from escaping, and "lt" then matches only the typed "lt".
// A code containing '<' still matches its escaped form.
TEST(ChatHtmlFaces, ReplacementInTableOrderWhenOneCodePrefixesAnother) {
    struct Case {
        const char* name;
        ChatHtml::FaceSet faces;
        std::string text, expected;
    } cases[] = {
        {"short code first takes the long one's start", Faces({{"/a", "[A]"}, {"/ab", "[AB]"}}), "/ab /a",
         "[A]b [A]"},
        {"long code first wins where it occurs", Faces({{"/ab", "[AB]"}, {"/a", "[A]"}}), "/ab /a /abc",
         "[AB] [A] [AB]c"},
        {"every occurrence", Faces({{"/x", "[X]"}}), "/x/x//x", "[X][X]/[X]"},
        {"a later code never matches in a face's HTML", Faces({{"/1", "<img src=1.gif>"}, {"img", "[I]"}}),
         "/1 img", "<img src=1.gif> [I]"},
        {"a code across a replaced face stays text", Faces({{"ab", "[AB]"}, {"xa", "[XA]"}}), "xab", "x[AB]"},
        {"a code with '<' matches its escaped form", Faces({{":<", "[SAD]"}}), "a:<b", "a[SAD]b"},
        {"a code never takes part of an entity", Faces({{"lt", "[LT]"}, {"t;", "[T]"}}), "<lt", "&lt;[LT]"},
        {"no faces, escaping only", Faces({}), "<&>", "&lt;&amp;&gt;"},
        {"empty code rows are left out", Faces({{"", "[E]"}, {"/e", "[E]"}}), "/e", "[E]"},
    };
    // The case name is streamed so a failure shows which case it was.
    for (const Case& c : cases) EXPECT_EQ(c.expected, Replaced(c.faces, c.text)) << c.name;
}

TEST(ChatHtmlFaces, CodesMatchOnlyWholeDoubleByteCharacters) {
    // "\x81\x61" is one character whose trail byte is 'a'.
    const ChatHtml::FaceSet letter = Faces({{"a", "[A]"}});
    EXPECT_EQ("\x81\x61[A]", Replaced(letter, "\x81\x61" "a"));
    // A code of a lead byte alone never splits a character.
    const ChatHtml::FaceSet lead = Faces({{"\x81", "[L]"}});
    EXPECT_EQ("\x81\x61", Replaced(lead, "\x81\x61"));
    // Codes made of whole double-byte characters match like single-byte ones, in the middle of
    // other double-byte text.
    const ChatHtml::FaceSet word = Faces({{G("大笑").c_str(), "[LAUGH]"}});
    EXPECT_EQ(G("我") + "[LAUGH]" + G("了"), Replaced(word, G("我大笑了")));
}

TEST(ChatHtmlFaces, FacesOnlyInTheMessageNeverInWrapperOrSpeaker) {
    // Codes that occur in the wrapper ("font", "</f") and in the name.
    const ChatHtml::FaceSet faces = Faces({{"font", "[F]"}, {"/f", "[SLASH-F]"}, {"bob", "[B]"}, {"br", "[BR]"}});
    // The speaker "bob" stays as text while the same code in the message becomes a face. The
    // colour 0, 0, 0 gives "#000000".
    const std::string line = ChatHtml::Line("bob /f font", 0, 0, 0, ChatHtml::Speaker::User("bob"), &faces);
    EXPECT_EQ("<font color=\"#000000\">bob" + G(" 说：<br>　") + "[B] [SLASH-F] [F]</font><br>", line);
    // System lines and lines without a speaker keep their codes as text.
    EXPECT_EQ(G("<font color=\"#000000\">【系统】bob</font><br>"),
              ChatHtml::Line("bob", 0, 0, 0, ChatHtml::Speaker::System(), &faces));
    EXPECT_EQ("<font color=\"#000000\">bob</font><br>",
              ChatHtml::Line("bob", 0, 0, 0, ChatHtml::Speaker::None(), &faces));
}

TEST(ChatHtmlFaces, ManyLinesLeaveNoStateBehind) {
    // The pair filter is reset after every line: a code seen in one line
    // must not be looked for (and wrongly matched) in the next.
    const ChatHtml::FaceSet faces = Faces({{"/q", "[Q]"}});
    EXPECT_EQ("[Q]", Replaced(faces, "/q"));
    EXPECT_EQ("/ q", Replaced(faces, "/ q"));
    EXPECT_EQ("q/", Replaced(faces, "q/"));
    // The last call repeats the first after two non-matching texts, so each result depends only on
    // its own text.
    EXPECT_EQ("[Q]", Replaced(faces, "/q"));
}

}  // namespace
