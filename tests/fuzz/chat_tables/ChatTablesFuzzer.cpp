// The chat's table readers: faces, actions and phrases. The first byte
// picks the reader; the rest is the file body. Every row handed out must
// have the cells its table needs, in file order.
#include "ChatTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: {
        ChatFaceTable table;
        table.LoadMemory(body.data(), body.size(), "fuzz");
        int last = -1;
        for (const ChatFace& face : table.GetFaces()) {
            if (face.code.empty() || face.cell <= last || face.cell >= table.GetRowCount()) std::abort();
            if (table.FindCell(face.cell) != &face) std::abort();
            last = face.cell;
        }
        if (table.FindCell(table.GetRowCount()) || table.FindCell(-1)) std::abort();
        break;
    }
    case 1: {
        ChatActionTable table;
        table.LoadMemory(body.data(), body.size(), "fuzz");
        const int lines = int(table.GetActions().size() * 2);
        for (int line = -1; line <= lines; ++line)
            if ((table.TextOfLine(line) != nullptr) != (line >= 0 && line < lines)) std::abort();
        break;
    }
    default: {
        std::vector<std::string> phrases;
        ChatPhrases::ReadMemory(body.data(), body.size(), "fuzz", phrases);
        for (const std::string& phrase : phrases)
            if (phrase.empty() || phrase.find_first_of("\t\r") != std::string::npos) std::abort();
        break;
    }
    }
    return 0;
}
