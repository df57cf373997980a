// The kit's slider: the system trackbar with its channel and thumb drawn
// from two skin pictures (the thumb keyed on magenta). Until both are
// loaded the system draws it.
#pragma once

#include "controls/CODApi.h"
#include "controls/CODBitmap.h"

namespace COD {

class COD_API CODSliderCtrl : public CSliderCtrl {
public:
    CODSliderCtrl() = default;

    // Loads both pictures with `theme` and creates the slider at (x, y):
    // horizontal, as wide as the channel and as tall as the taller picture;
    // else vertical without ticks, 10 pixels wider than the wider picture
    // and 10 taller than the channel. Both paths must be given. 0 on any
    // failure.
    int LoadSlider(const char* channelPath, const char* thumbPath, int x, int y, CWnd* parent, UINT id, DWORD theme,
                   int visible, int horizontal);

    CODThemeBitmap& GetChannel() { return m_channel; }
    CODThemeBitmap& GetThumb() { return m_thumb; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(CDC* dc);

    CODThemeBitmap m_channel;
    CODThemeBitmap m_thumb;
};

}  // namespace COD
