// ZExcelTable: building the table from the text, searching and saving.
#include "Base/ZExcelTable.h"

#include "Base/ZDebug.h"
#include "Base/ZFile.h"

#include <algorithm>
#include <cstring>

ZExcelTable::~ZExcelTable() { Release(); }

void ZExcelTable::Release() {
    Free();
    m_text.Release();
    m_name.clear();
}

int32 ZExcelTable::Load(const char* name) {
    Free();
    m_name = name ? name : "";
    // A file that cannot be read leaves no text: InitTable then logs the
    // missing rows too and the table stays empty.
    m_text.Load(name);
    return InitTable();
}

int32 ZExcelTable::LoadMemory(const void* data, size_t size, const char* name) {
    Free();
    m_name = name ? name : "";
    m_text.LoadMemory(data, size);
    return InitTable();
}

int32 ZExcelTable::InitTable() {
    const int height = m_text.GetHeight();
    if (height == 0) return ZRet(ZFAIL, "ZExcelTable::InitTable() height == 0!");
    const int width = m_text.GetWidth();
    // The first row's TABs and the count of CRs size the table, so a small
    // file could otherwise ask for gigabytes of empty cells. Real tables hold
    // at least a byte for every few cells; allow a generous margin above that.
    const size_t cellLimit = std::max<size_t>(size_t{1} << 20, m_text.GetLength() * 16);
    if (static_cast<size_t>(width) * static_cast<size_t>(height) > cellLimit)
        return ZRet(ZFAIL, "ZExcelTable::InitTable() fail!");
    if (Init(width, height, m_text.EmptyCell()) != ZOK) return ZRet(ZFAIL, "ZExcelTable::InitTable() fail!");

    int x = 0, y = 0, dropped = 0;
    for (;;) {
        unsigned long kind;
        char* cell = m_text.Read(kind);
        if (kind == ZExcelTXT::CELL_END) break;
        if (x < width && y < height) SetData(x, y, cell);
        else ++dropped;
        if (kind == ZExcelTXT::CELL_TAB) {
            ++x;
        } else {
            x = 0;
            ++y;
        }
    }
    if (dropped) Debug("ZExcelTable::InitTable(%s) %d cells beyond %d columns dropped!", m_name.c_str(), dropped, width);
    return ZOK;
}

int ZExcelTable::Find_Y(int column, const char* text) const {
    if (!text || column < 0 || column >= GetWidth()) return -1;
    for (int y = 0; y < GetHeight(); ++y) {
        const char* cell = GetData(column, y);
        if (cell && strcmp(cell, text) == 0) return y;
    }
    return -1;
}

int32 ZExcelTable::Save(const char* name) {
    ZFile file;
    if (!name || file.Open(name, 2) != ZOK) return ZRet(ZFAIL, "ZExcelTXT::Save(%s) open file fail!", name ? name : "(null)");
    std::string out;
    for (int y = 0; y < GetHeight(); ++y) {
        for (int x = 0; x < GetWidth(); ++x) {
            const char* cell = GetData(x, y);
            if (cell) out += cell;
            if (x + 1 < GetWidth()) out.push_back('\t');
        }
        out.append("\r\n", 2);
    }
    if (out.size() > 0xFFFFFFFFu || file.Write(out.data(), static_cast<DWORD>(out.size())) != out.size())
        return ZRet(ZFAIL, "ZExcelTXT::Save(%s) write fail!", name);
    return ZOK;
}
