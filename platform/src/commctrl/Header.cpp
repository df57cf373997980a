// The column header: items with text, format and width laid out in display
// order, a pressed look while the button is held, HDN_ITEMCLICK on release,
// and divider dragging that resizes the item on the left.
#include "commctrl/Common.h"

#include <algorithm>
#include <vector>

namespace platform::commctrl {

namespace {

// Half-width in pixels of the zone around each item's right edge that counts as its divider; an
// edge at x=100 takes presses from 96 to 104.
constexpr int kDividerSlop = 4;

// One column's stored attributes. The defaults apply to any field an insert leaves out of its
// mask, so a bare insert gives a 50-pixel, left-aligned text item with no image.
struct HeaderItem {
    int cxy = 50;
    std::u16string text;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM lParam = 0;
    int image = -1;
};

// Per-window state. Each entry of order is an index into items and each index appears once, so
// order stays a permutation of 0..items.size()-1 through insert, delete and HDM_SETORDERARRAY.
struct Header {
    std::vector<HeaderItem> items;
    std::vector<int> order;  // display position -> item index
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    // Item drawn sunken while the button is held, or -1 for none.
    int pressed = -1;
    int tracking = -1;  // item whose divider is dragged
    // trackStart is the mouse x at the press and trackWidth is the item's width at that moment;
    // every move derives the live width from both.
    int trackStart = 0;
    int trackWidth = 0;
};

// Walks the items in display order and sums their widths, so an item's rectangle depends on every
// item shown before it. With widths 50 and 80 and order {1,0}, item 0 spans x 80..130. An unknown
// index gives an empty rectangle.
RECT ItemRect(HWND hwnd, const Header& h, int index) {
    RECT client;
    GetClientRect(hwnd, &client);
    int x = 0;
    for (int pos = 0; pos < static_cast<int>(h.order.size()); ++pos) {
        int i = h.order[static_cast<size_t>(pos)];
        int w = h.items[static_cast<size_t>(i)].cxy;
        if (i == index) return RECT{x, 0, x + w, client.bottom};
        x += w;
    }
    return RECT{0, 0, 0, 0};
}

int HitTest(HWND hwnd, const Header& h, POINT pt, UINT* flags) {
    RECT client;
    GetClientRect(hwnd, &client);
    // Points above or below the strip hit nothing, whatever their x.
    if (pt.y < 0 || pt.y >= client.bottom) {
        *flags = pt.y < 0 ? HHT_ABOVE : HHT_BELOW;
        return -1;
    }
    int x = 0;
    for (int pos = 0; pos < static_cast<int>(h.order.size()); ++pos) {
        int i = h.order[static_cast<size_t>(pos)];
        int right = x + h.items[static_cast<size_t>(i)].cxy;
        // This test runs before the body test, so the slop band reports a divider on both sides of
        // the right edge. A point at x=48 in a 50-wide first item hits its divider, not its
        // header.
        if (std::abs(pt.x - right) <= kDividerSlop) {
            // The divider belongs to the item on its left.
            *flags = HHT_ONDIVIDER;
            return i;
        }
        if (pt.x >= x && pt.x < right) {
            *flags = HHT_ONHEADER;
            return i;
        }
        x = right;
    }
    *flags = pt.x < 0 ? HHT_TOLEFT : HHT_NOWHERE;
    return -1;
}

// Fills the client with the button face colour. It then draws each item left to right in display
// order, raised, or sunken and flat when pressed, and finally draws a raised edge over any space
// right of the last item.
void Paint(HWND hwnd, Header& h, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    platform::SelectedObject font(dc, FontOr(h.font));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    int x = 0;
    for (int i : h.order) {
        const HeaderItem& item = h.items[static_cast<size_t>(i)];
        RECT r{x, 0, x + item.cxy, client.bottom};
        x = r.right;
        // Zero-width items still advance x (by nothing) but draw nothing.
        if (r.right <= r.left) continue;
        if (i == h.pressed) {
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_FLAT);
        } else {
            DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_SOFT);
        }
        RECT text = r;
        // Text and image sit 6 pixels in from each side. A pressed item shifts its contents one
        // pixel down and right so it looks pushed.
        InflateRect(&text, -6, 0);
        if (i == h.pressed) OffsetRect(&text, 1, 1);
        // The image is drawn only when an image list is set, the item's format asks for an image
        // and the item has an index. The icon width plus 4 pixels is then taken from the text's
        // left side.
        if (h.images && (item.fmt & HDF_IMAGE) && item.image >= 0) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(h.images, &cx, &cy);
            // The icon is centred vertically: with a 20-high item and 16-high icons, its top is
            // (0+20-16)/2 = 2.
            ImageList_Draw(h.images, item.image, dc, text.left, (r.top + r.bottom - cy) / 2,
                           ILD_TRANSPARENT);
            text.left += cx + 4;
        }
        // Any justify value other than right or centre is drawn left-aligned.
        UINT align = (item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT    ? DT_RIGHT
                     : (item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER
                                                                  : DT_LEFT;
        DrawTextW(dc, item.text.c_str(), static_cast<int>(item.text.size()), &text,
                  align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (x < client.right) {
        // The filler reaches two pixels past the client, so its right border falls outside the
        // window.
        RECT rest{x, 0, client.right + 2, client.bottom};
        DrawEdge(dc, &rest, EDGE_RAISED, BF_RECT | BF_SOFT);
    }
}

// Sends a header notification for one item through Notify. pitem is null for clicks; for track and
// change notifications it points at a stack HDITEMW that carries only the width.
LRESULT NotifyItem(HWND hwnd, Header& h, UINT code, int index, HDITEMW* item = nullptr) {
    NMHEADERW nm{};
    nm.iItem = index;
    nm.iButton = 0;
    nm.pitem = item;
    (void)h;
    return Notify(hwnd, &nm.hdr, code);
}

// Fills only the fields the caller's mask asks for. HDI_ORDER gives the item's display position,
// found by searching order.
void GetItem(const Header& h, int i, HDITEMW* out) {
    const HeaderItem& item = h.items[static_cast<size_t>(i)];
    if (out->mask & HDI_WIDTH) out->cxy = item.cxy;
    if (out->mask & HDI_TEXT) CopyOut(item.text, out->pszText, out->cchTextMax);
    if (out->mask & HDI_FORMAT) out->fmt = item.fmt;
    if (out->mask & HDI_LPARAM) out->lParam = item.lParam;
    if (out->mask & HDI_IMAGE) out->iImage = item.image;
    if (out->mask & HDI_ORDER) {
        out->iOrder = static_cast<int>(std::find(h.order.begin(), h.order.end(), i) - h.order.begin());
    }
}

// Negative widths are stored as 0, and fields outside the mask keep their current values.
void SetItem(HeaderItem& item, const HDITEMW* in) {
    if (in->mask & HDI_WIDTH) item.cxy = std::max(0, in->cxy);
    if (in->mask & HDI_TEXT) item.text = TextIn(in->pszText);
    if (in->mask & HDI_FORMAT) item.fmt = in->fmt;
    if (in->mask & HDI_LPARAM) item.lParam = in->lParam;
    if (in->mask & HDI_IMAGE) item.image = in->iImage;
}

}  // namespace

// Window procedure. State is created on WM_NCCREATE and freed on WM_NCDESTROY, and messages that
// arrive before it exists go to DefWindowProcW. count is read once before the switch, so each case
// sees the item total from before its own change.
LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Header* h = StateOf<Header>(hwnd);
    if (!h && msg != WM_NCCREATE) return DefWindowProcW(hwnd, msg, wParam, lParam);
    const int count = h ? static_cast<int>(h->items.size()) : 0;
    switch (msg) {
    case WM_NCCREATE:
        AttachState(hwnd, new Header);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        FreeState(hwnd, h);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
        h->font = reinterpret_cast<HFONT>(wParam);
        // A nonzero lParam asks for an immediate repaint.
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(h->font);
    case WM_ERASEBKGND:
        // Returning 1 marks the background as handled, because Paint fills the whole client
        // itself.
        return 1;
    case WM_PAINT:
        return PaintMessage(hwnd, wParam, [&](HDC dc) { Paint(hwnd, *h, dc); });
    case HDM_GETITEMCOUNT:
        return count;
    case HDM_INSERTITEMW: {
        auto* in = reinterpret_cast<const HDITEMW*>(lParam);
        if (!in) return -1;
        // A wParam past the end appends: with 3 items, an index of 9 becomes 3.
        int at = std::clamp(static_cast<int>(wParam), 0, count);
        HeaderItem item;
        SetItem(item, in);
        h->items.insert(h->items.begin() + at, item);
        // Indexes at or after the insertion point move up by one before the new index is added,
        // which keeps order a permutation. Order {2,0,1} with an insert at 1 becomes {3,0,2} and
        // then gains 1.
        for (int& o : h->order) o += o >= at;
        // Without HDI_ORDER the new item is shown last; with it, the requested position is clamped
        // to 0..count.
        int pos = (in->mask & HDI_ORDER) ? std::clamp(in->iOrder, 0, count) : count;
        h->order.insert(h->order.begin() + pos, at);
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case HDM_DELETEITEM: {
        int at = static_cast<int>(wParam);
        if (at < 0 || at >= count) return FALSE;
        h->items.erase(h->items.begin() + at);
        // Removes the index from order and then shifts higher indexes down, mirroring the insert
        // step. Order {3,0,2,1} with item 2 deleted gives {3,0,1}, then {2,0,1}.
        h->order.erase(std::find(h->order.begin(), h->order.end(), at));
        for (int& o : h->order) o -= o > at;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case HDM_GETITEMW: {
        int at = static_cast<int>(wParam);
        auto* out = reinterpret_cast<HDITEMW*>(lParam);
        if (at < 0 || at >= count || !out) return FALSE;
        GetItem(*h, at, out);
        return TRUE;
    }
    case HDM_SETITEMW: {
        int at = static_cast<int>(wParam);
        auto* in = reinterpret_cast<const HDITEMW*>(lParam);
        if (at < 0 || at >= count || !in) return FALSE;
        SetItem(h->items[static_cast<size_t>(at)], in);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case HDM_GETITEMRECT: {
        int at = static_cast<int>(wParam);
        auto* out = reinterpret_cast<RECT*>(lParam);
        if (at < 0 || at >= count || !out) return FALSE;
        *out = ItemRect(hwnd, *h, at);
        return TRUE;
    }
    case HDM_HITTEST: {
        auto* info = reinterpret_cast<HDHITTESTINFO*>(lParam);
        if (!info) return -1;
        info->iItem = HitTest(hwnd, *h, info->pt, &info->flags);
        return info->iItem;
    }
    case HDM_SETIMAGELIST: {
        HIMAGELIST old = h->images;
        h->images = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(h->images);
    case HDM_ORDERTOINDEX: {
        int pos = static_cast<int>(wParam);
        // Out-of-range positions are returned unchanged.
        return pos >= 0 && pos < count ? h->order[static_cast<size_t>(pos)] : pos;
    }
    case HDM_GETORDERARRAY: {
        auto* out = reinterpret_cast<int*>(lParam);
        // The caller's count must equal the item count exactly, so the copy is known to fit the
        // buffer.
        if (!out || static_cast<int>(wParam) != count) return FALSE;
        std::copy(h->order.begin(), h->order.end(), out);
        return TRUE;
    }
    case HDM_SETORDERARRAY: {
        auto* in = reinterpret_cast<const int*>(lParam);
        if (!in || static_cast<int>(wParam) != count) return FALSE;
        // Sorting a copy and comparing it with 0..count-1 rejects both repeats and out-of-range
        // values: {0,0,2} fails because position 1 holds 0.
        std::vector<int> order(in, in + count);
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < count; ++i) {
            if (sorted[static_cast<size_t>(i)] != i) return FALSE;  // not a permutation
        }
        h->order = order;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    // Reports the header's height by moving the top of the caller's rectangle down by it. The
    // height is the font's line height plus 8 pixels, or 0 when the header is hidden.
    case HDM_LAYOUT: {
        auto* layout = reinterpret_cast<HDLAYOUT*>(lParam);
        if (!layout || !layout->prc) return FALSE;
        TEXTMETRICW tm{};
        {
            // The inner scope releases the DC and restores its font before the height is used.
            platform::WindowDc dc(hwnd);
            platform::SelectedObject font(dc.get(), FontOr(h->font));
            GetTextMetricsW(dc.get(), &tm);
        }
        int height = (GetWindowLongW(hwnd, GWL_STYLE) & HDS_HIDDEN) ? 0 : tm.tmHeight + 8;
        layout->prc->top += height;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        UINT flags = 0;
        int i = HitTest(hwnd, *h, POINT{XOf(lParam), YOf(lParam)}, &flags);
        // A press outside every item neither captures the mouse nor starts anything.
        if (i < 0) return 0;
        // Capture lets the later moves and the release reach this window even when the mouse
        // leaves it.
        SetCapture(hwnd);
        // A divider drag takes precedence over a press, and a press is shown only with
        // HDS_BUTTONS.
        if (flags == HHT_ONDIVIDER) {
            h->tracking = i;
            h->trackStart = XOf(lParam);
            h->trackWidth = h->items[static_cast<size_t>(i)].cxy;
            HDITEMW item{};
            item.mask = HDI_WIDTH;
            item.cxy = h->trackWidth;
            NotifyItem(hwnd, *h, HDN_BEGINTRACKW, i, &item);
        } else if (GetWindowLongW(hwnd, GWL_STYLE) & HDS_BUTTONS) {
            h->pressed = i;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case WM_MOUSEMOVE:
        if (h->tracking >= 0 && h->tracking < count) {
            // The width is the starting width plus the horizontal distance moved, floored at 0. An
            // item that was 100 wide when pressed at x=200 becomes 70 wide with the mouse at 170.
            int w = std::max(0, h->trackWidth + XOf(lParam) - h->trackStart);
            h->items[static_cast<size_t>(h->tracking)].cxy = w;
            HDITEMW item{};
            item.mask = HDI_WIDTH;
            item.cxy = w;
            NotifyItem(hwnd, *h, HDN_TRACKW, h->tracking, &item);
            // Both notifications go out on every move while dragging, and the new width is already
            // stored before either is sent.
            NotifyItem(hwnd, *h, HDN_ITEMCHANGEDW, h->tracking, &item);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_LBUTTONUP: {
        // Releasing the capture sends WM_CAPTURECHANGED, which forgets the
        // press: keep it first.
        const int tracking = h->tracking;
        const int pressed = h->pressed;
        h->tracking = -1;
        h->pressed = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        // Restored from the saved copies so the drag end or the click below can still be handled.
        h->tracking = tracking;
        h->pressed = pressed;
        if (h->tracking >= 0 && h->tracking < count) {
            HDITEMW item{};
            item.mask = HDI_WIDTH;
            item.cxy = h->items[static_cast<size_t>(h->tracking)].cxy;
            int i = h->tracking;
            // Tracking is cleared before HDN_ENDTRACKW, so a handler sees the drag as over; a
            // release that ends a drag never produces a click.
            h->tracking = -1;
            NotifyItem(hwnd, *h, HDN_ENDTRACKW, i, &item);
            return 0;
        }
        h->pressed = -1;
        if (pressed >= 0) {
            InvalidateRect(hwnd, nullptr, TRUE);
            UINT flags = 0;
            int i = HitTest(hwnd, *h, POINT{XOf(lParam), YOf(lParam)}, &flags);
            // A click is reported only when the release lands on the body of the same item, not on
            // its divider, so sliding off the item cancels it.
            if (i == pressed && flags == HHT_ONHEADER) NotifyItem(hwnd, *h, HDN_ITEMCLICKW, i);
        }
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Capture lost in any other way ends a press or drag without notifications.
        if (h->pressed >= 0) InvalidateRect(hwnd, nullptr, TRUE);
        h->pressed = -1;
        h->tracking = -1;
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

}  // namespace platform::commctrl
