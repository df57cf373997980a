// The download dialog's OK and Cancel: system push buttons made owner-drawn
// when they are taken over. The parent hands its WM_DRAWITEM for them to
// Draw, which paints a rounded outline, a 64-step gradient (bluer when the
// button is down, lighter when the mouse is over it), a frame of orange
// (or, when focused and not hovered, blue) lines and the caption. The
// mouse is tracked for hover (1 ms) and leave.
#pragma once

#include "SkellanApi.h"

#include "platform/Handles.h"
#include "platform/WindowRecords.h"
#include "platform/Windows.h"

namespace skellan {

constexpr int kGradientSteps = 64;

// Colour of gradient row `i` (0..kGradientSteps-1).
SKELLAN_API COLORREF GradientColor(int i, bool hovered, bool down);

class SKELLAN_API CGradientButton {
public:
    // Takes over a "Button" window: BS_OWNERDRAW is added and its mouse
    // messages pass through here first. The state goes with the window.
    static bool Attach(HWND button);
    // Paints an attached button; false for any other item.
    static bool Draw(const DRAWITEMSTRUCT& item);
    // Whether the mouse is over an attached button (as it last heard).
    static bool Hovered(HWND button);

private:
    CGradientButton();
    ~CGradientButton();
    CGradientButton(const CGradientButton&) = delete;
    CGradientButton& operator=(const CGradientButton&) = delete;

    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static CGradientButton* Of(HWND hwnd);

    using Brush = platform::UniqueGdiObject<HBRUSH>;
    // The gradient's brushes for one look (hovered, down), made on its first
    // paint and kept with the button.
    const Brush* Gradient(bool hovered, bool down);

    WNDPROC m_base = nullptr;
    HPEN m_outline;
    HPEN m_normal[4];  // left, right, top, bottom
    HPEN m_hot[4];
    bool m_hover = false;
    bool m_tracking = false;
    Brush m_gradients[4][kGradientSteps];  // by hovered * 2 + down
};

}  // namespace skellan
