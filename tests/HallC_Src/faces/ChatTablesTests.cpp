// The face, action and phrase tables as files give them: short rows,
// the case of "chat\Face.txt", the two lines per action, phrase files
// rewritten whole, and phrase paths that must stay inside their game.
#include "ChatTables.h"

#include "platform/CodePage.h"

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

class ChatTablesTest : public ::testing::Test {
protected:
    ChatTablesTest() : m_dir("chattables", testsupport::ScratchDir::Enter::Yes) {}
    testsupport::ScratchDir m_dir;
};

TEST_F(ChatTablesTest, FaceRowsKeepTheirCellsWhenNeighboursAreSkipped) {
    // Row 1 lacks its picture, row 3 has an empty code, row 4 is wide.
    const std::string file = Gbk("/微笑\t<img a>\r\n/撇嘴\r\n/色\t<img c>\r\n\t<img d>\r\n/呆\t<img e>\textra\r\n");
    ChatFaceTable table;
    ASSERT_TRUE(table.LoadMemory(file.data(), file.size(), "face.txt"));
    EXPECT_EQ(table.GetRowCount(), 5);
    struct Case {
        int cell;
        const char* code;  // null: no face in that cell
        const char* html;
    } cases[] = {{0, "/微笑", "<img a>"}, {1, nullptr, nullptr}, {2, "/色", "<img c>"},
                 {3, nullptr, nullptr},   {4, "/呆", "<img e>"},   {5, nullptr, nullptr}, {-1, nullptr, nullptr}};
    for (const Case& c : cases) {
        const ChatFace* face = table.FindCell(c.cell);
        if (!c.code) {
            EXPECT_EQ(face, nullptr) << c.cell;
            continue;
        }
        ASSERT_NE(face, nullptr) << c.cell;
        EXPECT_EQ(face->code, Gbk(c.code));
        EXPECT_EQ(face->html, c.html);
    }
    ASSERT_EQ(table.GetFaces().size(), 3u);
    EXPECT_EQ(table.GetFaces()[2].cell, 4);
}

TEST_F(ChatTablesTest, TheProcessTableReadsFaceTxtWhateverItsCase) {
    // The installation holds "chat/face.txt"; the page asks for "chat\Face.txt".
    ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("chat/face.txt"), "/a\t<A>\r\n/b\t<B>\r\n"));
    ChatFaceTable& shared = GetChatFaceTable();
    const unsigned before = shared.GetGeneration();
    ASSERT_TRUE(shared.Load("chat\\Face.txt"));
    EXPECT_NE(shared.GetGeneration(), before);
    ASSERT_EQ(shared.GetFaces().size(), 2u);
    EXPECT_EQ(shared.GetFaces()[1].html, "<B>");
    // A missing file leaves no faces.
    ChatFaceTable missing;
    EXPECT_FALSE(missing.Load("chat\\none.txt"));
    EXPECT_EQ(missing.GetRowCount(), 0);
    EXPECT_TRUE(missing.GetFaces().empty());
    shared.Clear();
}

TEST_F(ChatTablesTest, ActionLinesMapToRowAndColumn) {
    const std::string file = Gbk("鼓掌\t热烈鼓掌！\t站起来鼓掌！\r\n短\t只有两列\r\n握手\t伸手。\t握紧。\r\n");
    ChatActionTable table;
    ASSERT_TRUE(table.LoadMemory(file.data(), file.size(), "action.txt"));
    ASSERT_EQ(table.GetActions().size(), 2u);  // the two-column row is skipped
    struct Case {
        int line;
        const char* text;
    } cases[] = {{0, "热烈鼓掌！"}, {1, "站起来鼓掌！"}, {2, "伸手。"}, {3, "握紧。"}, {4, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) {
        const std::string* text = table.TextOfLine(c.line);
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << c.line;
        } else {
            ASSERT_NE(text, nullptr) << c.line;
            EXPECT_EQ(*text, Gbk(c.text)) << c.line;
        }
    }
}

TEST_F(ChatTablesTest, PhrasesAreRewrittenWholeThroughATemporaryFile) {
    const std::string path = m_dir.Path("cards/phrases.txt");
    ASSERT_TRUE(testsupport::WriteFile(path, Gbk("你好\r\n\r\n再见\r\n")));
    std::vector<std::string> phrases;
    ASSERT_TRUE(ChatPhrases::Read("cards\\phrases.txt", phrases));
    EXPECT_EQ(phrases, (std::vector<std::string>{Gbk("你好"), Gbk("再见")}));  // the empty line is no phrase

    phrases.push_back(Gbk("快点吧"));
    ASSERT_TRUE(ChatPhrases::Write("cards\\phrases.txt", phrases));
    EXPECT_EQ(testsupport::ReadFile(path), Gbk("你好\r\n再见\r\n快点吧\r\n"));
    EXPECT_FALSE(testsupport::FileExists(path + ".new"));
    ASSERT_TRUE(ChatPhrases::Write("cards\\phrases.txt", {}));
    EXPECT_EQ(testsupport::ReadFile(path), "");
    // A folder that does not exist: nothing is written, nothing left behind.
    EXPECT_FALSE(ChatPhrases::Write("none\\phrases.txt", {"x"}));
    EXPECT_FALSE(testsupport::FileExists(m_dir.Path("none")));
}

TEST_F(ChatTablesTest, APhrasePathMustStayInsideItsGame) {
    struct Case {
        const char* value;
        bool accepted;
    } cases[] = {
        {"cards\\chat.txt", true},
        {"CARDS\\talk\\chat.txt", true},
        {"cards/chat.txt", true},
        {"chat.txt", false},                 // the installation itself
        {"poker\\chat.txt", false},          // another game
        {"cardsx\\chat.txt", false},         // a folder that only starts alike
        {"cards\\..\\Reslist.ini", false},
        {"..\\cards\\chat.txt", false},
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"C:\\cards\\chat.txt", false},
        {"cards\\*.txt", false},
        {"cards\\", false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("cards/config.txt"),
                                           std::string("main\tcards\\cards.so\r\nchatScript\t") + c.value + "\r\n"));
        EXPECT_EQ(ChatPhrases::PathFromConfig("cards\\config.txt"), c.accepted ? c.value : "") << c.value;
    }
    // No row, or no config: no phrase file.
    ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("cards/config.txt"), "main\tcards\\cards.so\r\n"));
    EXPECT_EQ(ChatPhrases::PathFromConfig("cards\\config.txt"), "");
    EXPECT_EQ(ChatPhrases::PathFromConfig("poker\\config.txt"), "");
}

}  // namespace
