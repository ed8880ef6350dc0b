// Where the tabs of a tab bar lie: a row that scrolls keeps its tabs'
// widths wherever it is scrolled to; a row that fits is justified.
#include <gtest/gtest.h>

#include "platform/ui/tab_layout.h"

using namespace zvk::ui;

TEST(TabLayout, AScrolledRowKeepsItsTabsWidths) {
    TabLayoutIn in;
    in.width = 254;  // 250 pixels of room
    in.natural = {60, 90, 70, 80, 120};
    in.height = 20;
    in.arrows = 30;
    for (int first = 0; first < 5; ++first) {
        SCOPED_TRACE(first);
        in.first = first;
        const TabLayout l = lay_out_tabs(in);
        ASSERT_TRUE(l.overflow);
        int x = 2;
        for (int i = 0; i < 5; ++i) {
            const Rect& r = l.tabs[size_t(i)];
            if (i < first || x >= 2 + 250 - 30) {
                EXPECT_EQ(r, Rect{}) << i;
                continue;
            }
            EXPECT_EQ(r, (Rect{x, 2, x + in.natural[size_t(i)], 22})) << i;
            x += in.natural[size_t(i)];
        }
    }
    // The same tabs on a bar wide enough share out its spare width.
    in.width = 604;
    in.first = 0;
    const TabLayout wide = lay_out_tabs(in);
    ASSERT_FALSE(wide.overflow);
    EXPECT_EQ(wide.tabs[0].left, 2);
    EXPECT_EQ(wide.tabs[4].right, 602);
}
