// Tables as drawing offices draw them, through the acquisition and the write-back: merged cells,
// texts drawn on a border or off the table, the template of a new text and both points of an
// aligned or fit one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cadlink/drawing_tables.h"
#include "cadlink/pending.h"
#include "cadlink/text_box.h"
#include "tests/cadlink/cad_harness.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;
using testing::kXs;
using testing::kYs;

bool logHas(const Harness& h, const std::string& part) {
    for (const std::string& line : h.ui.logged)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// ---- merged cells ----------------------------------------------------------------------------

TEST(MergedCells, AreReadAsDrawnAndWrittenFromTheirTopLeftCell) {
    Harness h(testing::partsListWithMergedCells());
    ASSERT_TRUE(h.acquire());
    EXPECT_FALSE(logHas(h, "どのセルにも"));
    EXPECT_EQ(h.grid.mergedAreas(),
              (std::vector<GridRect>{{1, 1, 4, 1}, {4, 4, 4, 5}, {4, 6, 4, 7}}));
    EXPECT_EQ(h.cell(1, 1), "部品表");
    EXPECT_EQ(h.grid.object(1, 1), h.idOf("部品表"));
    EXPECT_EQ(h.cell(4, 4), "12");
    // A covered cell never awaits the write-back, whatever it holds.
    h.type(3, 1, "beside the title");
    EXPECT_EQ(cellChange(h.grid, h.model, 3, 1), CellChange::None);
    h.type(3, 1, "");

    h.type(1, 1, "部品表 (改)");
    h.type(3, 5, "");    // SUS304: deleted
    h.type(4, 6, "20");  // into the empty merged cell below the quantity 12
    EXPECT_EQ(countPendingCells(h.grid, h.model), 3);
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 1, 削除 = 1");
    // A copy of the column's nearest text above, centred in its merged cell as that one is in
    // its own.
    const auto added = h.entity(h.idOf("20"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->alignment(), acAlignmentMiddleCenter);
    EXPECT_DOUBLE_EQ(added->alignmentPoint[0], 102.5);
    EXPECT_DOUBLE_EQ(added->alignmentPoint[1], 8);

    h.acquire();
    EXPECT_EQ(h.cell(1, 1), "部品表 (改)");
    EXPECT_EQ(h.cell(4, 6), "20");
    EXPECT_TRUE(h.cell(3, 5).empty());
    EXPECT_EQ(h.liveTexts(), 16);
}

// ---- the template of a new text ----------------------------------------------------------------

// With a title over the header, the first text from the top of a column is the header's: new
// data takes the style of the data nearest to it.
TEST(NewTextTemplate, IsTheNearestFilledCellAboveNotTheHeader) {
    Harness h(testing::partsListWithMergedCells());
    h.acquire();
    h.type(2, 6, "ブラケット");
    h.table.writeBack();
    const auto added = h.entity(h.idOf("ブラケット"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->alignment(), acAlignmentLeft);  // as 平座金, not centred as 品名
    EXPECT_DOUBLE_EQ(added->insertion[0], 17);
    EXPECT_DOUBLE_EQ(added->insertion[1], 10);
}

struct TemplateCase {
    const char* name;
    std::int32_t col, row;
    const char* expected;  // null: none
};

class FindTemplateNearest : public ::testing::TestWithParam<TemplateCase> {};

// Column 2 holds texts in rows 2 and 5, column 3 only in row 1, column 4 only in row 4.
TEST_P(FindTemplateNearest, AboveFirstElseBelow) {
    const TemplateCase& c = GetParam();
    DxfBuilder b;
    b.grid(kXs, kYs);
    b.text("r2", 32, 37).text("r5", 32, 7).text("top", 42, 47).text("r4", 60, 17);
    Harness h(b);
    h.acquire();
    double dx = 0, dy = 0;
    EXPECT_EQ(h.table.findTemplate(c.col, c.row, dx, dy), c.expected ? h.idOf(c.expected) : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindTemplateNearest,
                         ::testing::Values(TemplateCase{"NearestAbove", 2, 3, "r2"},
                                           TemplateCase{"AboveBeforeANearerOneBelow", 2, 4, "r2"},
                                           TemplateCase{"TheFirstRowTakesTheFirstBelow", 2, 1,
                                                        "r2"},
                                           TemplateCase{"BelowWhenNoneAbove", 4, 2, "r4"},
                                           TemplateCase{"TheFirstRowIsNoTemplate", 3, 3, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- aligned and fit texts ---------------------------------------------------------------------

TEST(NewTwoPointText, HasBothPointsInItsCell) {
    DxfBuilder b;
    b.grid(kXs, kYs);
    b.twoPointText("fit", 31, 39, 32);    // (2, 2): fit between its cell's borders
    b.twoPointText("al", 41, 57, 33, 3);  // (3, 2): aligned
    b.twoPointText("wide", 1, 29, 22);    // (1, 3)
    Harness h(b);
    h.acquire();
    h.type(2, 4, "fit copy");
    h.type(3, 5, "aligned copy");
    h.type(1, 5, "long");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 3, 削除 = 0");
    struct Expected {
        const char* text;
        double x1, x2, y;
    };
    for (const Expected& e : {Expected{"fit copy", 31, 39, 12}, Expected{"aligned copy", 41, 57, 3},
                              Expected{"long", 1, 29, 2}}) {
        const auto t = h.entity(h.idOf(e.text));
        ASSERT_TRUE(t) << e.text;
        EXPECT_DOUBLE_EQ(t->insertion[0], e.x1) << e.text;
        EXPECT_DOUBLE_EQ(t->insertion[1], e.y) << e.text;
        EXPECT_DOUBLE_EQ(t->alignmentPoint[0], e.x2) << e.text;
        EXPECT_DOUBLE_EQ(t->alignmentPoint[1], e.y) << e.text;  // level, not slanted
    }
    h.acquire();
    EXPECT_EQ(h.cell(2, 4), "fit copy");
    EXPECT_EQ(h.cell(3, 5), "aligned copy");
}

struct SecondPointCase {
    const char* name;
    std::int32_t col, row;  // the new cell
    double firstX;
    double expectedX;
};

class NewSecondPoint : public ::testing::TestWithParam<SecondPointCase> {};

// The template runs from 17 to 53 in cell (2, 2), 15 to 55 wide; column 4 is 10 wide, and row 1
// is merged over columns 2 and 3 (15 to 95).
TEST_P(NewSecondPoint, KeepsTheLengthOrTheRightMargin) {
    const SecondPointCase& c = GetParam();
    DrawingModel m;
    m.colBounds = {0, 15, 55, 95, 105};
    m.rowBounds = {30, 20, 10, 0};
    m.merged = {{2, 1, 3, 1}};
    const CellFinder cells(m);
    const Point3 p = newSecondPoint(m, cells, GridRect{2, 2, 2, 2}, {17, 12, 0}, {53, 12.5, 0},
                                    {c.firstX, 2, 0}, c.col, c.row);
    EXPECT_DOUBLE_EQ(p[0], c.expectedX);
    EXPECT_DOUBLE_EQ(p[1], 2.5);  // the template's slope
}

INSTANTIATE_TEST_SUITE_P(Cases, NewSecondPoint,
                         ::testing::Values(SecondPointCase{"SameWidth", 2, 3, 17, 53},
                                           SecondPointCase{"NarrowerKeepsTheMargin", 4, 3, 97, 103},
                                           SecondPointCase{"MergedRunsToItsMargin", 2, 1, 17, 93}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- texts on a border or off the table ------------------------------------------------------

DxfBuilder textsOnBorders() {
    DxfBuilder b;
    b.grid(kXs, kYs);
    b.text("B3", 32, 27.5);
    b.text("on the line", 32, 20, 0, 1);   // bottom left, on the border under (2, 3)
    b.text("hanging", 42, 30, 0, 3);       // top left, on the border over (3, 3)
    b.text("xy", 30, 42);                  // left, on the border left of (2, 1)
    b.text(" ", 58, 25);                   // a blank placeholder, left of (4, 3)
    b.sizedText("zero", 40, 15, 0, 0, 0);  // no height: no box
    b.text("note", 5, -20);                // off the table
    return b;
}

TEST(StrayTexts, OnABorderGoByTheirBoxAndTheRestAreNamed) {
    Harness h(textsOnBorders());
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(h.cell(2, 3), "B3\non the line");
    EXPECT_EQ(h.cell(3, 3), "hanging");
    EXPECT_EQ(h.cell(2, 1), "xy");
    EXPECT_EQ(h.cell(4, 3), " ");
    // The line before the sentence that ends every acquisition.
    EXPECT_EQ(h.ui.logged.rbegin()[1],
              "どのセルにも入らない文字 2 件 「zero」「note」 は表に入れていません.");
    // Only the texts near the table are asked about; a blank or heightless one has no box and
    // is estimated from its height and width factor.
    EXPECT_EQ(h.cad.callCount("GetBoundingBox"), 5);
    EXPECT_EQ(h.cad.callCount("ScaleFactor"), 2);
    // Edited as any other cell.
    h.type(3, 3, "hanging 2");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 0");
}

TEST(StrayTexts, WithoutTheCadsBoxTheEstimatePlacesThem) {
    Harness h(textsOnBorders());
    for (int k = 1; k <= 5; ++k)
        h.cad.failOn("GetBoundingBox", k);
    h.acquire();
    EXPECT_EQ(h.cell(2, 3), "B3\non the line");
    EXPECT_EQ(h.cell(3, 3), "hanging");
    EXPECT_EQ(h.cell(2, 1), "xy");
    // A CAD that cannot say anything leaves them where their points are, and says so.
    Harness none(textsOnBorders());
    for (const char* member : {"GetBoundingBox", "Height"})
        for (int k = 1; k <= 5; ++k)
            none.cad.failOn(member, k);
    none.acquire();
    EXPECT_TRUE(none.cell(3, 3).empty());
    EXPECT_EQ(none.ui.logged.rbegin()[1],
              "どのセルにも入らない文字 6 件 「on the line」「hanging」「xy」 ほか "
              "は表に入れていません.");
}

TEST(StrayTexts, MTextLeftOutByTheSwitchIsCounted) {
    DxfBuilder b;
    b.grid(kXs, kYs);
    b.text("text", 32, 27.5).mtext("注記\\P二行目", 41, 29).mtext("b", 1, 19).mtext("c", 1, 9);
    b.mtext("d", 31, 9);
    Harness h(b);
    CadConnection connection(h.cad.automation(), h.cad.desktop());
    const DrawingTables tables(*connection.attach()->ActiveDocument(),
                               cadsim::pickEverything()(h.cad.drawing()), 0.1, false);
    EXPECT_EQ(tables.skipped().count, 4u);
    EXPECT_EQ(skippedTextsLine(tables.skipped()),
              u"MTEXT を読まない設定のため、選ばれた MTEXT 4 件 「注記 二行目」「b」「c」 ほか "
              u"は表に入れていません.");
    EXPECT_EQ(h.cad.callCount("TextString"), 4);  // the text's and the first three MTEXT's
    EXPECT_FALSE(skippedTextsLine(SkippedTexts{}));
}

// ---- the estimated box -----------------------------------------------------------------------

struct BoxCase {
    const char* name;
    std::int32_t alignment;
    double height, widthFactor;
    std::optional<std::array<double, 2>> middle;
};

class EstimatedTextBox : public ::testing::TestWithParam<BoxCase> {};

// A text of two full-width characters at (100, 50): 2 heights wide at width factor 1.
TEST_P(EstimatedTextBox, HasItsMiddleWhereTheAlignmentPutsIt) {
    const BoxCase& c = GetParam();
    const auto box = estimatedTextBox(c.alignment, {100, 50, 0}, {100, 50, 0}, c.height,
                                      c.widthFactor, 0, u"部品");
    ASSERT_EQ(box.has_value(), c.middle.has_value());
    if (!box) return;
    EXPECT_DOUBLE_EQ(box->midX(), (*c.middle)[0]);
    EXPECT_DOUBLE_EQ(box->midY(), (*c.middle)[1]);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimatedTextBox,
    ::testing::Values(
        BoxCase{"Left", acAlignmentLeft, 2, 1, std::array<double, 2>{102, 51}},
        BoxCase{"Centre", acAlignmentCenter, 2, 1, std::array<double, 2>{100, 51}},
        BoxCase{"TopRight", acAlignmentTopRight, 2, 1, std::array<double, 2>{98, 49}},
        BoxCase{"MiddleCentre", acAlignmentMiddleCenter, 2, 1, std::array<double, 2>{100, 50}},
        BoxCase{"BottomLeftOverItsDescenders", acAlignmentBottomLeft, 3, 1,
                std::array<double, 2>{103, 52.5}},
        BoxCase{"WidthFactor", acAlignmentLeft, 2, 0.5, std::array<double, 2>{101, 51}},
        BoxCase{"NegativeHeightCountsItsSize", acAlignmentLeft, -2, 1,
                std::array<double, 2>{102, 51}},
        BoxCase{"NoHeightNoBox", acAlignmentLeft, 0, 1, std::nullopt},
        BoxCase{"HeightNotANumber", acAlignmentLeft, kNaN, 1, std::nullopt},
        BoxCase{"WidthFactorNotANumberIsOne", acAlignmentLeft, 2, kNaN,
                std::array<double, 2>{102, 51}},
        BoxCase{"HugeWidthFactorHasNoFiniteBox", acAlignmentLeft, 2, 1e308, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quernel
