// The face picker, the action picker and the phrase editor driven as a
// user drives them: the mouse over the face grid, clicks on list lines
// and buttons, typed phrases; what they post to their owner and write.
#include "FacesFixture.h"

#include "DlgChatAction.h"
#include "DlgChatFace.h"
#include "DlgSetupChat.h"
#include "support/TestWindow.h"

#include <string>
#include <vector>

namespace {

using namespace facestest;

// Twelve faces; row 3 holds a 17-byte code, row 4 one of 16 bytes.
std::string TwelveFaces() {
    // Each line is a code, a tab and an img tag, ending in CRLF. The image number is i % 10, so
    // faces 10 and 11 reuse the pictures of faces 0 and 1.
    std::string file;
    for (int i = 0; i < 12; ++i) {
        std::string code = "/f" + std::to_string(i);
        // "/" plus 16 bytes makes a 17-byte code. The click test expects this face never to be
        // posted, while the 16-byte code of row 4 is.
        if (i == 3) code = "/" + std::string(16, 'x');
        if (i == 4) code = "/" + std::string(15, 'y');
        file += code + "\t<img src=\"images/f0" + std::to_string(i % 10) + ".bmp\">\r\n";
    }
    return file;
}

// Writes the twelve-face table after the base SetUp has copied the installation, replacing the
// installed chat/face.txt for these tests.
class FacePickerTest : public FacesTest {
protected:
    void SetUp() override {
        FacesTest::SetUp();
        ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("chat/face.txt"), TwelveFaces()));
    }

    // Shows the picker with its bottom-right corner at (600, 400).
    void Show(DlgChatFace& picker) {
        // The picker is placed by its bottom-right corner. With its 240×72 size, its top-left
        // lands at (360, 328).
        picker.SetDialogRightBottom(600, 400);
        picker.ShowWindow(SW_SHOW);
        // Pumping lets the show and move messages be handled before any mouse input is injected.
        platform::PumpMessages();
    }
    // Turns a point relative to the picker into screen coordinates, which is what the injected
    // mouse events are given.
    POINT At(DlgChatFace& picker, int x, int y) {
        RECT r{};
        picker.GetWindowRect(&r);
        return POINT{r.left + x, r.top + y};
    }
};

// Cells are 24 pixels, ten to a row. (50, 30) is column 50/24 = 2 of row 30/24 = 1, so index 1·10
// + 2 = 12. Any point off the grid, or any cell not below count, gives count itself: (239, 71) is
// cell 29, which becomes 12 when only 12 faces exist.
TEST_F(FacePickerTest, CellIndexFromThePoint) {
    struct Case {
        int x, y;
        unsigned count, index;
    } cases[] = {
        {0, 0, 30, 0},      {23, 23, 30, 0},    {24, 0, 30, 1},    {239, 0, 30, 9},
        {5, 24, 30, 10},    {50, 30, 30, 12},   {239, 71, 30, 29}, {50, 30, 12, 12},  // past the last face
        {239, 71, 12, 12},  {240, 0, 30, 30},   {-1, 5, 30, 30},   {0, 2000, 30, 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DlgChatFace::IndexAt(c.x, c.y, c.count), c.index) << c.x << "," << c.y << " of " << c.count;
}

TEST_F(FacePickerTest, AClickOnAFacePostsItsCode) {
    // The owner is the recording window that must receive WM_CHAT_FACEMSG.
    DlgChatFace picker(&m_owner);
    ASSERT_TRUE(picker.Create(&m_owner));
    // The 17-byte code still counts as one of the 12 faces, even though clicking it posts nothing.
    EXPECT_EQ(picker.GetFaceCount(), 12u);
    struct Case {
        const char* what;
        int x, y;
        std::string code;  // empty: nothing picked
    } cases[] = {
        {"first cell", 5, 5, "/f0"},
        {"second row", 50, 30, ""},  // cell 12: past the last face
        {"row two, last face", 30, 26, "/f11"},
        {"bottom-right corner", 239, 71, ""},
        {"a 17-byte code", 3 * 24 + 4, 4, ""},
        {"a 16-byte code", 4 * 24 + 4, 4, "/" + std::string(15, 'y')},
    };
    for (const Case& c : cases) {
        // The picker is shown again for every case, because each click hides it.
        Show(picker);
        RECT r{};
        picker.GetWindowRect(&r);
        EXPECT_EQ(r.right, 600) << c.what;
        EXPECT_EQ(r.bottom, 400) << c.what;
        EXPECT_EQ(r.right - r.left, 240) << c.what;
        EXPECT_EQ(r.bottom - r.top, 72) << c.what;
        // The record is cleared so that the counts below cover only this case's click.
        m_owner.Clear();
        platform::InjectMouse(platform::MouseAction::Move, At(picker, c.x, c.y));
        platform::PumpMessages();
        // The highlight is the 24-pixel cell under the pointer, its corner rounded down: (30, 26)
        // gives (24, 24). Cells past the last face are highlighted too, such as (48, 24) for (50,
        // 30).
        const CRect cell = picker.GetHighlight();
        EXPECT_EQ(cell.left, c.x - c.x % 24) << c.what;
        EXPECT_EQ(cell.top, c.y - c.y % 24) << c.what;
        EXPECT_EQ(cell.Width(), 24) << c.what;
        if (std::string(c.what) == "row two, last face") {
            EXPECT_TRUE(platform::SnapshotWindowPng(picker.m_hWnd, Snapshot("faces_picker.png")));
        }
        // A separate press and release make the click.
        platform::InjectMouse(platform::MouseAction::LeftDown, At(picker, c.x, c.y));
        platform::InjectMouse(platform::MouseAction::LeftUp, At(picker, c.x, c.y));
        platform::PumpMessages();
        EXPECT_FALSE(picker.IsWindowVisible()) << c.what;  // every click hides it
        // Hiding the picker also clears the highlight.
        EXPECT_TRUE(picker.GetHighlight().IsRectEmpty()) << c.what;
        if (c.code.empty()) {
            EXPECT_EQ(m_owner.Count(WM_CHAT_FACEMSG), 0) << c.what;
            continue;
        }
        ASSERT_EQ(m_owner.Count(WM_CHAT_FACEMSG), 1) << c.what;
        // The message carries no data. The owner reads the picked code back through
        // GetSelectFaceName.
        EXPECT_EQ(m_owner.Find(WM_CHAT_FACEMSG)->wParam, 0u);
        EXPECT_EQ(m_owner.Find(WM_CHAT_FACEMSG)->lParam, 0);
        EXPECT_EQ(std::string(picker.GetSelectFaceName()), c.code) << c.what;
    }
}

TEST_F(FacePickerTest, LeavingThePickerHidesItWithoutAPick) {
    DlgChatFace picker(&m_owner);
    ASSERT_TRUE(picker.Create(&m_owner));
    Show(picker);
    platform::InjectMouse(platform::MouseAction::Move, At(picker, 5, 5));
    platform::PumpMessages();
    ASSERT_TRUE(picker.IsWindowVisible());
    // (900, 700) lies outside the picker's rectangle (360,328)–(600,400). Leaving the picker hides
    // it and posts nothing.
    platform::InjectMouse(platform::MouseAction::Move, POINT{900, 700});
    platform::PumpMessages();
    EXPECT_FALSE(picker.IsWindowVisible());
    EXPECT_EQ(m_owner.Count(WM_CHAT_FACEMSG), 0);

    // Without an owner a click picks nothing either.
    DlgChatFace lonely(nullptr);
    ASSERT_TRUE(lonely.Create(&m_owner));
    Show(lonely);
    platform::InjectClick(At(lonely, 5, 5));
    platform::PumpMessages();
    EXPECT_STREQ(lonely.GetSelectFaceName(), "");
    EXPECT_FALSE(lonely.IsWindowVisible());
}

TEST_F(FacePickerTest, NoTableNoFaces) {
    // With the table removed the picker is created with zero faces, and a click on the first cell
    // posts nothing.
    testsupport::RemoveTree(m_dir.Path("chat/face.txt"));
    DlgChatFace picker(&m_owner);
    ASSERT_TRUE(picker.Create(&m_owner));
    EXPECT_EQ(picker.GetFaceCount(), 0u);
    Show(picker);
    platform::InjectClick(At(picker, 5, 5));
    platform::PumpMessages();
    EXPECT_EQ(m_owner.Count(WM_CHAT_FACEMSG), 0);
}

// The installation's own table: a face for every cell of its picture,
// each code pickable, each picture the page is to show present.
TEST_F(FacesTest, TheInstalledFacesFitTheirPicture) {
    // Uses the base fixture only, so the installed face.txt is read. The cell count comes from the
    // window size: with the 240×72 window and 24-pixel cells seen above, that is 10 × 3 = 30.
    DlgChatFace picker(&m_owner);
    ASSERT_TRUE(picker.Create(&m_owner));
    RECT r{};
    picker.GetWindowRect(&r);
    const int cells = ((r.right - r.left) / DlgChatFace::kCell) * ((r.bottom - r.top) / DlgChatFace::kCell);
    ChatFaceTable table;
    ASSERT_TRUE(table.Load("chat\\face.txt"));
    // The row count and the face count must both equal the cells, so no installed row may be
    // skipped.
    EXPECT_EQ(table.GetRowCount(), cells);
    ASSERT_EQ(table.GetFaces().size(), size_t(cells));
    for (const ChatFace& face : table.GetFaces()) {
        EXPECT_LE(face.code.size(), ChatFaceTable::kMaxCodeBytes) << face.cell;
        const size_t src = face.html.find("src=\"");
        ASSERT_NE(src, std::string::npos) << face.cell;
        // Takes the text between `src="` (five characters) and the next quote. That path is
        // checked relative to the chat folder.
        const std::string image = face.html.substr(src + 5, face.html.find('"', src + 5) - src - 5);
        EXPECT_TRUE(testsupport::FileExists(m_dir.Path("chat/" + image))) << image;
    }
}

class ActionPickerTest : public FacesTest {};

TEST_F(ActionPickerTest, EachListLinePicksItsRowAndColumn) {
    // The middle row has only two columns, so it is dropped. Each remaining action gives two list
    // lines, with its command shown on the first line only.
    ASSERT_TRUE(testsupport::WriteFile(
        m_dir.Path("chat/action.txt"),
        Gbk("鼓掌\t热烈鼓掌！\t站起来为大家鼓掌叫好！\r\n坏行\t少一列\r\n握手\t伸出手来。\t紧紧握住对手的手。\r\n")));
    DlgChatAction picker(&m_owner, 0);
    ASSERT_TRUE(picker.Create(&m_owner));
    picker.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    RECT r{};
    picker.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, DlgChatAction::kWidth);
    EXPECT_EQ(r.bottom - r.top, DlgChatAction::kHeight);
    COD::CODListCtrl& list = picker.GetList();
    // 2 actions × 2 lines.
    ASSERT_EQ(list.GetItemCount(), 4);
    struct Case {
        int line;
        const char* command;
        const char* text;
    } cases[] = {{0, "鼓掌", "热烈鼓掌！"}, {1, "", "站起来为大家鼓掌叫好！"}, {2, "握手", "伸出手来。"},
                 {3, "", "紧紧握住对手的手。"}};
    for (const Case& c : cases) {
        char16_t cell[128] = {};
        list.GetItemText(c.line, 0, cell, 128);
        EXPECT_EQ(platform::Utf16ToGbk(cell), Gbk(c.command)) << c.line;
        list.GetItemText(c.line, 1, cell, 128);
        EXPECT_EQ(platform::Utf16ToGbk(cell), Gbk(c.text)) << c.line;
    }
    // Selecting a line and pressing the send button posts one message, exposes that line's text,
    // hides the picker and clears the selection.
    for (const Case& c : cases) {
        // Shown again each round, because sending hides it.
        picker.ShowWindow(SW_SHOW);
        platform::PumpMessages();
        m_owner.Clear();
        list.SetItemState(c.line, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        if (c.line == 2) {
            EXPECT_TRUE(platform::SnapshotWindowPng(picker.m_hWnd, Snapshot("faces_action.png")));
        }
        ClickChild(picker.m_hWnd, DlgChatAction::kIdSend);
        platform::PumpMessages();
        EXPECT_EQ(m_owner.Count(WM_CHAT_ACTIONMSG), 1) << c.line;
        EXPECT_EQ(std::string(picker.GetSelectAction()), Gbk(c.text)) << c.line;
        EXPECT_FALSE(picker.IsWindowVisible()) << c.line;
        EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1) << c.line;  // the selection is reset
    }
    // A double click on a line picks it too.
    picker.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    m_owner.Clear();
    CRect line;
    // The line's bounds are converted to screen coordinates. 100 pixels in keeps the point well
    // inside the line.
    ASSERT_TRUE(list.GetItemRect(3, &line, LVIR_BOUNDS));
    list.ClientToScreen(&line);
    const POINT at{line.left + 100, (line.top + line.bottom) / 2};
    // Two clicks at the same point in quick succession make a double click.
    platform::InjectClick(at);
    platform::InjectClick(at);
    platform::PumpMessages();
    EXPECT_EQ(m_owner.Count(WM_CHAT_ACTIONMSG), 1);
    EXPECT_EQ(std::string(picker.GetSelectAction()), Gbk("紧紧握住对手的手。"));
    EXPECT_FALSE(picker.IsWindowVisible());
    // Nothing selected: "发送" picks nothing; "关闭" hides.
    picker.ShowWindow(SW_SHOW);
    platform::PumpMessages();
    m_owner.Clear();
    // With nothing selected, send posts nothing and the picker stays visible.
    ClickChild(picker.m_hWnd, DlgChatAction::kIdSend);
    platform::PumpMessages();
    EXPECT_EQ(m_owner.Count(WM_CHAT_ACTIONMSG), 0);
    EXPECT_TRUE(picker.IsWindowVisible());
    ClickChild(picker.m_hWnd, DlgChatAction::kIdClose);
    platform::PumpMessages();
    EXPECT_FALSE(picker.IsWindowVisible());
    EXPECT_EQ(m_owner.Count(WM_CHAT_ACTIONMSG), 0);
}

TEST_F(ActionPickerTest, TheInstalledActionsFillTheList) {
    DlgChatAction picker(&m_owner, 0);
    ASSERT_TRUE(picker.Create(&m_owner));
    EXPECT_GE(picker.GetTable().GetActions().size(), 2u);
    // The installed table must fill the list the same way, with two lines per action.
    EXPECT_EQ(size_t(picker.GetList().GetItemCount()), 2 * picker.GetTable().GetActions().size());
}

// Collects the dialog's messages instead of showing them, so the tests can compare the exact
// texts.
class RecordingSetupChat : public DlgSetupChat {
public:
    using DlgSetupChat::DlgSetupChat;
    std::vector<std::string> messages;

protected:
    void ShowMessage(const char* text) override { messages.push_back(text); }
};

class PhraseEditorTest : public FacesTest {
protected:
    static void SetEdit(HWND dialog, const std::u16string& text) {
        SetWindowTextW(GetDlgItem(dialog, DlgSetupChat::kIdEdit), text.c_str());
    }
    static int ListCount(HWND dialog) {
        return int(SendMessageW(GetDlgItem(dialog, DlgSetupChat::kIdList), LVM_GETITEMCOUNT, 0, 0));
    }
    static std::u16string EditText(HWND dialog) {
        char16_t text[512] = {};
        GetWindowTextW(GetDlgItem(dialog, DlgSetupChat::kIdEdit), text, 512);
        return text;
    }
    // The mask holds only LVIS_SELECTED, so the line is selected and its focus state is left as it
    // was.
    static void Select(HWND dialog, int line) {
        LVITEMW item{};
        item.state = LVIS_SELECTED;
        item.stateMask = LVIS_SELECTED;
        SendMessageW(GetDlgItem(dialog, DlgSetupChat::kIdList), LVM_SETITEMSTATE, WPARAM(line), LPARAM(&item));
    }
    // The tests compare this against "" while the file does not exist yet, so a missing file reads
    // as empty.
    std::string File() { return testsupport::ReadFile(m_dir.Path("cards/phrases.txt")); }
};

// Phrases must be 1 to 128 bytes in code page 936. 64 double-byte characters make exactly 128 and
// are accepted; one more byte makes 129 and is refused, as is an empty phrase.
TEST_F(PhraseEditorTest, PhrasesOfOneToOneHundredTwentyEightBytes) {
    // The game folder must exist before anything can be written into it.
    fs::create_directories(m_dir.Path("cards"));
    const std::u16string sixtyFour(64, u'好');  // 128 bytes in code page 936
    const std::string refused = Gbk("短语请控制在[1-128]字节之间！");
    struct Case {
        const char* what;
        std::u16string text;
        bool accepted;
    } cases[] = {
        {"empty", u"", false},
        {"64 double-byte characters", sixtyFour, true},
        {"one byte more", sixtyFour + u"!", false},
        {"ASCII", u"gg", true},
    };
    RecordingSetupChat editor("cards\\phrases.txt", nullptr, 0);
    // Built as a list so that each case adds one step that types and clicks, and one that checks
    // the result.
    std::vector<std::function<void(HWND)>> steps;
    // The file does not exist yet: the first phrase creates it.
    steps.push_back([&](HWND d) {
        EXPECT_EQ(ListCount(d), 0);
        EXPECT_FALSE(testsupport::FileExists(m_dir.Path("cards/phrases.txt")));
    });
    std::string expected;
    for (const Case& c : cases) {
        // Each step keeps its own copy of the case, while the editor and the expected text are
        // shared by reference.
        steps.push_back([&, c](HWND d) {
            editor.messages.clear();
            SetEdit(d, c.text);
            ClickChild(d, DlgSetupChat::kIdAdd);
        });
        steps.push_back([&, c](HWND d) {
            if (c.accepted) {
                // Only accepted phrases extend the expected file, each as GBK followed by CRLF.
                // After both, the file is the 128-byte line followed by "gg".
                expected += platform::Utf16ToGbk(c.text) + "\r\n";
                EXPECT_TRUE(editor.messages.empty()) << c.what;
                EXPECT_EQ(EditText(d), u"") << c.what;
            } else {
                // A refused phrase gives exactly one refusal message and leaves the file as it
                // was.
                EXPECT_EQ(editor.messages, std::vector<std::string>{refused}) << c.what;
            }
            EXPECT_EQ(File(), expected) << c.what;
        });
    }
    steps.push_back([&](HWND d) {
        EXPECT_EQ(ListCount(d), 2);
        EXPECT_TRUE(platform::SnapshotWindowPng(d, Snapshot("faces_phrases.png")));
        ClickChild(d, DlgSetupChat::kIdCancel);
    });
    RunSteps(editor, steps, IDCANCEL);
    // The phrase list stays readable after the modal loop has ended.
    EXPECT_EQ(editor.GetPhrases().size(), 2u);
}

TEST_F(PhraseEditorTest, DeletingTheOnlyPhraseLeavesAnEmptyFile) {
    ASSERT_TRUE(testsupport::WriteFile(m_dir.Path("cards/phrases.txt"), Gbk("你好\r\n")));
    RecordingSetupChat editor("cards\\phrases.txt", nullptr, 0);
    RunSteps(editor,
             {[&](HWND d) {
                  EXPECT_EQ(ListCount(d), 1);
                  // Delete with no selection shows a message and leaves the file untouched.
                  ClickChild(d, DlgSetupChat::kIdDelete);  // nothing selected
              },
              [&](HWND d) {
                  EXPECT_EQ(editor.messages, std::vector<std::string>{Gbk("请选择要删除的短语")});
                  EXPECT_EQ(File(), Gbk("你好\r\n"));
                  Select(d, 0);
                  ClickChild(d, DlgSetupChat::kIdDelete);
              },
              [&](HWND d) {
                  // Deleting the only phrase leaves an empty file rather than removing it.
                  EXPECT_EQ(File(), "");
                  EXPECT_EQ(ListCount(d), 0);
                  testsupport::PressKey(VK_ESCAPE);
              }},
             IDCANCEL);
}

TEST_F(PhraseEditorTest, APathOutsideTheGameIsNeverWritten) {
    // One relative path that climbs out of the scratch directory and one absolute path. Neither
    // may get a phrase listed or written.
    for (const char* path : {"..\\phrases.txt", "/phrases-refused.txt"}) {
        RecordingSetupChat editor(path, nullptr, 0);
        RunSteps(editor,
                 {[&](HWND d) {
                      SetEdit(d, u"hello");
                      ClickChild(d, DlgSetupChat::kIdAdd);
                  },
                  [&](HWND d) {
                      EXPECT_EQ(ListCount(d), 0) << path;
                      // The refused write is reported to the user exactly once.
                      EXPECT_EQ(editor.messages.size(), 1u) << path;  // the failure is told
                      ClickChild(d, DlgSetupChat::kIdCancel);
                  }},
                 IDCANCEL);
    }
    // The parent of the scratch directory must not have gained the file.
    EXPECT_FALSE(testsupport::FileExists(m_dir.Path("../phrases.txt")));
}

}  // namespace
