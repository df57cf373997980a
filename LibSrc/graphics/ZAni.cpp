// Frame animations and their player.
#include "graphics/ZAni.h"

#include "Base/ZDebug.h"
#include "Base/ZFile.h"
#include "ImageSource.h"
#include "graphics/ZGraph.h"
#include "graphics/ZRenderEngine.h"
#include "graphics/ZSprite.h"
#include "platform/Clock.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

using namespace graphics_detail;

namespace {

// Returned by the frame steps when playback wraps from the last frame back to the first; any other
// advance returns the new frame index plus one, and 0 means the frame did not change.
constexpr LONG kWrapped = static_cast<LONG>(0x80000000u);
constexpr size_t kNameField = 64;
constexpr size_t kFrameBytes = 24;
// Layout read by Load and written by Save: a 20-byte header ("ZAni" at 0, flags at 8, image count
// at 12, frame count at 16), then one 64-byte zero-terminated name per image, then one 24-byte
// entry per frame (image index, duration, left, top, right, bottom).
constexpr size_t kHeaderBytes = 20;
// Largest animation file read.
constexpr uint64 kMaxAniFile = 16u * 1024u * 1024u;

// The folder of the animation file: the path up to and including its last
// separator, unless that is the first character.
std::string FolderOf(const char* file) {
    // For example "anim\\walk.ani" gives "anim\\", while "walk.ani" or "/walk.ani" give an empty
    // folder, so image names are then used as they stand.
    if (!file) return {};
    const std::string path(file);
    const size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash == 0) return {};
    return path.substr(0, slash + 1);
}

// A name from the file may only point below the animation's folder.
bool IsSafeImageName(const char* name, size_t length) {
    // Refuses empty names, names that start with a separator, and any name containing a colon.
    if (length == 0 || name[0] == '\\' || name[0] == '/' || std::memchr(name, ':', length)) return false;
    size_t start = 0;
    // Running to i == length treats the end of the name as one more separator, so the last segment
    // is checked too; "a/../b" and ".." are refused while "..b" is kept.
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || name[i] == '\\' || name[i] == '/') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

}  // namespace

ZAni::ZAni(const char* file, ZGraph* graph) { Load(file, graph); }

ZAni::~ZAni() { Release(); }

// Copies go through the assignment, which copies every frame's sprite so each ZAni owns its own
// sprites.
ZAni::ZAni(const ZAni& other) { *this = other; }

ZAni& ZAni::operator=(const ZAni& other) {
    if (this == &other) return *this;
    Release();
    m_dwFrames = 0;
    // A sprite copy that fails to allocate leaves that frame without a sprite instead of failing
    // the copy; a source without frames leaves this one empty but it still takes the cursor, time
    // and colour key.
    if (other.m_pFrames && Init(other.m_dwFrames) == 0) {
        for (DWORD i = 0; i < m_dwFrames; ++i) {
            const Frame& f = other.m_pFrames[i];
            m_pFrames[i] = Frame{f.dwImage, f.pSprite ? new (std::nothrow) ZSprite(*f.pSprite) : nullptr,
                                 f.dwDuration};
        }
    }
    m_dwCurFrame = other.m_dwCurFrame;
    m_dwLastTime = other.m_dwLastTime;
    m_bColorKey = other.m_bColorKey;
    return *this;
}

LONG ZAni::Init(DWORD frames) {
    Release();
    // Release frees the array but leaves the count, so it is cleared here; if allocation fails the
    // object stays with zero frames.
    m_dwFrames = 0;
    m_dwCurFrame = 0;
    m_dwLastTime = 0;
    if (frames > 0) {
        m_pFrames = new (std::nothrow) Frame[frames]();
        if (!m_pFrames) return ZFAIL;
    }
    m_dwFrames = frames;
    return 0;
}

void ZAni::SetFrame(DWORD i, ZSprite* image, RECT& rect, DWORD duration, DWORD imageIndex) {
    // Out-of-range indices are ignored. The old sprite is released before the new one, a copy of
    // image limited to rect, takes its place; a null image leaves the frame with only its index
    // and duration.
    if (!m_pFrames || i >= m_dwFrames) return;
    Frame& f = m_pFrames[i];
    if (f.pSprite) {
        f.pSprite->Release();
        delete f.pSprite;
    }
    f = Frame{imageIndex, image ? new (std::nothrow) ZSprite(*image, rect) : nullptr, duration};
}

void ZAni::Release() {
    // Leaves m_dwFrames as it is; the callers here set it to 0 themselves.
    if (!m_pFrames) return;
    for (DWORD i = 0; i < m_dwFrames; ++i) {
        if (m_pFrames[i].pSprite) {
            m_pFrames[i].pSprite->Release();
            delete m_pFrames[i].pSprite;
        }
    }
    delete[] m_pFrames;
    m_pFrames = nullptr;
}

LONG ZAni::Load(const char* file, ZGraph* graph) {
    FileSource in;
    // Only an open failure empties the animation; the size and read failures below return before
    // the frames are touched.
    if (!in.Open(file)) {
        Release();
        m_dwFrames = 0;
        return ZRet(7, "ZAni::Load(%s)", file ? file : "");
    }
    const uint64 size = in.Size();
    std::vector<BYTE> bytes;
    // The cap is checked before resizing, so an oversized file never reaches the allocation.
    if (size > kMaxAniFile) return ZRet(8, "ZAni::Load(%s)", file);
    bytes.resize(static_cast<size_t>(size));
    if (!in.ReadAll(bytes.data(), bytes.size())) return ZRet(8, "ZAni::Load(%s)", file);
    return Load(bytes.data(), bytes.size(), file, graph);
}

LONG ZAni::Load(const void* data, size_t size, const char* file, ZGraph* graph) {
    // Everything is cleared first, so any failure below leaves an empty animation.
    Release();
    m_dwFrames = 0;
    m_dwCurFrame = 0;
    m_dwLastTime = 0;
    const char* name = file ? file : "";
    const BYTE* p = static_cast<const BYTE*>(data);
    if (!p || size < kHeaderBytes) return ZRet(8, "ZAni::Load(%s)", name);
    const DWORD flags = ReadLe32(p + 8);
    const uint64 images = ReadLe32(p + 12), frames = ReadLe32(p + 16);
    // Both tables must lie in the file before anything is allocated.
    if (kHeaderBytes + images * kNameField + frames * kFrameBytes > size) return ZRet(8, "ZAni::Load(%s)", name);
    // Only the top flag bit is used, and it selects colour-keyed drawing.
    m_bColorKey = (flags & 0x80000000u) != 0;
    if (Init(static_cast<DWORD>(frames)) != 0) return ZRet(3, "ZAni::Load(%s)", name);

    const std::string folder = FolderOf(file);
    std::vector<ZSprite*> loaded(static_cast<size_t>(images), nullptr);
    for (size_t i = 0; i < loaded.size(); ++i) {
        const char* field = reinterpret_cast<const char*>(p + kHeaderBytes + i * kNameField);
        // A name that fills all 64 bytes without a zero is skipped, and frames that use it get no
        // sprite.
        const void* end = std::memchr(field, 0, kNameField);
        if (!end) {
            Debug("ZAni::Load(%s) image %d: name not terminated", name, static_cast<int>(i));
            continue;
        }
        const size_t length = static_cast<size_t>(static_cast<const char*>(end) - field);
        // The joined path must leave room for its terminator within MAX_PATH.
        if (!IsSafeImageName(field, length) || folder.size() + length >= MAX_PATH) {
            Debug("ZAni::Load(%s) image %d: refused name", name, static_cast<int>(i));
            continue;
        }
        // Without a graph no image is loaded, so every frame ends up without a sprite.
        if (graph) loaded[i] = graph->Load((folder + std::string(field, length)).c_str(), 0x11);
    }
    const BYTE* f = p + kHeaderBytes + images * kNameField;
    for (DWORD k = 0; k < m_dwFrames; ++k, f += kFrameBytes) {
        const DWORD index = ReadLe32(f);
        RECT rect = {static_cast<LONG>(ReadLe32(f + 8)), static_cast<LONG>(ReadLe32(f + 12)),
                     static_cast<LONG>(ReadLe32(f + 16)), static_cast<LONG>(ReadLe32(f + 20))};
        // An index past the image table, or to an image that was skipped or failed to load, gives
        // a frame without a sprite; the index itself is still stored and written back by Save.
        ZSprite* image = index < loaded.size() ? loaded[index] : nullptr;
        SetFrame(k, image, rect, ReadLe32(f + 4), index);
    }
    // The frames hold their own uses of the images' buffers.
    for (ZSprite*& s : loaded)
        if (s) graph->ReleaseZSprite(s);
    return 0;
}

// names is a block of zero-terminated strings laid end to end, one per image; a null block writes
// empty names.
LONG ZAni::Save(const char* file, DWORD imageCount, const char* names) {
    ZFile out;
    if (!file || out.Open(file, 2) != 0) return ZFAIL;
    std::vector<BYTE> bytes(kHeaderBytes, 0);
    std::memcpy(bytes.data(), "ZAni", 4);
    WriteLe32(&bytes[4], 12);
    WriteLe32(&bytes[8], m_bColorKey ? 0x80000000u : 0);
    WriteLe32(&bytes[12], imageCount);
    WriteLe32(&bytes[16], m_pFrames ? m_dwFrames : 0);
    const char* n = names;
    for (DWORD i = 0; i < imageCount; ++i) {
        BYTE field[kNameField] = {};
        if (n) {
            const size_t length = std::strlen(n);
            // Longer names are cut to 63 bytes so each field keeps a terminating zero.
            std::memcpy(field, n, std::min(length, kNameField - 1));
            n += length + 1;
        }
        bytes.insert(bytes.end(), field, field + kNameField);
    }
    for (DWORD k = 0; m_pFrames && k < m_dwFrames; ++k) {
        BYTE entry[kFrameBytes] = {};
        const Frame& f = m_pFrames[k];
        // A frame without a sprite is written with an empty rect.
        const RECT r = f.pSprite ? f.pSprite->GetRect() : RECT{0, 0, 0, 0};
        WriteLe32(entry, f.dwImage);
        WriteLe32(entry + 4, f.dwDuration);
        WriteLe32(entry + 8, static_cast<uint32>(r.left));
        WriteLe32(entry + 12, static_cast<uint32>(r.top));
        WriteLe32(entry + 16, static_cast<uint32>(r.right));
        WriteLe32(entry + 20, static_cast<uint32>(r.bottom));
        bytes.insert(bytes.end(), entry, entry + kFrameBytes);
    }
    // Succeeds only when every byte was written.
    return out.Write(bytes.data(), static_cast<DWORD>(bytes.size())) == bytes.size() ? 0 : ZFAIL;
}

namespace {

// The clock step shared by ZAni and ZAniPlayer.
LONG Step(const ZAni::Frame* frames, DWORD count, DWORD& current, DWORD& last) {
    if (!frames || count == 0) return 0;
    const DWORD now = timeGetTime();
    // A last time of 0 means playback has not started, so the first call only records the time.
    if (last == 0) {
        last = now;
        return 0;
    }
    // A cursor past the end restarts at frame 0.
    if (current >= count) current = 0;
    // The unsigned subtraction keeps the elapsed time right across a wrap of timeGetTime; at most
    // one frame is advanced per call, however much time has passed.
    if (now - last < frames[current].dwDuration) return 0;
    last = now;
    // For example with 3 frames, frame 1 moves to 2 and returns 3, while frame 2 moves to 0 and
    // returns kWrapped.
    if (current + 1 < count) {
        ++current;
        return static_cast<LONG>(current + 1);
    }
    current = 0;
    return kWrapped;
}

// Advances one frame without looking at the clock, with the same return values; with zero frames
// the cursor stays 0 and kWrapped is returned.
LONG Next(DWORD count, DWORD& current) {
    if (current + 1 >= count) {
        current = 0;
        return kWrapped;
    }
    ++current;
    return static_cast<LONG>(current + 1);
}

}  // namespace

LONG ZAni::Action() { return Step(m_pFrames, m_dwFrames, m_dwCurFrame, m_dwLastTime); }

LONG ZAni::NextFrame() { return Next(m_dwFrames, m_dwCurFrame); }

LONG ZAni::Draw(LONG x, LONG y) {
    if (!m_pFrames) return 0;
    // The clock is stepped first, so the sprite drawn is the one current after the step, and the
    // step's result is returned.
    const LONG r = Action();
    if (ZSprite* s = GetCurSprite()) {
        if (m_bColorKey)
            s->Draw_ck(x, y);
        else
            s->Draw(x, y);
    }
    return r;
}

ZSprite* ZAni::GetSprite(DWORD i) const { return m_pFrames && i < m_dwFrames ? m_pFrames[i].pSprite : nullptr; }

DWORD ZAni::GetWidth() const {
    ZSprite* s = GetCurSprite();
    return s ? s->GetRectWidth() : 0;
}

DWORD ZAni::GetHeight() const {
    ZSprite* s = GetCurSprite();
    return s ? s->GetRectHeight() : 0;
}

// A player keeps its own frame and time over a shared ZAni, so several players can show one
// animation at different points.
LONG ZAniPlayer::Action() { return ani ? Step(ani->m_pFrames, ani->m_dwFrames, frame, time) : 0; }

LONG ZAniPlayer::NextFrame() { return ani ? Next(ani->m_dwFrames, frame) : 0; }

ZSprite* ZAniPlayer::GetCurSprite() const { return ani ? ani->GetSprite(frame) : nullptr; }

DWORD ZAniPlayer::GetWidth() const {
    ZSprite* s = GetCurSprite();
    return s ? s->GetRectWidth() : 0;
}

DWORD ZAniPlayer::GetHeight() const {
    ZSprite* s = GetCurSprite();
    return s ? s->GetRectHeight() : 0;
}

// Unlike ZAni::Draw this blits straight to the engine's back screen at the player's x and y, and
// it returns 0 when there is no current sprite even if the step changed frame.
LONG ZAniPlayer::Draw() {
    const LONG r = Action();
    ZSprite* s = GetCurSprite();
    if (!s) return 0;
    ZRenderEngine* engine = s->GetRenderEngine();
    if (!engine) return r;
    const RECT& rc = s->GetRect();
    if (ani->IsColorKey())
        engine->Blt_ck(engine->GetBackScreenData(), x, y, s->GetData(), rc.left, rc.top, rc.right, rc.bottom);
    else
        engine->Blt(engine->GetBackScreenData(), x, y, s->GetData(), rc.left, rc.top, rc.right, rc.bottom);
    return r;
}
