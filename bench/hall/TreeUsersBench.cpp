// Refreshing the game tree's user counts (WndMain_TreeCtrl::UpdateGameUser)
// over 3,000 rooms in 100 games, beside the same texts written through a
// std::unordered_map from server-tree node to tree item, in the same run and
// on the same tree control. Every round changes every room's users first, so
// both sides rewrite every room's text. Prints the ratio (tree / map); the
// aim is at most 1 (at the reference). OSTREL_BENCH_QUICK=1 runs a small tree briefly.
#include "WndMain_TreeCtrl.h"

#include "platform/CodePage.h"
#include "platform/Windows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

struct Reference {
    HTREEITEM item;
    std::u16string name;
};

// The straightforward refresh: one map from node to item, each room's
// name with its fill text.
void MapRefresh(CTreeCtrl& tree, const std::unordered_map<const NetCore2::ServerData*, Reference>& items) {
    for (const auto& [node, ref] : items) {
        std::u16string text = ref.name + WndMain_TreeCtrl::GetRoomUserDes(node->GetMaxUsers(), node->GetUsers());
        TVITEMW it{};
        it.mask = TVIF_TEXT;
        it.hItem = ref.item;
        it.pszText = const_cast<LPWSTR>(text.c_str());
        tree.SetItem(&it);
    }
}

}  // namespace

int main() {
    const bool quick = std::getenv("OSTREL_BENCH_QUICK") != nullptr;
    const int games = quick ? 10 : 100, roomsPerGame = 30, rounds = quick ? 3 : 20;

    NetCore2::ServerDataList list;
    list.AddDirectory(0, 1, 0, 0, "root");
    list.AddDirectory(1, 2, 201, 0, "games");
    for (int g = 0; g < games; ++g) {
        list.AddDirectory(2, uint16(100 + g), 0, uint16(6 + g % 400), ("game " + std::to_string(g)).c_str());
        for (int r = 0; r < roomsPerGame; ++r) {
            NetCore2::ServerData room;
            const uint16 id = uint16(1000 + g * roomsPerGame + r);
            room.SetServer(0x7F000001, 7000, 0, 0, 0, "dir", "", uint16(6 + g % 400), id, uint16(100 + g), nullptr,
                           60, ("room " + std::to_string(id)).c_str());
            room.SetServerByte(uint8(r % 4));
            list.AddLeaf(room);
        }
    }

    CWnd host;
    if (!host.CreateEx(0, AfxRegisterWndClass(0), u"bench", WS_POPUP, CRect(0, 0, 400, 600), nullptr, 0)) return 1;
    WndMain_TreeCtrl tree;
    if (!tree.CreateTree(CRect(0, 0, 300, 600), &host, 81)) return 1;
    tree.SetServerList(&list);
    tree.UpdateGameList();

    // The reference's map, from the items the tree made.
    std::unordered_map<const NetCore2::ServerData*, Reference> items;
    std::vector<HTREEITEM> stack{tree.GetRootItem()};
    while (!stack.empty()) {
        HTREEITEM item = stack.back();
        stack.pop_back();
        for (; item; item = tree.GetNextSiblingItem(item)) {
            const GameListData* record = tree.FindRecord(item);
            const auto* node = reinterpret_cast<const NetCore2::ServerData*>(tree.GetItemData(item));
            if (record && node && record->dwType == GameListData::TYPE_ROOM)
                items[node] = {item, platform::GbkToUtf16(node->GetName())};
            stack.push_back(tree.GetChildItem(item));
        }
    }
    if (items.size() != size_t(games * roomsPerGame)) {
        std::fprintf(stderr, "bench_hall_tree: %zu rooms in the tree\n", items.size());
        return 1;
    }

    uint32 users = 0;
    auto churn = [&] {
        ++users;
        list.ForEachLeaf([&](NetCore2::ServerData& room) { room.SetUsers((room.GetServerID() + users * 7) % 61); });
    };
    std::vector<double> treeTimes, mapTimes;
    for (int round = 0; round < rounds; ++round) {
        churn();
        auto t0 = Clock::now();
        tree.UpdateGameUser();
        treeTimes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        churn();
        t0 = Clock::now();
        MapRefresh(tree, items);
        mapTimes.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(treeTimes.begin(), treeTimes.end());
    std::sort(mapTimes.begin(), mapTimes.end());
    const double treeMedian = treeTimes[treeTimes.size() / 2], mapMedian = mapTimes[mapTimes.size() / 2];
    std::printf("bench_hall_tree: %zu rooms, UpdateGameUser %.3f ms, unordered_map reference %.3f ms, ratio %.2f "
                "(aim <= 1)\n",
                items.size(), treeMedian * 1e3, mapMedian * 1e3, treeMedian / mapMedian);
    tree.DestroyWindow();
    host.DestroyWindow();
    return 0;
}
