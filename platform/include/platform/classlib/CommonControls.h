// Class-library wrappers of the button, static, edit, combo box, IP address,
// list view, header, tree view, slider, progress bar and tooltip: thin
// members over the controls' messages.
#pragma once

#include "platform/PlatformApi.h"

#include "platform/CommCtrl.h"
#include "platform/classlib/ImageList.h"
#include "platform/classlib/Wnd.h"

#include <cstring>
#include <string>

// An owner-drawn button whose class overrides DrawItem draws itself: the
// parent's WM_DRAWITEM comes back to the button first. A button without its
// own DrawItem leaves the drawing to the parent.
class PLATFORM_API CButton : public CWnd {
public:
    // Each control class here has its destructor defined in the library: its
    // virtual table and type information live there once instead of in every
    // program and module that uses the class.
    ~CButton() override;
    using CWnd::Create;
    // CWnd::Create builds the control from this class name. The using declaration above keeps the
    // other CWnd::Create overloads callable, since declaring this one would otherwise hide them.
    BOOL Create(LPCWSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_BUTTONW, caption, style, rect, parent, id);
    }
    // BM_GETCHECK is sent with no arguments; its answer is narrowed to int.
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL pushed) { SendMessage(BM_SETSTATE, pushed); }
    // Only the low 16 bits of the window style are kept, which drops the high-word window bits.
    // For example, a style of 0x5000000B answers 0x000B.
    UINT GetButtonStyle() const { return static_cast<UINT>(GetStyle()) & 0xFFFFu; }
    // The new style travels in wParam and the redraw flag in lParam.
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    // BM_SETIMAGE carries the image type in wParam and the handle in lParam. The message's answer
    // is reinterpreted as a bitmap handle.
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    // Only the bitmap type is asked for, so an icon set through SetIcon is not what this call
    // requests.
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP)); }
    // This shares BM_SETIMAGE with SetBitmap; IMAGE_ICON in wParam is the only difference.
    HICON SetIcon(HICON icon) {
        return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
    }
    void Click() { SendMessage(BM_CLICK); }
    // The base version does no drawing; it only records that it declined. A subclass override that
    // draws never sets the flag, so OnChildNotify counts the item as drawn. Calling this base
    // version from an override hands the drawing back to the parent.
    void DrawItem(LPDRAWITEMSTRUCT) override { m_drawItemDeclined = true; }

protected:
    // Every message other than WM_DRAWITEM, and a WM_DRAWITEM with a null record, takes CWnd's
    // path unchanged.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message != WM_DRAWITEM || !lParam) return CWnd::OnChildNotify(message, wParam, lParam, result);
        // CWnd's own handling gets the first chance. When it handles the notification, DrawItem is
        // not called at all.
        if (CWnd::OnChildNotify(message, wParam, lParam, result)) return TRUE;
        // The flag is cleared before each call, so a decline from an earlier item cannot leak into
        // this one.
        m_drawItemDeclined = false;
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        // Answering FALSE lets the notification carry on to the parent, which then draws the item
        // itself.
        if (m_drawItemDeclined) return FALSE;
        // TRUE is stored in the result the sender of WM_DRAWITEM sees. The pointer may be null, in
        // which case only the return value reports the outcome.
        if (result) *result = TRUE;
        return TRUE;
    }

private:
    // Written only by the base DrawItem and read right after the DrawItem call in OnChildNotify.
    bool m_drawItemDeclined = false;
};

// A static control wrapper: text, bitmap and icon passed through the control's STM_ messages.
class PLATFORM_API CStatic : public CWnd {
public:
    using CWnd::Create;
    // The id may be left out, in which case 0xFFFF is passed on to CWnd::Create.
    BOOL Create(LPCWSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        return CWnd::Create(WC_STATICW, text, style, rect, parent, id);
    }
    // STM_SETIMAGE carries the image type in wParam and the handle in lParam.
    HBITMAP SetBitmap(HBITMAP bitmap) {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
    }
    HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }
    // The icon uses STM_SETICON with the handle in wParam, not STM_SETIMAGE. A bitmap set through
    // SetBitmap is therefore not touched here.
    HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

// Positions and limits count bytes in an edit made through CreateWindowExA
// (code page 936) and UTF-16 units in one made through CreateWindowExW.
class PLATFORM_API CEdit : public CWnd {
public:
    ~CEdit() override;
    using CWnd::Create;
    // The edit starts with empty text; the caller fills it after creation.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_EDITW, u"", style, rect, parent, id);
    }
    // Both LimitText and SetLimitText send EM_LIMITTEXT with the count in wParam; they differ only
    // in parameter type. The default 0 is passed through as-is.
    void LimitText(int chars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(chars)); }
    void SetLimitText(UINT chars) { SendMessage(EM_LIMITTEXT, chars); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    // The start travels in wParam and the end in lParam. EM_SCROLLCARET follows unless noScroll is
    // set, so the order is always select, then scroll.
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
        if (!noScroll) SendMessage(EM_SCROLLCARET);
    }
    // The packed form holds the start in the low word and the end in the high word. Each is
    // sign-extended through short, so 0x0005FFFF becomes start -1 and end 5.
    void SetSel(DWORD selection, BOOL noScroll = FALSE) {
        SetSel(static_cast<short>(LOWORD(selection)), static_cast<short>(HIWORD(selection)), noScroll);
    }
    // The control is handed the addresses of two DWORDs to fill. Both start at 0, so an edit that
    // writes nothing yields 0 and 0.
    void GetSel(int& start, int& end) const {
        DWORD s = 0, e = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        start = static_cast<int>(s);
        end = static_cast<int>(e);
    }
    // No output pointers are passed here, so only the message's answer is returned.
    DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
        SendMessage(EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    void SetPasswordChar(WCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, ch); }
    WCHAR GetPasswordChar() const { return static_cast<WCHAR>(SendMessage(EM_GETPASSWORDCHAR)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    int LineIndex(int line = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, static_cast<WPARAM>(line))); }
    int LineLength(int index = -1) const { return static_cast<int>(SendMessage(EM_LINELENGTH, static_cast<WPARAM>(index))); }
    int LineFromChar(int index = -1) const { return static_cast<int>(SendMessage(EM_LINEFROMCHAR, static_cast<WPARAM>(index))); }
    int GetFirstVisibleLine() const { return static_cast<int>(SendMessage(EM_GETFIRSTVISIBLELINE)); }
    // Copies line `line` into `buffer` (at most `max` units, not terminated).
    int GetLine(int line, LPWSTR buffer, int max) const {
        // A null buffer or a non-positive max answers 0 before anything is written into the
        // buffer.
        if (!buffer || max <= 0) return 0;
        *reinterpret_cast<WORD*>(buffer) = static_cast<WORD>(max);
        // The line above stores max in the buffer's first unit, where EM_GETLINE reads its
        // capacity; the line's text then overwrites it. max is cut to 16 bits, so 70000 becomes
        // 4464.
        return static_cast<int>(SendMessage(EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
    }
    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    void EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
    // WM_CLEAR is defined in WindowRecords.h when the platform headers lack it.
    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
};

class PLATFORM_API CComboBox : public CWnd {
public:
    ~CComboBox() override;
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_COMBOBOXW, u"", style, rect, parent, id);
    }
    // The answer of CB_ADDSTRING is returned as int, with the text pointer in lParam.
    int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, LPCWSTR text) {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    // The index is unsigned here, while the other combo box calls take int indexes.
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetLBTextLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index))); }
    // `text` must hold GetLBTextLen(index) + 1 units.
    int GetLBText(int index, LPWSTR text) const {
        return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    // Builds the CString form on top of the two raw calls. A negative length, which is an error
    // answer, yields an empty string without calling GetLBText.
    void GetLBText(int index, CString& text) const {
        const int length = GetLBTextLen(index);
        if (length < 0) {
            text = CString();
            return;
        }
        // One extra zeroed unit gives the control room for its terminator. For length 3, a buffer
        // of 4 units is made.
        std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
        GetLBText(index, buffer.data());
        // This cuts the terminator back off, so the CString holds exactly length units: 3 in the
        // example.
        buffer.resize(static_cast<size_t>(length));
        text = CString(std::move(buffer));
    }
    // The search starts after index `after`, which travels in wParam; the text travels in lParam.
    int FindString(int after, LPCWSTR text) const {
        return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
    }
    int FindStringExact(int after, LPCWSTR text) const {
        return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
    }
    int SelectString(int after, LPCWSTR text) {
        return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(after), reinterpret_cast<LPARAM>(text)));
    }
    DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
    int SetItemData(int index, DWORD_PTR data) {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
    BOOL LimitText(int chars) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, static_cast<WPARAM>(chars))); }
    // MAKELPARAM puts the start in the low word and the end in the high word of lParam, so each is
    // cut to 16 bits.
    BOOL SetEditSel(int start, int end) { return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(start, end))); }
    DWORD GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL)); }
    // The item index goes in wParam and the height in lParam.
    int SetItemHeight(int index, UINT height) {
        return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), height));
    }
    int GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
    int SetDroppedWidth(UINT width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, width)); }
};

class PLATFORM_API CIPAddressCtrl : public CWnd {
public:
    ~CIPAddressCtrl() override;
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_IPADDRESSW, u"", style, rect, parent, id);
    }
    BOOL IsBlank() const { return static_cast<BOOL>(SendMessage(IPM_ISBLANK)); }
    void ClearAddress() { SendMessage(IPM_CLEARADDRESS); }
    // Both answer how many fields hold a value.
    int GetAddress(BYTE& b1, BYTE& b2, BYTE& b3, BYTE& b4) const {
        // The address starts at 0, so if the control leaves it unwritten, all four bytes read 0.
        DWORD address = 0;
        const int filled = GetAddress(address);
        // The four fields are split out of the one DWORD with the *_IPADDRESS macros, which undo
        // the MAKEIPADDRESS packing used by SetAddress.
        b1 = static_cast<BYTE>(FIRST_IPADDRESS(address));
        b2 = static_cast<BYTE>(SECOND_IPADDRESS(address));
        b3 = static_cast<BYTE>(THIRD_IPADDRESS(address));
        b4 = static_cast<BYTE>(FOURTH_IPADDRESS(address));
        return filled;
    }
    int GetAddress(DWORD& address) const {
        // The control writes the packed address through the pointer in lParam. The answer is the
        // count of fields that hold a value.
        return static_cast<int>(SendMessage(IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)));
    }
    void SetAddress(DWORD address) { SendMessage(IPM_SETADDRESS, 0, static_cast<LPARAM>(address)); }
    void SetAddress(BYTE b1, BYTE b2, BYTE b3, BYTE b4) { SetAddress(static_cast<DWORD>(MAKEIPADDRESS(b1, b2, b3, b4))); }
    void SetFieldFocus(WORD field) { SendMessage(IPM_SETFOCUS, field); }
    // MAKEIPRANGE packs the low and high bounds into lParam, and the field index goes in wParam.
    void SetFieldRange(int field, BYTE low, BYTE high) { SendMessage(IPM_SETRANGE, static_cast<WPARAM>(field), MAKEIPRANGE(low, high)); }
};

class PLATFORM_API CHeaderCtrl : public CWnd {
public:
    ~CHeaderCtrl() override;
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_HEADERW, u"", style, rect, parent, id);
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
    // The wide HDITEMW form is used; the position goes in wParam and the record in lParam.
    int InsertItem(int pos, HDITEMW* item) { return static_cast<int>(SendMessage(HDM_INSERTITEMW, pos, reinterpret_cast<LPARAM>(item))); }
    BOOL GetItem(int pos, HDITEMW* item) const { return static_cast<BOOL>(SendMessage(HDM_GETITEMW, pos, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(int pos, HDITEMW* item) { return static_cast<BOOL>(SendMessage(HDM_SETITEMW, pos, reinterpret_cast<LPARAM>(item))); }
    BOOL GetItemRect(int index, RECT* rect) const { return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(rect))); }
    int HitTest(HDHITTESTINFO* info) const { return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
    // Both order calls send the count in wParam and the array in lParam, even though their
    // parameters are listed in opposite orders. The array must hold count ints.
    BOOL GetOrderArray(int* order, int count) const { return static_cast<BOOL>(SendMessage(HDM_GETORDERARRAY, count, reinterpret_cast<LPARAM>(order))); }
    BOOL SetOrderArray(int count, int* order) { return static_cast<BOOL>(SendMessage(HDM_SETORDERARRAY, count, reinterpret_cast<LPARAM>(order))); }
};

class PLATFORM_API CListCtrl : public CWnd {
public:
    ~CListCtrl() override;
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_LISTVIEWW, u"", style, rect, parent, id);
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    // The style goes in lParam with wParam 0; the message's answer is returned as a DWORD.
    DWORD SetExtendedStyle(DWORD style) { return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style)); }
    DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE)); }
    // LVCF_WIDTH and LVCF_SUBITEM are set only for non-negative values, so the -1 defaults leave
    // those fields out of the mask. For example, width 120 with subItem -1 gives TEXT, FMT and
    // WIDTH.
    int InsertColumn(int col, LPCWSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_FMT | (width >= 0 ? LVCF_WIDTH : 0) | (subItem >= 0 ? LVCF_SUBITEM : 0);
        // The record's text field is not const, so the caller's text is cast for insertion.
        c.pszText = const_cast<LPWSTR>(heading);
        c.fmt = format;
        c.cx = width;
        c.iSubItem = subItem;
        return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, col, reinterpret_cast<LPARAM>(&c)));
    }
    // LVIF_IMAGE joins the mask only for image >= 0, so the default -1 inserts text alone.
    int InsertItem(int item, LPCWSTR text, int image = -1) {
        LVITEMW it{};
        it.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
        it.iItem = item;
        it.pszText = const_cast<LPWSTR>(text);
        it.iImage = image;
        return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    }
    int InsertItem(const LVITEMW* item) { return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    // Only iSubItem and pszText are filled; the item index travels in wParam, and the mask is left
    // 0.
    BOOL SetItemText(int item, int subItem, LPCWSTR text) {
        LVITEMW it{};
        it.iSubItem = subItem;
        it.pszText = const_cast<LPWSTR>(text);
        return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it)));
    }
    // The caller's buffer and its capacity go in the record. The answer of LVM_GETITEMTEXTW is
    // returned as int.
    int GetItemText(int item, int subItem, LPWSTR text, int length) const {
        LVITEMW it{};
        it.iSubItem = subItem;
        it.pszText = text;
        it.cchTextMax = length;
        return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it)));
    }
    BOOL GetItem(LVITEMW* item) const { return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(const LVITEMW* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    // With only LVIF_PARAM in the mask, SetItem writes lParam and nothing else of the row.
    BOOL SetItemData(int item, DWORD_PTR data) {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = item;
        it.lParam = static_cast<LPARAM>(data);
        return SetItem(&it);
    }
    // A failed GetItem answers 0, which cannot be told apart from stored data of 0.
    DWORD_PTR GetItemData(int item) const {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = item;
        return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
    }
    // The first row after `start` (-1: from the first row) that matches
    // `find`, or -1.
    int FindItem(LVFINDINFOW* find, int start = -1) const {
        return static_cast<int>(SendMessage(LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(find)));
    }
    // The row index travels in wParam. The state and mask are the only fields filled in the
    // record.
    BOOL SetItemState(int item, UINT state, UINT mask) {
        LVITEMW it{};
        it.state = state;
        it.stateMask = mask;
        return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
    }
    UINT GetItemState(int item, UINT mask) const { return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, item, mask)); }
    // The state image index is compared with 2. SetCheck writes 2 for checked and 1 for unchecked,
    // so any other state image, 0 included, reads as unchecked.
    BOOL GetCheck(int item) const { return GetItemState(item, LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2); }
    BOOL SetCheck(int item, BOOL check = TRUE) { return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK); }
    int GetNextItem(int item, int flags) const { return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), flags)); }
    UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT)); }
    BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, item)); }
    BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    BOOL DeleteColumn(int col) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, col)); }
    int GetColumnWidth(int col) const { return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, col)); }
    // The width rides in the low word of lParam through MAKELPARAM, so it is cut to 16 bits.
    BOOL SetColumnWidth(int col, int cx) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, col, MAKELPARAM(cx, 0))); }
    // rect->left carries the code into the call, and the control writes the rectangle back over
    // it, so rect must not be null.
    BOOL GetItemRect(int item, RECT* rect, UINT code) const {
        rect->left = static_cast<LONG>(code);
        return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(rect)));
    }
    // On input, top carries the subitem and left the area; the result overwrites both.
    BOOL GetSubItemRect(int item, int subItem, int area, RECT& rect) const {
        rect.top = subItem;
        rect.left = area;
        return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, item, reinterpret_cast<LPARAM>(&rect)));
    }
    int HitTest(LVHITTESTINFO* info) const { return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
    int SubItemHitTest(LVHITTESTINFO* info) { return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info))); }
    // The caller's data goes in wParam and the comparison function in lParam.
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
        return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, data, reinterpret_cast<LPARAM>(compare)));
    }
    BOOL EnsureVisible(int item, BOOL) { return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, item)); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
    int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
    BOOL SetBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
    BOOL SetTextColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c))); }
    BOOL SetTextBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(c))); }
    // The list kind goes in wParam and the handle in lParam; the previous handle comes back as the
    // answer.
    HIMAGELIST SetImageList(HIMAGELIST list, int which) {
        return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list)));
    }
    // The control borrows the list; answers the object holding the one it had, if any.
    CImageList* SetImageList(CImageList* list, int which) {
        // A null list sends a null handle. FromHandle then maps the handle the control answers to
        // a CImageList object.
        return CImageList::FromHandle(SetImageList(list ? list->GetSafeHandle() : nullptr, which));
    }
    BOOL SetColumnOrderArray(int count, int* order) { return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNORDERARRAY, count, reinterpret_cast<LPARAM>(order))); }
    BOOL GetColumnOrderArray(int* order, int count) const { return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNORDERARRAY, count, reinterpret_cast<LPARAM>(order))); }
    HWND GetHeaderCtrl() const { return reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER)); }
};

class PLATFORM_API CTreeCtrl : public CWnd {
public:
    ~CTreeCtrl() override;
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(WC_TREEVIEWW, u"", style, rect, parent, id);
    }
    HTREEITEM InsertItem(const TVINSERTSTRUCTW* ins) { return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(ins))); }
    // Text-only insert. By default it adds the item last under the root.
    HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCTW ins{};
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT;
        ins.item.pszText = const_cast<LPWSTR>(text);
        return InsertItem(&ins);
    }
    // Sets both image indexes through TVIF_IMAGE and TVIF_SELECTEDIMAGE, alongside the text.
    HTREEITEM InsertItem(LPCWSTR text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        TVINSERTSTRUCTW ins{};
        ins.hParent = parent;
        ins.hInsertAfter = after;
        ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        ins.item.pszText = const_cast<LPWSTR>(text);
        ins.item.iImage = image;
        ins.item.iSelectedImage = selectedImage;
        return InsertItem(&ins);
    }
    BOOL DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item))); }
    // Deleting TVI_ROOT is how every item is removed.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM item, UINT code) { return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item))); }
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const { return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item))); }
    // These navigation calls pass a null item for codes that need no starting item.
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
    // Uses TVGN_CARET, the same code SelectItem sends, so it reads back what SelectItem set.
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
    UINT GetVisibleCount() const { return static_cast<UINT>(SendMessage(TVM_GETVISIBLECOUNT)); }
    UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
    BOOL SelectItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item))); }
    BOOL SelectDropTarget(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_DROPHILITE, reinterpret_cast<LPARAM>(item))); }
    // The hit point goes in the record, and the control fills in flags. Flags are copied out only
    // when the caller asks.
    HTREEITEM HitTest(POINT pt, UINT* flags = nullptr) const {
        TVHITTESTINFO info{};
        info.pt = pt;
        HTREEITEM item = reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
        if (flags) *flags = info.flags;
        return item;
    }
    // The item handle is copied into the first bytes of rect, where TVM_GETITEMRECT reads it. The
    // rectangle is then written back over it, so rect must not be null.
    BOOL GetItemRect(HTREEITEM item, RECT* rect, BOOL textOnly) const {
        std::memcpy(rect, &item, sizeof(item));
        return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(rect)));
    }
    BOOL GetItem(TVITEMW* item) const { return static_cast<BOOL>(SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    BOOL SetItem(TVITEMW* item) { return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
    UINT GetItemState(HTREEITEM item, UINT mask) const { return static_cast<UINT>(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask)); }
    // Only TVIF_STATE is in the mask, so SetItem changes the state bits named by the mask and
    // leaves the rest alone.
    BOOL SetItemState(HTREEITEM item, UINT state, UINT mask) {
        TVITEMW it{};
        it.mask = TVIF_STATE;
        it.hItem = item;
        it.state = state;
        it.stateMask = mask;
        return SetItem(&it);
    }
    // A failed GetItem answers 0, which is the same as stored data of 0.
    DWORD_PTR GetItemData(HTREEITEM item) const {
        TVITEMW it{};
        it.mask = TVIF_PARAM;
        it.hItem = item;
        return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
    }
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data) {
        TVITEMW it{};
        it.mask = TVIF_PARAM;
        it.hItem = item;
        it.lParam = static_cast<LPARAM>(data);
        return SetItem(&it);
    }
    HIMAGELIST SetImageList(HIMAGELIST list, int which) {
        return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, which, reinterpret_cast<LPARAM>(list)));
    }
    // The control borrows the list; answers the object holding the one it had, if any.
    CImageList* SetImageList(CImageList* list, int which) {
        return CImageList::FromHandle(SetImageList(list ? list->GetSafeHandle() : nullptr, which));
    }
    BOOL EnsureVisible(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item))); }
};

class PLATFORM_API CSliderCtrl : public CWnd {
public:
    ~CSliderCtrl() override;
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(TRACKBAR_CLASSW, u"", style, rect, parent, id);
    }
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    // wParam TRUE goes with the new position, which travels in lParam.
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    // The minimum is sent with FALSE, and only the maximum's message carries the caller's redraw
    // flag. A redraw, if asked for, therefore comes after both ends are set.
    void SetRange(int low, int high, BOOL redraw = FALSE) {
        SendMessage(TBM_SETRANGEMIN, FALSE, low);
        SendMessage(TBM_SETRANGEMAX, redraw, high);
    }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
    int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
    void GetChannelRect(RECT* rect) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect)); }
    void GetThumbRect(RECT* rect) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect)); }
};

class PLATFORM_API CProgressCtrl : public CWnd {
public:
    ~CProgressCtrl() override;
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create(PROGRESS_CLASSW, u"", style, rect, parent, id);
    }
    // MAKELPARAM packs the two shorts into lParam's low and high words. SetRange32 carries wider
    // bounds in wParam and lParam, for example 0 to 100000.
    void SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)); }
    void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    // The delta is sent with PBM_DELTAPOS; the message's answer is returned as int.
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

class PLATFORM_API CToolTipCtrl : public CWnd {
public:
    ~CToolTipCtrl() override;
    using CWnd::Create;
    // The tooltip is created as a popup at 0,0 with zero size. The parent's window handle is used
    // when a parent is given, and null otherwise.
    BOOL Create(CWnd* parent, DWORD style = 0) {
        return CWnd::CreateEx(0, TOOLTIPS_CLASSW, u"", WS_POPUP | style, 0, 0, 0, 0,
                              parent ? parent->GetSafeHwnd() : nullptr, nullptr);
    }
    void Activate(BOOL active) { SendMessage(TTM_ACTIVATE, active); }
    // Registers a tool in one of two ways. With a rectangle, the tool is that area of wnd, known
    // by id. Without one, the tool is wnd itself, known by its own handle.
    BOOL AddTool(CWnd* wnd, LPCWSTR text, const RECT* rect = nullptr, UINT_PTR id = 0) {
        TTTOOLINFOW info{};
        info.cbSize = sizeof(info);
        HWND owner = wnd ? wnd->GetSafeHwnd() : nullptr;
        if (rect) {
            info.hwnd = owner;
            info.uId = id;
            info.rect = *rect;
        } else {
            info.uFlags = TTF_IDISHWND;
            // A null wnd leaves both hwnd and uId null.
            info.hwnd = owner ? ::GetParent(owner) : nullptr;
            info.uId = reinterpret_cast<UINT_PTR>(owner);
        }
        // The record's text field is not const, so the caller's text is cast to fit it.
        info.lpszText = const_cast<LPWSTR>(text);
        return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
    }
    // The message is passed by pointer in lParam.
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    // The milliseconds ride in the low word of lParam, so values above 65535 are cut to 16 bits.
    void SetDelayTime(UINT which, int ms) { SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(ms, 0)); }
    int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
    void Pop() { SendMessage(TTM_POP); }
};
