// ZWndComboBox: a text field that drops a ZWndListBox_Simple (id 100)
// above or below itself; choosing an item makes it the chosen text and
// hides the list.
#pragma once

#include "Base/OstrelApi.h"

#include "Windows/ZWndListBox.h"

// Draws and owns its drop-down list, and keeps the chosen text in its own buffer rather than in a
// list slot.
class OSTREL_API ZWndComboBox : public OstrelWnd {
public:
    ZWndComboBox() = default;
    ~ZWndComboBox() override;

    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];

    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id, int listWidth,
                int listHeight, bool up);
    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, HWND parent, UINT id, int listWidth,
                int listHeight, bool up);
    // Only forwards to the embedded list, where texts longer than length - 1 bytes are cut.
    void CreateList(int count, int length) { m_list.CreateList(count, length); }
    void AddString(const char* text);
    void DelString(const char* text) { m_list.DelString(text); }
    // Points at the box's own buffer, not a list slot, so the text stays after DelString removes
    // the same item.
    const char* GetString() const { return m_szText; }
    ZWndListBox_Simple* GetList() { return &m_list; }
    void SetDefaultIndex(int index) { m_nDefaultIndex = index; }
    void setColor(DWORD colour) { m_dwTextColor = colour; }
    // Any nonzero value of the DWORD flag counts as dropped.
    bool IsDropped() const { return m_bDropped != 0; }
    void Release();

    void DrawWndItem(RECT* rect) override;
    bool IsIn(LONG x, LONG y) override;

    int OnLButtonDown(DWORD wParam, DWORD lParam);
    int OnCommand(DWORD wParam, DWORD lParam);

private:
    // Shared body of both Create overloads, used with either an OstrelWnd* or an HWND parent.
    template <class Parent>
    LONG CreateAny(const char* name, DWORD style, int x, int y, int w, int h, Parent parent, UINT id, int listWidth,
                   int listHeight, bool up);

    // Held by value, so the list is made and destroyed with the combo box.
    ZWndListBox_Simple m_list;
    char m_szText[256] = {};
    DWORD m_bDropped = 0;
    int m_nDefaultIndex = 0;
    DWORD m_dwTextColor = 0xFFFFFFFF;
};
