// A lobby-like window built on the headless window system.
//
// Usage: platform_gdi_sample [snapshot.png]
// Builds a captioned main window with a toolbar of owner-painted buttons, a
// room list, a picture drawn from a DIB with a colour-keyed sprite and an
// alpha-blended badge, clicks the "进入房间" button through injected input,
// and saves the window (and the whole screen) as PNG files. Without an
// argument the files go to a fresh temporary directory. Exits non-zero when
// the click does not reach the button or a snapshot cannot be written.
#include "platform/Windows.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Per-button state that ButtonProc reads through GWLP_USERDATA; label points at a literal owned by
// main, and each element lives in main's states array, which must outlive the button windows.
struct ButtonState {
    const char16_t* label;
    // Set on button-down and cleared on button-up, so only a press that began on this button
    // counts as a click when it is released.
    bool pressed = false;
    // Completed clicks; main requires exactly 1 on the first button and 0 on the second, and any
    // nonzero count adds a check mark to the painted label.
    int clicks = 0;
};

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Null while the window is still being created, because main stores the pointer only after
    // CreateWindowExW returns; every branch tests it.
    auto* state = reinterpret_cast<ButtonState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (msg) {
    case WM_LBUTTONDOWN:
        if (state) state->pressed = true;
        // Capture makes the button-up reach this button even if the pointer has left it by then.
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP:
        // A button-up with no earlier press here sends no command and leaves clicks unchanged.
        if (state && state->pressed) {
            state->pressed = false;
            ++state->clicks;
            // Low word carries the control id given at creation (100 + i), high word 0; MainProc
            // handles any WM_COMMAND the same way, whichever button sent it.
            SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetWindowLongW(hwnd, GWLP_ID), 0),
                         reinterpret_cast<LPARAM>(hwnd));
        }
        // Capture is released on every button-up, including one that did not count as a click.
        ReleaseCapture();
        // Repaint so the edge turns raised again and a new check mark shows.
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        const bool down = state && state->pressed;
        // BF_MIDDLE fills the interior as well, so the whole face is repainted on every WM_PAINT.
        DrawEdge(dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_MIDDLE);
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        // The pressed label moves one pixel right and down to match the sunken edge.
        if (down) OffsetRect(&r, 1, 1);
        // Copied into a string so the check mark can be appended without touching the shared
        // label.
        std::u16string label = state ? state->label : u"";
        if (state && state->clicks) label += u" ✓";
        DrawTextW(dc, label.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// A 64x48 gradient with a magenta-keyed sprite and a translucent badge.
void DrawPicture(HDC dc, int x, int y) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = 48;  // bottom-up, as files store it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    // 64 pixels * 3 bytes = 192 bytes per row, already a multiple of 4, so rows need no padding
    // and the buffer is exactly 192 * 48 bytes.
    std::vector<BYTE> bits(size_t(64 * 3) * 48);
    for (int row = 0; row < 48; ++row)
        for (int col = 0; col < 64; ++col) {
            // Bytes are blue, green, red; with a positive height row 0 is the bottom line.
            BYTE* p = &bits[size_t(row * 64 * 3 + col * 3)];
            p[0] = BYTE(120 + row * 2);  // blue grows upwards
            // Green ends at 63 * 3 = 189 and blue at 120 + 47 * 2 = 214, so neither wraps past
            // 255.
            p[1] = BYTE(col * 3);
            p[2] = 40;
        }
    // The 64x48 source is stretched to 128x96, doubling each pixel.
    StretchDIBits(dc, x, y, 128, 96, 0, 0, 64, 48, bits.data(), &bi, DIB_RGB_COLORS, SRCCOPY);

    // A sprite on magenta, copied without its background.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP sprite = CreateCompatibleBitmap(dc, 24, 24);
    // The previous bitmap is kept so it can be selected back before the sprite is deleted.
    HGDIOBJ oldBitmap = SelectObject(mem, sprite);
    RECT all{0, 0, 24, 24};
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(mem, &all, magenta);
    HBRUSH gold = CreateSolidBrush(RGB(250, 200, 30));
    SelectObject(mem, gold);
    SelectObject(mem, GetStockObject(BLACK_PEN));
    Rectangle(mem, 4, 4, 20, 20);
    // The 24x24 sprite is doubled to 48x48; pixels equal to magenta are skipped, leaving only the
    // outlined gold square on the gradient.
    TransparentBlt(dc, x + 8, y + 8, 48, 48, mem, 0, 0, 24, 24, RGB(255, 0, 255));
    SelectObject(mem, oldBitmap);
    DeleteObject(sprite);
    DeleteObject(magenta);
    DeleteObject(gold);

    // A premultiplied, half-transparent white badge.
    BITMAPINFO argb = bi;
    argb.bmiHeader.biBitCount = 32;
    argb.bmiHeader.biWidth = 40;
    // A negative height makes the section top-down, 40x20 at 32 bits per pixel.
    argb.bmiHeader.biHeight = -20;
    void* pixels = nullptr;
    HBITMAP badge = CreateDIBSection(dc, &argb, DIB_RGB_COLORS, &pixels, nullptr, 0);
    auto* px = static_cast<uint32_t*>(pixels);
    // Alpha 0x80 with each colour 0x80 is premultiplied white at about half coverage: 255 * 128 /
    // 255 = 128.
    for (int i = 0; i < 40 * 20; ++i) px[i] = 0x80808080;
    SelectObject(mem, badge);
    // Constant alpha 255 with AC_SRC_ALPHA lets the per-pixel alpha alone decide, giving 128 plus
    // about half of the background.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x + 80, y + 70, 40, 20, mem, 0, 0, 40, 20, blend);
    // The badge must be out of the DC before it and the DC are deleted.
    SelectObject(mem, oldBitmap);
    DeleteObject(badge);
    DeleteDC(mem);
}

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // A negative height asks for a 12-pixel character height rather than cell height.
        HFONT song = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, u"宋体");
        HGDIOBJ old = SelectObject(dc, song);
        SetBkMode(dc, TRANSPARENT);
        RECT list{10, 44, 200, 200};
        FillRect(dc, &list, GetSysColorBrush(COLOR_WINDOW));
        RECT frame = list;
        // Inflated by 2 so the sunken edge lies just outside the filled list area.
        InflateRect(&frame, 2, 2);
        DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
        const char16_t* rooms[] = {u"斗地主 新手房 (35/100)", u"中国象棋 高手房 (12/50)", u"麻将 休闲区 (88/100)",
                                   u"Poker room with a rather long name that will not fit"};
        for (int i = 0; i < 4; ++i) {
            // Row i spans 48 + 18i to 16 pixels below it, so row 3 ends at 118, inside the list's
            // bottom at 200.
            RECT line{14, 48 + i * 18, 196, 48 + i * 18 + 16};
            if (i == 1) {
                FillRect(dc, &line, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            }
            // The fourth name is too long for the 182-pixel row and is cut with an ellipsis;
            // DT_NOPREFIX keeps any ampersand literal.
            DrawTextW(dc, rooms[i], -1, &line, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        // Resets the colour the loop left behind from the last row.
        SetTextColor(dc, RGB(0, 0, 0));
        RECT note{220, 150, 360, 200};
        // DT_WORDBREAK wraps the note inside the 140-pixel-wide box.
        DrawTextW(dc, u"欢迎来到游戏大厅，请选择房间后点击“进入房间”。", -1, &note, DT_WORDBREAK);
        SelectObject(dc, old);
        DeleteObject(song);
        // The doubled picture spans x 220 to 348 and y 44 to 140, above the note that starts at y
        // 150.
        DrawPicture(dc, 220, 44);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_COMMAND:
        SetWindowTextW(hwnd, u"游戏大厅 - 正在进入房间");
        // RDW_FRAME makes the caption with its new title repaint, not only the client area.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

std::string TempDirectory() {
    char tmpl[] = "/tmp/gdi-sample-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    // mkdtemp rewrites the Xs in place; when it fails the files go straight into /tmp.
    return dir ? dir : "/tmp";
}

}  // namespace

int main(int argc, char** argv) {
    std::string windowPng, screenPng;
    if (argc > 1) {
        windowPng = argv[1];
        // The screen snapshot sits beside the window snapshot, with a suffix added to its name.
        screenPng = windowPng + ".screen.png";
    } else {
        std::string dir = TempDirectory();
        windowPng = dir + "/sample.png";
        screenPng = dir + "/screen.png";
    }

    WNDCLASSW main{};
    main.lpfnWndProc = MainProc;
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.lpszClassName = u"SampleMain";
    WNDCLASSW button{};
    button.lpfnWndProc = ButtonProc;
    button.hCursor = LoadCursorW(nullptr, IDC_HAND);
    button.lpszClassName = u"SampleButton";
    // Exit code 2 marks setup failures; 1 marks a failed check or snapshot.
    if (!RegisterClassW(&main) || !RegisterClassW(&button)) return 2;

    HWND frame = CreateWindowExW(0, u"SampleMain", u"游戏大厅", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 400, 260,
                                 nullptr, nullptr, nullptr, nullptr);
    if (!frame) return 2;
    ButtonState states[] = {{u"进入房间"}, {u"刷新"}, {u"设置"}};
    HWND buttons[3];
    for (int i = 0; i < 3; ++i) {
        // Buttons are 80 wide at a pitch of 84, so they start at x 10, 94 and 178.
        buttons[i] = CreateWindowExW(0, u"SampleButton", states[i].label, WS_CHILD | WS_VISIBLE, 10 + i * 84, 8, 80, 26,
                                     frame, reinterpret_cast<HMENU>(static_cast<intptr_t>(100 + i)), nullptr, nullptr);
        SetWindowLongPtrW(buttons[i], GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&states[i]));
    }
    // Pumping shows and paints the windows before any hit-testing happens.
    platform::PumpMessages();

    // Click the first button where a user would: in its middle, on screen.
    RECT r;
    GetWindowRect(buttons[0], &r);
    // GetWindowRect gives screen coordinates, which is what injected input expects.
    POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    platform::InjectMouse(platform::MouseAction::Move, middle);
    HWND hit = platform::InjectClick(middle);
    platform::PumpMessages();
    // Requires that the hit landed on the first button and that exactly one click was counted
    // there and none on its neighbour.
    if (hit != buttons[0] || states[0].clicks != 1 || states[1].clicks != 0) {
        std::fprintf(stderr, "the click did not reach the button\n");
        return 1;
    }
    if (!platform::SnapshotWindowPng(frame, windowPng) || !platform::SnapshotScreenPng(screenPng)) {
        std::fprintf(stderr, "cannot write %s\n", windowPng.c_str());
        return 1;
    }
    std::printf("%s\n%s\n", windowPng.c_str(), screenPng.c_str());
    // Destroyed here, while the states array the buttons point at is still alive.
    DestroyWindow(frame);
    return 0;
}
