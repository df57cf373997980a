// ZAni: a frame animation, a table of frames each showing a rectangle of
// one of a few images for some milliseconds, read from and written to a
// "ZAni" file whose images load through the device's sprite cache.
// ZAniPlayer plays a shared ZAni with its own frame and clock.
//
// "ZAni" file (32-bit little-endian): "ZAni", 12, flags (bit 31: colour
// key), image count N, frame count F; N image names of 64 bytes each
// (zero-terminated, relative to the animation file's folder); F frames of
// 24 bytes {image index, duration ms, left, top, right, bottom}.
//
// The file is outside input (it comes with game packages): a name must be
// terminated inside its field, relative, without ".." and short enough for
// a path; a frame whose image is missing, fails to load or whose index is
// out of range becomes a frame without a sprite, which draws nothing.
//
// Times come from timeGetTime (the platform clock), so tests drive the
// animation with a manual clock.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

class ZGraph;
class ZSprite;

class OSTREL_API ZAni {
public:
    struct Frame {
        DWORD dwImage;
        ZSprite* pSprite;  // owned; null for a frame without a sprite
        DWORD dwDuration;
    };

    ZAni() = default;
    ZAni(const char* file, ZGraph* graph);
    ~ZAni();
    // Copies get frames of their own (sharing the images' buffers).
    ZAni(const ZAni& other);
    ZAni& operator=(const ZAni& other);

    // Reads the file. 0 on success; 7 when it does not open, 8 when it is
    // not a valid animation (the animation is then empty).
    LONG Load(const char* file, ZGraph* graph);
    // The same over the file's bytes; `file` only gives the images' folder.
    LONG Load(const void* data, size_t size, const char* file, ZGraph* graph);
    // Writes the animation with the given image names (imageCount
    // zero-terminated names one after another). 0, or 0x80004005.
    LONG Save(const char* file, DWORD imageCount, const char* names);
    // A table of `frames` entries without sprites (an earlier table is
    // released first). 0, or 0x80004005 when it cannot be had.
    LONG Init(DWORD frames);
    // Entry i = {imageIndex, a sub-sprite of image limited to rect, duration}.
    void SetFrame(DWORD i, ZSprite* image, RECT& rect, DWORD duration, DWORD imageIndex);
    void Release();

    // 0 while the frame's time runs; the new frame's number (from 1) on a
    // change; 0x80000000 when the animation wraps to frame 0.
    LONG Action();
    // Steps without the clock: 0x80000000 when wrapping, else the new
    // frame's number (from 1).
    LONG NextFrame();
    // Action, then records the current frame onto the back screen.
    LONG Draw(LONG x, LONG y);

    ZSprite* GetCurSprite() const { return GetSprite(m_dwCurFrame); }
    ZSprite* GetSprite(DWORD i) const;
    DWORD GetWidth() const;
    DWORD GetHeight() const;
    void UseColorKey(bool on) { m_bColorKey = on; }
    bool IsColorKey() const { return m_bColorKey; }
    DWORD GetMaxFrames() const { return m_dwFrames; }
    DWORD GetCurFrame() const { return m_dwCurFrame; }
    const Frame* GetFrameEntry(DWORD i) const { return m_pFrames && i < m_dwFrames ? &m_pFrames[i] : nullptr; }

private:
    friend class ZAniPlayer;

    Frame* m_pFrames = nullptr;
    DWORD m_dwFrames = 0;
    DWORD m_dwCurFrame = 0;
    DWORD m_dwLastTime = 0;
    bool m_bColorKey = false;
};

class OSTREL_API ZAniPlayer {
public:
    ZAniPlayer() = default;
    ~ZAniPlayer() { Release(); }

    LONG Action();
    LONG NextFrame();
    // Action, then records the frame (colour-keyed when the animation says
    // so) onto the back screen at (x, y).
    LONG Draw();
    ZSprite* GetCurSprite() const;
    DWORD GetWidth() const;
    DWORD GetHeight() const;
    DWORD GetMaxFrames() const { return ani ? ani->GetMaxFrames() : 0; }
    void Release() {
        ani = nullptr;
        frame = 0;
        time = 0;
    }

    ZAni* ani = nullptr;  // not owned; must outlive the player
    DWORD frame = 0;
    DWORD time = 0;
    LONG x = 0;
    LONG y = 0;
};
