// ZImageGIF: the GIF codec of the image library (format id 2).
//
// Decoding reads GIF87a and GIF89a streams one frame at a time (the frame
// index set with SetFrame; GetNumFrames tells how many the stream holds),
// with global and local colour tables, interlacing, transparency, delay,
// disposal, comment and loop count. With the escape value -1 only the size
// of the first frame is stored. Frames whose disposal is 1 or 2 are painted
// over the frames before them (GifMix); a stream without a global colour
// table whose first frame is smaller than the screen both ways is composed
// frame by frame onto a 24-bit canvas of the screen's size.
//
// Encoding writes GIF89a. The codec option picks the compressor: 1 no
// compression, 2 LZW, anything else run-length coding (both of the latter
// give rasters every GIF reader decodes). Images of more than 8 bits per
// pixel are written as a mosaic of 17 x 15 tiles of 256 colours each.
// Several paletted images go into one animated stream with Encode(file,
// images, count, local). Saving never changes the images; a write error
// fails with "Write Error in GIF file".
//
// The decoder is outside-input code: every code is checked against the
// table before use and string unwinding is bounded by the table size.
#pragma once

#include "Base/OstrelApi.h"

#include "image/ZImage.h"

class OSTREL_API ZImageGIF : public ZImage {
public:
    ZImageGIF();
    ZImageGIF(const ZImageGIF& src);
    ZImageGIF& operator=(const ZImageGIF& src);
    ~ZImageGIF() override;

    bool Decode(ZImgFile* fp);
    bool Decode(FILE* fp);
    bool Encode(ZImgFile* fp);
    bool Encode(FILE* fp);
    // One stream of `pagecount` paletted images; the first gives the screen
    // size and the global colour table.
    bool Encode(ZImgFile* fp, ZImage** pImages, int pagecount, bool bLocalColorMap = false);
    bool Encode(FILE* fp, ZImage** pImages, int pagecount, bool bLocalColorMap = false);

    void SetDisposalMethod(int dm);
    long GetDisposalMethod() const { return m_dispmeth; }
    // Loop count of an animated stream: 1 writes no loop extension, 0 loops
    // forever, n > 1 repeats n - 1 times.
    void SetLoops(int loops) { m_loops = loops; }
    long GetLoops() const { return m_loops; }
    // Up to 255 characters are kept.
    void SetComment(const char* sz_comment_in);
    // Copies the comment (at most 255 characters and the NUL) into sz_comment_out.
    void GetComment(char* sz_comment_out) const;

protected:
#pragma pack(push, 1)
    struct struct_gifgce {
        BYTE flags;            // disposal << 2 | transparency bit
        WORD delaytime;        // hundredths of a second
        BYTE transpcolindex;
    };
#pragma pack(pop)
    struct tag_TabCol {
        int sogct;             // entries in use
        rgb_color paleta[256];
    };
    // Run state of the run-length compressor.
    struct tag_RLE {
        int rl_pixel;          // pixel of the pending run, -1 none
        int rl_count;          // its length
    };

    // ---- decoding ----
    // Frames (image descriptors) from the stream's position on; the
    // position is restored.
    int get_num_frames(ZImgFile* fp);
    bool DecodeExtension(ZImgFile* fp);
    // Next byte of the raster's data sub-blocks, -1 at their end.
    int get_byte(ZImgFile* fp);
    // Next code of the current width, -1 at the end of the data.
    int get_next_code(ZImgFile* fp);
    void init_exp(int size);
    // Decodes one raster into `frame`; 0 at its end code, else a negative
    // status (BAD_CODE_SIZE, OUT_OF_MEMORY, READ_ERROR). Bad codes are
    // counted in `bad_code_count` and do not stop it.
    int decoder(ZImgFile* fp, ZImage& frame, bool interlaced, int& bad_code_count);
    // Stores one line of pixel indices (one byte each) as the next row.
    void out_line(ZImage& frame, const BYTE* pixels, int linelen);
    // Paints the first `rows` rows (from the top; -1 all) of `frame`, at its
    // offset, over this image, skipping its transparent pixels.
    void GifMix(ZImage& frame, long rows = -1);

    // ---- encoding ----
    void EncodeHeader(ZImgFile* fp, ZImage& screen);
    void EncodeExtension(ZImgFile* fp, ZImage& frame);
    void EncodeLoopExtension(ZImgFile* fp);
    void EncodeComment(ZImgFile* fp);
    // The trailer byte, then the stream flushed: false (with "Write Error in
    // GIF file") when anything of the stream could not be written.
    bool EncodeTrailer(ZImgFile* fp);
    // The image descriptor, optional local table and compressed raster of
    // `frame` (this image when null) at (left, top).
    void EncodeBody(ZImgFile* fp, bool bLocalColorMap, ZImage* frame = nullptr, long left = 0,
                    long top = 0);
    bool EncodeRGB(ZImgFile* fp);
    // Code state of a new raster at `init_bits` wide codes, written to
    // `outfile`, starting with a clear code; shared by the three compressors.
    void begin_codes(int init_bits, ZImgFile* outfile);
    void compressNONE(int init_bits, ZImgFile* outfile);
    void compressLZW(int init_bits, ZImgFile* outfile);
    void compressRLE(int init_bits, ZImgFile* outfile);
    void output(int code);
    void cl_hash(long hsize);
    void char_out(int c);
    void flush_char();
    void Putword(int w, ZImgFile* fp);
    // Next pixel index of the frame being written (rows from the top), -1 at the end.
    int GifNextPixel();

    // Run-length coding (compressRLE).
    void rle_clear();
    static unsigned rle_isqrt(unsigned x);
    // Codes of growing length (2, 3, ...) that fit in `count` pixels.
    static unsigned rle_compute_triangle_count(unsigned count);
    void rle_output_plain(int pixel);
    void rle_flush();
    void rle_flush_withtable(int pixel, unsigned count);
    void rle_flush_fromclear(int pixel, unsigned count);

    void PutBytes(ZImgFile* fp, const void* data, size_t n);
    void PutByte(ZImgFile* fp, int c);

    static constexpr int MAX_CODES = 4096;
    static constexpr int HSIZE = 5003;

    struct_gifgce gifgce;
    char m_comment[256];
    int m_loops;
    int m_dispmeth;

    // Decoder state.
    int curr_size;             // current code width
    int clear;
    int ending;
    int newcodes;              // first free code after a clear
    int top_slot;              // width limit
    int slot;                  // next free code
    int navail_bytes;          // bytes left in the current sub-block
    int nbits_left;            // bits left in b1
    uint32_t b1;
    BYTE byte_buff[260];
    int pbytes;                // read position in byte_buff
    bool m_dataEnded;          // the raster's zero-size terminator was read
    BYTE stack[MAX_CODES + 1];
    BYTE suffix[MAX_CODES];
    WORD prefix[MAX_CODES];
    int interlaced, iypos, istep, iheight, ipass, irows;

    // Encoder state.
    uint32_t cur_accum;
    int cur_bits;
    int n_bits;
    int maxcode;
    int g_init_bits;
    int ClearCode;
    int EOFCode;
    int free_ent;
    bool clear_flg;
    int32_t htab[HSIZE];
    WORD codetab[HSIZE];
    int a_count;
    BYTE accum[256];
    ZImgFile* m_out;           // stream the packet buffer goes to
    bool m_writeError;
    ZImage* m_walk;            // image the pixel walker reads
    long curx, cury;           // walker position (cury counts rows from the top)
    const BYTE* m_walkRow;
    tag_RLE rle;

private:
    void CopyState(const ZImageGIF& src);
};
