/*
 * Builds a server tree by hand and flattens a tree control into text. Names are given in UTF-8 and
 * converted to GBK before they reach the list. Each room also gets its user count and order byte.
 * DumpTree visits items depth first, one line per item.
 */
#include "TreeFixture.h"

#include "platform/CodePage.h"

namespace panetest {

void AddDir(NetCore2::ServerDataList& list, uint16 parent, uint16 id, uint8 kind, uint16 nameId, const char* utf8) {
    list.AddDirectory(parent, id, kind, nameId, platform::Utf8ToGbk(utf8).c_str());
}

void AddRoom(NetCore2::ServerDataList& list, const RoomSpec& room) {
    NetCore2::ServerData data;
    data.SetServer(room.ip, room.port, 0, 0, room.flags, room.dir, room.tag, room.gameId, room.id, room.game,
                   nullptr, room.maxUsers, platform::Utf8ToGbk(room.name).c_str());
    data.SetUsers(room.users);
    data.SetServerByte(room.order);
    list.AddLeaf(data);
}

namespace {
void Dump(const CTreeCtrl& tree, HTREEITEM item, int depth, std::vector<std::string>& out) {
    for (; item; item = tree.GetNextSiblingItem(item)) {
        WCHAR text[256] = {};
        TVITEMW it{};
        it.mask = TVIF_TEXT | TVIF_IMAGE;
        it.hItem = item;
        it.pszText = text;
        // One less than the buffer's 256 zeroed characters, so a cut-off text still ends in a
        // terminator.
        it.cchTextMax = 255;
        tree.GetItem(&it);
        out.push_back(std::string(size_t(depth) * 2, ' ') + platform::Utf16ToUtf8(text) + " #" +
                      std::to_string(it.iImage));
        Dump(tree, tree.GetChildItem(item), depth + 1, out);
    }
}
}  // namespace

std::vector<std::string> DumpTree(const CTreeCtrl& tree) {
    std::vector<std::string> out;
    Dump(tree, tree.GetRootItem(), 0, out);
    return out;
}

}  // namespace panetest
