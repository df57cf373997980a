// List boxes: _ZWndListBox draws rows of text in its client area (row
// height = font height + 1) beside its own vertical scroll bar (id 1) and
// reports choices to its parent window with WM_COMMAND (id,
// ZWND_NOTIFY_SELECT / ZWND_NOTIFY_DBLCLK). The current item is counted
// from the start of the list, so it stays the item the user picked however
// the list is scrolled. ZWndListBox_Simple holds fixed text slots;
// ZWndListBox a ZTextList, dropping its oldest eighth (at least one item)
// when full. A list box without a font ignores presses.
#pragma once

#include "Base/OstrelApi.h"

#include "Windows/OstrelWnd.h"

#include <memory>
#include <vector>

class ZTextList;
class ZWndScroll;

constexpr DWORD ZWNDLIST_FOLLOW = 0x1;
constexpr DWORD ZWNDLIST_DRAW = 0x2;
constexpr DWORD ZWNDLIST_WRAP = 0x200;
constexpr DWORD ZWNDLIST_HBAR = 0x400;
constexpr DWORD ZWNDLIST_VBAR = 0x800;
constexpr DWORD ZWNDLIST_CHOOSE = 0x1000;
constexpr DWORD ZWNDLIST_OWNS = 0x4000;

class OSTREL_API _ZWndListBox : public OstrelWnd {
public:
    _ZWndListBox() = default;
    ~_ZWndListBox() override;

    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];

    virtual void DrawList() = 0;
    virtual int GetUsed() = 0;

    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id);
    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, HWND parent, UINT id);
    void SetDefault();
    void CreateVScroll(LONG width);
    void CreateHScroll(LONG height);
    void SetVScrollSprite(ZSprite* skin, int index, RECT& r, bool key);
    void SetColor(DWORD text, DWORD selection) {
        m_dwTextColor = text;
        m_dwSelColor = selection;
    }
    int GetCur() const { return m_nCur; }
    void SetCur(int cur) { m_nCur = cur; }
    int GetTop() const { return m_nTop; }
    int GetRowsPerPage() const { return m_nPageRows; }
    LONG GetRowHeight() const;
    LONG SetHeight(LONG h) const;
    ZWndScroll* GetVScroll() const { return m_pVScroll.get(); }
    void Release();

    void DrawWndItem(RECT* rect) override;
    void ChangeSize(LONG w, LONG h) override;

    int OnLButtonDown(DWORD wParam, DWORD lParam);
    int OnMouseMove(DWORD wParam, DWORD lParam);
    int OnLButtonDblClk(DWORD wParam, DWORD lParam);
    int OnVScroll(DWORD wParam, DWORD lParam);
    int OnHScroll(DWORD wParam, DWORD lParam);

protected:
    // The item under (x, y), counted from the list's start, or -1.
    int HitItem(LONG x, LONG y);
    void Layout();
    // Prints one item at row offset y; returns the height it took.
    LONG PrintItem(const char* text, LONG y);

    DWORD m_dwSelColor = 0xF0F0F0F0;
    DWORD m_dwTextColor = 0;
    int m_nPageRows = 0;
    int m_nTop = 0;
    std::unique_ptr<ZWndScroll> m_pVScroll;
    std::unique_ptr<ZWndScroll> m_pHScroll;
    int m_nCur = -1;
};

class OSTREL_API ZWndListBox_Simple : public _ZWndListBox {
public:
    ZWndListBox_Simple() = default;
    ~ZWndListBox_Simple() override;

    // `count` slots of `length` bytes (texts are cut to length - 1).
    void CreateList(int count, int length);
    // Index outside the slots: nothing changes.
    void AddString(int index, const char* text, bool overwrite, bool insert);
    void DelString(int index);
    void DelString(const char* text);
    void Clear();
    // The current slot's text, or null without a current item.
    const char* GetCurString() const;
    const char* GetString(int index) const;
    int GetCount() const { return static_cast<int>(m_slots.size()); }
    int GetUsed() override;
    void DrawList() override;
    void Release();

private:
    int m_nSlotLen = 0;
    std::vector<char> m_block;
    std::vector<char*> m_slots;
};

class OSTREL_API ZWndListBox : public _ZWndListBox {
public:
    ZWndListBox() = default;
    ~ZWndListBox() override;

    void CreateList(int count, int length);
    void SetList(void* list);
    ZTextList* GetList() const { return m_pList; }
    void AddString(const char* text);
    void DelString(const char* text);
    void Clear();
    const char* GetCurString() const;
    int GetUsed() override;
    void DrawList() override;
    void Release();

private:
    void DropList();
    ZTextList* m_pList = nullptr;
};
