#include "grid/convert_cells.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "grid_fixtures.h"

namespace quernel {
namespace {

using test::fillMarked;
using test::markedWith;

TEST(ConvertSelection, ReadsConvertsAndWritesEveryCellRowByRow) {
    StringGrid g;
    fillMarked(g, 5, 5);
    g.setCell(1, 1, u"a");
    g.setCell(2, 1, u"b");
    g.setCell(1, 2, u"c");
    std::vector<Text> seen;
    convertSelection(g, {1, 1, 2, 2}, [&](const Text& t) {
        seen.push_back(t);
        return t + u"!";
    });
    EXPECT_EQ(seen, (std::vector<Text>{u"a", u"b", u"c", u"."}));
    EXPECT_EQ(test::allTexts(g),
              markedWith(5, 5, {{1, 1, u"a!"}, {2, 1, u"b!"}, {1, 2, u"c!"}, {2, 2, u".!"}}));
    EXPECT_TRUE(test::objectsUntouched(g));
}

TEST(ConvertSelection, UnchangedCellsAreWrittenToo) {
    StringGrid g;
    g.setCell(1, 1, u"same");
    int loads = 0;
    g.onGetEditText = [&](std::int32_t, std::int32_t) { ++loads; };
    g.openEditor();
    convertSelection(g, {1, 1, 1, 1}, [](const Text& t) { return t; });
    EXPECT_EQ(loads, 2);
}

TEST(ConvertSelection, RectangleBeyondTheGridStaysInside) {
    StringGrid g;
    fillMarked(g, 3, 3);
    int calls = 0;
    convertSelection(
        g,
        {1, 2, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
        [&](const Text&) {
            ++calls;
            return Text(u"x");
        });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(test::allTexts(g), markedWith(3, 3, {{1, 2, u"x"}, {2, 2, u"x"}}));
}

TEST(ConvertSelection, GridShrunkByTheConversionStopsCleanly) {
    StringGrid g;
    fillMarked(g, 4, 4);
    int calls = 0;
    convertSelection(g, {1, 1, 3, 3}, [&](const Text& t) {
        // The conversion lets window messages run; one of them rebuilds a smaller grid.
        if (++calls == 2) g.setRowCount(2);
        return t + u"+";
    });
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace quernel
