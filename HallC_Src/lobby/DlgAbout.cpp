/*
 * Shows the about box. On creation it makes its font, loads the advertisement picture and sizes
 * itself to 322 by 208; each paint centres the picture horizontally at y 40 and draws the four
 * Line texts below it at fixed heights.
 */
#include "DlgAbout.h"

#include "HallConfig.h"
#include "HallFormat.h"
#include "HallText.h"

#include "controls/KitResources.h"

#include <string>

DlgAbout::DlgAbout(CWnd* parent, DWORD theme)
    : CODDialog(COD::DefaultDialogSkin(), HallGbk("关于..."), COD::kTemplateEmptyPopup, parent, theme) {}

DlgAbout::~DlgAbout() {
    if (m_hWnd) DestroyWindow();
}

std::string DlgAbout::Line(int index) {
    const HallConfig* config = GetHallConfig();
    switch (index) {
    // An empty configured name falls back to the built-in one; indexes outside 0 to 3 give an
    // empty line.
    case 0: return std::string(config->szSoftName[0] ? config->szSoftName : "Kestova Hall") + HallGbk(" 游戏大厅");
    case 1: return std::string(HallGbk("版本: ")) + std::to_string(config->nSoftVer);
    case 2: return config->szCopyRight;
    case 3: return std::string(HallGbk("保留所有权利。"));
    default: return {};
    }
}

LRESULT DlgAbout::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (CODDialog::WindowProc(message, wParam, lParam) == -1) return -1;
        m_font.CreateFontW();
        // A picture that fails to load aborts creation, so the dialog does not open.
        if (!m_picture.Init("common\\adver.bmp", 0xFFFFFFFF)) return -1;
        FitWindow(this, 322, 208);
        return 0;
    case WM_INITDIALOG: {
        const LRESULT result = CODDialog::WindowProc(message, wParam, lParam);
        // Dropping this extended style keeps the box from forcing its own taskbar button.
        ModifyStyleEx(WS_EX_APPWINDOW, 0);
        CenterWindow();
        return result;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        m_picture.Draw(&dc, (322 - m_picture.GetBitmapW()) / 2, 40);
        const int ys[4] = {121, 136, 158, 172};
        for (int i = 0; i < 4; ++i) m_font.DrawTextW(&dc, Line(i).c_str(), 20, UINT(ys[i]), RGB(70, 70, 70));
        return 0;
    }
    default:
        break;
    }
    return CODDialog::WindowProc(message, wParam, lParam);
}
