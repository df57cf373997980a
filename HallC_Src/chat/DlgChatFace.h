// DlgChatFace: the face picker. A plain pop-up the size of the face picture
// "chat\images\face.bmp" (24 x 24 cells, 10 per row, cell index = column +
// 10 x row); the cell under the mouse is framed in red. A click on a cell
// whose face code fits (at most 16 bytes) keeps the code and posts
// WM_CHAT_FACEMSG to the owner; any click, the mouse leaving the picker or
// the picker losing the focus hides it.
//
// The chat panel creates it once (Create) and shows it where it wants its
// bottom-right corner (SetDialogRightBottom, then ShowWindow).
#pragma once

#include "HallMessages.h"
#include "ChatTables.h"

#include "controls/CODBitmap.h"

#include <string>

class DlgChatFace : public CDialog {
public:
    static constexpr int kCell = 24;
    static constexpr int kColumns = 10;
    // Faces past this index are never picked.
    static constexpr unsigned kMaxIndex = 300;

    // `owner` receives the picks; it may be null (nothing is posted). The
    // face table "chat\face.txt" is read here.
    explicit DlgChatFace(CWnd* owner);
    ~DlgChatFace() override;

    // Creates the picker hidden from template 102 (a modeless pop-up).
    using CDialog::Create;
    BOOL Create(CWnd* parent);

    // Where the bottom-right corner goes each time the picker is shown.
    void SetDialogRightBottom(int x, int y);
    // Clears the highlight, hides the picker and forgets mouse tracking.
    void Hide();
    // The code picked last (code page 936), read on WM_CHAT_FACEMSG.
    const char* GetSelectFaceName() const { return m_selected.c_str(); }

    // The cell index of client point (x, y): x / 24 + (y / 24) x 10, the
    // face count for a point past the last face or beside the ten columns.
    static unsigned IndexAt(int x, int y, unsigned count);

    unsigned GetFaceCount() const { return m_count; }
    const CRect& GetHighlight() const { return m_highlight; }

    void OnOK() override { Hide(); }
    void OnCancel() override { Hide(); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnMouseMove(CPoint point);
    void OnClick();
    void Place();
    void Paint(CDC* dc);

    CWnd* m_owner;
    COD::CODBitmap m_bitmap;
    ChatFaceTable m_table;
    CRect m_highlight;
    bool m_tracking = false;
    unsigned m_index = 0;
    unsigned m_count = 0;
    std::string m_selected;
    CPoint m_anchor{0, 0};
};
