// The window presenter. Until the platform's drawing layer offers device
// contexts, a device has no window surface: its rectangle queries and
// presentations fail (and Render reports 0x80004005).
#include "graphics/ZGraphPresenter.h"

namespace {

class NoWindowPresenter final : public ZGraphPresenter {
public:
    bool GetWindowRect(HWND, RECT&) override { return false; }
    bool GetClientRect(HWND, RECT&) override { return false; }
    bool QueryDisplay() override { return true; }
    bool Present(HWND, const SPRITE_DATA*, const RECT&) override { return false; }
};

}  // namespace

std::unique_ptr<ZGraphPresenter> CreateWindowPresenter() { return std::make_unique<NoWindowPresenter>(); }
