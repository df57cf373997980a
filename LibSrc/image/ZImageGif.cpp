/*
 * Reads and writes GIF streams for ZImage. Decode first counts the frames with a scan that seeks
 * back, then walks the blocks: extensions fill the graphic-control, comment and loop fields, and
 * each image descriptor's raster runs through the LZW decoder, which hands finished rows to
 * out_line. A frame is decoded straight into this image, or into a temporary image that GifMix
 * paints over it. Encoding writes the header, control extension, comment and each frame's body;
 * the body's pixels come from GifNextPixel and pass through one of three compressors, all of which
 * emit codes through output() into 254-byte sub-blocks. Decoder and encoder state live in members,
 * so one object runs one decode or encode at a time.
 */
#include "image/ZImageGIF.h"

#include "image/ZImgFile.h"
#include "image/ZImgIOFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Raster decoder statuses.
constexpr int READ_ERROR = -1;
// Returned by decoder; Decode does not look at the value.
constexpr int OUT_OF_MEMORY = -10;
constexpr int BAD_CODE_SIZE = -20;

// kCodeMask[n] keeps the low n bits of the bit buffer, for code widths up to 12.
constexpr WORD kCodeMask[13] = {0, 0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F, 0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};

// Interlaced rows come in four passes: start row and step of each.
constexpr int kPassStart[4] = {0, 4, 2, 1};
// Pass 1 takes rows 0, 8, 16…, pass 2 rows 4, 12…, pass 3 rows 2, 6, 10…, and pass 4 the odd rows.
constexpr int kPassStep[4] = {8, 8, 4, 2};

// Only a read of exactly n bytes counts as success.
bool ReadExact(ZImgFile* fp, void* buffer, size_t n) { return fp->Read(buffer, 1, n) == n; }

// Little-endian: the bytes 0x34 0x12 give 0x1234.
WORD GetLE16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

// Skips data sub-blocks up to and including the zero-size terminator, or to
// the end of the stream.
void SkipSubBlocks(ZImgFile* fp) {
    // A negative GetC means the stream has ended and 0 is the terminator; a failed seek also ends
    // the skip.
    for (;;) {
        long n = fp->GetC();
        if (n <= 0) return;
        if (!fp->Seek(n, SEEK_CUR)) return;
    }
}

// A colour table of `entries` RGB triples; a short read leaves zeros.
void ReadColorTable(ZImgFile* fp, rgb_color* table, int entries) {
    // All 256 entries are cleared first, so the table buffer must hold 256. Entries past a short
    // table or a short read stay black.
    std::memset(table, 0, sizeof(rgb_color) * 256);
    fp->Read(table, 3, static_cast<size_t>(entries));
}

// The low three flag bits n give 2^(n+1) entries: 0 gives 2 and 7 gives 256.
int TableEntries(BYTE flags) { return 2 << (flags & 7); }

// Palette of a frame: the table's colours; entries past the table are white
// when the frame has a transparent index (so only that index stands out),
// else left black.
void SetFramePalette(ZImage& img, const rgb_color* table, int entries, bool transparent) {
    DWORD n = img.GetNumColors();
    for (DWORD i = 0; i < n; ++i) {
        // The loop covers the frame's palette size, which can exceed the table's entries, for
        // example a 4-bit frame with a 6-entry table.
        if (static_cast<int>(i) < entries)
            img.SetPaletteColor(static_cast<BYTE>(i), table[i].r, table[i].g, table[i].b);
        else if (transparent)
            img.SetPaletteColor(static_cast<BYTE>(i), 255, 255, 255);
    }
}

// Index of pixel x in a row of 1, 4 or 8 bits per pixel.
inline BYTE RowIndex(const BYTE* row, long x, WORD bpp) {
    // At 4 bits, even x is the high nibble. At 1 bit, pixels are counted from the most significant
    // bit, so x = 3 is bit 4.
    if (bpp == 8) return row[x];
    if (bpp == 4) return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

}  // namespace

// ---- object ------------------------------------------------------------------

ZImageGIF::ZImageGIF() : ZImage(ZIMAGE_FORMAT_GIF) {
    gifgce = struct_gifgce{};
    std::memset(m_comment, 0, sizeof m_comment);
    m_loops = 0;
    m_dispmeth = 0;
    curr_size = clear = ending = newcodes = top_slot = slot = 0;
    navail_bytes = nbits_left = pbytes = 0;
    b1 = 0;
    std::memset(byte_buff, 0, sizeof byte_buff);
    m_dataEnded = false;
    std::memset(stack, 0, sizeof stack);
    std::memset(suffix, 0, sizeof suffix);
    std::memset(prefix, 0, sizeof prefix);
    interlaced = iypos = istep = iheight = ipass = irows = 0;
    cur_accum = 0;
    cur_bits = n_bits = maxcode = g_init_bits = ClearCode = EOFCode = free_ent = 0;
    clear_flg = false;
    // -1 marks an empty slot, which the LZW search stops at.
    std::fill(htab, htab + HSIZE, -1);
    std::memset(codetab, 0, sizeof codetab);
    a_count = 0;
    std::memset(accum, 0, sizeof accum);
    m_out = nullptr;
    m_writeError = false;
    m_walk = nullptr;
    curx = cury = 0;
    m_walkRow = nullptr;
    // Pixel -1 matches no real index, so the first pixel always starts a new run.
    rle = tag_RLE{-1, 0};
}

ZImageGIF::ZImageGIF(const ZImageGIF& src) : ZImage(src) { CopyState(src); }

ZImageGIF& ZImageGIF::operator=(const ZImageGIF& src) {
    if (this != &src) {
        ZImage::operator=(src);
        CopyState(src);
    }
    return *this;
}

ZImageGIF::~ZImageGIF() = default;

void ZImageGIF::CopyState(const ZImageGIF& src) {
    gifgce = src.gifgce;
    std::memcpy(m_comment, src.m_comment, sizeof m_comment);
    m_loops = src.m_loops;
    m_dispmeth = src.m_dispmeth;
    curr_size = src.curr_size;
    clear = src.clear;
    ending = src.ending;
    newcodes = src.newcodes;
    top_slot = src.top_slot;
    slot = src.slot;
    navail_bytes = src.navail_bytes;
    nbits_left = src.nbits_left;
    b1 = src.b1;
    std::memcpy(byte_buff, src.byte_buff, sizeof byte_buff);
    pbytes = src.pbytes;
    m_dataEnded = src.m_dataEnded;
    std::memcpy(stack, src.stack, sizeof stack);
    std::memcpy(suffix, src.suffix, sizeof suffix);
    std::memcpy(prefix, src.prefix, sizeof prefix);
    interlaced = src.interlaced;
    iypos = src.iypos;
    istep = src.istep;
    iheight = src.iheight;
    ipass = src.ipass;
    irows = src.irows;
    cur_accum = src.cur_accum;
    cur_bits = src.cur_bits;
    n_bits = src.n_bits;
    maxcode = src.maxcode;
    g_init_bits = src.g_init_bits;
    ClearCode = src.ClearCode;
    EOFCode = src.EOFCode;
    free_ent = src.free_ent;
    clear_flg = src.clear_flg;
    std::memcpy(htab, src.htab, sizeof htab);
    std::memcpy(codetab, src.codetab, sizeof codetab);
    a_count = src.a_count;
    std::memcpy(accum, src.accum, sizeof accum);
    // Stream and walker links belong to one running encode, never to a copy.
    m_out = nullptr;
    m_writeError = false;
    m_walk = nullptr;
    curx = cury = 0;
    m_walkRow = nullptr;
    rle = src.rle;
}

// Only the three bits the control extension has room for are kept: 9 becomes 1.
void ZImageGIF::SetDisposalMethod(int dm) { m_dispmeth = dm & 7; }

void ZImageGIF::SetComment(const char* sz_comment_in) {
    if (sz_comment_in == nullptr) {
        m_comment[0] = '\0';
        return;
    }
    // Cut to sizeof m_comment - 1 bytes and always terminated.
    size_t n = strnlen(sz_comment_in, sizeof m_comment - 1);
    std::memcpy(m_comment, sz_comment_in, n);
    m_comment[n] = '\0';
}

void ZImageGIF::GetComment(char* sz_comment_out) const {
    // The output buffer must hold as many bytes as m_comment.
    if (sz_comment_out != nullptr) std::memcpy(sz_comment_out, m_comment, strnlen(m_comment, sizeof m_comment - 1) + 1);
}

// ---- decoding ------------------------------------------------------------------

bool ZImageGIF::Decode(FILE* fp) {
    ZImgIOFile file(fp);
    return Decode(&file);
}

bool ZImageGIF::Decode(ZImgFile* fp) {
    if (fp == nullptr) return false;

    BYTE screen[13];
    // Reads the 6-byte signature and the 7-byte screen descriptor. Only "GIF8" is checked, so both
    // the 87a and 89a versions pass.
    if (!ReadExact(fp, screen, sizeof screen) || std::memcmp(screen, "GIF8", 4) != 0) {
        SetLastError("Not a GIF");
        return false;
    }
    // Screen width and height sit at bytes 6–9. Byte 10's bit 7 marks a global table, and its low
    // three bits give the table's size.
    const long screenW = GetLE16(screen + 6);
    const long screenH = GetLE16(screen + 8);
    const BYTE screenFlags = screen[10];

    // Both tables live on the heap, each with room for 256 colours.
    std::unique_ptr<tag_TabCol> global(new tag_TabCol());
    std::unique_ptr<tag_TabCol> local(new tag_TabCol());
    const bool hasGlobal = (screenFlags & 0x80) != 0;
    global->sogct = 0;
    if (hasGlobal) {
        global->sogct = TableEntries(screenFlags);
        ReadColorTable(fp, global->paleta, global->sogct);
    }

    // get_num_frames seeks back when it is done, so the block loop starts right after the global
    // table.
    const int frames = get_num_frames(fp);
    info.nNumFrames = frames;
    const long wanted = info.nFrame;
    // info.nFrame chooses the frame; an index out of range fails before anything is decoded.
    if (wanted < 0 || wanted >= frames) {
        SetLastError("GIF: no such frame");
        return false;
    }

    // Counts toward composing the frames on a canvas (2 or more).
    int partialFrames = hasGlobal ? 0 : 1;
    bool composing = false;
    bool decodedAny = false;
    bool lastTransparent = false;
    int lastTransIndex = -1;
    RGBQUAD lastTransColor{};
    long index = 0;
    gifgce = struct_gifgce{};

    for (;;) {
        long ch = fp->GetC();
        // 0x3B is the trailer, 0x21 starts an extension and 0x2C an image descriptor.
        if (ch < 0 || ch == 0x3B) break;
        if (ch == 0x21) {
            if (!DecodeExtension(fp)) break;
            continue;
        }
        if (ch != 0x2C) continue;  // stray bytes between blocks are skipped

        BYTE desc[9];
        if (!ReadExact(fp, desc, sizeof desc)) break;
        const long left = GetLE16(desc);
        const long top = GetLE16(desc + 2);
        const long width = GetLE16(desc + 4);
        const long height = GetLE16(desc + 6);
        const BYTE flags = desc[8];

        // An escape of -1 asks only for the size: the first frame's size is stored and nothing is
        // decoded.
        if (GetEscape() == -1) {
            head.biWidth = width;
            head.biHeight = height;
            return true;
        }

        const bool hasLocal = (flags & 0x80) != 0;
        if (hasLocal) {
            local->sogct = TableEntries(flags);
            ReadColorTable(fp, local->paleta, local->sogct);
        }
        // A local table takes precedence over the global one; with neither, the frame keeps the
        // palette it was created with.
        const tag_TabCol* table = hasLocal ? local.get() : (hasGlobal ? global.get() : nullptr);

        if (index == 0) {
            // Composing needs both counts: no global table, and a first frame that differs from
            // the screen in width and in height.
            if (width != screenW && height != screenH) ++partialFrames;
            composing = partialFrames >= 2;
            // Composing draws every frame onto a 24-bit canvas the size of the screen.
            if (composing && Create(screenW, screenH, 24, ZIMAGE_FORMAT_GIF) == nullptr) return false;
        }

        const BYTE gceFlags = gifgce.flags;
        const int disposal = (gceFlags >> 2) & 7;
        // left, top, width and height come from 16-bit fields, so the sums cannot overflow a long.
        const bool fits = width > 0 && height > 0 && left + width <= screenW && top + height <= screenH;
        if (!fits) {
            // A frame outside the screen is skipped, its raster unread.
            if (fp->GetC() >= 0) SkipSubBlocks(fp);
            // The control block is reset so the next frame does not inherit this one's flags or
            // delay.
            gifgce = struct_gifgce{};
            ++index;
            continue;
        }

        const int entries = table ? table->sogct : 0;
        // Bits per pixel follow the table's size: 2 entries give 1, up to 16 give 4, anything else
        // gives 8.
        const DWORD bpp = entries <= 2 ? 1 : entries <= 16 ? 4 : 8;
        // Without composing, a later frame that has disposal 1 or 2 and uses the global table is
        // painted over the picture so far instead of replacing it.
        const bool mix = !composing && decodedAny && (disposal == 1 || disposal == 2) && !hasLocal;

        // The frame is decoded straight into this image when it replaces what
        // came before, else into a frame image painted over it.
        std::unique_ptr<ZImage> frameHolder;
        ZImage* frame = this;
        if (composing || mix) {
            frameHolder.reset(new ZImage(static_cast<DWORD>(ZIMAGE_FORMAT_GIF)));
            frame = frameHolder.get();
        }
        if (frame->Create(static_cast<DWORD>(width), static_cast<DWORD>(height), bpp, ZIMAGE_FORMAT_GIF) == nullptr) {
            if (frame != this) SetLastError(frame->GetLastError());
            return false;
        }
        long trans = -1;
        // Transparency applies only when bit 0 of the control flags is set and the index lies
        // inside the frame's palette.
        if ((gceFlags & 1) && gifgce.transpcolindex < frame->GetNumColors()) trans = gifgce.transpcolindex;
        if (table) SetFramePalette(*frame, table->paleta, entries, trans >= 0);
        frame->SetTransIndex(trans);
        frame->SetFrameDelay(gifgce.delaytime);
        frame->SetOffset(left, top);
        m_dispmeth = disposal;

        int badCodes = 0;
        decoder(fp, *frame, (flags & 0x40) != 0, badCodes);
        // When decoding stopped before the terminator, whether at the end code or with a full
        // image, the rest of the raster is skipped so the next block starts at the stream
        // position.
        if (!m_dataEnded) SkipSubBlocks(fp);

        // Any escape set during decoding abandons the whole decode.
        if (GetEscape() != 0) return false;

        if (frame != this) {
            // Only rows the raster reached are painted: a frame that claims a
            // large area but carries no data costs nothing.
            const long rows = interlaced ? (irows > 0 ? height : 0) : std::min<long>(irows, height);
            GifMix(*frame, rows);
            if (mix) SetFrameDelay(frame->GetFrameDelay());
        }
        lastTransparent = (gceFlags & 1) != 0;
        lastTransIndex = static_cast<int>(trans);
        if (trans >= 0) lastTransColor = frame->GetPaletteColor(static_cast<BYTE>(trans));
        decodedAny = true;
        gifgce = struct_gifgce{};
        ++index;

        // Without composing, the decode stops once the wanted frame is in this image. Composing
        // continues to the trailer and paints every frame.
        if (!composing && index > wanted) {
            info.nFrame = static_cast<int32_t>(wanted);
            return true;
        }
    }

    if (composing && decodedAny) {
        info.nFrame = static_cast<int32_t>(index - 1);
        SetOffset(0, 0);
        // The canvas is true colour, so the last frame's transparent colour becomes the canvas's
        // transparent colour.
        if (lastTransparent && lastTransIndex >= 0) {
            SetTransColor(lastTransColor);
            SetTransIndex(0);
        } else {
            SetTransIndex(-1);
        }
        return true;
    }
    // Reached when the stream ends before the wanted frame, or when a composed canvas received no
    // frame.
    SetLastError("GIF: frame data missing");
    return false;
}

int ZImageGIF::get_num_frames(ZImgFile* fp) {
    // Counts image descriptors by skipping every block without decoding, then seeks back to where
    // it started.
    const long pos = fp->Tell();
    int count = 0;
    for (;;) {
        long ch = fp->GetC();
        if (ch < 0 || ch == 0x3B) break;
        if (ch == 0x21) {
            if (fp->GetC() < 0) break;
            SkipSubBlocks(fp);
        } else if (ch == 0x2C) {
            BYTE desc[9];
            if (!ReadExact(fp, desc, sizeof desc)) break;
            // A local colour table is 3 bytes per entry and is skipped unread.
            if ((desc[8] & 0x80) && !fp->Seek(3L * TableEntries(desc[8]), SEEK_CUR)) break;
            if (fp->GetC() < 0)  // code size
                break;
            SkipSubBlocks(fp);
            ++count;
        }
    }
    fp->Seek(pos, SEEK_SET);
    return count;
}

bool ZImageGIF::DecodeExtension(ZImgFile* fp) {
    long label = fp->GetC();
    if (label < 0) return false;
    BYTE block[256];

    // Only graphic control (0xF9), comment (0xFE) and application (0xFF) blocks have their first
    // sub-block read; any other label goes straight to skipping.
    if (label == 0xF9 || label == 0xFE || label == 0xFF) {
        long size = fp->GetC();
        if (size < 0) return false;
        if (size == 0) return true;  // an empty extension: its terminator is read
        size_t got = fp->Read(block, 1, static_cast<size_t>(size));
        // The control block holds flags, a little-endian delay and the transparent index. Disposal
        // is bits 2–4 of the flags, so 0x09 gives disposal 2 with transparency on.
        if (label == 0xF9 && got >= 4) {
            gifgce.flags = block[0];
            gifgce.delaytime = GetLE16(block + 1);
            gifgce.transpcolindex = block[3];
            m_dispmeth = (gifgce.flags >> 2) & 7;
        } else if (label == 0xFE) {
            // A sub-block holds at most 255 bytes, so the comment ends at index got at the latest.
            // Any later comment sub-blocks are skipped.
            std::memcpy(m_comment, block, got);
            m_comment[got < 255 ? got : 255] = '\0';
        } else if (label == 0xFF && got == 11 && std::memcmp(block, "NETSCAPE2.0", 11) == 0) {
            long n = fp->GetC();
            // A zero size ends the extension right there and returns true without skipping; the
            // end of the stream returns false.
            if (n <= 0) return n == 0;
            size_t sub = fp->Read(block, 1, static_cast<size_t>(n));
            if (n == 3 && sub == 3) m_loops = GetLE16(block + 1);
        }
    }
    // Reads the remaining sub-blocks up to the terminator.
    SkipSubBlocks(fp);
    return true;
}

void ZImageGIF::init_exp(int size) {
    // For code size 8: curr_size 9, clear 256, end 257, first free slot 258, and the width grows
    // at 512.
    curr_size = size + 1;
    top_slot = 1 << curr_size;
    clear = 1 << size;
    ending = clear + 1;
    slot = newcodes = ending + 1;
    navail_bytes = nbits_left = 0;
    b1 = 0;
    pbytes = 0;
    m_dataEnded = false;
    // Fresh tables per frame: nothing of an earlier frame can be reached.
    std::memset(prefix, 0, sizeof prefix);
    std::memset(suffix, 0, sizeof suffix);
    // Each root code stands for its own pixel.
    for (int i = 0; i < clear; ++i) suffix[i] = static_cast<BYTE>(i);
}

int ZImageGIF::get_byte(ZImgFile* fp) {
    // Refills from the next sub-block once the current one is used up. After the terminator or the
    // stream's end, m_dataEnded keeps every later call at -1 without reading.
    if (navail_bytes <= 0) {
        if (m_dataEnded) return -1;
        long n = fp->GetC();
        if (n <= 0) {
            m_dataEnded = true;  // zero-size terminator, or no more stream
            return -1;
        }
        size_t got = fp->Read(byte_buff, 1, static_cast<size_t>(n));
        if (got == 0) {
            m_dataEnded = true;
            return -1;
        }
        navail_bytes = static_cast<int>(got);
        pbytes = 0;
    }
    --navail_bytes;
    return byte_buff[pbytes++];
}

int ZImageGIF::get_next_code(ZImgFile* fp) {
    // Bits are taken least significant first, with b1 holding nbits_left pending bits. With
    // curr_size 9 and first bytes 0x00 0x01, the code is 0x100 = 256 and 7 bits stay pending.
    while (nbits_left < curr_size) {
        int b = get_byte(fp);
        // A short stream returns -1 and leaves the pending bits in place.
        if (b < 0) return -1;
        b1 |= static_cast<uint32_t>(b) << nbits_left;
        nbits_left += 8;
    }
    int code = static_cast<int>(b1 & kCodeMask[curr_size]);
    b1 >>= curr_size;
    nbits_left -= curr_size;
    return code;
}

int ZImageGIF::decoder(ZImgFile* fp, ZImage& frame, bool interlace, int& bad_code_count) {
    bad_code_count = 0;
    m_dataEnded = false;
    irows = 0;
    interlaced = interlace ? 1 : 0;
    long size = fp->GetC();
    if (size < 0) {
        m_dataEnded = true;
        return READ_ERROR;
    }
    if (size < 2 || size > 9) return BAD_CODE_SIZE;
    init_exp(static_cast<int>(size));

    const int width = static_cast<int>(frame.GetWidth());
    // With nothrow, a failed allocation returns OUT_OF_MEMORY instead of throwing.
    std::unique_ptr<BYTE[]> line(new (std::nothrow) BYTE[static_cast<size_t>(width) + 1]);
    if (!line) return OUT_OF_MEMORY;

    interlaced = interlace ? 1 : 0;
    iheight = static_cast<int>(frame.GetHeight());
    ipass = 0;
    iypos = 0;
    istep = interlace ? kPassStep[0] : 1;
    irows = 0;

    int oc = -1;  // previous code; -1 right after a clear
    int fc = 0;   // first pixel of the previous string
    int pos = 0;
    for (;;) {
        int c = get_next_code(fp);
        if (c < 0) break;  // data ended early: the rows not reached stay as created
        if (c == ending) break;
        // A clear resets the width and the next free slot. The root entries set up by init_exp
        // stay valid.
        if (c == clear) {
            curr_size = static_cast<int>(size) + 1;
            slot = newcodes;
            top_slot = 1 << curr_size;
            oc = -1;
            continue;
        }

        int sp = 0;
        if (oc < 0) {
            // The first code after a clear stands for one pixel.
            if (c >= newcodes) {
                // An out-of-range first code is counted as bad and read as index 0.
                ++bad_code_count;
                c = 0;
            }
            oc = fc = c;
            stack[sp++] = static_cast<BYTE>(c);
        } else {
            int code = c;
            const int slotBefore = slot;
            const bool undefined = code >= slot;
            if (undefined) {
                // Not yet defined: the previous string plus its first pixel.
                if (code > slot) ++bad_code_count;
                // Codes past the next free slot are counted as bad but decoded the same way.
                code = oc;
                stack[sp++] = static_cast<BYTE>(fc);
            }
            // Walks from the string's last pixel back toward its root, pushing suffixes; popping
            // the stack below then gives the pixels in order.
            while (code >= newcodes) {
                if (sp >= MAX_CODES) return READ_ERROR;  // cannot happen with a consistent table
                stack[sp++] = suffix[code];
                code = prefix[code];
            }
            if (code >= clear) code = 0;  // chains end in a pixel; keep a corrupt one inside the palette
            stack[sp++] = static_cast<BYTE>(code);
            fc = code;
            // Once all MAX_CODES slots are filled, no new strings are added until the next clear.
            if (slot < MAX_CODES) {
                suffix[slot] = static_cast<BYTE>(fc);
                prefix[slot] = static_cast<WORD>(oc);
                ++slot;
            }
            // The width grows when the free slot reaches 2^curr_size and stops at 12 bits: with
            // code size 8, slot 512 switches to 10-bit codes.
            if (slot >= top_slot && curr_size < 12) {
                top_slot <<= 1;
                ++curr_size;
            }
            // The string just written is code c, or for a code not yet defined
            // the entry made from it (when the table had room).
            if (!undefined)
                oc = c;
            else if (slot > slotBefore)
                oc = slotBefore;
        }

        while (sp > 0) {
            line[pos++] = stack[--sp];
            // Each full row goes to out_line.
            if (pos == width) {
                out_line(frame, line.get(), width);
                pos = 0;
                // With every row present, the decoder returns while data may remain; Decode then
                // skips it because m_dataEnded is still false.
                if (irows >= iheight) return 0;
            }
        }
    }
    // A partial last row is padded with index 0.
    if (pos > 0) {
        std::memset(line.get() + pos, 0, static_cast<size_t>(width - pos));
        out_line(frame, line.get(), width);
    }
    return 0;
}

void ZImageGIF::out_line(ZImage& frame, const BYTE* pixels, int linelen) {
    // Rows arrive top-down but are stored bottom-up, so row iypos goes to iheight - 1 - iypos.
    // Rows beyond the height are counted but dropped.
    if (iypos >= 0 && iypos < iheight) {
        BYTE* row = frame.GetBits(static_cast<DWORD>(iheight - 1 - iypos));
        const int width = static_cast<int>(frame.GetWidth());
        const int n = std::min(linelen, width);
        const WORD bpp = frame.GetBpp();
        if (row != nullptr) {
            if (bpp == 8) {
                std::memcpy(row, pixels, static_cast<size_t>(n));
            } else if (bpp == 4) {
                // Two indices per byte, the first in the high nibble; with an odd width, the last
                // low nibble is 0.
                for (int x = 0; x < n; x += 2) {
                    BYTE hi = pixels[x] & 0x0F;
                    BYTE lo = x + 1 < n ? (pixels[x + 1] & 0x0F) : 0;
                    row[x >> 1] = static_cast<BYTE>(hi << 4 | lo);
                }
            } else {
                // Eight pixels per byte, the first in the most significant bit.
                for (int x = 0; x < n; x += 8) {
                    BYTE b = 0;
                    for (int k = 0; k < 8 && x + k < n; ++k) b |= static_cast<BYTE>((pixels[x + k] & 1) << (7 - k));
                    row[x >> 3] = b;
                }
            }
        }
    }
    // Counts every row delivered, including rows dropped above.
    ++irows;
    if (!interlaced) {
        ++iypos;
        return;
    }
    iypos += istep;
    // A while, not an if: with height 2, after row 0 the passes starting at 4 and at 2 are both
    // past the end, so row 1 comes next.
    while (iypos >= iheight && ipass < 3) {
        ++ipass;
        iypos = kPassStart[ipass];
        istep = kPassStep[ipass];
    }
}

void ZImageGIF::GifMix(ZImage& frame, long rows) {
    long frameLeft = 0, frameTop = 0, left = 0, top = 0;
    frame.GetOffset(&frameLeft, &frameTop);
    GetOffset(&left, &top);
    const long fw = static_cast<long>(frame.GetWidth());
    const long fh = static_cast<long>(frame.GetHeight());
    // A negative row count, or one beyond the frame's height, paints every row.
    const long paintRows = rows < 0 || rows > fh ? fh : rows;
    const long w = static_cast<long>(GetWidth());
    const long h = static_cast<long>(GetHeight());
    const long trans = frame.GetTransIndex();
    // Indices carry over only between equal palettes; otherwise the picture
    // so far becomes true colour, so every frame keeps its exact colours.
    if (IsIndexed()) {
        // Palettes count as equal only with the same size and the same colours at every index.
        const DWORD n = frame.GetNumColors();
        bool same = n == GetNumColors();
        for (DWORD i = 0; same && i < n; ++i) {
            RGBQUAD a = GetPaletteColor(static_cast<BYTE>(i));
            RGBQUAD b = frame.GetPaletteColor(static_cast<BYTE>(i));
            same = a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
        }
        // If the increase to 24 bits fails, nothing is painted.
        if (!same && !IncreaseBpp(24)) return;
    }
    const bool indexed = IsIndexed();
    for (long y = 0; y < paintRows; ++y) {
        // Offsets count from the top; h - 1 - ty converts a row to bottom-up storage, and fh - 1 -
        // y does the same for the frame.
        const long ty = frameTop - top + y;  // rows from the top
        if (ty < 0 || ty >= h) continue;
        for (long x = 0; x < fw; ++x) {
            const long tx = frameLeft - left + x;
            if (tx < 0 || tx >= w) continue;
            BYTE idx = frame.GetPixelIndex(x, fh - 1 - y);
            // Pixels with the transparent index leave the canvas as it is. A byte is never equal
            // to -1, so trans = -1 paints every pixel.
            if (idx == trans) continue;
            if (indexed)
                SetPixelIndex(tx, h - 1 - ty, idx);
            else
                SetPixelColor(tx, h - 1 - ty, frame.GetPaletteColor(idx));
        }
    }
}

// ---- encoding ------------------------------------------------------------------

void ZImageGIF::PutByte(ZImgFile* fp, int c) {
    // The first failure sets m_writeError and every later write is skipped; EncodeTrailer reports
    // it once.
    if (!m_writeError && !fp->PutC(static_cast<unsigned char>(c))) m_writeError = true;
}

void ZImageGIF::PutBytes(ZImgFile* fp, const void* data, size_t n) {
    if (!m_writeError && n > 0 && fp->Write(data, 1, n) != n) m_writeError = true;
}

void ZImageGIF::Putword(int w, ZImgFile* fp) {
    // Little-endian, low byte first.
    BYTE b[2] = {static_cast<BYTE>(w & 0xFF), static_cast<BYTE>((w >> 8) & 0xFF)};
    PutBytes(fp, b, 2);
}

bool ZImageGIF::Encode(FILE* fp) {
    ZImgIOFile file(fp);
    return Encode(&file);
}

bool ZImageGIF::Encode(FILE* fp, ZImage** pImages, int pagecount, bool bLocalColorMap) {
    if (fp == nullptr) {
        SetLastError("invalid file pointer");
        return false;
    }
    ZImgIOFile file(fp);
    return Encode(&file, pImages, pagecount, bLocalColorMap);
}

bool ZImageGIF::Encode(ZImgFile* fp) {
    if (EncodeSafeCheck(fp)) return false;
    // Width and height are 16-bit fields in the stream.
    if (GetWidth() > 0xFFFF || GetHeight() > 0xFFFF) {
        SetLastError("GIF image larger than 65535 pixels");
        return false;
    }
    m_writeError = false;
    // Images over 8 bits, or without a palette, are written as tiles by EncodeRGB.
    if (GetBpp() > 8 || !IsIndexed()) return EncodeRGB(fp);

    // Blocks are written in the order header, control extension, comment, image, trailer.
    EncodeHeader(fp, *this);
    EncodeExtension(fp, *this);
    EncodeComment(fp);
    // A single image is its own screen: it sits at the origin.
    EncodeBody(fp, false, this, 0, 0);
    return EncodeTrailer(fp);
}

bool ZImageGIF::Encode(ZImgFile* fp, ZImage** pImages, int pagecount, bool bLocalColorMap) {
    if (fp == nullptr) {
        SetLastError("invalid file pointer");
        return false;
    }
    if (pImages == nullptr || pagecount <= 0 || pImages[0] == nullptr) {
        SetLastError("multipage GIF, no images!");
        return false;
    }
    // Every frame is checked before anything is written, so a bad frame leaves the stream
    // untouched.
    for (int i = 0; i < pagecount; ++i) {
        ZImage* img = pImages[i];
        if (img == nullptr || !img->IsValid()) {
            SetLastError("Bad image pointer");
            return false;
        }
        // Frames share the first frame's colour table or bring their own:
        // a true-colour frame has neither.
        if (img->GetBpp() > 8 || !img->IsIndexed()) {
            SetLastError("multipage GIF, frames must have a palette");
            return false;
        }
        if (img->GetWidth() > 0xFFFF || img->GetHeight() > 0xFFFF) {
            SetLastError("GIF image larger than 65535 pixels");
            return false;
        }
    }

    m_writeError = false;
    // The first frame's size and palette become the screen and its global table.
    EncodeHeader(fp, *pImages[0]);
    // m_loops 1 writes no loop block. Otherwise the stored count is m_loops - 1: 3 stores 2, and 0
    // stores 0.
    if (m_loops != 1) EncodeLoopExtension(fp);
    for (int i = 0; i < pagecount; ++i) {
        ZImage* img = pImages[i];
        EncodeExtension(fp, *img);
        if (i == 0) EncodeComment(fp);
        long left = 0, top = 0;
        img->GetOffset(&left, &top);
        // Offsets are clamped into the 16-bit fields.
        EncodeBody(fp, bLocalColorMap, img, std::clamp(left, 0L, 0xFFFFL), std::clamp(top, 0L, 0xFFFFL));
    }
    return EncodeTrailer(fp);
}

bool ZImageGIF::EncodeTrailer(ZImgFile* fp) {
    PutByte(fp, 0x3B);
    // The flush and the stream's error flag are checked too, so a failure at any point of the
    // encode fails here.
    if (m_writeError || !fp->Flush() || fp->Error() != 0) {
        SetLastError("Write Error in GIF file");
        return false;
    }
    return true;
}

void ZImageGIF::EncodeHeader(ZImgFile* fp, ZImage& screen) {
    PutBytes(fp, "GIF89a", 6);
    Putword(static_cast<int>(screen.GetWidth()), fp);
    Putword(static_cast<int>(screen.GetHeight()), fp);
    const bool paletted = screen.IsIndexed() && screen.GetBpp() <= 8;
    BYTE flags = 17;
    if (paletted) {
        int bpp = screen.GetBpp();
        // bpp 8 gives 0xE7, with the table flag set and a size field of 7 (256 entries); bpp 1
        // gives 0x80 (2 entries).
        flags = static_cast<BYTE>(((bpp - 1) | 0xFC) << 5 | (bpp - 1));
    }
    PutByte(fp, flags);
    PutByte(fp, 0);  // background
    PutByte(fp, 0);  // aspect
    if (paletted) {
        for (DWORD i = 0; i < screen.GetNumColors(); ++i) {
            RGBQUAD c = screen.GetPaletteColor(static_cast<BYTE>(i));
            BYTE rgb[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
            PutBytes(fp, rgb, 3);
        }
    }
}

void ZImageGIF::EncodeExtension(ZImgFile* fp, ZImage& frame) {
    const long trans = frame.GetTransIndex();
    // Only indices 0–255 fit the index byte; anything else writes no transparency.
    const bool transparent = trans >= 0 && trans <= 255;
    // A frame of an animation that is a GIF image itself brings its own
    // disposal; other frames take this codec's.
    const ZImageGIF* gif = dynamic_cast<const ZImageGIF*>(&frame);
    const int disposal = gif != nullptr ? gif->m_dispmeth : m_dispmeth;
    BYTE ext[8];
    ext[0] = 0x21;
    ext[1] = 0xF9;
    ext[2] = 4;
    ext[3] = static_cast<BYTE>((disposal & 7) << 2 | (transparent ? 1 : 0));
    // The delay field is 16 bits, so 70000 is written as 65535.
    DWORD delay = std::min<DWORD>(frame.GetFrameDelay(), 0xFFFF);
    ext[4] = static_cast<BYTE>(delay & 0xFF);
    ext[5] = static_cast<BYTE>(delay >> 8);
    ext[6] = static_cast<BYTE>(transparent ? trans : 0);
    ext[7] = 0;
    PutBytes(fp, ext, sizeof ext);
}

void ZImageGIF::EncodeLoopExtension(ZImgFile* fp) {
    // The count is clamped into the 16-bit field of the NETSCAPE2.0 sub-block.
    const int count = std::clamp(m_loops - 1, 0, 0xFFFF);
    BYTE ext[19] = {0x21,
                    0xFF,
                    11,
                    'N',
                    'E',
                    'T',
                    'S',
                    'C',
                    'A',
                    'P',
                    'E',
                    '2',
                    '.',
                    '0',
                    3,
                    1,
                    static_cast<BYTE>(count & 0xFF),
                    static_cast<BYTE>(count >> 8),
                    0};
    PutBytes(fp, ext, sizeof ext);
}

void ZImageGIF::EncodeComment(ZImgFile* fp) {
    // Up to 255 bytes go into one sub-block; an empty comment writes no block.
    size_t n = strnlen(m_comment, 255);
    if (n == 0) return;
    BYTE head3[3] = {0x21, 0xFE, static_cast<BYTE>(n)};
    PutBytes(fp, head3, 3);
    PutBytes(fp, m_comment, n);
    PutByte(fp, 0);
}

void ZImageGIF::EncodeBody(ZImgFile* fp, bool bLocalColorMap, ZImage* frame, long left, long top) {
    ZImage& img = frame ? *frame : *this;
    const int bpp = img.GetBpp();
    PutByte(fp, 0x2C);
    Putword(static_cast<int>(left), fp);
    Putword(static_cast<int>(top), fp);
    Putword(static_cast<int>(img.GetWidth()), fp);
    Putword(static_cast<int>(img.GetHeight()), fp);
    // The packed field holds the local-table flag and size bpp - 1; 0 means the frame uses the
    // global table.
    PutByte(fp, bLocalColorMap ? (0x80 | (bpp - 1)) : 0);
    if (bLocalColorMap) {
        for (DWORD i = 0; i < img.GetNumColors(); ++i) {
            RGBQUAD c = img.GetPaletteColor(static_cast<BYTE>(i));
            BYTE rgb[3] = {c.rgbRed, c.rgbGreen, c.rgbBlue};
            PutBytes(fp, rgb, 3);
        }
    }
    // The minimum code size is at least 2, even for 1-bit images, and codes start one bit wider: 8
    // bpp starts at 9-bit codes.
    const int codeSize = bpp < 2 ? 2 : bpp;
    PutByte(fp, codeSize);

    // The walker state must be set before the compressor starts pulling pixels through
    // GifNextPixel.
    m_walk = &img;
    curx = cury = 0;
    m_walkRow = nullptr;
    m_out = fp;
    a_count = 0;
    // Codec option 1 writes literals only, 2 writes LZW, and anything else uses the run-length
    // coder.
    switch (GetCodecOption()) {
    case 1:
        compressNONE(codeSize + 1, fp);
        break;
    case 2:
        compressLZW(codeSize + 1, fp);
        break;
    default:
        compressRLE(codeSize + 1, fp);
        break;
    }
    PutByte(fp, 0);  // end of the raster's sub-blocks
    // The links are cleared so nothing points at the frame after the call.
    m_walk = nullptr;
    m_walkRow = nullptr;
    m_out = nullptr;
}

int ZImageGIF::GifNextPixel() {
    // Walks the frame top-down and left to right, with cury counting rows from the top. Returns -1
    // once all w·h pixels have been handed out.
    const long w = static_cast<long>(m_walk->GetWidth());
    const long h = static_cast<long>(m_walk->GetHeight());
    if (cury >= h) return -1;
    // The stored row is fetched at the start of each row.
    if (curx == 0) m_walkRow = m_walk->GetBits(static_cast<DWORD>(h - 1 - cury));
    BYTE idx = RowIndex(m_walkRow, curx, m_walk->GetBpp());
    if (++curx >= w) {
        curx = 0;
        ++cury;
    }
    return idx;
}

bool ZImageGIF::EncodeRGB(ZImgFile* fp) {
    // A true-colour image is written as 17×15 tiles of at most 255 pixels. With the transparent
    // colour at entry 0, every pixel gets its own slot from 1 to 255, so the colours stay exact.
    // Each tile is a frame with its own local table, placed at its offset.
    const long w = static_cast<long>(GetWidth());
    const long h = static_cast<long>(GetHeight());
    const bool transparent = IsTransparent();
    RGBQUAD transColor = GetTransColor();
    transColor.rgbReserved = 0;

    EncodeHeader(fp, *this);
    EncodeComment(fp);

    ZImage tile(static_cast<DWORD>(ZIMAGE_FORMAT_GIF));
    RGBQUAD pal[256];
    // First palette entry of each colour seen in the tile: a small
    // open-addressed table keyed by the colour.
    int32_t keys[512];
    BYTE values[512] = {};
    // Both loops stop at the first write error.
    for (long y0 = 0; y0 < h && !m_writeError; y0 += 15) {
        for (long x0 = 0; x0 < w && !m_writeError; x0 += 17) {
            const long tw = std::min(17L, w - x0);
            const long th = std::min(15L, h - y0);
            if (tile.Create(static_cast<DWORD>(tw), static_cast<DWORD>(th), 8, ZIMAGE_FORMAT_GIF) == nullptr) {
                SetLastError(tile.GetLastError());
                return false;
            }
            std::memset(pal, 0, sizeof pal);
            std::fill(keys, keys + 512, -1);
            // Returns the first palette entry a colour received in this tile. Later pixels of the
            // same colour reuse that entry, so their own slots in pal go unused.
            auto lookup = [&](int32_t key, BYTE idx) -> BYTE {
                // 512 slots hold at most 256 keys, so linear probing always reaches the key or an
                // empty slot.
                unsigned hsh = (static_cast<unsigned>(key) * 2654435761u) >> 23;  // 9 bits
                while (keys[hsh] != -1 && keys[hsh] != key) hsh = (hsh + 1) & 511;
                if (keys[hsh] == -1) {
                    keys[hsh] = key;
                    values[hsh] = idx;
                }
                return values[hsh];
            };
            // The transparent colour is given entry 0 first, so pixels of that colour map to index
            // 0 and come out transparent.
            if (transparent) {
                pal[0] = transColor;
                lookup(transColor.rgbBlue | transColor.rgbGreen << 8 | transColor.rgbRed << 16, 0);
            }
            for (long r = 0; r < th; ++r) {
                // Tile row r counts from the top; both images store rows bottom-up.
                const BYTE* src = GetBits(static_cast<DWORD>(h - 1 - (y0 + r))) + 3 * x0;
                BYTE* dst = tile.GetBits(static_cast<DWORD>(th - 1 - r));
                for (long c = 0; c < tw; ++c, src += 3) {
                    // e = r·17 + c + 1 runs from 1 to 255 for a full tile.
                    const BYTE e = static_cast<BYTE>(r * 17 + c + 1);
                    pal[e].rgbBlue = src[0];
                    pal[e].rgbGreen = src[1];
                    pal[e].rgbRed = src[2];
                    dst[c] = lookup(src[0] | src[1] << 8 | src[2] << 16, e);
                }
            }
            tile.SetPalette(pal, 256);
            tile.SetTransIndex(transparent ? 0 : -1);
            tile.SetFrameDelay(GetFrameDelay());
            EncodeExtension(fp, tile);
            EncodeBody(fp, true, &tile, x0, y0);
        }
    }
    return EncodeTrailer(fp);
}

// ---- code output -----------------------------------------------------------
//
// Codes are packed least significant bit first into sub-blocks of at most
// 254 bytes. The code width follows the decoder's table: after each code but
// the end code the decoder defines one new string, so `free_ent` counts the
// strings defined and the width grows once it passes the largest code of
// the current width. All three compressors go through output() and so stay
// in step with every GIF decoder.

void ZImageGIF::output(int code) {
    // The code goes above the pending bits, and whole bytes leave least significant first: a 9-bit
    // code 256 with nothing pending writes 0x00 and leaves 1 bit.
    cur_accum |= static_cast<uint32_t>(code) << cur_bits;
    cur_bits += n_bits;
    while (cur_bits >= 8) {
        char_out(static_cast<int>(cur_accum & 0xFF));
        cur_accum >>= 8;
        cur_bits -= 8;
    }
    // The width changes only after the code is written, in step with a decoder that widens after
    // defining that code's entry; a clear goes back to g_init_bits.
    if (free_ent > maxcode || clear_flg) {
        if (clear_flg) {
            n_bits = g_init_bits;
            maxcode = (1 << n_bits) - 1;
            clear_flg = false;
        } else {
            ++n_bits;
            // At 12 bits maxcode becomes MAX_CODES, so the width never grows past 12.
            maxcode = n_bits >= 12 ? MAX_CODES : (1 << n_bits) - 1;
        }
    }
    // The end code flushes the partial byte and the last sub-block.
    if (code == EOFCode) {
        while (cur_bits > 0) {
            char_out(static_cast<int>(cur_accum & 0xFF));
            cur_accum >>= 8;
            cur_bits -= 8;
        }
        cur_bits = 0;
        cur_accum = 0;
        flush_char();
    }
}

void ZImageGIF::cl_hash(long hsize) { std::fill(htab, htab + std::min<long>(hsize, HSIZE), -1); }

void ZImageGIF::char_out(int c) {
    accum[a_count++] = static_cast<BYTE>(c);
    // Sub-blocks are closed at 254 bytes.
    if (a_count >= 254) flush_char();
}

void ZImageGIF::flush_char() {
    if (a_count > 0) {
        // A size byte followed by that many data bytes.
        PutByte(m_out, a_count);
        PutBytes(m_out, accum, static_cast<size_t>(a_count));
        a_count = 0;
    }
}

void ZImageGIF::begin_codes(int init_bits, ZImgFile* outfile) {
    m_out = outfile;
    // For init_bits 9: clear 256, end 257, first free code 258, maxcode 511. The stream always
    // opens with a clear.
    g_init_bits = n_bits = init_bits;
    maxcode = (1 << n_bits) - 1;
    ClearCode = 1 << (init_bits - 1);
    EOFCode = ClearCode + 1;
    free_ent = ClearCode + 2;
    clear_flg = false;
    cur_accum = 0;
    cur_bits = 0;
    a_count = 0;
    output(ClearCode);
}

void ZImageGIF::compressNONE(int init_bits, ZImgFile* outfile) {
    begin_codes(init_bits, outfile);
    // Every pixel is written as a literal, and free_ent follows the entry the decoder defines
    // after each one.
    for (int c; (c = GifNextPixel()) >= 0;) {
        // Clear before the width would grow: every code stays init_bits wide.
        if (free_ent > maxcode) rle_clear();
        output(c);
        ++free_ent;
    }
    output(EOFCode);
}

void ZImageGIF::compressLZW(int init_bits, ZImgFile* outfile) {
    cl_hash(HSIZE);
    begin_codes(init_bits, outfile);

    int ent = GifNextPixel();
    if (ent < 0) {
        output(EOFCode);
        return;
    }
    for (int c; (c = GifNextPixel()) >= 0;) {
        // The string `ent` followed by pixel c: known strings extend, new ones
        // are written as `ent` and take the next free code. Double hashing
        // over a prime-sized table always finds the key or an empty slot,
        // since at most 4096 of 5003 slots are in use.
        const int32_t key = static_cast<int32_t>(c) << 12 | ent;
        // The key joins the pixel with the prefix code. The probe starts at (c << 4) ^ ent and
        // steps back by HSIZE - i, or by 1 when i is 0.
        int i = (c << 4) ^ ent;
        const int disp = i == 0 ? 1 : HSIZE - i;
        bool found = false;
        while (htab[i] >= 0) {
            if (htab[i] == key) {
                ent = codetab[i];
                found = true;
                break;
            }
            i -= disp;
            if (i < 0) i += HSIZE;
        }
        if (found) continue;
        output(ent);
        ent = c;
        // When the table is full, the hash is emptied and a clear follows; clear_flg makes
        // output() drop back to the initial width right after the clear.
        if (free_ent < MAX_CODES) {
            codetab[i] = static_cast<WORD>(free_ent++);
            htab[i] = key;
        } else {
            cl_hash(HSIZE);
            free_ent = ClearCode + 2;
            clear_flg = true;
            output(ClearCode);
        }
    }
    // The last pending string is written, then the end code.
    output(ent);
    output(EOFCode);
}

// ---- run-length coding ----------------------------------------------------------
//
// A run of n equal pixels p is written as the literal p followed by codes
// that the decoder has not defined yet: each such code stands for the
// previous string plus its first pixel, so they give p p, p p p, ... (2, 3,
// ... pixels) while the decoder defines exactly those strings. A remainder
// of r >= 2 pixels then reuses the string of length r just defined. A run
// thus costs about sqrt(2n) codes, and no dictionary search is needed.

void ZImageGIF::compressRLE(int init_bits, ZImgFile* outfile) {
    begin_codes(init_bits, outfile);
    rle.rl_pixel = -1;
    rle.rl_count = 0;
    for (int c; (c = GifNextPixel()) >= 0;) {
        // Equal pixels extend the run; a new pixel first flushes the run before it.
        if (c == rle.rl_pixel) {
            ++rle.rl_count;
        } else {
            rle_flush();
            rle.rl_pixel = c;
            rle.rl_count = 1;
        }
    }
    rle_flush();
    output(EOFCode);
}

void ZImageGIF::rle_clear() {
    // Only the code counter and the width reset; a run-length stream keeps no hash table.
    free_ent = ClearCode + 2;
    clear_flg = true;
    output(ClearCode);
}

unsigned ZImageGIF::rle_isqrt(unsigned x) {
    // Newton's method starting from x and going down, stopping when the estimate no longer falls:
    // x = 10 goes 10, 5, 3 and returns 3.
    if (x < 2) return x;
    unsigned r = x;
    unsigned next = (r + x / r) / 2;
    while (next < r) {
        r = next;
        next = (r + x / r) / 2;
    }
    return r;
}

// For count 9, the estimate sqrt(81) gives k = 3, since 3·6/2 = 9 ≤ 9 while k = 4 would need 14.
unsigned ZImageGIF::rle_compute_triangle_count(unsigned count) {
    // Largest k with 2 + 3 + ... + (k + 1) = k (k + 3) / 2 <= count.
    unsigned k = (rle_isqrt(8 * count + 9) - 3) / 2;
    while (k > 0 && k * (k + 3) / 2 > count) --k;
    while ((k + 1) * (k + 4) / 2 <= count) ++k;
    return k;
}

void ZImageGIF::rle_output_plain(int pixel) {
    // The decoder defines one entry after each code but the first after a clear, so the counter
    // advances unless the table is full.
    output(pixel);
    if (free_ent < MAX_CODES) ++free_ent;
}

void ZImageGIF::rle_flush_withtable(int pixel, unsigned count) {
    // The literal is sent first and takes one pixel of the run.
    rle_output_plain(pixel);
    --count;
    // The code the decoder defines next: string of the code just written
    // plus the first pixel of the code that follows.
    const int base = free_ent - 1;
    // The chain is capped by the codes still free in the table.
    unsigned chain = std::min<unsigned>(rle_compute_triangle_count(count), static_cast<unsigned>(MAX_CODES - free_ent));
    unsigned done = 0;
    for (; done < chain; ++done) {
        // Code base + done is being defined at the very moment it is read, so the decoder expands
        // it to the previous string plus its first pixel.
        output(base + static_cast<int>(done));  // done + 2 pixels
        count -= done + 2;
        ++free_ent;
    }
    // A remainder r with 2 ≤ r ≤ done + 1 is the string base + r - 2, already defined. For a run
    // of 12: the literal, then 2, 3 and 4 pixels, and the remaining 2 reuse code base.
    if (count >= 2 && count - 2 < done) {
        rle_output_plain(base + static_cast<int>(count) - 2);  // a string of `count` pixels
        count = 0;
    }
    // Whatever is left, at most one pixel, stays in rl_count, and rle_flush's loop sends it as a
    // new literal.
    rle.rl_count = static_cast<int>(count);
}

void ZImageGIF::rle_flush_fromclear(int pixel, unsigned count) {
    rle_clear();
    rle_flush_withtable(pixel, count);
}

void ZImageGIF::rle_flush() {
    while (rle.rl_count > 0) {
        const unsigned count = static_cast<unsigned>(rle.rl_count);
        // Room for the literal's string and at least one more.
        if (free_ent >= MAX_CODES - 2)
            rle_flush_fromclear(rle.rl_pixel, count);
        else
            rle_flush_withtable(rle.rl_pixel, count);
    }
}
