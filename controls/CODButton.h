// The kit's owner-drawn buttons. Each draws one cell of a strip of four
// (cell width = strip width / 4) into its parent's device context at its
// stored place, so lobby code moves buttons only through SetPlace.
//
//   cell  CODNormalButton                         CODCheckButton / CODRadioButton
//   0     normal                                  unchecked
//   1     mouse over                              checked
//   2     mouse over and pressed                  checked and disabled
//   3     disabled, or selected without the mouse unchecked and disabled
//
// Hover is tracked with TrackMouseEvent; tooltips come from the common
// controls; WM_RENDERTHEME re-tints the strip and redraws.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"
#include "controls/CODButtonCell.h"
#include "controls/CODFont.h"

#include <memory>
#include <string>

namespace COD {

class COD_API CODButton : public CButton {
public:
    CODButton();
    ~CODButton() override;

    // Replaces the strip; 0 when it cannot be loaded.
    int LoadBitmapW(const char* path, DWORD theme, DWORD key);
    void ReleaseBitmap();
    // Moves the window to (x, y) with the cell size and keeps the place.
    void SetPlace(int x, int y);
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    int GetPlaceX() const { return m_nPlaceX; }
    int GetPlaceY() const { return m_nPlaceY; }
    // 0 for an empty text; the tooltip is made on first use.
    int SetToolTipText(const char* text);
    // The button shows this cursor from now on.
    int SetCursor(HICON cursor);

    BOOL PreTranslateMessage(MSG* msg) override;
    // A double click is handled as a second button-down.
    virtual LRESULT DefWindowProcW(UINT message, WPARAM wParam, LPARAM lParam);

    int IsHover() const { return m_bHover; }
    CToolTipCtrl* GetToolTip() const { return m_pToolTip.get(); }
    CODThemeBitmap& GetStrip() { return m_bitmap; }

protected:
    void PreSubclassWindow() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Creates the window at (x, y) with the cell size.
    int CreateButton(const char16_t* text, int x, int y, CWnd* parent, UINT id, int visible);
    // Draws strip cell `cell` at the place, in the parent's context.
    void DrawCell(int cell);
    // Mouse messages reach the tooltip whichever loop runs (a plain pump
    // calls no PreTranslateMessage), once each.
    void RelayToToolTip(UINT message, WPARAM wParam, LPARAM lParam);

    int m_bHover = 0;
    CODThemeBitmap m_bitmap;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPlaceX = 0;
    int m_nPlaceY = 0;
    std::unique_ptr<CToolTipCtrl> m_pToolTip;
    HCURSOR m_hCursor = nullptr;
    int m_bUseCursor = 0;
    MSG m_relayed{};  // the last message PreTranslateMessage relayed
};

class COD_API CODNormalButton : public CODButton {
public:
    CODNormalButton() = default;
    ~CODNormalButton() override;

    int LoadButton(const char* stripPath, int x, int y, CWnd* parent, UINT id, DWORD theme, DWORD key, int visible);
    // A new strip with the current theme, resized at the stored place.
    int ChangeBitmap(const char* stripPath, DWORD key);
    // The caption drawn over the cell (black, centred).
    void SetBtnText(const char* text);
    void SetSelected(int selected) { m_bSelected = selected; }
    int GetSelected() const { return m_bSelected; }

    void DrawItem(LPDRAWITEMSTRUCT item) override;

private:
    std::string m_caption;
    bool m_hasCaption = false;
    CODFont m_font;
    int m_bSelected = 0;
};

class COD_API CODCheckButton : public CODButton {
public:
    CODCheckButton() = default;

    int LoadButton(const char* stripPath, int x, int y, CWnd* parent, UINT id, DWORD theme, DWORD key, int visible);
    void SetCheck(int check);
    int IsChecked() const { return m_bChecked; }

    void DrawItem(LPDRAWITEMSTRUCT item) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // What a button-down does to the flag: a check box toggles it.
    virtual void OnPress() { m_bChecked = !m_bChecked; }

    int m_bChecked = 0;
};

// Clicking checks it; clearing the others of a group is the parent's work.
class COD_API CODRadioButton : public CODCheckButton {
protected:
    void OnPress() override;
};

// A text link: the text in its colour on white, underlined under the mouse.
class COD_API CODTextButton : public CODButton {
public:
    CODTextButton() = default;

    int LoadButton(const char* text, int x, int y, CWnd* parent, UINT id, DWORD colour, int visible);
    void SetBtnText(const char* text);

    void DrawItem(LPDRAWITEMSTRUCT item) override;
    CODFont& GetNormalFont() { return m_font; }
    CODFont& GetHoverFont() { return m_hoverFont; }

private:
    void Measure();

    char m_szText[256] = {};
    CODFont m_font;
    CODFont m_hoverFont;
    COLORREF m_colour = 0xFF0000;
};

}  // namespace COD
