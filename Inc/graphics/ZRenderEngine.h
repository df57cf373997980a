// ZRenderEngine: turns drawing calls on sprites into a display list and
// redraws, once per frame, only what changed.
//
// Recording: every call appends one node (kind, destination and its
// rectangle, source and its rectangle, a parameter word) to the record
// list; texts and extra arguments go into the list's parameter buffers.
// Every buffer a node names gets its pending-record count raised until the
// frame has been rendered (see SPRITE_DATA: a buffer released meanwhile is
// freed only then).
//
// Frames (Render): with cut mode on and a cut sprite (normally the back
// screen), the nodes drawing onto the cut sprite are compared with the last
// frame's. A node equal to one of the last frame (same kind, same buffers by
// identity, same rectangles and arguments; the first equal node in order)
// is unchanged, as long as the unchanged nodes keep their order (a node
// that moved in the order counts as changed). The dirty area is where
// changed or new nodes draw, where vanished nodes drew, and where a node
// copying from the cut sprite reads; it is kept on a grid of 16 x 16 pixel tiles. Nodes
// that cannot be trimmed (texts) and meet the dirty area make their whole
// box dirty, until no more do. Then every node of the frame meeting the
// dirty area is replayed, in recording order, trimmed to the dirty area
// (texts whole). Every pixel of the dirty area is therefore drawn exactly
// as a full redraw draws it, and every other pixel still holds what the
// last frame drew there, which is what this frame draws there too: the
// incremental picture equals a full redraw of the frame, provided the
// frame's nodes cover the cut sprite (a background) and buffers changed
// directly are announced with Update (ZSprite::Updata).
//
// Nodes drawing onto other surfaces are replayed in full, in recording
// order among the cut sprite's, and every node of the cut sprite that reads
// such a surface (or one drawn during the last frame) counts as changed.
// With a cut sprite other than the back screen (a layer), the back screen is
// redrawn in full every frame, and the layer is brought up to date just
// before the first node that reads it (or at the end of the frame). Without
// cut mode or cut sprite every node is replayed every frame.
//
// Node kinds: 1 Blt, 2 Clear, 4 Blt_ck, 5 Printf, 6 Line, 7 Blt_zoom,
// 8 Blt_alpha (constant), 9 Printf with a length, 10 Blt_additive,
// 12 Blt_alpha_ck, 13 Blt_alpha (alpha plane), 15 Blt_alpha (colour and
// mask), 16 Blt_zoom_alpha. Kinds 3, 11 and 14 are never recorded; a text
// whose font is deleted before its frame is drawn becomes kind 3, which
// draws nothing.
//
// One drawing thread; nothing is locked.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"
#include "graphics/SpriteData.h"

#include <memory>
#include <vector>

class ZFont;
class ZGraph;
class ZSprite;

// Node state bits.
constexpr DWORD ZRE_STATE_NOTDRAW = 1;
constexpr DWORD ZRE_STATE_NOTPROCESS = 2;

// Thrown by a host that turns processor faults into exceptions; Render,
// RenderCut and BuildingFrame catch it, log it and clean up. Exported, so
// the host's throw and the engine's catch share one type identity.
struct OSTREL_API SE_Exception {
    unsigned int code = 0;
    void* pExceptionRecord = nullptr;
    void* pContext = nullptr;
};

// Parameter block of kinds 5 and 9.
struct ZRE_TEXTPARAM {
    ZFont* pFont;
    uint64 qwFontSerial;
    DWORD dwColour;
    LONG nLength;  // kind 9 only
    const char* pText;  // the engine's copy, zero-terminated
    size_t nTextBytes;  // without the zero
};

// Parameter block of kinds 13 (alpha plane) and 15 (mask).
struct ZRE_PLANEPARAM {
    SPRITE_DATA* pPlane;
    uint64 qwPlaneSerial;
    LONG x;
    LONG y;
};

struct OSTREL_API rectlist_node {
    // Left unset: the engine writes every field of a node it records.
    rectlist_node() {}
    RECT rc;                // destination rectangle (lines: normalised box)
    SPRITE_DATA* dst;
    RECT src_rc;            // source rectangle; lines: the endpoints in drawing order
    SPRITE_DATA* src;       // null for kinds without a source buffer (and 15)
    DWORD kind;
    uintptr_t param;        // colour, alpha or level byte, or a parameter block
    DWORD state;
    DWORD colour;           // kind 15: the colour
    uint64 dstSerial;
    uint64 srcSerial;
    RECT damage;            // the pixels the node may touch, inside dst
    LONG zoom[4];           // kinds 7 and 16: w, h, sw, sh as given
    uint64 hash;            // 0: the engine hashes nodes only when a frame needs it
};

class OSTREL_API ZRenderEngine {
public:
    ZRenderEngine();
    ~ZRenderEngine();
    ZRenderEngine(const ZRenderEngine&) = delete;
    ZRenderEngine& operator=(const ZRenderEngine&) = delete;

    // Sets the graph; on the first call also makes the lists, sets cut mode
    // and the cut sprite (the graph's back screen). Returns 0.
    LONG Init(ZGraph* graph);
    // Frees the lists (the buffers they name are not touched).
    void Release();

    // Recording.
    void Blt(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b);
    void Clear(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour);
    void Blt_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b);
    void Printf(SPRITE_DATA* dst, ZFont* font, LONG x, LONG y, DWORD colour, const char* text);
    void Printf(SPRITE_DATA* dst, int height, LONG x, LONG y, DWORD colour, const char* text);
    void Line(SPRITE_DATA* dst, LONG x1, LONG y1, LONG x2, LONG y2, DWORD colour);
    void Blt_zoom(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx, LONG sy, LONG sw,
                  LONG sh);
    void Blt_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b, BYTE alpha);
    void Printf(SPRITE_DATA* dst, ZFont* font, LONG x, LONG y, DWORD colour, const char* text, LONG length);
    void Printf(SPRITE_DATA* dst, int height, LONG x, LONG y, DWORD colour, const char* text, LONG length);
    void Blt_additive(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                      BYTE level);
    void Blt_alpha_ck(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                      BYTE alpha);
    void Blt_alpha(SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t, LONG r, LONG b,
                   SPRITE_DATA* alpha, LONG ax, LONG ay);
    void Blt_alpha(SPRITE_DATA* dst, LONG x, LONG y, DWORD colour, LONG l, LONG t, LONG r, LONG b,
                   SPRITE_DATA* mask, LONG mx, LONG my);
    void Blt_zoom_alpha(SPRITE_DATA* dst, LONG x, LONG y, LONG w, LONG h, SPRITE_DATA* src, LONG sx, LONG sy,
                        LONG sw, LONG sh, BYTE alpha);

    // Drops everything recorded since the last frame.
    void Clear();
    // The sprite's pixels were changed directly: nodes reading it count as
    // changed at the next frame. The rectangle arguments are not used.
    void Update(SPRITE_DATA* sprite, LONG l = 0, LONG t = 0, LONG r = 0, LONG b = 0);

    // The font is being deleted: texts recorded with it are dropped.
    void ForgetFont(ZFont* font);

    // Builds and replays the frame; returns the number of nodes replayed.
    int Render();
    // Brings the cut sprite (a layer) up to date for this frame; returns the
    // nodes replayed; a second call in the same frame replays nothing.
    int RenderCut();
    // The next frame matches nothing and redraws every node.
    void Redraw();

    void SetCutMode(bool on);
    bool GetCutMode() const { return m_bCutMode; }
    void SetCutSpr(SPRITE_DATA* sprite) { m_pCutSprite = sprite; }
    SPRITE_DATA* GetCutSpr() const { return m_pCutSprite; }
    ZGraph* GetGraph() const { return m_pGraph; }

    // Node state helpers.
    void ClearState(rectlist_node* node) const { node->state = 0; }
    void SetStateNotDraw(rectlist_node* node) const { node->state |= m_dwNotDraw; }
    void ClrStateNotDraw(rectlist_node* node) const { node->state &= ~m_dwNotDraw; }
    bool IsDrawNode(const rectlist_node* node) const { return (node->state & m_dwNotDraw) == 0; }
    void SetStateNotProcess(rectlist_node* node) const { node->state |= m_dwNotProcess; }
    void ClrStateNotProcess(rectlist_node* node) const { node->state &= ~m_dwNotProcess; }
    bool IsNotProcessNode(const rectlist_node* node) const { return (node->state & m_dwNotProcess) != 0; }

    // Device pass-throughs.
    SPRITE_DATA* _createsprite(LONG w, LONG h, OSTREL_COLOR_MODE mode, DWORD flags);
    void ReleaseSprite(SPRITE_DATA*& sprite);
    LONG _clearsprite(SPRITE_DATA* dst, LONG l, LONG t, LONG r, LONG b, DWORD colour);
    LONG _locksprite(SPRITE_DATA* p, void** bits, DWORD& pitch, LONG& w, LONG& h);
    LONG _unlocksprite(SPRITE_DATA* p);
    LONG _locksprite_r(SPRITE_DATA* p, RECT* rect, void** bits, DWORD& pitch, LONG& w, LONG& h);
    SPRITE_DATA* GetBackScreenData();
    ZFont* GetDefaultFont();

    // Inspection: the nodes recorded since the last frame, in order.
    size_t GetRecordCount() const;
    const rectlist_node* GetRecordNode(size_t index) const;

    // Handles bound to this engine (ZSprite keeps itself in this list).
    void AttachHandle(ZSprite* sprite);
    void DetachHandle(ZSprite* sprite);
    // Empties every bound handle without releasing its buffers: the device
    // is about to free them all.
    void DetachAllHandles();

private:
    struct NodeList;
    class TileGrid;

// The private steps run per node and per frame and are called only inside
// the engine library: hidden, so those calls are direct and may inline.
#if defined(__GNUC__)
#define ZRE_PRIVATE __attribute__((visibility("hidden")))
#else
#define ZRE_PRIVATE
#endif

    ZRE_PRIVATE rectlist_node* NewNode(SPRITE_DATA* dst, DWORD kind);
    ZRE_PRIVATE void Commit(rectlist_node* node);
    ZRE_PRIVATE void RecordCopy(DWORD kind, SPRITE_DATA* dst, LONG x, LONG y, SPRITE_DATA* src, LONG l, LONG t,
                                LONG r, LONG b, uintptr_t param);
    ZRE_PRIVATE void RecordText(SPRITE_DATA* dst, ZFont* font, int height, LONG x, LONG y, DWORD colour,
                                const char* text, bool hasLength, LONG length);
    ZRE_PRIVATE void* RequestParamSize(size_t bytes);
    ZRE_PRIVATE void DropPending(NodeList& list);
    ZRE_PRIVATE void EndFrame();

    ZRE_PRIVATE bool EquNode(const rectlist_node& a, const rectlist_node& b) const;
    // Matching, dirty area and the plan of what to replay.
    ZRE_PRIVATE void BuildingFrame();
    ZRE_PRIVATE void KeepMatchedOrder();
    ZRE_PRIVATE int ReplayNode(const rectlist_node& node);
    ZRE_PRIVATE int ReplayCutNode(size_t k);
    ZRE_PRIVATE int ReplayCutNodes();
    ZRE_PRIVATE void ReplayPiece(const rectlist_node& node, const RECT& piece);
    ZRE_PRIVATE void ReplayWhole(const rectlist_node& node);
    ZRE_PRIVATE bool ReadsChangedSurface(const rectlist_node& node) const;

    DWORD m_dwNotDraw = ZRE_STATE_NOTDRAW;
    DWORD m_dwNotProcess = ZRE_STATE_NOTPROCESS;
    ZGraph* m_pGraph = nullptr;
    std::unique_ptr<NodeList> m_record;    // this frame, as recorded
    std::unique_ptr<NodeList> m_previous;  // the cut sprite's nodes of the last frame
    bool m_bCutMode = true;
    SPRITE_DATA* m_pCutSprite = nullptr;
    std::vector<uint64> m_updated;         // buffers announced by Update
    std::vector<uint64> m_drawnLast;       // surfaces other nodes drew on last frame
    size_t m_nTexts = 0;                   // text nodes recorded this frame
    ZSprite* m_pHandles = nullptr;

    // Per-frame work areas, kept to avoid allocating every frame.
    struct Frame;
    std::unique_ptr<Frame> m_frame;
};
