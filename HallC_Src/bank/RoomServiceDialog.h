// What the room's service dialogs share (the strong box and wallet, the
// prop sale, exchange and loudspeaker dialogs, the recharge dialog): the
// skinned base on "common\default.ini" with template 102, how such a
// dialog ends, its one-button messages, strict amount parsing, and the
// filtered edit box its amounts, ids and passwords are typed into.
//
// Ending: the room creates these dialogs modeless and keeps the object
// until it makes the next one, and some openers run them modally. "Ends
// with OK" (or cancelled) ends the modal loop of a modal run; a modeless
// dialog destroys its window instead, and the result stays readable
// (GetEndResult) as long as the object lives.
#pragma once

#include "controls/CODBitmap.h"
#include "controls/CODButton.h"
#include "controls/CODDialog.h"
#include "controls/CODEditBox.h"
#include "controls/CODFont.h"

#include "Base/ZType.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NetCore2 {
class GameServerClient;
}

namespace roomservice {

// Code page 936 of a UTF-8 literal.
std::string Gbk(const char* utf8);
// printf into code page 936: the format is UTF-8 (converted first), text
// arguments are code page 936 already.
std::string GbkPrintf(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));
// Bytes of a UTF-16 text in code page 936.
size_t GbkLength(const std::u16string& text);

// How a typed amount reads. Only decimal digits count: a sign, a blank,
// a letter or more digits than fit 32 bits make it Invalid.
enum class AmountRead { Empty, Invalid, Zero, AboveLimit, Ok };
// Reads `text` (8-bit) as an amount of 1..limit into `out` (0 unless Ok).
AmountRead ReadAmount(const std::string& text, int64_t limit, int64_t& out);
// Reads a user id (digits, 1..4294967295).
bool ReadUserId(const std::string& text, uint32_t& out);

// The add and subtract buttons' step for an amount limited by `limit`: 10
// to the power (decimal digits of the limit - 2), and 1 below 3 digits.
int64_t AmountIncrement(int64_t limit);
// One press of add (`up`) or subtract on `amount`: add only below the
// limit, capped at it; subtract only above 0, floored at 0. A press that
// does nothing gives the amount back.
int64_t StepAmount(int64_t amount, int64_t limit, bool up);

// True while my own record says a game is running (playing bit 0x20 set,
// watching bit 0x40 clear), read under the user table's lock.
bool MyGameRunning(NetCore2::GameServerClient* client);
// My money in hand and my stored (strong box or wallet) balance.
int64_t MyMoney(NetCore2::GameServerClient* client);
int64_t MyBankMoney(NetCore2::GameServerClient* client);

// Opens a page in the user's browser: only http and https addresses, and
// nothing else. Tests replace the opener; an empty function restores the
// shell's.
bool OpenWebPage(const std::string& url);
void SetWebPageOpener(std::function<bool(const std::string&)> opener);
// `pathTemplate` (one "%d" for the sort number, blanks around it trimmed)
// on the service web host; empty when there is no host.
std::string SortPageUrl(const char* pathTemplate);

// An edit box that accepts what its rule allows: digits only (typed,
// pasted or replaced; Backspace still works) or any text, at most
// `maxBytes` bytes in code page 936. An edit that would break the rule is
// refused whole, so nothing is ever cut.
class ServiceEdit : public COD::CODEditBox {
public:
    enum class Accept { Digits, Text };
    void SetRule(Accept accept, size_t maxBytes);
    // The text in code page 936, and setting it (not filtered).
    std::string GetText() const;
    void SetText(const std::string& text);
    // Empties the box and overwrites what it held first.
    void Wipe();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool Allowed(const std::u16string& text) const;

private:
    Accept m_accept = Accept::Text;
    size_t m_maxBytes = 0;
};

// The bank dialogs' page pictures, "<prefix>_normal.bmp", "_in.bmp" and
// "_out.bmp", drawn at (17, 43).
class PageBackgrounds {
public:
    enum class Page { Normal, In, Out };
    bool Load(const std::string& prefix, DWORD theme);
    void Draw(CDC& dc, Page page);

private:
    COD::CODThemeBitmap m_pictures[3];
};
// Gives a page button its "<base>_select.bmp" or "<base>_unselect.bmp".
void SelectPageButton(COD::CODNormalButton& button, const std::string& base, bool selected);

// One text a dialog paints: at a point (left-aligned from (x, y)) or
// centred across the dialog's width between `top` and `bottom`, in one of
// the dialog's three fonts.
enum class TextFont { Default, Label, Big };
struct PaintedText {
    std::string text;  // code page 936
    int x, y;          // left-aligned at (x, y); for centred text, y is the top
    int bottom;        // 0: left-aligned; else centred in y..bottom
    COLORREF colour;
    TextFont font;
    int wrapRight = 0;  // non-zero: wrapped in x..wrapRight from y down
};
constexpr COLORREF kGrey = RGB(70, 70, 70);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(2, 11, 204);

class RoomServiceDialog : public COD::CODDialog {
public:
    // `caption` in UTF-8.
    RoomServiceDialog(const char* caption, CWnd* parent, DWORD theme);
    ~RoomServiceDialog() override;

    INT_PTR DoModal() override;
    // IDOK or IDCANCEL once ended; 0 while open (or never shown).
    int GetEndResult() const { return m_endResult; }
    // Closing (caption button, Esc) ends as cancelled.
    void OnCancel() override { EndWith(IDCANCEL); }
    void OnOK() override {}
    // Enter clicks the default button once (and nothing else); after the
    // end it does nothing.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    // True once EndWith ran: late commands (a second Enter already queued)
    // are ignored.
    bool Ended() const { return m_endResult != 0; }
    // The skinned dialog's messages, with the steps below: creation makes
    // the fonts and then the dialog's controls; initialisation centres the
    // dialog and shows its first step; painting and commands go to the
    // dialog (no command once it has ended).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The dialog's own controls; -1 fails the creation.
    virtual int CreateControls() { return 0; }
    // Shows the first step; FALSE when it put the focus somewhere itself.
    virtual BOOL InitStep() { return TRUE; }
    virtual void Paint(CDC&) {}
    // A command (control id, notification code): true when handled.
    virtual bool OnCommandId(UINT, UINT) { return false; }

    // Ends the modal loop, or destroys a modeless dialog's window. The
    // caller must not touch the window after it.
    void EndWith(int result);
    // The one-button message box with caption "提示" (text UTF-8).
    void Tell(const char* utf8) const;
    void TellGbk(const std::string& text) const;
    // Creates one of the dialog's edit boxes (hidden unless `visible`).
    bool CreateEdit(ServiceEdit& box, const CRect& rect, UINT id, ServiceEdit::Accept accept, size_t maxBytes,
                    DWORD extraStyle = 0, bool visible = false);
    bool LoadButton(COD::CODNormalButton& button, const char* path, int x, int y, UINT id, const char* utf8Text,
                    bool visible);
    void Resize(int width, int height);
    // The default font, 宋体 18 and 黑体 30 (false when one cannot be made).
    bool CreateFonts();
    // Draws `texts` with those fonts; centred texts across `width`.
    void DrawTexts(CDC& dc, const std::vector<PaintedText>& texts, int width);
    // Add or subtract on an amount box limited by `limit` (below 0 counts
    // as 0); an empty or unreadable box counts as 0.
    static void StepAmountIn(ServiceEdit& box, int64_t limit, bool up);
    // Reads a filled amount box as 1..limit; otherwise tells `badUtf8`
    // (0 or unreadable) or `aboveLimitGbk`, focuses the box, false.
    bool CheckAmount(ServiceEdit& box, int64_t limit, const char* badUtf8, const std::string& aboveLimitGbk,
                     int64_t& amount);
    // The parent window given at construction, for the dialog's requests.
    CWnd* Owner() const { return m_owner; }

    COD::CODFont m_font, m_labelFont, m_bigFont;

private:
    CWnd* m_owner;
    bool m_modalRun = false;
    int m_endResult = 0;
};

}  // namespace roomservice
