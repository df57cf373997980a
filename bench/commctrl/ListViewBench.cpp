// A busy room's user list: 10,000 rows of 17 columns inserted into a report
// list view and sorted with LVM_SORTITEMS, beside a std::vector of the same
// rows sorted with std::stable_sort and the same comparator, measured in the
// same run. Printed as a ratio of costs (list view / reference; aim: 1.5 or
// less). Then a users flood: the top row of a list whose rows are indexed by
// item data (the lobby finds users by it) goes and a row comes at the end,
// on a 20,000-row list against a 200-row one, with the look-ups by item data
// and without them; printed as the ratio of the cost of one departure. Aim:
// the ratio with look-ups no higher than without (the index adds no cost that
// grows with the list; what is left is the rows' own storage).
// OSTREL_BENCH_QUICK=1 uses 1,000 rows and one round, and 2,000 rows for the
// long list.
#include "platform/CommCtrl.h"
#include "platform/Windows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kColumns = 17;

struct Source {
    std::vector<std::vector<std::u16string>> cells;  // row -> column texts
    std::vector<int> scores;                          // sort key by row
};

Source MakeRows(int rows) {
    Source s;
    uint32_t x = 12345;
    for (int r = 0; r < rows; ++r) {
        std::vector<std::u16string> row;
        for (int c = 0; c < kColumns; ++c) {
            x = x * 1103515245u + 12345u;
            std::string t = c == 0 ? "player" + std::to_string(x % 100000) : std::to_string((x >> 8) % 10000);
            row.emplace_back(t.begin(), t.end());
        }
        s.cells.push_back(std::move(row));
        s.scores.push_back(static_cast<int>((x >> 4) % 5000));  // many equal keys
    }
    return s;
}

const Source* g_source = nullptr;
double g_sortOurs = 1e9, g_sortReference = 1e9;

// The comparator of a user list: by score, descending, on the item data.
int CompareScore(LPARAM a, LPARAM b, LPARAM) {
    int sa = g_source->scores[static_cast<size_t>(a)];
    int sb = g_source->scores[static_cast<size_t>(b)];
    return sa > sb ? -1 : sa < sb ? 1 : 0;
}

double ListViewSeconds(HWND parent, const Source& s) {
    auto start = Clock::now();
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | LVS_REPORT, 0, 0, 600, 400, parent, nullptr,
                                nullptr, nullptr);
    for (int c = 0; c < kColumns; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH;
        col.cx = 40;
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    for (size_t r = 0; r < s.cells.size(); ++r) {
        const auto& row = s.cells[r];
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(r);
        item.pszText = const_cast<char16_t*>(row[0].c_str());
        item.lParam = static_cast<LPARAM>(r);
        int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (int c = 1; c < kColumns; ++c) {
            LVITEMW sub{};
            sub.iSubItem = c;
            sub.pszText = const_cast<char16_t*>(row[static_cast<size_t>(c)].c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
        }
    }
    auto sortStart = Clock::now();
    SendMessageW(list, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(CompareScore));
    g_sortOurs = std::min(g_sortOurs, std::chrono::duration<double>(Clock::now() - sortStart).count());
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    DestroyWindow(list);
    return seconds;
}

struct Row {
    std::vector<std::u16string> text;
    LPARAM param;
};

double ReferenceSeconds(const Source& s) {
    auto start = Clock::now();
    std::vector<Row> rows;
    for (size_t r = 0; r < s.cells.size(); ++r) {
        Row row;
        for (int c = 0; c < kColumns; ++c) row.text.push_back(s.cells[r][static_cast<size_t>(c)]);
        row.param = static_cast<LPARAM>(r);
        rows.push_back(std::move(row));
    }
    auto sortStart = Clock::now();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return CompareScore(a.param, b.param, 0) < 0; });
    g_sortReference = std::min(g_sortReference, std::chrono::duration<double>(Clock::now() - sortStart).count());
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (rows.empty() || rows.front().param < 0) std::printf("?\n");
    return seconds;
}

// Seconds per departure (top row deleted, one row appended, the departed
// user's row looked up as the lobby does) on a list of `rowsCount` rows.
// Without `byData` the top row goes without a look-up, so the list keeps no
// index: what is left is the cost of the rows themselves.
double FloodSecondsPerDeparture(HWND parent, int rowsCount, int departures, bool byData) {
    HWND list =
        CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | LVS_REPORT, 0, 0, 600, 400, parent, nullptr, nullptr, nullptr);
    LVCOLUMNW col{};
    col.mask = LVCF_WIDTH;
    col.cx = 80;
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
    std::u16string name = u"player";
    auto append = [&](LPARAM user) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        item.pszText = const_cast<char16_t*>(name.c_str());
        item.lParam = user;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    };
    auto find = [&](LPARAM user) {
        LVFINDINFOW info{};
        info.flags = LVFI_PARAM;
        info.lParam = user;
        return static_cast<int>(
            SendMessageW(list, LVM_FINDITEMW, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&info)));
    };
    LPARAM next = 0;
    for (int r = 0; r < rowsCount; ++r) append(next++);
    LPARAM oldest = 0;
    if (byData && find(oldest) != 0) std::printf("? index\n");  // builds the index
    auto start = Clock::now();
    for (int i = 0; i < departures; ++i) {
        const int row = byData ? find(oldest) : 0;
        ++oldest;
        SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
        append(next++);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    DestroyWindow(list);
    return seconds / departures;
}

}  // namespace

int main() {
    const bool quick = [] {
        const char* q = std::getenv("OSTREL_BENCH_QUICK");
        return q && *q == '1';
    }();
    const int rowsCount = quick ? 1000 : 10000;
    const int rounds = quick ? 1 : 5;
    InitCommonControls();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchParent";
    RegisterClassW(&wc);
    HWND parent = CreateWindowExW(0, u"BenchParent", u"", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    Source source = MakeRows(rowsCount);
    g_source = &source;
    double ours = 1e9, reference = 1e9;
    for (int i = 0; i < rounds; ++i) {
        ours = std::min(ours, ListViewSeconds(parent, source));
        reference = std::min(reference, ReferenceSeconds(source));
    }
    std::printf("%-44s %10s %10s %8s\n", "seconds (best of rounds)", "listview", "vector", "ratio");
    std::printf("%-44s %10.4f %10.4f %8.2f\n",
                (std::to_string(rowsCount) + " rows x 17 columns, insert + sort").c_str(), ours, reference,
                ours / reference);
    std::printf("%-44s %10.4f %10.4f %8.2f\n", "of which the sort alone", g_sortOurs, g_sortReference,
                g_sortOurs / g_sortReference);
    std::printf("goal: ratio (list view cost / reference cost) at most 1.50\n");

    const int longRows = quick ? 2000 : 20000;
    const int departures = quick ? 200 : 4000;
    std::printf("%-44s %10s %10s %8s\n", "microseconds per departure (best of rounds)",
                (std::to_string(longRows) + " rows").c_str(), "200 rows", "ratio");
    for (bool byData : {true, false}) {
        double shortCost = 1e9, longCost = 1e9;
        for (int i = 0; i < rounds; ++i) {
            shortCost = std::min(shortCost, FloodSecondsPerDeparture(parent, 200, departures, byData));
            longCost = std::min(longCost, FloodSecondsPerDeparture(parent, longRows, departures, byData));
        }
        std::printf("%-44s %10.2f %10.2f %8.2f\n",
                    byData ? "top row deleted, row appended, find by data" : "the same without finds (no index)",
                    longCost * 1e6, shortCost * 1e6, longCost / shortCost);
    }
    std::printf("goal: ratio with finds (long list / short list) no higher than without\n");
    DestroyWindow(parent);
    return 0;
}
