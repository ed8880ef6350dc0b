// Tabs in rows: widths, row breaks, justification and the rows' order.
#include "platform/ui/tab_layout.h"

#include <algorithm>

namespace zvk::ui {

namespace {

constexpr int kEdge = 2;

std::vector<int> widths_of(const TabLayoutIn& in) {
    std::vector<int> w = in.natural;
    const bool fixed = (in.style & TCS_FIXEDWIDTH) != 0 || in.fixed_width > 0;
    if (fixed) {
        int all = in.fixed_width;
        if (all <= 0)
            for (int n : in.natural) all = std::max(all, n);
        std::fill(w.begin(), w.end(), all);
    }
    for (int& x : w) x = std::max(x, 1);
    return w;
}

bool justified(const TabLayoutIn& in) {
    return (in.style & (TCS_RAGGEDRIGHT | TCS_FIXEDWIDTH)) == 0 && in.fixed_width <= 0;
}

}  // namespace

TabLayout lay_out_tabs(const TabLayoutIn& in) {
    TabLayout out;
    const int n = int(in.natural.size());
    out.tabs.assign(size_t(n), Rect{});
    out.bottom = kEdge;
    if (n == 0) return out;
    const std::vector<int> w = widths_of(in);
    const int room = std::max(1, in.width - 2 * kEdge);
    const int h = std::max(1, in.height);
    // The row of each tab.
    std::vector<int> row(size_t(n), 0);
    int rows = 1;
    if (in.style & TCS_MULTILINE) {
        int used = 0;
        for (int i = 0; i < n; ++i) {
            if (used > 0 && used + w[size_t(i)] > room) {
                ++rows;
                used = 0;
            }
            row[size_t(i)] = rows - 1;
            used += w[size_t(i)];
        }
    }
    out.rows = rows;
    int total = 0;
    for (int x : w) total += x;
    const bool one_row_overflows = rows == 1 && total > room;
    out.overflow = one_row_overflows && !(in.style & TCS_MULTILINE);
    const int first = out.overflow ? std::clamp(in.first, 0, n - 1) : 0;
    const int current_row = in.current >= 0 && in.current < n ? row[size_t(in.current)] : 0;
    for (int r = 0; r < rows; ++r) {
        int a = 0;
        while (a < n && row[size_t(a)] != r) ++a;
        int b = a;
        while (b < n && row[size_t(b)] == r) ++b;
        if (out.overflow) a = first;
        // Justified: the spare width shared out, the first tabs taking
        // the pixels left over.  A row that scrolls keeps its tabs' own
        // widths (the last tabs scrolled into view do not stretch over
        // the bar).
        int sum = 0;
        for (int i = a; i < b; ++i) sum += w[size_t(i)];
        const int spare = justified(in) && !out.overflow && sum < room ? room - sum : 0;
        const int each = b > a ? spare / (b - a) : 0;
        int odd = b > a ? spare % (b - a) : 0;
        // The current tab's row is the lowest; the others above it in
        // turn, the one after it on top.
        const int shown_row = (r - current_row + rows - 1) % rows;
        const int y = kEdge + shown_row * h;
        int x = kEdge;
        const int right = kEdge + room - (out.overflow ? in.arrows : 0);
        for (int i = a; i < b; ++i) {
            int tw = w[size_t(i)] + each + (odd > 0 ? 1 : 0);
            if (odd > 0) --odd;
            if (out.overflow && x >= right) break;
            out.tabs[size_t(i)] = Rect{x, y, x + tw, y + h};
            x += tw;
        }
    }
    out.bottom = kEdge + rows * h;
    return out;
}

int tab_first_shown(TabLayoutIn in) {
    const int n = int(in.natural.size());
    if (n == 0 || (in.style & TCS_MULTILINE)) return 0;
    in.first = std::clamp(in.first, 0, n - 1);
    if (in.current < 0 || in.current >= n) return in.first;
    if (in.current < in.first) return in.current;
    for (int f = in.first; f <= in.current; ++f) {
        in.first = f;
        const TabLayout l = lay_out_tabs(in);
        if (!l.overflow) return 0;
        const Rect& r = l.tabs[size_t(in.current)];
        if (r.right > r.left && r.right <= kEdge + std::max(1, in.width - 2 * kEdge) - in.arrows) return f;
    }
    return in.current;
}

}  // namespace zvk::ui
