// Choice lists, tab stops, element lists and table cells.
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "mwapi/values/brush_cache.h"
#include "mwapi/values/choices.h"
#include "mwapi/values/element_list.h"
#include "mwapi/values/table_cells.h"

namespace zvk::mw {
namespace {

// Returns the keys in storage order, so a comparison checks both which choices are held and how
// they are sorted. Choices marked as removed are included, because they stay in items() until they
// are purged.
std::vector<std::string> keys_of(const ChoiceList& l) {
    std::vector<std::string> out;
    for (size_t i = 0; i < l.items().size(); ++i) out.emplace_back(l.items()[i].key.text());
    return out;
}

// Each test starts from its own list, filled out of order: rows 0 to 3 end up as 9, 10, A, C.
// Adding "10" before "9" matters, since byte order would keep that sequence while collation by
// numeric value reverses it.
class MwChoiceListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : {"10", "9", "A", "C"}) list.add(MValue(v));
    }
    ChoiceList list;
};

TEST_F(MwChoiceListTest, ChoicesKeepCollationOrder) {
    EXPECT_EQ(keys_of(list), (std::vector<std::string>{"9", "10", "A", "C"}));
    ChoiceItem& a = list.add(MValue("A"));  // an existing choice is not added twice
    EXPECT_EQ(list.items().size(), 4u);
    // The change goes through the reference that add returned for the existing row, so the row
    // found by key and the row edited are the same one. The key stays "A"; just the shown text
    // differs from it now.
    list.set_text(a, "Apple");
    EXPECT_EQ(a.text, "Apple");
    EXPECT_EQ(a.change, ChoiceItem::kChangeText);
    EXPECT_EQ(list.items()[0].text, "9");  // a new choice shows its value
    // A choice the presentation shows stays, marked, until the apply
    // drops it; one never shown goes at once.
    list.items()[0].state = ChoiceItem::kShown;
    ASSERT_TRUE(list.remove(MValue("9")));
    EXPECT_EQ(list.items()[0].state, ChoiceItem::kRemoved);
    // find_live passes over a row marked as removed, which is also why the second remove of the
    // same key reports false although the row is still stored.
    EXPECT_EQ(list.find_live(MValue("9")), nullptr);
    EXPECT_FALSE(list.remove(MValue("9")));
    // C still has state 0, so it is erased at once, while the marked 9 keeps its row in the keys
    // compared next.
    ASSERT_TRUE(list.remove(MValue("C")));
    EXPECT_EQ(keys_of(list), (std::vector<std::string>{"9", "10", "A"}));
    // Set again before the apply, a removed choice is a new one in its row.
    ChoiceItem& again = list.add(MValue("9"));
    EXPECT_EQ(again.state, 0);
    EXPECT_EQ(again.text, "9");
    // The mark is set by hand: remove would erase this choice at once, as its state is 0 again,
    // and leave purge_removed nothing to do.
    again.state = ChoiceItem::kRemoved;
    list.purge_removed();
    EXPECT_EQ(keys_of(list), (std::vector<std::string>{"10", "A"}));
}

TEST_F(MwChoiceListTest, TopShowPicksTheNextChoice) {
    struct Case {
        const char* value;
        const char* top;
    };
    // The top becomes the first choice at or after the given value in collation order: 9.5 falls
    // between 9 and 10 and gives 10, B gives C. Past the end the last choice is taken, so Z gives
    // C. The empty text is a case of its own: it collates after the numbers, so a plain search
    // would give A, yet it selects the first choice, 9.
    const Case cases[] = {{"", "9"}, {"A", "A"}, {"B", "C"}, {"Z", "C"}, {"-5", "9"}, {"9.5", "10"}};
    for (const Case& c : cases) {
        list.select_top(c.value);
        EXPECT_EQ(list.format_top(), c.top) << c.value;
    }
    list.clear_top();
    EXPECT_EQ(list.format_top(), "");
    // With no choice to fall back on, the top stays empty.
    ChoiceList empty;
    empty.select_top("");
    EXPECT_EQ(empty.format_top(), "");
}

TEST_F(MwChoiceListTest, SelectionLimitAndInactiveChoices) {
    // The limit is passed with each call rather than kept in the list. A limit of 0 means no
    // limit, as the last select below shows by adding a third choice.
    constexpr int kMax = 2;
    EXPECT_EQ(list.select(MValue("9"), "", kMax), status::ok);
    EXPECT_EQ(list.select(MValue("A"), "", kMax), status::ok);
    EXPECT_EQ(list.select(MValue("A"), "", kMax), status::ok);  // already selected
    // 9 and A fill both places. Repeating A passed even so, because a choice already selected
    // needs no new place; C does need one and gets it after 9 is deselected.
    EXPECT_EQ(list.select(MValue("C"), "", kMax), status::bad_value);
    EXPECT_TRUE(list.deselect(MValue("9")));
    EXPECT_EQ(list.select(MValue("C"), "", kMax), status::ok);
    EXPECT_EQ(list.selected_count(), 2);
    // A key that is not in the list has its own status, distinct from a choice that exists but
    // cannot be selected.
    EXPECT_EQ(list.select(MValue("B"), "", 0), status::no_such_item);
    // The choice exists, is active and no limit applies, so it is the "x" that is refused; the
    // same call with an empty text succeeds further down.
    EXPECT_EQ(list.select(MValue("10"), "x", 0), status::bad_value);

    // A reference into items() is needed here, not a copy, because set_active and reset_active
    // change the item they are given and select must then see that change.
    ChoiceItem& ten = list.items()[0].key.text() == "10" ? list.items()[0] : list.items()[1];
    list.set_active(ten, false);
    EXPECT_EQ(ChoiceList::format_active(ten), "0");
    EXPECT_EQ(list.select(MValue("10"), "", 0), status::bad_value);
    // Resetting brings back the default, which is active, and the select refused just before goes
    // through.
    list.reset_active(ten);
    EXPECT_EQ(ChoiceList::format_active(ten), "1");
    EXPECT_EQ(list.select(MValue("10"), "", 0), status::ok);

    // A, C and 10 are selected now. The first of them in list order is reported, and dropping it
    // moves on to A, not to C, although C was selected later than A.
    EXPECT_EQ(list.format_selected(), "10");
    list.deselect_current();
    EXPECT_EQ(list.format_selected(), "A");
    list.clear_selection();
    EXPECT_EQ(list.format_selected(), "");
}

TEST(MwTabStops, StrictlyIncreasingStops) {
    std::vector<int32_t> stops;
    ASSERT_EQ(parse_tab_stops("8,16,32", stops), status::ok);
    EXPECT_EQ(format_tab_stops(stops), "8,16,32");
    // The stops are scaled in proportion to the width: for 6 the factor is 6/8, so 8, 16, 32
    // become 6, 12, 24; for 4 it is one half.
    EXPECT_EQ(tab_stops_for_width(stops, 6), (std::vector<int32_t>{6, 12, 24}));
    EXPECT_EQ(tab_stops_for_width(stops, 4), (std::vector<int32_t>{4, 8, 16}));
    // Stops must rise strictly, so "8,8" fails like "16,8". An empty piece, a sign below zero, a
    // letter or a number above 32767 also refuses the whole text, and the target keeps its old
    // contents even when the first stops were readable.
    for (const char* bad : {"16,8", "-4", "", "8,8", "8,", "8,x", "40000"}) {
        std::vector<int32_t> keep = {1};
        EXPECT_EQ(parse_tab_stops(bad, keep), status::bad_value) << bad;
        EXPECT_EQ(keep, std::vector<int32_t>{1}) << bad;
    }
}

TEST(MwElementList, GrowsBySixteenAndFreesWhenEmpty) {
    ElementList l;
    EXPECT_EQ(l.capacity(), 0);
    for (uint32_t i = 1; i <= 16; ++i) ASSERT_TRUE(l.push_back(i));
    EXPECT_EQ(l.capacity(), 16);
    ASSERT_TRUE(l.insert_at(0, 100));
    // The seventeenth element no longer fits in 16 places, so one more step of 16 is added.
    EXPECT_EQ(l.capacity(), 32);
    EXPECT_EQ(l[0], 100u);
    // Inserting at the front moves each element up by one: 16 goes from index 15 to 16, and 5 from
    // index 4 to 5.
    EXPECT_EQ(l[16], 16u);
    EXPECT_EQ(l.index_of(5), 5);
    // remove takes a value, remove_at an index; here the element 100 is removed and the others
    // move back down.
    l.remove(100);
    EXPECT_EQ(l[0], 1u);
    EXPECT_EQ(l.index_of(100), -1);
    while (!l.empty()) l.remove_at(0);
    EXPECT_EQ(l.capacity(), 0);
    l.remove_at(3);  // out of range does nothing
    EXPECT_TRUE(l.empty());
}

TEST(MwElementList, SearchByNameInCollationOrder) {
    std::map<uint32_t, MValue> names = {{1, MValue("2")}, {2, MValue("10")}, {3, MValue("A")}};
    auto name_of = [&](ElementRefWord r) { return names.at(r); };
    ElementList l;
    // Starts at 99 so that the write shows: a failed search still sets the index, to 0 in an empty
    // list.
    uint16_t at = 99;
    EXPECT_FALSE(l.search_by_name(MValue("A"), name_of, at));
    EXPECT_EQ(at, 0);
    for (uint32_t r : {1u, 2u, 3u}) l.push_back(r);
    struct Case {
        const char* name;
        bool found;
        uint16_t index;
    };
    // On a miss the index is where the name would have to be inserted to keep the order: 5 lies
    // between 2 and 10 and gives 1, B lies past the end and gives 3. The list holds just
    // references, so it must already be sorted by name for the search to work.
    const Case cases[] = {{"2", true, 0},  {"10", true, 1}, {"A", true, 2},
                          {"5", false, 1}, {"B", false, 3}, {"1", false, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(l.search_by_name(MValue(c.name), name_of, at), c.found) << c.name;
        EXPECT_EQ(at, c.index) << c.name;
    }
}

TEST(MwElementList, ReferenceText) {
    // The text form is fixed at eight hexadecimal digits with leading zeros. Parsing asks for the
    // same length, so "10002" is refused although it is a readable number.
    EXPECT_EQ(format_element_ref(0x00010002), "00010002");
    ElementRefWord r;
    ASSERT_TRUE(parse_element_ref("FFFE0010", r));
    EXPECT_EQ(r, 0xFFFE0010u);
    EXPECT_FALSE(parse_element_ref("10002", r));
    EXPECT_FALSE(parse_element_ref("0001000g", r));
}

TEST(MwTable, HeadersCellsAndSelectedRange) {
    TableHeaders rows, cols;
    TableHeader* h = nullptr;
    for (const char* k : {"10", "2", "B"}) ASSERT_EQ(rows.create(MValue(k), false, h), status::ok);
    // With true as second argument a missing key is refused; with false, as in the loop above, it
    // is created.
    EXPECT_EQ(rows.create(MValue("C"), true, h), status::no_such_name);
    EXPECT_EQ(key_at(rows.list(), 0), "2");
    EXPECT_EQ(key_at(rows.list(), 1), "10");
    EXPECT_EQ(key_at(rows.list(), 2), "B");
    EXPECT_EQ(key_at(cols.list(), 0), "");  // no columns: an empty key
    for (const char* k : {"X", "Y", "Z"}) ASSERT_EQ(cols.create(MValue(k), false, h), status::ok);

    // h was last written by the loop over the columns, so it points to the header of Z. The third
    // argument is what separates this refused call from the accepted one below.
    EXPECT_EQ(TableHeaders::set_measure(*h, true, false, "12", false),
              status::bad_value);  // ROWHEIGHT on a column
    ASSERT_EQ(TableHeaders::set_measure(*h, true, true, "12,PIXEL", false), status::ok);
    EXPECT_EQ(h->measure.parts, UnitValue::kFirst | UnitValue::kOwnUnits);

    KeyedList<TableRowCells> selected;
    // Selected cells are stored by row key and column key, not by index. Q is no column of the
    // table, so the cell B,Q can never be counted. The first pair spells out its type because bare
    // braces alone would not let the compiler deduce one.
    for (auto [row, col] : {std::pair{"2", "X"}, {"2", "Z"}, {"10", "Y"}, {"B", "X"}, {"B", "Q"}})
        selected.find_or_insert(MValue(row)).cells.find_or_insert(MValue(col));
    // The range is in header indexes, first and last included, and is translated to keys. Rows 0
    // to 2 and columns 0 to 2 hold 2X, 2Z, 10Y and BX, so 4.
    EXPECT_EQ(count_selected_in_range(selected, rows.list(), cols.list(), GridRange{0, 2, 0, 2}), 4);
    // Rows 2 and 10 with columns Y and Z leave 2Z and 10Y.
    EXPECT_EQ(count_selected_in_range(selected, rows.list(), cols.list(), GridRange{0, 1, 1, 2}), 2);
    // The last row index, 9, lies beyond the three rows; the range is cut to row B, where column X
    // is selected.
    EXPECT_EQ(count_selected_in_range(selected, rows.list(), cols.list(), GridRange{2, 9, 0, 0}), 1);
    EXPECT_EQ(count_selected_in_range(selected, rows.list(), cols.list(), GridRange{}), 0);

    TableSelRange range;
    // Each key records its own change, 1 for set and 2 for kill, and either way the range as a
    // whole is flagged as changed.
    range.set(TableSelRange::top_row, "10");
    range.kill(TableSelRange::right_col);
    EXPECT_EQ(range.keys[TableSelRange::top_row].text(), "10");
    EXPECT_EQ(range.change[TableSelRange::top_row], 1);
    EXPECT_EQ(range.change[TableSelRange::right_col], 2);
    EXPECT_TRUE(range.changed);
}

TEST(MwElementList, NotifyAllSurvivesAReceiverThatRemovesItself) {
    ElementList l;
    // The 0 is an entry without an element: it is never passed to the receiver, although the first
    // condition accepts everything, but it does count in the size. After 2 removes itself the list
    // is 1, 0, 3, 4, hence size 4.
    for (uint32_t r : {1u, 2u, 0u, 3u, 4u}) l.push_back(r);
    std::vector<uint32_t> reached;
    l.notify_matching([](ElementRefWord) { return true; },
                      [&](ElementRefWord r) {
                          reached.push_back(r);
                          if (r == 2) l.remove(2);  // the element deletes itself
                      });
    EXPECT_EQ(reached, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(l.size(), 4);
    reached.clear();
    l.notify_matching([](ElementRefWord r) { return r % 2 == 1; },
                      [&](ElementRefWord r) { reached.push_back(r); });
    EXPECT_EQ(reached, (std::vector<uint32_t>{1, 3}));
}

TEST(MwBrushCache, SharesBrushesByScreenColour) {
    // Both lists and the counter are declared outside the block because the cache calls its
    // callbacks once more when it is destroyed at the block's end.
    std::vector<uint32_t> made, destroyed;
    uint32_t next = 100;
    {
        BrushCache cache(
            [&](uint32_t rgb) {
                made.push_back(rgb);
                return next++;
            },
            [&](uint32_t h) { destroyed.push_back(h); });
        const SystemColors system = {0, 0xFFFFFF, 0xC0C0C0, 0};
        // Channels have 16 bits, of which the high byte counts: 65535 and 65280 both give 255.
        Color red{false, 65535, 0, 0}, near_red{false, 65280, 0, 0}, dflt{};
        CachedBrush* a = cache.acquire(red, ColorRole::background, system);
        CachedBrush* b = cache.acquire(near_red, ColorRole::background, system);
        EXPECT_EQ(a, b);  // equal high bytes: one brush
        EXPECT_EQ(a->uses, 2);
        CachedBrush* c = cache.acquire(dflt, ColorRole::background, system);
        EXPECT_NE(c, a);
        // A default colour is resolved through the role, here to the second system colour, before
        // the cache looks for a matching brush.
        EXPECT_EQ(c->rgb, 0xFFFFFFu);
        // Three acquires made two brushes. Red stands in the lowest byte of the value.
        EXPECT_EQ(made, (std::vector<uint32_t>{0x0000FF, 0xFFFFFF}));

        // release clears the caller's pointer in either case, but destroys the brush only with its
        // last use: uses goes from 2 to 1 here, and to 0 with b, which frees handle 100.
        cache.release(a);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(cache.size(), 2u);
        EXPECT_TRUE(destroyed.empty());
        cache.release(b);
        EXPECT_EQ(b, nullptr);
        EXPECT_EQ(destroyed, std::vector<uint32_t>{100});
        CachedBrush foreign;
        CachedBrush* f = &foreign;
        cache.release(f);  // not one of the cache's: left alone
        EXPECT_EQ(f, &foreign);
    }
    EXPECT_EQ(destroyed, (std::vector<uint32_t>{100, 101}));  // the cache's end frees the rest
}

}  // namespace
}  // namespace zvk::mw
