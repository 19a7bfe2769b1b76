#include "KeySort.h"

#include <QtGlobal>
#include <algorithm>
#include <string_view>

namespace {

constexpr size_t kWindow = 8; // units compared at once: two 64-bit numbers

struct Entry
{
    quint64 head;
    quint64 next;
    size_t length; // of the key, capped at the end of the window
    int row;
};

// Rows [begin, end) alike before unit `from`, still to be ordered from there.
struct Range
{
    size_t begin;
    size_t end;
    size_t from;
};

} // namespace

std::vector<int> SortedByKeys(const std::u16string& keys, const std::vector<size_t>& starts, bool descending)
{
    const size_t count = starts.empty() ? 0 : starts.size() - 1;
    auto key = [&](int row) {
        const size_t start = starts[static_cast<size_t>(row)];
        return std::u16string_view(keys.data() + start, starts[static_cast<size_t>(row) + 1] - start);
    };
    std::vector<Entry> entries(count);
    for (size_t i = 0; i < count; ++i) {
        entries[i].row = static_cast<int>(i);
    }
    // Eight units at a time, packed so that comparing the numbers orders as
    // comparing the units does: the rows are ordered by their first eight units,
    // then each run alike so far by the next eight, and so on. Comparisons stay
    // among the entries, side by side in memory, instead of reaching into the
    // keys; a window in which all rows of a run are alike costs no sort at all.
    auto compare = [](const Entry& a, const Entry& b) {
        if (a.head != b.head) {
            return a.head < b.head ? -1 : 1;
        }
        if (a.next != b.next) {
            return a.next < b.next ? -1 : 1;
        }
        // Alike in the window: a key that ends within it comes first, the shorter
        // first (what is left of a longer one may be units of value zero).
        return a.length < b.length ? -1 : (a.length > b.length ? 1 : 0);
    };
    std::vector<Range> pending;
    if (count > 1) {
        pending.push_back({0, count, 0});
    }
    while (!pending.empty()) {
        const Range range = pending.back();
        pending.pop_back();
        const size_t to = range.from + kWindow;
        for (size_t i = range.begin; i < range.end; ++i) {
            Entry& entry = entries[i];
            const std::u16string_view k = key(entry.row);
            quint64 packed[2] = {0, 0};
            for (size_t u = range.from; u < to && u < k.size(); ++u) {
                const size_t at = u - range.from;
                packed[at / 4] |= static_cast<quint64>(k[u]) << (48 - 16 * (at % 4));
            }
            entry.head = packed[0];
            entry.next = packed[1];
            entry.length = std::min(k.size(), to);
        }
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(range.begin);
        const auto last = entries.begin() + static_cast<std::ptrdiff_t>(range.end);
        const bool allAlike = std::all_of(first, last, [&](const Entry& entry) { return compare(entry, *first) == 0; });
        if (!allAlike) {
            // Stable: rows alike so far keep the order they had.
            std::stable_sort(first, last, [&](const Entry& a, const Entry& b) {
                return descending ? compare(b, a) < 0 : compare(a, b) < 0;
            });
        }
        // Runs alike through the whole window may differ after it.
        for (size_t begin = range.begin; begin < range.end;) {
            size_t end = begin + 1;
            while (end < range.end && compare(entries[end], entries[begin]) == 0) {
                ++end;
            }
            if (end - begin > 1 && entries[begin].length == to) {
                pending.push_back({begin, end, to});
            }
            begin = end;
        }
    }
    std::vector<int> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = entries[i].row;
    }
    return order;
}
