// MTEXT cells through acquisition and write-back against the simulated CAD: the plain text
// shown, the string written back, copies of an MTEXT template, and MTEXT that is not well formed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadlink/pending.h"
#include "dxf/mtext.h"
#include "tests/cadlink/cad_harness.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;

// Two columns, three rows: MTEXTs in column 1 (one with a font group around it), TEXTs in
// column 2.
DxfBuilder mtextTable() {
    DxfBuilder b;
    b.grid({0, 40, 80}, {30, 20, 10, 0});
    b.mtext("{\\fMS Gothic|b0|i0|c128|p49;部品\\P一覧}", 2, 28);
    b.mtext("型式", 3, 18, 1);
    b.text("材質", 42, 15);
    return b;
}

struct MTextHarness : Harness {
    explicit MTextHarness(const DxfBuilder& b) : Harness(b) { table.setMTextCells(true); }
    // The properties of the MTEXT with that id, as the drawing holds them.
    dxf::MTextProperties properties(std::int64_t id) {
        const auto i = cad.drawing().indexOf(id);
        if (!i) return {};
        dxf::TextCodec codec(true, "");
        return dxf::readMTextProperties(cad.drawing().groups(*i), codec);
    }
    std::string contents(std::int64_t id) { return toUtf8(properties(id).contents); }
    // The n-th MTEXT of the drawing that is not erased.
    std::int64_t mtextId(int n) {
        const cadsim::Drawing& d = cad.drawing();
        for (std::size_t i = 0; i < d.size(); ++i)
            if (d.type(i) == "MTEXT" && !d.erased(i) && n-- == 0) return d.objectId(i);
        return 0;
    }
};

TEST(MTextCells, TheSwitchDecidesWhetherMTextIsPickedAndRead) {
    Harness off(mtextTable());
    off.acquire();
    EXPECT_EQ(off.ui.logged.front(), "Select = 8");
    EXPECT_EQ(off.cell(1, 1), "");

    MTextHarness on(mtextTable());
    on.acquire();
    EXPECT_EQ(on.ui.logged.front(), "Select = 10");
    EXPECT_EQ(on.ui.logged[2], "Line = 7, Text = 3");
    EXPECT_EQ(on.cell(1, 1), "部品\n一覧");
    EXPECT_EQ(on.cell(1, 2), "型式");
    EXPECT_EQ(on.grid.object(1, 1), on.mtextId(0));
    const TQrnText& r = on.model.texts[0];
    EXPECT_EQ(r.kind, TextKind::MText);
    EXPECT_EQ(r.code, 1);  // top left
    EXPECT_EQ(r.base, (Point3{2, 28, 0}));
}

TEST(MTextCells, AnUnchangedCellWritesNothing) {
    MTextHarness h(mtextTable());
    h.acquire();
    h.cad.resetCallCounts();
    h.table.writeBack();
    EXPECT_EQ(h.cad.callCount("TextString.put"), 0);
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 0");
}

TEST(MTextCells, AnEditKeepsTheWrappingGroupAndWritesLineBreaksAsParagraphs) {
    MTextHarness h(mtextTable());
    h.acquire();
    h.type(1, 1, "部品\n一覧表 {改}");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 0");
    EXPECT_EQ(h.contents(h.mtextId(0)), "{\\fMS Gothic|b0|i0|c128|p49;部品\\P一覧表 \\{改\\}}");
    EXPECT_EQ(countPendingCells(h.grid, h.model), 0);
    h.acquire();
    EXPECT_EQ(h.cell(1, 1), "部品\n一覧表 {改}");
}

TEST(MTextCells, FormattingInsideAnEditedCellIsDroppedWithOneLine) {
    DxfBuilder b = mtextTable();
    b.mtext("{\\C1;赤}と{\\C5;青}", 42, 28);
    MTextHarness h(b);
    h.acquire();
    EXPECT_EQ(h.cell(2, 1), "赤と青");
    h.type(2, 1, "赤と緑");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], "Row= 1, Col= 2 : 書式を解除しました.");
    EXPECT_EQ(h.contents(h.mtextId(2)), "赤と緑");
}

TEST(MTextCells, ANewTextInAColumnOfMTextCopiesTheMText) {
    MTextHarness h(mtextTable());
    h.acquire();
    h.type(1, 3, "新しい\n二行");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 1, 削除 = 0");
    const std::int64_t made = h.mtextId(2);
    ASSERT_NE(made, 0);
    EXPECT_EQ(h.grid.object(1, 3), made);
    EXPECT_EQ(h.contents(made), "新しい\\P二行");
    const dxf::MTextProperties m = h.properties(made);
    EXPECT_EQ(m.insertion, (Point3{3, 8, 0}));  // the template's offset in its own cell
    EXPECT_DOUBLE_EQ(m.width, 30);
    EXPECT_EQ(m.attachment, 1);
    EXPECT_EQ(countPendingCells(h.grid, h.model), 0);
}

TEST(MTextCells, EmptyingACellDeletesTheMText) {
    MTextHarness h(mtextTable());
    h.acquire();
    const std::int64_t id = h.mtextId(1);
    h.type(1, 2, "");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 1");
    EXPECT_TRUE(h.cad.drawing().erased(*h.cad.drawing().indexOf(id)));
    EXPECT_EQ(h.grid.object(1, 2), 0);
}

TEST(MTextCells, ATextAboveAnMTextInOneCellKeepsItsOwnLine) {
    DxfBuilder b = mtextTable();
    b.text("見出し", 42, 9);
    b.mtext("一\\P二", 42, 6);
    MTextHarness h(b);
    h.acquire();
    EXPECT_EQ(h.cell(2, 3), "見出し\n一\n二");
    // The MTEXT, last in its cell, takes every line from its first on.
    h.type(2, 3, "見出し\n一\n二\n三");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 0");
    EXPECT_EQ(h.contents(h.mtextId(2)), "一\\P二\\P三");
}

// Strings that AutoCAD would not write, read as well as they can be.
TEST(MTextCells, MalformedMTextIsReadAsWellAsItCanBe) {
    DxfBuilder b;
    b.grid({0, 40, 80, 120, 160}, {10, 0});
    b.mtext("{\\H2;開いたまま", 2, 8);
    b.mtext("\\Zz}\\", 42, 8);
    b.mtext(std::string(60 * 250, 'a'), 82, 8);  // 60 chunks
    b.mtext("", 122, 8);
    // The last one without any string at all.
    cadsim::Drawing drawing = cadsim::readDxfBytes(b.str(), u"m.dxf");
    const std::size_t last = drawing.size() - 1;
    std::vector<dxf::Group> pairs = drawing.groups(last);
    std::erase_if(pairs, [](const dxf::Group& g) { return g.code == 1 || g.code == 3; });
    drawing.edit(last).groups = pairs;
    MTextHarness h(DxfBuilder{});
    h.cad.open(std::move(drawing));
    h.acquire();
    EXPECT_EQ(h.cell(1, 1), "開いたまま");
    EXPECT_EQ(h.cell(2, 1), "\\Zz\\");
    EXPECT_EQ(h.cell(3, 1).size(), 60u * 250);
    EXPECT_EQ(h.cell(4, 1), "");
    EXPECT_NE(h.grid.object(4, 1), 0);
    // An edit of the one without a string gives it one.
    h.type(4, 1, "新");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 0");
    EXPECT_EQ(h.contents(h.grid.object(4, 1)), "新");
}

}  // namespace
}  // namespace quernel
