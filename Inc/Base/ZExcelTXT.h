// A TAB-separated text table read whole into memory and split in place.
//
// Rows end in CR LF (a CR alone also ends a row); cells are separated by
// TAB. Read hands out the cells one by one, replacing each separator by a
// NUL, so the cells point into the buffer. Reading never passes the NUL
// that ends the text, whatever the file holds.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZType.h"

#include <cstddef>
#include <memory>

class OSTREL_API ZExcelTXT {
public:
    // Kinds of Read.
    static constexpr unsigned long CELL_END = 0;  // no more cells
    static constexpr unsigned long CELL_TAB = 1;  // a cell ended by TAB
    static constexpr unsigned long CELL_ROW = 2;  // the last cell of a row

    ZExcelTXT() = default;
    explicit ZExcelTXT(const char* name) { Load(name); }
    ~ZExcelTXT() = default;
    ZExcelTXT(const ZExcelTXT&) = delete;
    ZExcelTXT& operator=(const ZExcelTXT&) = delete;

    // Reads the file (mode 1) and appends a NUL. Returns 0, or 0x80004005
    // after logging "ZExcelTXT::Load(<name>) open file fail!". An empty file
    // gives a text of one NUL.
    int32 Load(const char* name);
    // As Load, from `size` bytes in memory (copied).
    int32 LoadMemory(const void* data, size_t size);

    // Frees the text: Read then gives no cells and the counts are those of
    // an empty text.
    void Release() { Adopt(nullptr, 0); }

    // The next cell and its kind. A line that ends in LF without CR ends the
    // reading (kind 0), as does the end of the text: cells after the last
    // CR are not returned.
    char* Read(unsigned long& kind);

    // The number of TABs before the first CR, plus 1; 1 for an empty text.
    // Counted when the text was loaded.
    int GetWidth() const { return m_width; }
    // The number of CR bytes in the text, counted when it was loaded.
    int GetHeight() const { return m_height; }

    // The text's terminating NUL: an empty cell that belongs to the buffer.
    char* EmptyCell() { return m_buffer ? m_buffer.get() + m_length : nullptr; }
    bool IsLoaded() const { return m_buffer != nullptr; }
    // Bytes of text before the terminating NUL.
    size_t GetLength() const { return m_length; }

private:
    void Adopt(std::unique_ptr<char[]> buffer, size_t size);

    std::unique_ptr<char[]> m_buffer;  // the text and one more NUL
    size_t m_length = 0;               // bytes before the first NUL
    size_t m_pos = 0;
    int m_width = 1;
    int m_height = 0;
};
