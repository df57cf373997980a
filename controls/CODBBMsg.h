// The kit's skinned message box: a text with the "common\info.bmp" icon,
// OK (id 49, answers 1) and optionally Cancel (id 50, answers 2; so does
// Esc), and an optional countdown that ends the box by itself: as Cancel
// when it has two buttons and Cancel is the default, else as OK. Shown
// from "common\default.ini" and template 131.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODDialog.h"

#include <string>

namespace COD {

enum _BBMSG_BTN { BBMSG_BTN_OK = 17, BBMSG_BTN_OKCANCEL = 18 };
enum _BBMSG_DEFAULT_BTN { BBMSG_DEFAULT_OK = 1, BBMSG_DEFAULT_CANCEL = 2 };

constexpr UINT kIdMessageOk = 49;
constexpr UINT kIdMessageCancel = 50;
constexpr UINT_PTR kMessageCountdownTimer = 128;

class COD_API CODBBMsg : public CODDialog {
    DECLARE_DYNAMIC(CODBBMsg)
public:
    // Texts in code page 936. A null `parent` means the active window.
    CODBBMsg(const char* text, const char* caption, int seconds, _BBMSG_BTN buttons, _BBMSG_DEFAULT_BTN defaultButton,
             DWORD theme, CWnd* parent);
    ~CODBBMsg() override;

    // Where no person sees the box and nothing else can answer it (see
    // platform::BoxesGoUnanswered), it is not shown: it is said on standard
    // error and its default button answers it, as a system box does; so
    // does one left waiting when the input script that could answer it ends.
    INT_PTR DoModal() override;

    // Esc and Cancel end the box with IDCANCEL.
    void OnCancel() override { CDialog::OnCancel(); }

    // The text drawn now: the message and, while counting, the seconds left.
    std::string FormatText() const;
    int GetSecondsLeft() const { return m_nSeconds; }
    const CRect& GetTextRect() const { return m_rcText; }
    CODCaptionButton& GetOkButton() { return m_btnOK; }
    CODCaptionButton& GetCancelButton() { return m_btnCancel; }

    // The text's extent: 1 + line feeds lines, and the longest line in
    // bytes, where a line after a line feed counts that line feed.
    struct TextExtent {
        int lines;
        int longest;
    };
    static TextExtent MeasureText(const std::string& text);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int CreateContent();
    void PlaceButtons();

    // The answer of its default button; AnswerUnseen also tells it on
    // standard error, for a box nobody saw.
    int DefaultAnswer() const;
    int AnswerUnseen() const;

    std::string m_text;
    bool m_modalRun = false;  // in DoModal: watches for the end of input scripts
    int m_nSeconds = 0;
    bool m_counting = false;
    CRect m_rcText;
    CODBitmap m_bmpIcon;
    CODFont m_textFont;
    CODCaptionButton m_btnOK;
    CODCaptionButton m_btnCancel;
    _BBMSG_BTN m_buttons;
    _BBMSG_DEFAULT_BTN m_default;
};

// Shows the message box modally (owner: the active window) and answers
// 1 (OK), 2 (Cancel or Esc), or -1 when it cannot be shown.
COD_API int BBMessage(const char* text, const char* caption, DWORD theme, int seconds, _BBMSG_BTN buttons,
                      _BBMSG_DEFAULT_BTN defaultButton);

}  // namespace COD
