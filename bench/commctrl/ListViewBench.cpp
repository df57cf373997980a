// A busy room's user list: 10,000 rows of 17 columns inserted into a report
// list view and sorted with LVM_SORTITEMS, beside a std::vector of the same
// rows sorted with std::stable_sort and the same comparator, measured in the
// same run. Printed as a ratio of costs (list view / reference; aim: 1.5 or
// less). OSTREL_BENCH_QUICK=1 uses 1,000 rows and one round.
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
    DestroyWindow(parent);
    return 0;
}
