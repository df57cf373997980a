// OstrelWnd: the engine's retained-mode window toolkit.
//
// Every toolkit object owns a real window of the wide class "OstrelWnd"
// that serves only as a message target; the object's place is a logical
// rectangle on a shared drawing surface (a ZGraph). All windows of one tree
// share the surface's coordinates: nothing is translated. Mouse input
// arrives at the top window, which hit-tests its children's rectangles and
// re-posts the message to the hit child's window, which routes further down
// the same way.
//
// Messages are handled through per-class message maps (ZMessageFunc): a
// static array `messageEntries` per class whose record 0 names the base
// class's map. The window procedure walks the maps from the most derived
// class to the base, running at most one handler per level; a handler that
// answers -1 ends the walk. The procedure itself always answers with
// DefWindowProcW.
//
// Lifetime: Release detaches the object from its window and its parent,
// then destroys the window it created (a virtual tree's host window is
// never touched). Only a window without a parent window posts WM_QUIT when
// it is destroyed with its object attached; a child window destroyed under
// its object (its host went away) only detaches the object, so a module's
// widgets never end the lobby's message loop. Objects are not copyable.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZLink.h"
#include "Base/ZTimer.h"
#include "Base/ZType.h"
#include "platform/Message.h"

#include <vector>

class OstrelWnd;
class ZFont;
class ZGraph;
class ZSprite;
class ZThreadSystem;

// The mouse has left this window (posted by its parent; wParam and lParam
// of the move that caused it, both 0 from MouseLeave).
constexpr UINT WM_ZWND_MOUSELEAVE = WM_USER + 3;

// Notifications a widget posts to its parent window (wParam = its id).
constexpr DWORD ZWND_NOTIFY_SELECT = 0x80000001;
constexpr DWORD ZWND_NOTIFY_PRESS = 0x80000003;
constexpr DWORD ZWND_NOTIFY_DBLCLK = 0x80000004;
constexpr DWORD ZWND_NOTIFY_CLICK = 0x80000010;
constexpr DWORD ZWND_NOTIFY_RCLICK = 0x80000020;

// State bits of every toolkit window.
constexpr DWORD ZWND_STATE_HIDE = 0x80000000;
constexpr DWORD ZWND_STATE_ACTIVE = 0x40000000;
constexpr DWORD ZWND_STATE_DISABLE = 0x20000000;
constexpr DWORD ZWND_STATE_BACK_ALPHA = 0x10000000;
constexpr DWORD ZWND_STATE_BACK_CK = 0x08000000;
constexpr DWORD ZWND_STATE_BACK_TILE = 0x04000000;
constexpr DWORD ZWND_STATE_BACK_NINE = 0x02000000;
constexpr DWORD ZWND_STATE_DRAWBACK = 0x01000000;

using ZMsgHandler = int (OstrelWnd::*)(DWORD wParam, DWORD lParam);

// One record of a message map. Record 0 holds only the base class's map
// (null for OstrelWnd); the others a message and its handler; a record
// with a null handler ends the array.
struct ZMessageFunc {
    const ZMessageFunc* pBase;
    UINT nMessage;
    ZMsgHandler pfnHandler;
};

// Makes a map record of a derived class's handler.
#define ZWND_MSG(msg, Class, fn) \
    { nullptr, static_cast<UINT>(msg), static_cast<ZMsgHandler>(&Class::fn) }
#define ZWND_MSG_BASE(baseMap) \
    { baseMap, 0, nullptr }
#define ZWND_MSG_END \
    { nullptr, 0, nullptr }

class OSTREL_API OstrelWnd {
public:
    OstrelWnd();
    virtual ~OstrelWnd();
    // Not copyable, though the Windows build exported a member-wise copy
    // and assignment: a copy would hold the same window (whose user data
    // still names the original), the same children list and the same back
    // sprites and timers, and whichever of the two went first would destroy
    // the window, free the sprites and kill the timers the other still
    // uses. A module that copies a widget fails to compile here rather than
    // at run time in a player's game.
    OstrelWnd(const OstrelWnd&) = delete;
    OstrelWnd& operator=(const OstrelWnd&) = delete;

    virtual void Draw(RECT* rect);
    virtual void DrawWndBack(RECT* rect);
    virtual void DrawWndItem(RECT* rect);
    virtual bool IsIn(LONG x, LONG y);
    virtual void DrawBackEx();
    virtual void DrawBackEx2();
    virtual void ChangeSize(LONG w, LONG h);
    virtual const ZMessageFunc* GetMessageEntries() const { return messageEntries; }

    static const ZMessageFunc messageEntries[];

    // Registers the class "OstrelWnd" once per process.
    static void Init(HINSTANCE instance);
    static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static const char* GetClassNameW() { return m_ClassName; }
    static HINSTANCE m_hInst;
    static const char* m_ClassName;

    // A window of class "OstrelWnd" titled "Btn" (the names are not used).
    // 0, or 0x80004005 when the window cannot be made.
    LONG Create(const char* className, const char* windowName, DWORD style, int x, int y, int w, int h,
                OstrelWnd* parent, UINT id);
    LONG Create(const char* className, const char* windowName, DWORD style, int x, int y, int w, int h,
                HWND parent, UINT id);
    LONG CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int w,
                  int h, OstrelWnd* parent, UINT id);
    LONG CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int w,
                  int h, HWND parent, UINT id);
    void Release();

    HWND GetHandle() const { return m_hWnd; }
    ZGraph* GetGraph() const { return m_pGraph; }
    ZFont* GetZFont() const { return m_pFont; }
    ZSprite* GetBackSpr() const { return m_pBackSpr; }
    RECT* GetRect() { return &m_rect; }
    RECT* GetClientArea() { return &m_rcClient; }
    LONG GetWidth() const { return m_rect.right - m_rect.left; }
    LONG GetHeight() const { return m_rect.bottom - m_rect.top; }
    DWORD GetState() const { return m_dwState; }
    UINT GetID() const { return m_nID; }
    OstrelWnd* GetParent() const { return m_pParent; }
    bool HasChild() const { return m_pChildren != nullptr; }
    bool IsActive() const { return (m_dwState & ZWND_STATE_ACTIVE) != 0; }
    bool IsHide() const { return (m_dwState & ZWND_STATE_HIDE) != 0; }
    bool IsDisable() const { return (m_dwState & ZWND_STATE_DISABLE) != 0; }

    void SetGraph(ZGraph* graph);
    void SetZFont(ZFont* font) { m_pFont = font; }
    void SetRect(LONG x, LONG y, LONG w, LONG h) { m_rect = RECT{x, y, x + w, y + h}; }
    void SetClientArea(LONG x, LONG y, LONG w, LONG h) { m_rcClient = RECT{x, y, x + w, y + h}; }
    void SetState(DWORD state) { m_dwState = state; }
    void AddState(DWORD bits) { m_dwState |= bits; }
    void SubState(DWORD bits) { m_dwState &= ~bits; }
    void ShowWindow() { SubState(ZWND_STATE_HIDE); }
    void HideWindow();
    void HideChild(OstrelWnd* child);
    void Disable() { AddState(ZWND_STATE_DISABLE); }
    void Enable() { SubState(ZWND_STATE_DISABLE); }

    void SetTopChild(OstrelWnd* child) { m_pTopChild = child; }
    void CatchChild(OstrelWnd* child) { m_pCaptureChild = child; }
    void FocusChild(OstrelWnd* child) { m_pFocusChild = child; }
    void SetTopWnd();
    OstrelWnd* GetTopChild() const { return m_pTopChild; }
    OstrelWnd* GetCaptureChild() const { return m_pCaptureChild; }
    OstrelWnd* GetFocusChild() const { return m_pFocusChild; }
    OstrelWnd* GetMouseOverChild() const { return m_pMouseOver; }

    void AddChild(OstrelWnd* child);
    void AddToChild(OstrelWnd* parent);
    void DelChild(OstrelWnd* child);
    void DelToChild(OstrelWnd* parent);
    // The children in list order.
    std::vector<OstrelWnd*> GetChildren() const;

    void Move(LONG dx, LONG dy);
    void MoveTo(LONG x, LONG y) { Move(x - m_rect.left, y - m_rect.top); }
    bool IsInClient(LONG x, LONG y) const;
    bool IsInChild(LONG x, LONG y);

    // Background pieces are sub-sprites of `skin`; each replaces (and
    // releases) the one it takes the place of.
    void SetBackSprite(ZSprite* skin, RECT& r, bool key);
    void SetBackExSprite(ZSprite* skin, int index, RECT& r, bool key);
    void SetBackEx2Sprite(ZSprite* skin, RECT& r, bool key);
    void CreateWndBackSpr(LONG w, LONG h, DWORD flags);

    void MouseLeave();

    // An engine timer posting WM_USER+13 (wParam = id) to this window every
    // period ms. The object keeps the record; its window procedure lets
    // further ticks through as it handles each one.
    _zwndTimer* SetZTimer(ZThreadSystem* system, DWORD id, DWORD periodMs);
    void KillZTimer(_zwndTimer*& timer);

    // Base handlers.
    int OnDestroy(DWORD wParam, DWORD lParam);
    int OnSize(DWORD wParam, DWORD lParam);
    int OnLButtonUp(DWORD wParam, DWORD lParam);
    int OnLButtonDown(DWORD wParam, DWORD lParam);
    int OnLButtonDblClk(DWORD wParam, DWORD lParam);
    int OnRButtonUp(DWORD wParam, DWORD lParam);
    int OnRButtonDown(DWORD wParam, DWORD lParam);
    int OnRButtonDblClk(DWORD wParam, DWORD lParam);
    int OnMouseMove(DWORD wParam, DWORD lParam);
    int OnActive(DWORD wParam, DWORD lParam);
    int OnMove(DWORD wParam, DWORD lParam);

    // Posts to the window of `target` (nothing when it has none).
    static BOOL PostTo(HWND target, UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    // Runs the handlers of the maps for one message; false when a handler
    // answered -1.
    void Dispatch(UINT msg, DWORD wParam, DWORD lParam);
    // The parent's routing of button messages.
    int RouteButton(UINT msg, DWORD wParam, DWORD lParam);
    // The first child hit at (x, y), in routing order, or null.
    OstrelWnd* HitChild(LONG x, LONG y);
    LONG CreateWindowFor(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parentWindow, UINT id,
                         const char* failText);
    // Forgets the window without destroying it.
    void DetachWindow();
    // The children drawn in order: list (without focus and top), focus, top.
    void DrawChildren();
    void ReplaceSprite(ZSprite*& slot, ZSprite* sprite);

    OstrelWnd* m_pParent = nullptr;
    HWND m_hWnd = nullptr;
    UINT m_nID = 0;
    ZGraph* m_pGraph = nullptr;
    RECT m_rect = {0, 0, 0, 0};
    RECT m_rcClient = {0, 0, 0, 0};
    ZFont* m_pFont = nullptr;
    ZLink<OstrelWnd*, 16, 4>* m_pChildren = nullptr;
    OstrelWnd* m_pMouseOver = nullptr;
    OstrelWnd* m_pCaptureChild = nullptr;
    OstrelWnd* m_pFocusChild = nullptr;
    OstrelWnd* m_pTopChild = nullptr;
    DWORD m_dwState = 0;
    LONG m_nMouseX = 0;
    LONG m_nMouseY = 0;
    ZSprite* m_pBackEx[9] = {};
    ZSprite* m_pBackEx2 = nullptr;
    ZSprite* m_pBackSpr = nullptr;
    std::vector<_zwndTimer*> m_timers;
};

// The top-level window of a game screen: draws its tree each idle turn and
// presents the graph's back screen in its window.
class OSTREL_API OstrelMainWnd : public OstrelWnd {
public:
    OstrelMainWnd() = default;
    ~OstrelMainWnd() override = default;

    const ZMessageFunc* GetMessageEntries() const override { return messageEntries; }
    static const ZMessageFunc messageEntries[];

    virtual int OnIdle();
    LONG Render(RECT* rect);
    // GetMessage loop until WM_QUIT.
    LONG MessageRun();
    // Dispatches what is queued; between messages an active window redraws
    // (OnIdle) and a minimised one waits.
    LONG MessageRunIdle();
    // The base Release still runs from the destructor.
    void Release() {}

    int OnPaint(DWORD wParam, DWORD lParam);
    int OnMove(DWORD wParam, DWORD lParam);
    int OnActivate(DWORD wParam, DWORD lParam);

    bool IsActiveFlag() const { return m_bActive; }

protected:
    bool m_bActive = false;
};

// A tree root attached to a window someone else owns.
class OSTREL_API VirtualOstrelWnd : public OstrelWnd {
public:
    VirtualOstrelWnd() = default;
    ~VirtualOstrelWnd() override;

    void Init(ZGraph* graph, HINSTANCE instance, LONG x, LONG y, LONG w, LONG h, HWND host);
    void Release();
};

// The interface an outside class-library bridge implements. The five
// operations have no names in the library.
class OSTREL_API OstrelFrame {
public:
    OstrelFrame() = default;
    OstrelFrame(const OstrelFrame&) = default;
    OstrelFrame& operator=(const OstrelFrame&) = default;
    virtual ~OstrelFrame() = default;

    void SetGraph(ZGraph* graph) { m_pGraph = graph; }
    ZGraph* GetGraph() const { return m_pGraph; }

    virtual LONG Operation1() = 0;
    virtual LONG Operation2() = 0;
    virtual LONG Operation3() = 0;
    virtual LONG Operation4() = 0;
    virtual LONG Operation5() = 0;

protected:
    ZGraph* m_pGraph = nullptr;
    DWORD m_dwValue = 0;
};

namespace Ostrel3 {
// Sends WM_CLOSE to every child window of `parent`.
OSTREL_API void DestroyChildWindow(HWND parent);
}  // namespace Ostrel3
