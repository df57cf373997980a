// The skinned slider.
#include "controls/CODSliderCtrl.h"

#include <algorithm>

namespace COD {

int CODSliderCtrl::LoadSlider(const char* channelPath, const char* thumbPath, int x, int y, CWnd* parent, UINT id,
                              DWORD theme, int visible, int horizontal) {
    if (!channelPath || !*channelPath || !thumbPath || !*thumbPath) return 0;
    // Both pictures are released first so a second call replaces them rather than adding to them.
    m_channel.Release();
    m_thumb.Release();
    if (!m_channel.Init(channelPath, theme, 0) || !m_thumb.Init(thumbPath, theme, 0xFF00FF)) return 0;
    DWORD style = WS_CHILD;
    CRect rect;
    if (horizontal) {
        // A 100 by 6 channel with a 10 by 20 thumb gives a 100 by 20 horizontal slider; upright
        // pictures of 6 by 100 and 20 by 10 give a 30 by 110 vertical one.
        rect.SetRect(x, y, x + m_channel.GetBitmapW(),
                     y + std::max(m_channel.GetBitmapH(), m_thumb.GetBitmapH()));
    } else {
        style |= TBS_VERT | TBS_NOTICKS;
        rect.SetRect(x, y, x + std::max(m_channel.GetBitmapW(), m_thumb.GetBitmapW()) + 10,
                     y + m_channel.GetBitmapH() + 10);
    }
    if (!Create(style, rect, parent, id)) return 0;
    // The style has no WS_VISIBLE, so without `visible` the slider stays hidden until shown.
    if (visible) ShowWindow(SW_SHOW);
    return 1;
}

void CODSliderCtrl::Paint(CDC* dc) {
    CRect channel, thumb;
    GetChannelRect(&channel);
    GetThumbRect(&thumb);
    // Each picture is drawn at its own size from the top left of the rectangle the trackbar
    // reports, with no background fill first.
    if (!channel.IsRectEmpty()) m_channel.Draw(dc, channel.left, channel.top);
    if (!thumb.IsRectEmpty()) m_thumb.Draw(dc, thumb.left, thumb.top);
}

LRESULT CODSliderCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool skinned = m_channel.IsValidate() && m_thumb.IsValidate();
    switch (message) {
    case WM_PAINT:
        if (!skinned) break;
        if (wParam) {
            Paint(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        } else {
            CPaintDC dc(this);
            Paint(&dc);
        }
        return 0;
    case WM_ERASEBKGND:
        if (!skinned) break;
        // Answering 0 without the default handler leaves the background unerased; only the two
        // pictures are drawn over it.
        return 0;
    case WM_RENDERTHEME:
        m_channel.RenderTheme(static_cast<DWORD>(wParam));
        m_thumb.RenderTheme(static_cast<DWORD>(wParam));
        Invalidate();
        return 0;
    default:
        break;
    }
    return CSliderCtrl::WindowProc(message, wParam, lParam);
}

}  // namespace COD
