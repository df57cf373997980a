// List boxes over fixed slots or a text list.
#include "Windows/ZWndListBox.h"

#include "Base/ZTextList.h"
#include "Windows/WndWidget.h"
#include "Windows/ZWndScroll.h"
#include "graphics/ZFont.h"
#include "graphics/ZGraph.h"
#include "graphics/ZSprite.h"
#include "platform/User.h"

#include <algorithm>
#include <cstring>
#include <new>

// List boxes share layout, scrolling, hit testing, the highlight and item printing in
// _ZWndListBox. Subclasses give the item count (GetUsed) and the drawing (DrawList):
// ZWndListBox_Simple keeps fixed-length slots in one block, and ZWndListBox uses a ZTextList it
// owns or borrows. m_nTop is the first shown item and m_nCur the current item, with -1 for none.
// The vertical bar child sends WM_VSCROLL, which OnVScroll turns into a new m_nTop.
const ZMessageFunc _ZWndListBox::messageEntries[] = {
    ZWND_MSG_BASE(OstrelWnd::messageEntries),
    ZWND_MSG(WM_LBUTTONDOWN, _ZWndListBox, OnLButtonDown),
    ZWND_MSG(WM_MOUSEMOVE, _ZWndListBox, OnMouseMove),
    ZWND_MSG(WM_LBUTTONDBLCLK, _ZWndListBox, OnLButtonDblClk),
    ZWND_MSG(WM_VSCROLL, _ZWndListBox, OnVScroll),
    ZWND_MSG(WM_HSCROLL, _ZWndListBox, OnHScroll),
    ZWND_MSG_END,
};

_ZWndListBox::~_ZWndListBox() { _ZWndListBox::Release(); }

// Defaults, layout and the vertical bar are only set up when the window was made.
LONG _ZWndListBox::Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id) {
    const LONG r = wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
    if (r == 0) SetDefault();
    return r;
}

LONG _ZWndListBox::Create(const char* name, DWORD style, int x, int y, int w, int h, HWND parent, UINT id) {
    const LONG r = wndwidget::Create(*this, name, style, x, y, w, h, parent, id);
    if (r == 0) SetDefault();
    return r;
}

// One pixel of spacing per row. Without a font this is 0, which turns off hit tests, paging and
// drawing.
LONG _ZWndListBox::GetRowHeight() const { return m_pFont ? m_pFont->GetHeight() + 1 : 0; }

// Rounds down to whole rows without changing the box, e.g. row 13 and 100 give 91.
LONG _ZWndListBox::SetHeight(LONG h) const {
    const LONG row = GetRowHeight();
    return row > 0 ? h / row * row : h;
}

// Leftover height is split so half goes above the rows, and the right edge leaves room for a bar
// as wide as the font is tall. Example: left 0, width 200, font 12, height 100 give right 187, 7
// page rows and a top margin of 4.
void _ZWndListBox::Layout() {
    const LONG row = GetRowHeight();
    const LONG fontH = m_pFont ? m_pFont->GetHeight() : 0;
    m_nPageRows = row > 0 ? static_cast<int>(GetHeight() / row) : 0;
    const LONG rest = row > 0 ? GetHeight() % row : 0;
    m_rcClient = RECT{m_rect.left + 6, m_rect.top + rest / 2, m_rect.left + 6 + (GetWidth() - fontH) - 7,
                      m_rect.bottom};
}

void _ZWndListBox::SetDefault() {
    AddState(ZWNDLIST_DRAW);
    Layout();
    CreateVScroll(m_pFont ? m_pFont->GetHeight() : 0);
}

// A bar that fails to create is dropped; added as a child it is drawn by DrawChildren and sends
// its scroll messages to this box.
void _ZWndListBox::CreateVScroll(LONG width) {
    if (m_pVScroll) return;
    AddState(ZWNDLIST_VBAR);
    m_pVScroll.reset(new (std::nothrow) ZWndScroll);
    if (!m_pVScroll) return;
    m_pVScroll->SetGraph(m_pGraph);
    m_pVScroll->SetZFont(m_pFont);
    m_pVScroll->SetVertical(true);
    if (m_pVScroll->Create("", WS_CHILD | WS_VISIBLE, m_rect.right - 9, m_rect.top, width, GetHeight(), this, 1) != 0) {
        m_pVScroll.reset();
        return;
    }
    AddChild(m_pVScroll.get());
}

// The horizontal bar runs along the bottom edge with id 2.
void _ZWndListBox::CreateHScroll(LONG height) {
    if (m_pHScroll) return;
    AddState(ZWNDLIST_HBAR);
    m_pHScroll.reset(new (std::nothrow) ZWndScroll);
    if (!m_pHScroll) return;
    m_pHScroll->SetGraph(m_pGraph);
    m_pHScroll->SetZFont(m_pFont);
    if (m_pHScroll->Create("", WS_CHILD | WS_VISIBLE, m_rect.left, m_rect.bottom - 1, GetWidth(), height, this, 2) !=
        0) {
        m_pHScroll.reset();
        return;
    }
    AddChild(m_pHScroll.get());
}

void _ZWndListBox::SetVScrollSprite(ZSprite* skin, int index, RECT& r, bool key) {
    if (m_pVScroll) m_pVScroll->SetSprite(skin, index, r, key);
}

// The bars are destroyed before the base Release.
void _ZWndListBox::Release() {
    m_pVScroll.reset();
    m_pHScroll.reset();
    OstrelWnd::Release();
}

// The vertical bar keeps its width and moves to the new right edge; layout is then redone for the
// new size.
void _ZWndListBox::ChangeSize(LONG w, LONG h) {
    OstrelWnd::ChangeSize(w, h);
    if (m_pVScroll) {
        const LONG barW = m_pVScroll->GetWidth();
        m_pVScroll->SetRect(m_rect.right - 9, m_rect.top, barW, GetHeight());
    }
    Layout();
}

// Example: m_nTop 5, a click 30 pixels below the client top and 13-pixel rows give item 7. Points
// outside the rows or past the item count give -1.
int _ZWndListBox::HitItem(LONG x, LONG y) {
    const LONG row = GetRowHeight();
    if (row <= 0) return -1;
    if (x < m_rcClient.left || x >= m_rcClient.right || y < m_rcClient.top || y >= m_rcClient.bottom) return -1;
    const int item = m_nTop + static_cast<int>((y - m_rcClient.top) / row);
    return item < GetUsed() ? item : -1;
}

// With ZWNDLIST_CHOOSE a click on empty space sets m_nCur to -1 and posts nothing. With only
// ZWNDLIST_FOLLOW the item picked by mouse moves is reported.
int _ZWndListBox::OnLButtonDown(DWORD, DWORD lParam) {
    if (IsHide() || IsDisable() || !m_pFont) return 0;
    const LONG x = wndwidget::X(lParam);
    const LONG y = wndwidget::Y(lParam);
    const bool inRows = x >= m_rcClient.left && x < m_rcClient.right;
    if (!inRows) return 0;  // the scroll bars get it through the routing
    if (m_dwState & ZWNDLIST_CHOOSE) m_nCur = HitItem(x, y);
    if ((m_dwState & (ZWNDLIST_FOLLOW | ZWNDLIST_CHOOSE)) && m_nCur >= 0)
        PostTo(::GetParent(m_hWnd), WM_COMMAND, m_nID, static_cast<LPARAM>(ZWND_NOTIFY_SELECT));
    return 0;
}

int _ZWndListBox::OnLButtonDblClk(DWORD, DWORD lParam) {
    if (IsHide() || IsDisable() || !m_pFont) return 0;
    const LONG x = wndwidget::X(lParam);
    if (x < m_rcClient.left || x >= m_rcClient.right) return 0;
    if (m_dwState & ZWNDLIST_CHOOSE) m_nCur = HitItem(x, wndwidget::Y(lParam));
    if (m_nCur >= 0) PostTo(::GetParent(m_hWnd), WM_COMMAND, m_nID, static_cast<LPARAM>(ZWND_NOTIFY_DBLCLK));
    return 0;
}

// Leaving the items keeps the last hovered item current.
int _ZWndListBox::OnMouseMove(DWORD, DWORD lParam) {
    if (IsHide() || IsDisable() || !m_pFont) return 0;
    if (!(m_dwState & (ZWNDLIST_FOLLOW | ZWNDLIST_CHOOSE))) return 0;
    const int item = HitItem(wndwidget::X(lParam), wndwidget::Y(lParam));
    if (item >= 0) m_nCur = item;
    return 0;
}

// The last top row leaves a full page shown, e.g. 20 items and 7 page rows give 13. A thumb
// position arrives as a row index, since the bar's area is set to count minus page rows. Codes
// other than the four handled are ignored.
int _ZWndListBox::OnVScroll(DWORD wParam, DWORD lParam) {
    const int last = std::max(0, GetUsed() - m_nPageRows);
    switch (wParam & 0xFFFF) {
        case SB_LINEUP:
            if (m_nTop > 0) --m_nTop;
            break;
        case SB_LINEDOWN:
            if (m_nTop < last) ++m_nTop;
            break;
        case SB_THUMBPOSITION:
            m_nTop = std::clamp(static_cast<int>(lParam), 0, last);
            break;
        case SB_BOTTOM:
            m_nTop = last;
            break;
        default:
            break;
    }
    return -1;
}

int _ZWndListBox::OnHScroll(DWORD, DWORD) { return -1; }

// Returns the height used. Too-wide text is cut at the client's right edge; with ZWNDLIST_WRAP it
// counts as textW/width+1 rows, e.g. 450 pixels in 180 take 3 rows.
LONG _ZWndListBox::PrintItem(const char* text, LONG y) {
    const LONG row = GetRowHeight();
    ZSprite* screen = m_pGraph->GetBackScreen();
    const LONG width = m_rcClient.right - m_rcClient.left;
    const LONG textW = m_pFont->GetStringWidth(text);
    if (textW <= width) {
        screen->Printf(m_pFont, m_rcClient.left, m_rcClient.top + y, m_dwTextColor, "%s", text);
        return row;
    }
    screen->Printf(m_pFont, m_rcClient.left, m_rcClient.top + y, m_dwTextColor, m_rcClient.right, "%s", text);
    if ((m_dwState & ZWNDLIST_WRAP) && width > 0) return (textW / width + 1) * row;
    return row;
}

// The highlight is drawn only when the current item is on the shown page, and one pixel taller
// than a row.
void _ZWndListBox::DrawWndItem(RECT*) {
    if (IsHide() || !m_pGraph) return;
    const LONG row = GetRowHeight();
    if (m_nCur >= m_nTop && m_nCur < m_nTop + m_nPageRows && row > 0) {
        const LONG y = m_rcClient.top + (m_nCur - m_nTop) * row;
        m_pGraph->GetBackScreen()->Clear(RECT{m_rcClient.left, y, m_rcClient.right, y + row + 1}, m_dwSelColor);
    }
    if ((m_dwState & ZWNDLIST_DRAW) && m_pFont && row > 0) DrawList();
    DrawChildren();
}

// ---- fixed slots --------------------------------------------------------------------------

ZWndListBox_Simple::~ZWndListBox_Simple() { ZWndListBox_Simple::Release(); }

// Sizes out of range leave the old list untouched. Every slot is `length` bytes of one block,
// terminator included.
void ZWndListBox_Simple::CreateList(int count, int length) {
    if (count <= 0 || length <= 0 || count > 100000 || length > 4096) return;
    m_block.assign(static_cast<size_t>(count) * static_cast<size_t>(length), '\0');
    m_slots.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) m_slots[static_cast<size_t>(i)] = m_block.data() + static_cast<size_t>(i) * length;
    m_nSlotLen = length;
}

// Indexes out of range are ignored. An empty slot, or overwrite, takes the text directly. Insert
// shifts later slots down by one and loses the last, e.g. with 4 slots and index 1 slots 2→3 and
// 1→2 before slot 1 is written.
void ZWndListBox_Simple::AddString(int index, const char* text, bool overwrite, bool insert) {
    const int count = GetCount();
    if (index < 0 || index >= count) return;
    char* slot = m_slots[static_cast<size_t>(index)];
    const size_t len = static_cast<size_t>(m_nSlotLen);
    if (!slot[0] || overwrite) {
        wndwidget::CopyText(slot, len, text);
        return;
    }
    if (!insert) return;
    for (int i = count - 1; i > index; --i) std::memcpy(m_slots[static_cast<size_t>(i)], m_slots[static_cast<size_t>(i - 1)], len);
    wndwidget::CopyText(slot, len, text);
}

// The slot is emptied in place; later items do not move up.
void ZWndListBox_Simple::DelString(int index) {
    if (index >= 0 && index < GetCount()) m_slots[static_cast<size_t>(index)][0] = '\0';
}

// Only the first match is emptied.
void ZWndListBox_Simple::DelString(const char* text) {
    if (!text) return;
    for (char* slot : m_slots)
        if (slot[0] && std::strcmp(slot, text) == 0) {
            slot[0] = '\0';
            return;
        }
}

void ZWndListBox_Simple::Clear() {
    for (char* slot : m_slots) slot[0] = '\0';
}

const char* ZWndListBox_Simple::GetString(int index) const {
    return index >= 0 && index < GetCount() ? m_slots[static_cast<size_t>(index)] : nullptr;
}

const char* ZWndListBox_Simple::GetCurString() const { return GetString(m_nCur); }

// Counts non-empty slots, wherever they sit.
int ZWndListBox_Simple::GetUsed() {
    int used = 0;
    for (const char* slot : m_slots)
        if (slot[0]) ++used;
    return used;
}

// Prints slot by slot from m_nTop until the client height is used, empty slots included.
void ZWndListBox_Simple::DrawList() {
    const LONG height = m_rcClient.bottom - m_rcClient.top;
    LONG y = 0;
    for (int i = std::max(0, m_nTop); i < GetCount() && y < height; ++i) y += PrintItem(m_slots[static_cast<size_t>(i)], y);
}

void ZWndListBox_Simple::Release() {
    m_slots.clear();
    m_block.clear();
    _ZWndListBox::Release();
}

// ---- a text list --------------------------------------------------------------------------

ZWndListBox::~ZWndListBox() { ZWndListBox::Release(); }

// A borrowed list is only forgotten.
void ZWndListBox::DropList() {
    if (m_dwState & ZWNDLIST_OWNS) delete m_pList;
    m_pList = nullptr;
    SubState(ZWNDLIST_OWNS);
}

// Does nothing while any list is set, borrowed or owned.
void ZWndListBox::CreateList(int count, int length) {
    if (m_pList) return;
    m_pList = new (std::nothrow) ZTextList(count, length);
    if (m_pList) AddState(ZWNDLIST_OWNS);
}

// The box does not delete a list given here.
void ZWndListBox::SetList(void* list) {
    DropList();
    m_pList = static_cast<ZTextList*>(list);
}

// Example: a full list of 100 drops 12; a current item of 20 becomes 8, one of 5 becomes -1, and a
// top row of 30 becomes 18. Down then steps the bar, whose SB_LINEDOWN moves m_nTop on by one.
void ZWndListBox::AddString(const char* text) {
    if (!m_pList || m_pList->GetMaxCount() <= 0) return;
    if (m_pList->IsFull()) {
        // The oldest items go; the current item and the first shown row
        // stay on the items they named.
        const int dropped = std::max(1, m_pList->GetMaxCount() / 8);
        m_pList->Remove(0, dropped);
        m_nCur = m_nCur >= dropped ? m_nCur - dropped : -1;
        m_nTop = std::max(0, m_nTop - dropped);
    }
    m_pList->Add(text);
    if ((m_dwState & ZWNDLIST_VBAR) && m_pVScroll) {
        m_pVScroll->SetArea(m_pList->GetCount() - m_nPageRows);
        m_pVScroll->Down();
    }
}

void ZWndListBox::DelString(const char* text) {
    if (m_pList) m_pList->Del(text);
}

void ZWndListBox::Clear() {
    if (m_pList) m_pList->Clear();
    m_nCur = -1;
    m_nTop = 0;
}

const char* ZWndListBox::GetCurString() const { return m_pList ? m_pList->GetData(m_nCur) : nullptr; }

int ZWndListBox::GetUsed() { return m_pList ? m_pList->GetCount() : 0; }

// Stops when another row would not fully fit or the list has no item at i.
void ZWndListBox::DrawList() {
    if (!m_pList) return;
    const LONG limit = (m_rcClient.bottom - m_rcClient.top) - (m_pFont->GetHeight() + 1);
    LONG y = 0;
    for (int i = std::max(0, m_nTop); y <= limit; ++i) {
        const char* text = m_pList->GetData(i);
        if (!text) break;
        y += PrintItem(text, y);
    }
}

void ZWndListBox::Release() {
    DropList();
    _ZWndListBox::Release();
}
