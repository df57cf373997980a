// ZExcelTXT: loading and the in-place cell reader.
#include "Base/ZExcelTXT.h"

#include "Base/ZDebug.h"
#include "Base/ZFile.h"

#include <cstring>
#include <new>

int32 ZExcelTXT::Load(const char* name) {
    m_buffer.reset();
    Adopt(nullptr, 0);
    ZFile file;
    if (!name || file.Open(name, 1) != ZOK)
        return ZRet(ZFAIL, "ZExcelTXT::Load(%s) open file fail!", name ? name : "(null)");
    const DWORD size = file.GetSize();
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size + size_t{1}]);
    if (!buffer) return ZRet(ZFAIL, "ZExcelTXT::Load(%s) out of memory!", name);
    // A file that shrank meanwhile gives what could be read.
    const DWORD read = file.Read(buffer.get(), size);
    buffer[read] = '\0';
    Adopt(std::move(buffer), read);
    return ZOK;
}

int32 ZExcelTXT::LoadMemory(const void* data, size_t size) {
    m_buffer.reset();
    Adopt(nullptr, 0);
    if (!data && size) return ZRet(ZFAIL, "ZExcelTXT::LoadMemory() no data!");
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size + 1]);
    if (!buffer) return ZRet(ZFAIL, "ZExcelTXT::LoadMemory(%zu) out of memory!", size);
    if (size) memcpy(buffer.get(), data, size);
    buffer[size] = '\0';
    Adopt(std::move(buffer), size);
    return ZOK;
}

void ZExcelTXT::Adopt(std::unique_ptr<char[]> buffer, size_t size) {
    m_buffer = std::move(buffer);
    m_pos = 0;
    m_width = 1;
    m_height = 0;
    // The text ends at its first NUL, like every C text the cells become.
    m_length = m_buffer ? strnlen(m_buffer.get(), size) : 0;
    bool firstRow = true;
    for (size_t i = 0; i < m_length; ++i) {
        const char c = m_buffer[i];
        if (c == '\r') {
            ++m_height;
            firstRow = false;
        } else if (c == '\t' && firstRow && m_width < INT32_MAX) {
            ++m_width;
        }
    }
}

char* ZExcelTXT::Read(unsigned long& kind) {
    kind = CELL_END;
    if (!m_buffer || m_pos >= m_length) return nullptr;
    char* text = m_buffer.get();
    const size_t start = m_pos;
    size_t pos = m_pos;
    // text[m_length] is the NUL, so looking one byte ahead stays inside.
    while (pos < m_length && text[pos] != '\t' && text[pos] != '\r' && text[pos + 1] != '\n') ++pos;
    if (pos >= m_length) {
        m_pos = m_length;  // a last line without a line end is not a row
        return nullptr;
    }
    if (text[pos] == '\t') {
        text[pos] = '\0';
        m_pos = pos + 1;
        kind = CELL_TAB;
        return text + start;
    }
    if (text[pos] == '\r') {
        text[pos] = '\0';
        ++pos;
        if (pos < m_length && text[pos] == '\n') ++pos;  // CR LF; a lone CR ends the row too
        m_pos = pos;
        kind = CELL_ROW;
        return text + start;
    }
    // A line ending in LF alone: not a row of this format; stop here.
    m_pos = m_length;
    return nullptr;
}
