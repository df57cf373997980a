// A data table of the lobby or a game: a TAB-separated text file read into
// a table of cells (ZExcelTXT splits, ZTable<char*> holds).
//
// The height is the number of CRs of the file, the width one more than the
// TABs of its first row. Cells point into the loaded text. Every cell the
// file does not fill (short rows, missing rows) is an empty text, never
// null; cells beyond the width in a wider later row are dropped and the
// load logs how many. A file that cannot be read or has no CR gives an
// empty table (0 rows) after the logged failure.
#pragma once

#include "Base/OstrelApi.h"

#include "Base/ZExcelTXT.h"
#include "Base/ZTable.h"
#include "Base/ZType.h"

#include <string>

class OSTREL_API ZExcelTable : public ZTable<char*> {
public:
    ZExcelTable() = default;
    explicit ZExcelTable(const char* name) { Load(name); }
    // Defined in the engine, which holds the class's type information once.
    ~ZExcelTable() override;

    // Loads `name` and builds the table, dropping any previous one.
    int32 Load(const char* name);
    // As Load, from bytes in memory; `name` is only kept for the log.
    int32 LoadMemory(const void* data, size_t size, const char* name = "");

    int GetRow() const { return GetHeight(); }
    int GetCol() const { return GetWidth(); }
    const char* GetName() const { return m_name.c_str(); }

    // The first row (from 0) whose cell in `column` equals `text` byte for
    // byte, or -1 (also for a column outside the table).
    int Find_Y(int column, const char* text) const;

    // Writes the table's cells row by row, TAB between cells and CR LF
    // after each row, so changes made with SetData are saved too. Returns 0,
    // or 0x80004005 after logging "ZExcelTXT::Save(<name>) open file fail!"
    // (or a write failure).
    int32 Save(const char* name);

    // Frees the cells, the text they point into and the name: the table is
    // empty (0 rows, Find_Y gives -1) until the next Load. Cell pointers
    // taken before no longer point anywhere. The destructor calls it.
    void Release();

private:
    int32 InitTable();

    ZExcelTXT m_text;
    std::string m_name;
};
