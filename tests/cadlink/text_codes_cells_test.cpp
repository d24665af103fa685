// AutoCAD's codes in TEXT ("%%c10") through acquisition and write-back against the simulated
// CAD: cells show what AutoCAD draws, typed symbols go back as codes, untouched texts keep their
// strings byte for byte; and the switch that keeps the codes as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cadlink/cad_harness.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;

// A parts list as Japanese drawings have it: an underlined title, diameters, angles and
// tolerances written as codes, and some strings that are no proper code.
//
//   | %%u部品表%%u | 寸法     | 公差     |
//   | 軸          | %%c10    | %%p0.1   |
//   | ピン         | %%C12    | 45%%d    |
//   | 座金         | %%176    | %%u      |
//   | 板           |          | %%1      |
DxfBuilder partsList() {
    DxfBuilder b;
    b.grid({0, 40, 80, 120}, {50, 40, 30, 20, 10, 0});
    const std::vector<std::vector<std::string>> rows = {
        {"%%u部品表%%u", "寸法", "公差"}, {"軸", "%%c10", "%%p0.1"}, {"ピン", "%%C12", "45%%d"},
        {"座金", "%%176", "%%u"},         {"板", "", "%%1"},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (!rows[r][c].empty())
                b.text(rows[r][c], 40.0 * static_cast<double>(c) + 2,
                       47.0 - 10.0 * static_cast<double>(r));
        }
    }
    return b;
}

std::vector<std::string> gridTexts(Harness& h) {
    std::vector<std::string> out;
    for (int r = 1; r < h.grid.rowCount(); ++r)
        for (int c = 1; c < h.grid.colCount(); ++c)
            out.push_back(h.cell(c, r));
    return out;
}

// The strings of the drawing's live texts, in drawing order.
std::vector<std::string> drawingTexts(Harness& h) {
    std::vector<std::string> out;
    const cadsim::Drawing& d = h.cad.drawing();
    for (std::size_t i = 0; i < d.size(); ++i)
        if (d.kind(i) == dxf::EntityKind::Text && !d.erased(i))
            out.push_back(toUtf8(d.view(i).text));
    return out;
}

TEST(TextCodeCells, CellsShowWhatAutoCadDrawsOrTheCodesAsWritten) {
    Harness h(partsList());
    ASSERT_TRUE(h.acquire());
    EXPECT_EQ(gridTexts(h), (std::vector<std::string>{"部品表", "寸法", "公差",  //
                                                      "軸", "⌀10", "±0.1",       //
                                                      "ピン", "⌀12", "45°",      //
                                                      "座金", "°", "%%u",        //
                                                      "板", "", "%%1"}));
    EXPECT_TRUE(h.model.textCodes);

    Harness raw(partsList());
    raw.table.setTextCodes(false);
    raw.acquire();
    EXPECT_EQ(gridTexts(raw), (std::vector<std::string>{"%%u部品表%%u", "寸法", "公差",  //
                                                        "軸", "%%c10", "%%p0.1",         //
                                                        "ピン", "%%C12", "45%%d",        //
                                                        "座金", "%%176", "%%u",          //
                                                        "板", "", "%%1"}));
}

TEST(TextCodeCells, AnUntouchedTableWritesNothingAndAwaitsNothing) {
    for (const bool codes : {true, false}) {
        SCOPED_TRACE(codes ? "codes shown" : "raw codes");
        Harness h(partsList());
        h.table.setTextCodes(codes);
        h.acquire();
        const std::vector<std::string> before = drawingTexts(h);
        EXPECT_EQ(h.table.pendingCount(), 0);
        // Retyping what a cell shows, or the code it stands for, asks for nothing either.
        h.type(2, 2, codes ? "%%C10" : "%%c10");
        h.type(2, 3, codes ? "∅12" : "%%C12");
        h.table.followChanges();
        EXPECT_EQ(h.table.pendingCount(), 0);
        h.cad.resetCallCounts();
        h.table.writeBack();
        EXPECT_EQ(h.cad.callCount("TextString.put"), 0);
        EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 0");
        EXPECT_EQ(drawingTexts(h), before);
    }
}

struct EditCase {
    int col, row;
    const char* typed;
    const char* written;  // the text's string afterwards
    const char* shown;    // the cell afterwards: what the drawing now draws
};

TEST(TextCodeCells, EditedCellsWriteSymbolsAsCodesAndKeepTheToggles) {
    Harness h(partsList());
    h.acquire();
    const EditCase cases[] = {
        {1, 1, "部品一覧", "%%u部品一覧%%u", "部品一覧"},
        {2, 2, "⌀16", "%%c16", "⌀16"},
        {3, 2, "%%p0.2", "%%p0.2", "±0.2"},  // a code typed as AutoCAD takes it
        {3, 3, "30°", "30%%d", "30°"},
        {2, 4, "Ø5", "Ø5", "Ø5"},  // a letter, not the diameter sign
        {3, 4, "済", "%%u済", "済"},
        {3, 5, "%%12", "%%12", "%%12"},
    };
    std::vector<std::int64_t> ids;
    for (const EditCase& c : cases) {
        ids.push_back(h.grid.object(c.col, c.row));
        h.type(c.col, c.row, c.typed);
    }
    h.table.followChanges();
    EXPECT_EQ(h.table.pendingCount(), 7);
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 7, 追加 = 0, 削除 = 0");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const EditCase& c = cases[i];
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(toUtf8(h.entity(ids[i])->text), c.written);
        EXPECT_EQ(h.cell(c.col, c.row), c.shown);
    }
    EXPECT_EQ(h.table.pendingCount(), 0);
    h.cad.resetCallCounts();
    h.table.writeBack();
    EXPECT_EQ(h.cad.callCount("TextString.put"), 0);
}

TEST(TextCodeCells, ANewTextIsWrittenWithCodes) {
    Harness h(partsList());
    h.acquire();
    h.type(2, 5, "%%c20");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 1, 削除 = 0");
    const std::int64_t id = h.grid.object(2, 5);
    ASSERT_NE(id, 0);
    EXPECT_EQ(toUtf8(h.entity(id)->text), "%%c20");
    EXPECT_EQ(h.cell(2, 5), "⌀20");
    EXPECT_EQ(h.table.pendingCount(), 0);
}

TEST(TextCodeCells, WithRawCodesWhatIsTypedIsWritten) {
    Harness h(partsList());
    h.table.setTextCodes(false);
    h.acquire();
    const std::int64_t id = h.grid.object(2, 2);
    h.type(2, 2, "⌀16");
    h.type(1, 1, "部品一覧");
    h.table.writeBack();
    EXPECT_EQ(toUtf8(h.entity(id)->text), "⌀16");
    EXPECT_EQ(h.cell(1, 1), "部品一覧");
    EXPECT_EQ(h.idOf("部品一覧"), h.grid.object(1, 1));
}

TEST(TextCodeCells, TogglesInsideAnEditedTextAreDroppedAndSaid) {
    DxfBuilder b;
    b.grid({0, 40, 80}, {30, 20, 10});
    b.text("M8 %%uSUS%%u 製", 2, 27);
    b.text("x", 42, 27);
    b.text("y", 2, 17);
    Harness h(b);
    h.acquire();
    ASSERT_EQ(h.cell(1, 1), "M8 SUS 製");
    const std::int64_t id = h.grid.object(1, 1);
    h.type(1, 1, "M10 SUS 製");
    h.table.writeBack();
    EXPECT_EQ(toUtf8(h.entity(id)->text), "M10 SUS 製");
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], "Row= 1, Col= 1 : 書式を解除しました.");
}

TEST(TextCodeCells, ACellOfSeveralTextsIsJudgedLineByLine) {
    DxfBuilder b;
    b.grid({0, 40, 80}, {30, 10, 0});
    b.text("%%c10", 2, 27);
    b.text("%%p0.1", 2, 23);
    b.text("x", 42, 27);
    b.text("y", 2, 7);
    Harness h(b);
    h.acquire();
    ASSERT_EQ(h.cell(1, 1), "⌀10\n±0.1");
    const std::int64_t top = h.idOf("%%c10"), second = h.idOf("%%p0.1");
    h.type(1, 1, "%%C10\n±0.1");
    h.table.followChanges();
    EXPECT_EQ(h.table.pendingCount(), 0);
    h.type(1, 1, "%%C10\n±0.2");
    h.table.followChanges();
    EXPECT_EQ(h.table.pendingCount(), 1);
    h.cad.resetCallCounts();
    h.table.writeBack();
    EXPECT_EQ(h.cad.callCount("TextString.put"), 1);
    EXPECT_EQ(toUtf8(h.entity(top)->text), "%%c10");
    EXPECT_EQ(toUtf8(h.entity(second)->text), "%%p0.2");
    EXPECT_EQ(h.cell(1, 1), "⌀10\n±0.2");
}

// MTEXT has codes of its own and keeps "%%c" as its string says it.
TEST(TextCodeCells, MTextIsLeftAlone) {
    DxfBuilder b;
    b.grid({0, 40, 80}, {30, 20, 10});
    b.mtext("%%c10", 2, 28);
    b.text("%%c12", 42, 27);
    b.text("y", 2, 17);
    Harness h(b);
    h.table.setMTextCells(true);
    h.acquire();
    EXPECT_EQ(h.cell(1, 1), "%%c10");
    EXPECT_EQ(h.cell(2, 1), "⌀12");
    EXPECT_EQ(h.table.pendingCount(), 0);
}

}  // namespace
}  // namespace quernel
