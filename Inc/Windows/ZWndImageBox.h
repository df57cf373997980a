// ZWndImageBox: an image (optionally stretched to the window, colour-keyed
// and hit-tested per pixel) that may be clickable or carry a web address;
// ZWndAniImageBox: the same place showing an animation.
#pragma once

#include "Base/OstrelApi.h"

#include "Windows/OstrelWnd.h"

class ZAni;

// Image-box state bits.
constexpr DWORD ZWNDIMG_KEYED = 0x1;
constexpr DWORD ZWNDIMG_STRETCH = 0x2;
constexpr DWORD ZWNDIMG_CLICK = 0x4;

class OSTREL_API ZWndImageBox : public OstrelWnd {
public:
    ZWndImageBox() = default;
    ~ZWndImageBox() override;

    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];

    LONG Create(const char* name, DWORD style, int x, int y, int w, int h, OstrelWnd* parent, UINT id);
    // A missing file leaves no image and still answers 0.
    LONG LoadBitmapW(const char* file, bool key);
    void SetSprite(ZSprite* skin, RECT& r, bool key);
    // Kept to 255 bytes; opened on a left press when it is http or https.
    void SetURL(const char* url);
    const char* GetURL() const { return m_szURL; }
    LONG GetSprWidth() const;
    LONG GetSprHeight() const;
    void Release();

    void DrawWndItem(RECT* rect) override;
    bool IsIn(LONG x, LONG y) override;
    void ChangeSize(LONG w, LONG h) override;

    int OnLButtonDown(DWORD wParam, DWORD lParam);
    int OnMouseMove(DWORD wParam, DWORD lParam);
    int OnMouseLeave(DWORD wParam, DWORD lParam);

protected:
    ZSprite* m_pScaled = nullptr;
    ZSprite* m_pImage = nullptr;
    char m_szURL[256] = {};
};

class OSTREL_API ZWndAniImageBox : public ZWndImageBox {
public:
    ZWndAniImageBox() = default;
    ~ZWndAniImageBox() override;

    // A new animation owned by the box.
    LONG LoadAni(const char* file);
    // The caller's animation (not owned).
    void SetAni(ZAni* ani);
    ZAni* GetAni() const { return m_pAni; }
    LONG GetSprWidth() const;
    LONG GetSprHeight() const;
    void Release();

    void DrawWndItem(RECT* rect) override;
    bool IsIn(LONG x, LONG y) override { return IsInClient(x, y); }

private:
    void DropAni();
    ZAni* m_pAni = nullptr;
    bool m_bOwnsAni = false;
};

// Opens a web address (http or https only) with the desktop's opener.
// The opener can be replaced (tests record instead of launching); null
// restores the default. Returns whether the address was handed on.
using ZWndUrlOpener = bool (*)(const char* url);
OSTREL_API void ZWndSetUrlOpener(ZWndUrlOpener opener);
OSTREL_API bool ZWndOpenUrl(const char* url);
