// The member badge and the experience bar, drawn from the skin's bitmaps.
#include "UserLevel.h"

#include "controls/CODBitmap.h"
#include "controls/CODFont.h"

#include <cstdio>
#include <mutex>

namespace {

constexpr DWORD kKey = 0xFF00FF;
constexpr UINT kBadgeResource = 142;
constexpr int kBadgeCell = 16;
constexpr int kBarWidth = 216;      // empty bar at x 0-215, full bar from 216
constexpr int kDigitCell = 7;       // digits 0-9 in x 0-69 of the level strip
constexpr int kLabelStart = 70;     // the level label from x 70 to the strip's end
constexpr DWORD kTextColour = 0x0A2864;

// Built on first use and kept for the process; a failed load is tried again
// at the next use. Drawing happens on the user-interface thread; the lock
// only keeps two first uses from building twice.
struct LevelArt {
    std::mutex lock;
    COD::CODBitmap badges;
    COD::CODBitmap process;
    COD::CODBitmap chars;
    COD::CODFont font;
    bool fontMade = false;

    bool Badges() { return badges.IsValidate() || badges.Init(kBadgeResource, kKey); }
    bool Bar() {
        if (!process.IsValidate() && !process.Init("WinMain\\levelprocess.bmp", kKey)) return false;
        if (!chars.IsValidate() && !chars.Init("WinMain\\levelchar.bmp", kKey)) return false;
        if (!fontMade) fontMade = font.CreateFontW() != 0;
        return fontMade;
    }
};

LevelArt& Art() {
    static auto* art = new LevelArt;
    return *art;
}

}  // namespace

void ResetLevelArtForTests() {
    LevelArt& art = Art();
    std::lock_guard<std::mutex> guard(art.lock);
    art.badges.Release();
    art.process.Release();
    art.chars.Release();
}

void UserLevel::DrawLevelChar(CDC* dc, int x, int y, int type) {
    if (!dc || type < 1 || type > 8) return;
    LevelArt& art = Art();
    std::lock_guard<std::mutex> guard(art.lock);
    if (!art.Badges()) return;
    art.badges.Draw(dc, CRect(x, y, x + kBadgeCell, y + art.badges.GetBitmapH()),
                    static_cast<UINT>((type - 1) * kBadgeCell), 0, SRCCOPY);
}

void UserLevel::DrawExpBar(CDC* dc, int x, int y, int /*spare*/, int maximum, int current, int level) {
    if (!dc || current > maximum || level < 1 || level > 40) return;
    LevelArt& art = Art();
    std::lock_guard<std::mutex> guard(art.lock);
    if (!art.Bar()) return;
    const int barHeight = art.process.GetBitmapH();
    const double fraction = current > 0 ? static_cast<double>(current) / maximum : 0.0;
    art.process.Draw(dc, CRect(x, y, x + kBarWidth, y + barHeight), 0, 0, SRCCOPY);
    const int filled = static_cast<int>(fraction * kBarWidth);
    if (filled > 0) art.process.Draw(dc, CRect(x, y, x + filled, y + barHeight), kBarWidth, 0, SRCCOPY);

    const int stripWidth = art.chars.GetBitmapW();
    const int stripHeight = art.chars.GetBitmapH();
    art.chars.Draw(dc, CRect(x + 40, y - 2, x + stripWidth - 30, y + stripHeight - 2), kLabelStart, 0, SRCCOPY);

    char text[32];
    std::snprintf(text, sizeof text, "%d / %d", current, maximum);
    art.font.DrawTextW(dc, text, static_cast<UINT>(x + 100), static_cast<UINT>(y), kTextColour);

    int digitX = x + stripWidth - 30;
    auto digit = [&](int value) {
        art.chars.Draw(dc, CRect(digitX, y - 2, digitX + kDigitCell, y + stripHeight - 2),
                       static_cast<UINT>(value * kDigitCell), 0, SRCCOPY);
        digitX += kDigitCell;
    };
    if (level / 10 > 0) digit(level / 10);
    digit(level % 10);
}
