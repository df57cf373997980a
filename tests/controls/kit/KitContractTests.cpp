// The kit as the room, chat, game and service windows call it: every form
// they use must exist, publicly, with the arguments they pass. The checks
// are made by the compiler; the runtime test covers the one form whose
// meaning differs from its neighbour (a source rectangle the caller keeps).
#include "controls/CODBBMsg.h"
#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODComboBox.h"
#include "controls/CODDialog.h"
#include "controls/CODEditBox.h"
#include "controls/CODFont.h"
#include "controls/CODINIScript.h"
#include "controls/CODListCtrl.h"
#include "controls/CODProgCtrl.h"
#include "controls/CODWndFrame.h"

#include "KitFixtures.h"

#include "support/Scratch.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace {

using namespace COD;

// Obj yields an lvalue of any kit type for use inside decltype only; its body calls std::declval,
// so it must never be evaluated.
template <typename T>
T& Obj() { return std::declval<T&>(); }

// True when the expression compiles; `R` is what it must answer.
#define KIT_CALL(R, expr) static_assert(std::is_convertible_v<decltype(expr), R>, #expr)
// KIT_FORM only demands that the expression compiles, whatever it answers, including void:
// std::void_t of any well-formed type is void, so the assertion holds exactly when the call is
// valid.
#define KIT_FORM(expr) static_assert(std::is_void_v<std::void_t<decltype(expr)>>, #expr)

// These constants only supply argument types to the unevaluated calls below; none of them is
// dereferenced.
CDC* const dc = nullptr;
CWnd* const parent = nullptr;
const CRect rect;
const RECT plainRect{};

// The message box, as a call and as an object.
KIT_CALL(int, BBMessage("text", "caption", DWORD(0), 10, BBMSG_BTN_OKCANCEL, BBMSG_DEFAULT_CANCEL));
// The object form takes the seconds before the button kinds and the colour after them, while
// BBMessage takes the colour third and the seconds fourth.
static_assert(std::is_constructible_v<CODBBMsg, const char*, const char*, int, _BBMSG_BTN, _BBMSG_DEFAULT_BTN, DWORD,
                                      CWnd*>);
KIT_FORM(Obj<CODBBMsg>().DoModal());

// Pictures.
KIT_CALL(int, Obj<CODBitmap>().Init("a.bmp", DWORD(0xFF00FF)));
// Init also has a form that takes a number in place of a file name.
KIT_CALL(int, Obj<CODBitmap>().Init(UINT(131)));
KIT_CALL(int, Obj<CODBitmap>().LoadPNG("a.png"));
// Draw takes a destination rectangle, then the x and y offset in the picture to copy from, then a
// raster operation.
KIT_CALL(int, Obj<CODBitmap>().Draw(dc, rect, 0u, 0u, DWORD(SRCCOPY)));
KIT_CALL(int, Obj<CODBitmap>().IsValidate());
KIT_CALL(int, Obj<CODBitmap>().GetBitmapW() + Obj<CODBitmap>().GetBitmapH());
KIT_CALL(int, Obj<CODThemeBitmap>().Init("a.bmp", DWORD(0), DWORD(0xFF00FF)));
KIT_CALL(int, Obj<CODThemeBitmap>().IsValidate());
KIT_CALL(int, Obj<CODThemeBitmap>().Draw(dc, rect, 0u, 0u, DWORD(SRCCOPY)));
// DrawStretch accepts both plain RECTs and CRects; the runtime test at the end covers what an
// all-zero source rectangle means.
KIT_CALL(int, Obj<CODThemeBitmap>().DrawStretch(dc, plainRect, plainRect));
KIT_CALL(int, Obj<CODThemeBitmap>().DrawStretch(dc, rect, CRect(0, 0, 0, 0)));
KIT_CALL(int, Obj<CODThemeBitmap>().RenderTheme(DWORD(0)));

// Buttons.
KIT_CALL(int, Obj<CODCheckButton>().LoadButton("c.bmp", 0, 0, parent, 1u, DWORD(0), DWORD(0xFF00FF), 1));
KIT_FORM(Obj<CODCheckButton>().SetCheck(true));
KIT_CALL(int, Obj<CODCheckButton>().IsChecked());
KIT_CALL(int, Obj<CODNormalButton>().LoadButton("b.bmp", 0, 0, parent, 1u, DWORD(0), DWORD(0xFF00FF), 1));
KIT_CALL(int, Obj<CODNormalButton>().ChangeBitmap("b.bmp", DWORD(0xFF00FF)));
KIT_CALL(int, Obj<CODNormalButton>().SetToolTipText("tip"));
KIT_FORM(Obj<CODNormalButton>().SetBtnText("text"));
KIT_FORM(Obj<CODButton>().SetPlace(1, 2));
KIT_CALL(int, Obj<CODTextButton>().LoadButton("link", 0, 0, parent, 1u, DWORD(0xFF0000), 1));

// The dialog base.
static_assert(std::is_constructible_v<CODDialog, const char*, const char*, UINT, CWnd*, DWORD>);
// A shorter constructor leaves out the UINT and the parent window.
static_assert(std::is_constructible_v<CODDialog, const char*, const char*, DWORD>);
KIT_FORM(Obj<CODDialog>().GetClientRect(std::declval<LPRECT>()));
KIT_FORM(Obj<CODDialog>().SetCaption("caption"));
KIT_FORM(Obj<CODDialog>().SetDefaultButton(1u));
KIT_FORM(Obj<CODDialog>().OnOK());
KIT_FORM(Obj<CODDialog>().OnCancel());
// PreTranslateMessage must be callable from outside the class, which means public, and must answer
// a BOOL.
KIT_CALL(BOOL, Obj<CODDialog>().PreTranslateMessage(std::declval<MSG*>()));

// Child controls.
KIT_CALL(BOOL, Obj<CODEditBox>().Create(DWORD(WS_CHILD), rect, parent, 1u));
KIT_FORM(Obj<CODEditBox>().SetThemeColor(DWORD(0)));
KIT_CALL(BOOL, Obj<CODComboBox>().Create(DWORD(WS_CHILD | CBS_DROPDOWNLIST), rect, parent, 1u));
KIT_CALL(int, Obj<CODListCtrl>().CreateList("h.bmp", "a.bmp", DWORD(LVS_REPORT), rect, parent, 1u, DWORD(0)));
// GetHeadCtrl must return a pointer whose SetSortColumn accepts two ints.
KIT_FORM(Obj<CODListCtrl>().GetHeadCtrl()->SetSortColumn(1, 1));
KIT_CALL(int, Obj<CODHeaderCtrl>().GetSortColumn() + Obj<CODHeaderCtrl>().IsAscending());
KIT_FORM(Obj<CODProgCtrl>().SetPos(5));

// Fonts and the INI reader.
KIT_CALL(int, Obj<CODFont>().CreateFontW());
KIT_CALL(int, Obj<CODFont>().CreateFontW("face", 12, true, DWORD(0)));
KIT_CALL(int, Obj<CODFont>().DrawTextW(dc, "text", 1u, 2u, DWORD(0)));
// This form is checked with a modifiable CRect lvalue from Obj rather than the const rect above.
KIT_CALL(int, Obj<CODFont>().DrawTextA(dc, "text", Obj<CRect>(), UINT(DT_LEFT), DWORD(0)));
KIT_CALL(UINT, Obj<CODFont>().GetFontWidth("text"));
KIT_CALL(int, Obj<CODINIScript>().InitINIFile("skin.ini"));

// The frame.
KIT_CALL(int, Obj<CODWndFrame>().Create("title", rect, parent, 1u, DWORD(0)));
KIT_FORM(Obj<CODWndFrame>().ExitWindow());
KIT_FORM(Obj<CODWndFrame>().GetClientRect(std::declval<LPRECT>()));

// A 2x1 picture, red then blue, is stretched onto a 4x1 canvas with an all-zero source rectangle;
// each source pixel then covers two destination pixels, which shows that the zero source selects
// the whole picture.
TEST(KitContract, AStretchFromAKeptEmptySourceDrawsTheWholePicture) {
    testsupport::ScratchDir dir("kitcontract");
    const std::string path = dir.Path("two.bmp");
    ASSERT_TRUE(testsupport::WriteFile(path, kittest::Bmp24(kittest::Picture(2, 1, {0xFF0000, 0x0000FF}))));
    CODThemeBitmap picture;
    // Theme 0 and transparency key 0 are passed, so the red and blue pixels are drawn as they are.
    ASSERT_EQ(picture.Init(path.c_str(), 0, 0), 1);
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    CBitmap canvas;
    // The canvas is 4 pixels wide, 1 tall, with one plane at 32 bits per pixel, and is selected
    // into the memory DC so that GetPixel reads it back.
    ASSERT_TRUE(canvas.CreateBitmap(4, 1, 1, 32, nullptr));
    auto* old = memory.SelectObject(&canvas);
    const RECT keep{0, 0, 0, 0};
    EXPECT_EQ(picture.DrawStretch(&memory, RECT{0, 0, 4, 1}, keep), 1);
    EXPECT_EQ(memory.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(memory.GetPixel(1, 0), RGB(255, 0, 0));
    EXPECT_EQ(memory.GetPixel(2, 0), RGB(0, 0, 255));
    EXPECT_EQ(memory.GetPixel(3, 0), RGB(0, 0, 255));
    // The original bitmap is put back so that the canvas is no longer selected when it and the DC
    // are destroyed.
    memory.SelectObject(old);
}

}  // namespace
