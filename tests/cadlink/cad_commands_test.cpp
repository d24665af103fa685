// Acquisition and write-back against the simulated CAD, end to end: DXF text -> picked
// entities -> drawing model -> grid -> edits -> automation calls -> drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "cadlink/cad_commands.h"
#include "cadlink/cad_failure.h"
#include "cadlink/pending.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "tests/cadlink/cad_harness.h"
#include "tests/cadlink/table_dxf.h"

namespace quernel {
namespace {

using cadsim::SimCad;
using testing::DxfBuilder;
using testing::Harness;
using testing::kXs;
using testing::kYs;
using testing::RecordingUi;

// The table of the write-back's worked example: texts in (2,1) and (2,3), the latter placed at
// (32, 27.5); a left-aligned text in (1,2), a centred one in (3,2), a middle one in (4,4).
DxfBuilder exampleTable() {
    DxfBuilder b;
    // Five vertical and six horizontal borders make 11 lines, and with the five texts below the
    // drawing holds 16 entities. The tests rest on these sums: "Select = 16", "Line = 11, Text =
    // 5" and the read counts up to 16.
    b.grid(kXs, kYs);
    b.text("top", 31, 47);       // (2,1)
    b.text("B3", 32, 27.5);      // (2,3)
    b.text("左", 1, 32);         // (1,2), left
    b.text("中", 49, 35, 1, 0);  // (3,2), centre: placed by its alignment point
    b.text("M", 61, 15, 4, 0);   // (4,4), middle
    return b;
}

TEST(Acquisition, ReadsTheTableIntoTheGridWithItsLogLines) {
    Harness h(exampleTable());
    ASSERT_TRUE(h.acquire());

    // "Yoko" and "Tate" count the distinct horizontal and vertical borders, so 6 and 5 borders
    // make the 5 rows and 4 columns of the last line. No "len=" line shows up here because the
    // borders are plain lines, not polylines.
    EXPECT_EQ(h.ui.logged,
              (std::vector<std::string>{"Select = 16", "0.000 sec", "Line = 11, Text = 5",
                                        "Yoko = 6, Tate = 5",
                                        "表を取得しました（5 行 × 4 列、文字のあるセル 5 個）。"}));
    // Row 0 and column 0 are headings, so the grid is one larger each way than the table of 5 rows
    // by 4 columns.
    ASSERT_EQ(h.grid.rowCount(), 6);
    ASSERT_EQ(h.grid.colCount(), 5);
    // Cells are addressed column first, then row: (0, 1) is the heading of the first row and (4,
    // 0) that of the last column.
    EXPECT_EQ(h.cell(0, 1), "1");
    EXPECT_EQ(h.cell(4, 0), "4");
    EXPECT_EQ(h.cell(2, 1), "top");
    EXPECT_EQ(h.cell(2, 3), "B3");
    EXPECT_EQ(h.cell(1, 2), "左");  // a left-aligned text is placed by its insertion point
    EXPECT_EQ(h.cell(3, 2), "中");
    EXPECT_EQ(h.cell(4, 4), "M");
    EXPECT_EQ(h.grid.object(2, 3), h.idOf("B3"));
    // The id needs more than 32 bits, so an id cut to 32 bits on its way into the grid would fail
    // the comparison above.
    EXPECT_GT(h.grid.object(2, 3), std::int64_t{1} << 32);
    // Object 0 marks a cell without a text in the drawing; the write-back adds a new text for such
    // a cell once something is typed into it.
    EXPECT_EQ(h.grid.object(1, 1), 0);

    EXPECT_TRUE(h.table.writable());
    EXPECT_EQ(h.ui.progress, 0);
    EXPECT_EQ(h.ui.readCounts.front(), u" 1 / 16");
    EXPECT_EQ(h.ui.readCounts.back(), u" 16 / 16");
    // The order matters: the window steps aside before the pick and comes back after it, the old
    // log goes once the pick is over, and "idle" closes what "busy" opened after the grid was
    // replaced.
    EXPECT_EQ(h.ui.events,
              (std::vector<std::string>{"busy", "caption /drawings/table.dxf", "stepAside",
                                        "comeBack", "clearLog", "replaced", "idle"}));
    // The snapshot grid holds the same cells.
    EXPECT_EQ(h.snapshot.rowCount(), 6);
    EXPECT_EQ(h.snapshot.cell(2, 3), u"B3");
    EXPECT_EQ(h.snapshot.object(2, 3), h.grid.object(2, 3));
    // The temporary selection set is gone again.
    EXPECT_TRUE(h.cad.selectionSetNames().empty());
    // AutoCAD was told to cancel its command, by a 4-byte WM_COPYDATA holding U+0003.
    ASSERT_EQ(h.cad.desktop().copyDataMessages().size(), 1u);
    const auto& msg = h.cad.desktop().copyDataMessages()[0];
    EXPECT_EQ(msg.dwData, 1u);
    // Two UTF-16 units of 2 bytes each: the character and its terminating null, which is why the
    // text compared below has length 2.
    EXPECT_EQ(msg.cbData, 4u);
    EXPECT_EQ(msg.units(), Text(u"\u0003", 2));
    EXPECT_EQ(h.cad.desktop().postedNulls().size(), 1u);
}

TEST(Acquisition, PolylinesGiveSegmentsAtZeroAndLogTheirVertices) {
    DxfBuilder b;
    // A closed polyline of 4 vertices gives 4 segments and logs len=5, its first vertex counted
    // again at the end. The open one gives 3 segments with len=4, and the single vertex gives none
    // with len=1. With the plain line that makes 4 + 3 + 0 + 1 = 8. The elevation 7.5 is dropped:
    // segments lie at z = 0.
    b.polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 7.5);
    b.polyline({{20, 0}, {30, 0}, {30, 10}, {20, 10}}, false);
    b.polyline({{50, 50}}, false);
    b.line(0, 5, 10, 5, 3, 4);
    b.circle(5, 5, 1);  // passes no filter: not picked
    Harness h(b);
    h.acquire();

    // Borders at the same coordinate count once: y = 0, 5 and 10 give Yoko = 3, and x = 0, 10 and
    // 30 give Tate = 3. There is none at x = 20, since the second polyline is open on that side.
    // The pick holds no text, so it ends with the no-table line and the table is not writable.
    EXPECT_EQ(h.ui.logged, (std::vector<std::string>{"Select = 4", "len=5", "len=4", "len=1",
                                                     "0.000 sec", "Line = 8, Text = 0",
                                                     "Yoko = 3, Tate = 3", toUtf8(kNoTableLine)}));
    ASSERT_EQ(h.model.lines.size(), 8u);
    EXPECT_EQ(h.model.lines[0].st, (Point3{0, 0, 0}));
    EXPECT_EQ(h.model.lines[3].st, (Point3{0, 10, 0}));
    EXPECT_EQ(h.model.lines[3].ed, (Point3{0, 0, 0}));  // the closing segment
    EXPECT_EQ(h.model.lines[7].st, (Point3{0, 5, 3}));  // a line keeps its z
    EXPECT_EQ(h.model.lines[7].ed, (Point3{10, 5, 4}));
    EXPECT_FALSE(h.table.writable());
}

TEST(Acquisition, ElapsedTimeSurvivesTheTickCounterWrapping) {
    Harness h(exampleTable());
    // The counter starts 1001 ms before it wraps to 0, and the 16 steps of 250 ms end at 2999. The
    // difference has to be taken in unsigned 32-bit arithmetic: 2999 - (2^32 - 1001) is 4000
    // modulo 2^32, where a wider or signed subtraction would give a huge negative time.
    h.cad.desktop().setTickCount(0xFFFFFFFFu - 1000);
    h.ui.onProcessMessages = [&] { h.cad.desktop().advanceClock(250); };
    h.acquire();
    EXPECT_EQ(h.ui.logged[1], "4.000 sec");  // 16 entities x 250 ms across the wrap
}

// A pick that was cancelled or took nothing leaves the grid exactly as it was: what was typed and
// not yet written back stays, with its mark, its row height and the whole-grid undo's snapshot.
struct KeptCase {
    const char* name;
    cadsim::Picker picker;
    const char16_t* line;
};

class PickThatKeepsTheTable : public ::testing::TestWithParam<KeptCase> {};

TEST_P(PickThatKeepsTheTable, KeepsTheTypedCells) {
    const KeptCase& c = GetParam();
    Harness h(exampleTable());
    h.acquire();
    // One edit of an existing text and one text typed into an empty cell, so the two pending cells
    // cover both kinds of unsaved typing.
    h.type(2, 3, "edited");
    h.type(1, 5, "new");
    h.grid.setRowHeight(3, 44);
    h.table.followChanges();
    ASSERT_EQ(h.table.pendingCount(), 2);
    // The first acquisition recorded a "replaced" event; clearing the list lets the count at the
    // end speak for the second pick alone.
    h.ui.events.clear();
    h.cad.setPicker(c.picker);
    h.acquire();

    // The log holds the second pick's lines alone, as an acquisition clears it even when nothing
    // was taken. No time line is written, and the counts are those of the model that was kept, not
    // of the empty pick.
    EXPECT_EQ(h.ui.logged, (std::vector<std::string>{"Select = 0", "Line = 11, Text = 5",
                                                     "Yoko = 6, Tate = 5", toUtf8(c.line)}));
    EXPECT_EQ(h.cell(2, 3), "edited");
    EXPECT_EQ(h.cell(1, 5), "new");
    EXPECT_EQ(h.grid.rowHeight(3), 44);
    // The snapshot still holds the text as acquired, not the typed one, so undoing the whole grid
    // can still go back to "B3".
    EXPECT_EQ(h.snapshot.cell(2, 3), u"B3");
    EXPECT_EQ(h.table.pendingCount(), 2);
    EXPECT_TRUE(h.table.writable());
    EXPECT_EQ(std::count(h.ui.events.begin(), h.ui.events.end(), "replaced"), 0);
    EXPECT_TRUE(h.cad.selectionSetNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Picks, PickThatKeepsTheTable,
    ::testing::Values(KeptCase{"Cancelled", cadsim::pickCancel(), kPickCancelledLine},
                      KeptCase{"Empty", cadsim::pickIds({}), kNothingPickedLine}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Acquisition, FirstEmptyPickLeavesTheStartGridAndUpdateDisabled) {
    // Without an earlier acquisition there is no model to keep, so both border counts are 0 and
    // the grid keeps the 5 by 5 size it started with.
    Harness h(exampleTable());
    h.cad.setPicker(cadsim::pickIds({}));
    h.acquire();
    EXPECT_EQ(h.grid.rowCount(), 5);
    EXPECT_EQ(h.grid.colCount(), 5);
    EXPECT_FALSE(h.table.writable());
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], "Yoko = 0, Tate = 0");
}

// After the counts, one plain line when the pick gave no table; none when it did.
struct OutcomeCase {
    const char* name;
    bool acquireFirst;  // a table read before this pick
    // A function of the harness rather than a ready picker, because object ids can be looked up
    // only once the harness has loaded its drawing.
    std::function<cadsim::Picker(Harness&)> picker;
    std::string countsLine;   // "Yoko = ..., Tate = ..."
    const char16_t* outcome;  // null: the line that a table was read
};

class PickOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(PickOutcome, EndsWithOnePlainLine) {
    const OutcomeCase& c = GetParam();
    Harness h(exampleTable());
    // An earlier table changes the outcome of the same pick: after one, the counts and borders of
    // its model are still there.
    if (c.acquireFirst) h.acquire();
    h.cad.setPicker(c.picker(h));
    h.acquire();
    // Guards the index size() - 2 below, which would wrap around on a shorter log. The counts line
    // comes next to last and the outcome line last.
    ASSERT_GE(h.ui.logged.size(), 3u);
    EXPECT_EQ(h.ui.logged.back(), toUtf8(c.outcome ? Text(c.outcome) : tableReadLine(h.grid)));
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], c.countsLine);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickOutcome,
    ::testing::Values(
        OutcomeCase{"WholeTable", false, [](Harness&) { return cadsim::pickEverything(); },
                    "Yoko = 6, Tate = 5", nullptr},
        OutcomeCase{"Cancelled", false, [](Harness&) { return cadsim::pickCancel(); },
                    "Yoko = 0, Tate = 0", kPickCancelledLine},
        OutcomeCase{"CancelledAfterATable", true, [](Harness&) { return cadsim::pickCancel(); },
                    "Yoko = 6, Tate = 5", kPickCancelledLine},
        OutcomeCase{"NothingPicked", false, [](Harness&) { return cadsim::pickIds({}); },
                    "Yoko = 0, Tate = 0", kNothingPickedLine},
        // Only the vertical borders: no rows, so no table.
        OutcomeCase{"OnlyVerticalLines", false,
                    [](Harness& h) {
                        std::vector<std::int64_t> ids;
                        const cadsim::Drawing& d = h.cad.drawing();
                        for (std::size_t i = 0; i < d.size(); ++i) {
                            const cadsim::Entity& e = d.view(i);
                            // Exact comparison is enough here, as a vertical border is drawn with
                            // the same x at both ends. Five of the 11 lines pass, which gives
                            // "Tate = 5" with no rows.
                            if (e.kind == dxf::EntityKind::Line && e.start[0] == e.end[0])
                                ids.push_back(e.objectId);
                        }
                        return cadsim::pickIds(ids);
                    },
                    "Yoko = 0, Tate = 5", kNoTableLine},
        // Texts only, before any table: no borders at all.
        OutcomeCase{"OnlyATextFirst", false,
                    [](Harness& h) { return cadsim::pickIds({h.idOf("B3")}); },
                    "Yoko = 0, Tate = 0", kNoTableLine},
        // Texts only after a table: its borders stay and the text makes a table again.
        OutcomeCase{"OnlyATextAfterATable", true,
                    [](Harness& h) { return cadsim::pickIds({h.idOf("B3")}); },
                    "Yoko = 6, Tate = 5", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Acquisition, PickingOnlyTextsKeepsThePreviousBorders) {
    Harness h(exampleTable());
    h.acquire();
    h.cad.setPicker(cadsim::pickIds({h.idOf("B3")}));
    h.acquire();
    // This line counts what was picked, one text and no lines, while the borders in use are still
    // the 11 from before. The texts are replaced, however, so "top", which was not picked again,
    // disappears from its cell below.
    EXPECT_EQ(h.ui.logged[2], "Line = 0, Text = 1");  // the borders stay from before
    EXPECT_EQ(h.cell(2, 3), "B3");
    EXPECT_EQ(h.cell(2, 1), "");
    EXPECT_TRUE(h.table.writable());
}

TEST(Acquisition, ReusesAnExistingTempSelectionSet) {
    Harness h(exampleTable());
    {
        auto app = h.table.connection()->attach();
        auto doc = app->ActiveDocument();
        doc->SelectionSets()->Add(u"other");
        // A set of this name may be left over in the drawing. The acquisition has to take it as it
        // is, since a second Add under the same name would raise the count checked below;
        // afterwards it deletes this set and leaves "other" alone.
        doc->SelectionSets()->Add(u"ssTemp");
    }
    h.acquire();
    EXPECT_EQ(h.cad.callCount("SelectionSets.Add"), 2);  // only the two above
    EXPECT_EQ(h.cad.selectionSetNames(), std::vector<Text>{u"other"});
}

TEST(Acquisition, NotRunningIsOneLineAndTouchesOnlyTheControls) {
    Harness h(exampleTable());
    h.cad.setState(cadsim::CadState::NotRunning);
    // A size the acquisition would not produce for this drawing (it would give 6), so an untouched
    // grid can be told from a refilled one.
    h.grid.setRowCount(3);
    // True means that the action was allowed to run, not that a table was read; false is kept for
    // a call refused because another action is still running. The failure itself is found in
    // lastFailure and in the log.
    EXPECT_TRUE(h.acquire());
    EXPECT_EQ(h.ui.logged, std::vector<std::string>{
                               toUtf8(*cadFailureLine(CadFailure::NotRunning, kCadProgId))});
    EXPECT_EQ(h.table.lastFailure(), CadFailure::NotRunning);
    EXPECT_EQ(h.ui.events, (std::vector<std::string>{"busy", "idle"}));
    EXPECT_EQ(h.ui.progress, 0);
    EXPECT_EQ(h.grid.rowCount(), 3);
    EXPECT_TRUE(h.cad.desktop().copyDataMessages().empty());
}

TEST(Acquisition, NotInstalledIsOneLineBeforeAnythingElse) {
    Harness h(exampleTable());
    h.cad.setState(cadsim::CadState::NotInstalled);
    EXPECT_TRUE(h.acquire());
    EXPECT_FALSE(h.table.busy());
    EXPECT_EQ(h.ui.logged, std::vector<std::string>{
                               toUtf8(*cadFailureLine(CadFailure::NotInstalled, kCadProgId))});
    // The check for an installed CAD comes first, so no attempt is made to attach to a running
    // one.
    EXPECT_EQ(h.cad.callCount("GetActiveObject"), 0);
}

TEST(Acquisition, NoDrawingRaises) {
    Harness h(exampleTable());
    h.cad.setState(cadsim::CadState::RunningNoDrawing);
    // Unlike a CAD that is not running or not installed, a running one without a drawing is not
    // turned into a log line: the error reaches the caller.
    EXPECT_THROW(h.acquire(), CadError);
}

TEST(Acquisition, AnErrorWhileReadingLeavesModelAndGridAsTheyWere) {
    Harness h(exampleTable());
    h.acquire();
    const auto lines = h.model.lines.size();
    h.ui.events.clear();  // to see that nothing after the error runs
    // The third text of the second acquisition fails after two were read. What is read therefore
    // must not go into the model or the grid until the reading is complete, or the old table would
    // be left half overwritten.
    h.cad.failOn("TextString.get", 3);
    EXPECT_THROW(h.acquire(), CadError);

    EXPECT_EQ(h.model.lines.size(), lines);
    EXPECT_EQ(h.model.texts.size(), 5u);
    EXPECT_EQ(h.cell(2, 3), "B3");
    EXPECT_TRUE(h.table.writable());
    EXPECT_EQ(std::count(h.ui.events.begin(), h.ui.events.end(), "replaced"), 0);
    EXPECT_TRUE(h.cad.selectionSetNames().empty());  // cleaned up before the error left
    EXPECT_FALSE(h.table.busy());
}

TEST(Acquisition, RestoresAMinimisedCadBeforePicking) {
    Harness h(exampleTable());
    h.cad.desktop().setIconic(h.cad.window(), true);
    h.acquire();
    // Exactly one wait of 500 ms, made when the CAD window had to be restored from its minimised
    // state.
    EXPECT_EQ(h.cad.desktop().sleeps(), std::vector<std::uint32_t>{500});
    EXPECT_FALSE(h.cad.desktop().isIconic(h.cad.window()));
    EXPECT_EQ(h.cad.desktop().foregroundWindow(), h.cad.window());
    const auto& ev = h.ui.events;
    EXPECT_NE(std::find(ev.begin(), ev.end(), "stepAside"), ev.end());
    EXPECT_LT(std::find(ev.begin(), ev.end(), "stepAside"),
              std::find(ev.begin(), ev.end(), "comeBack"));
}

TEST(Acquisition, NonNumericToleranceActsAsTheDefault) {
    Harness h(exampleTable());
    h.ui.tolerance = u"abc";
    h.acquire();
    // A tolerance that is no number must not stop the reading or merge borders: the same 6 and 5
    // borders come out as with a valid one.
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], "Yoko = 6, Tate = 5");
}

TEST(Acquisition, SecondActionWhileOneRunsIsRefused) {
    Harness h(exampleTable());
    int refused = 0;
    // Messages are processed once for each entity read, so a click can arrive in the middle of an
    // acquisition. Both actions are tried at each of the 16 entities and have to return false at
    // once, giving 32 refusals; without the busy check the inner acquisition would start over
    // within the outer one.
    h.ui.onProcessMessages = [&] {
        if (!h.acquire()) ++refused;
        if (!h.table.writeBack()) ++refused;
    };
    EXPECT_TRUE(h.acquire());
    EXPECT_EQ(refused, 2 * 16);
    EXPECT_FALSE(h.table.busy());
}

// ---- write-back -------------------------------------------------------------------------

TEST(WriteBack, EditDeleteAndNewTextReachTheDrawing) {
    Harness h(exampleTable());
    h.acquire();
    const std::int64_t b3 = h.idOf("B3");
    h.type(2, 3, "B3 new");  // edit
    h.type(2, 1, "");        // delete
    h.type(2, 5, "added");   // new, copied from the template of row 3
    // Drops the calls of the acquisition, so the Regen count below belongs to the write-back.
    h.cad.resetCallCounts();
    ASSERT_TRUE(h.table.writeBack());

    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 1, 削除 = 1");
    EXPECT_EQ(h.cad.callCount("Regen"), 1);
    EXPECT_EQ(toUtf8(h.entity(b3)->text), "B3 new");
    EXPECT_EQ(h.idOf("top"), 0);  // erased
    const std::int64_t added = h.idOf("added");
    ASSERT_NE(added, 0);
    EXPECT_EQ(h.grid.object(2, 5), added);
    EXPECT_EQ(h.grid.object(2, 1), 0);
    // The worked example: the copy sits at the template's offset in its new cell.
    const auto e = h.entity(added);
    // The template "B3" lies 2 right of and 2.5 below the corner (30, 30) of its cell. The new
    // cell's top left corner is (30, 10), so the copy goes to (32, 7.5).
    EXPECT_DOUBLE_EQ(e->insertion[0], 32);
    EXPECT_DOUBLE_EQ(e->insertion[1], 7.5);
    EXPECT_DOUBLE_EQ(e->insertion[2], 0);
    // The model follows.
    const auto i = h.model.texts.findTextIndex(b3);
    EXPECT_EQ(h.model.texts[static_cast<std::size_t>(i)].sText, u"B3 new");
    // Five acquired and one added: the record of the deleted text stays in the list, so the
    // indexes of the others do not shift and the new record is appended at index 5.
    EXPECT_EQ(h.model.texts.size(), 6u);
    EXPECT_EQ(h.model.texts[5].objID, added);
    EXPECT_EQ(h.model.texts[5].base, (Point3{32, 7.5, 0}));
    // The snapshot equals the grid written back.
    EXPECT_EQ(h.snapshot.cell(2, 5), u"added");
    EXPECT_EQ(h.snapshot.object(2, 5), added);
    EXPECT_EQ(h.ui.progress, 0);
    // One step for each cell of the table, 5 rows by 4 columns without the headings. The maximum
    // stays set after the position has gone back to 0.
    EXPECT_EQ(h.ui.progressMax, 5 * 4);
}

struct WriteBackLineCase {
    WriteBackCounts counts;
    std::int32_t pendingLeft;
    const char* line;
};

TEST(WriteBack, EndsWithOneSentenceOfWhatItDid) {
    // Two questions choose the sentence: whether anything was written, and whether cells are left
    // pending. The number of texts is the sum of edits, additions and deletions, so {1, 1, 1}
    // reads as 3.
    const std::vector<WriteBackLineCase> cases{
        {{0, 0, 0}, 0, "図面に書き込む変更はありませんでした。"},
        {{1, 1, 1}, 0, "図面の文字 3 個を書き換え、未更新のセルは残っていません。"},
        {{2, 0, 0},
         4,
         "図面の文字 2 個を書き換えましたが、4 セルは書き込めず未更新のままです（Row= の行を参照）"
         "。"},
        {{0, 0, 0}, 1, "図面は変わらず、1 セルは書き込めず未更新のままです（Row= の行を参照）。"},
    };
    for (const WriteBackLineCase& c : cases)
        EXPECT_EQ(toUtf8(writeBackLine(c.counts, c.pendingLeft)), c.line);
}

TEST(WriteBack, NothingChangedCostsNoCallPerCell) {
    Harness h(exampleTable());
    h.acquire();
    h.cad.resetCallCounts();
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 0");
    // Which cells changed is found by comparing the grid with the model in memory, so the drawing
    // is not asked about unchanged texts, and without a change there is nothing to regenerate.
    EXPECT_EQ(h.cad.callCount("ObjectIdToObject"), 0);
    EXPECT_EQ(h.cad.callCount("Regen"), 0);
    // Running check, attach and the document: no more.
    EXPECT_LE(h.cad.totalCallCount(), 6);
}

TEST(WriteBack, CaseOrWidthOnlyDifferenceIsAnEdit) {
    Harness h(exampleTable());
    h.acquire();
    // Texts are compared exactly. A comparison that ignores case, or that takes the full-width
    // letter below for the half-width one, would lose these two edits.
    h.type(2, 3, "b3");
    h.type(4, 4, "Ｍ");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 2, 追加 = 0, 削除 = 0");
}

TEST(WriteBack, SecondUpdateSendsOnlyWhatChangedSince) {
    Harness h(exampleTable());
    h.acquire();
    h.type(2, 3, "x");
    h.type(1, 4, "new");
    h.table.writeBack();
    // The first write-back has to store the new text in the model and the new object in the grid;
    // otherwise "x" would be sent again and "new" would be added a second time.
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 0");
}

TEST(WriteBack, FailingEditIsLoggedByRowThenColumnAndRetriedLater) {
    Harness h(exampleTable());
    h.acquire();
    h.type(4, 4, "changed");
    // The failure hits one call only. The cell is logged and the write-back goes on to its summary
    // instead of throwing; as the model keeps the old text, the cell still differs and the next
    // write-back sends it.
    h.cad.failOn("TextString.put", 1);
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], "Row= 4, Col= 4 : 無効な ObjectID です.");
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 0");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 0");
}

TEST(WriteBack, TextErasedInTheCadIsReportedAsInvalid) {
    Harness h(exampleTable());
    h.acquire();
    // The text is erased behind the table's back, so the grid and the model still carry its id.
    // The failed lookup is reported with the same line as a failed edit.
    h.cad.drawing().erase(h.cad.drawing().indexOf(h.idOf("M")).value());
    h.type(4, 4, "changed");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2], "Row= 4, Col= 4 : 無効な ObjectID です.");
}

// Every call of the new-text step that can fail after the copy exists.
class NewTextFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(NewTextFailure, LeavesNoStrayTextAndIsRetried) {
    Harness h(exampleTable());
    h.acquire();
    const int before = h.liveTexts();
    h.type(2, 5, "added");
    h.cad.failOn(GetParam(), 1);
    h.table.writeBack();

    // The line is the same whichever call failed, and it names the row first, although the cell
    // was typed as column 2, row 5.
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2],
              "Row= 5, Col= 2 : 参照可能な ObjectID が見つかりません.");
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 0");
    // A copy made before the failing call has to be erased again, or each retry would leave one
    // more text in the drawing. The grid object stays 0, so the cell still counts as an addition
    // and the next write-back tries it anew.
    EXPECT_EQ(h.liveTexts(), before);
    EXPECT_EQ(h.model.texts.size(), 5u);
    EXPECT_EQ(h.grid.object(2, 5), 0);

    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 1, 削除 = 0");
    EXPECT_EQ(h.liveTexts(), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Calls, NewTextFailure,
                         ::testing::Values("ObjectIdToObject", "Copy", "TextString.put",
                                           "InsertionPoint.put", "ObjectID", "Update"));

TEST(WriteBack, NewTextCopiedFromACentredTemplateMovesItsAlignmentPoint) {
    Harness h(exampleTable());
    h.acquire();
    // The template's alignment point (49, 35) lies 5 below the top of row 2, at y = 40. Row 5 has
    // its top at 10, which gives y = 5 with x unchanged. A centred text hangs on this point, so
    // setting the insertion point would not place it.
    h.type(3, 5, "新");  // column 3's only template is the centred text of row 2
    h.table.writeBack();
    const auto e = h.entity(h.idOf("新"));
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ(e->alignmentPoint[0], 49);
    EXPECT_DOUBLE_EQ(e->alignmentPoint[1], 5);  // 10 + (35 - 40)
    EXPECT_EQ(h.grid.object(3, 5), e->objectId);
}

TEST(WriteBack, ColumnWithTextsOnlyInTheFirstRowHasNoTemplate) {
    DxfBuilder b;
    b.grid(kXs, kYs);
    b.text("only", 31, 47);  // (2,1)
    Harness h(b);
    h.acquire();
    // The search for a template leaves out the first table row, so "only" does not serve and the
    // cell is reported as having no text to copy.
    h.type(2, 4, "x");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged[h.ui.logged.size() - 2],
              "Row= 4, Col= 2 : 参照可能な ObjectID が見つかりません.");
}

TEST(WriteBack, NewTextCanServeAsTemplateBeforeTheNextAcquisition) {
    DxfBuilder b;
    b.grid(kXs, kYs);
    b.text("row2", 31, 37);  // (2,2): the column's only template
    Harness h(b);
    h.acquire();
    h.type(2, 4, "row4");
    h.table.writeBack();
    // Now the template goes, and a new text below must find the one made above.
    h.type(2, 2, "");
    // The text made in row 4 lies at (31, 17), 3 below its row's top at 20, just as "row2" lay 3
    // below 40. The template "row2" goes in this same write-back and must no longer be found, so
    // "row5" is copied from row 4 and lands at 10 - 3 = 7.
    h.type(2, 5, "row5");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 1, 削除 = 1");
    const auto e = h.entity(h.idOf("row5"));
    ASSERT_TRUE(e);
    EXPECT_DOUBLE_EQ(e->insertion[0], 31);
    EXPECT_DOUBLE_EQ(e->insertion[1], 7);
}

TEST(WriteBack, RetypingTheOldTextInAnEmptiedCellIsNoChange) {
    Harness h(exampleTable());
    h.acquire();
    h.type(2, 3, "");
    // What counts is the cell's text against its record at the time of the write-back, not the
    // steps between: emptying the cell leaves its object in place, so the retyped text matches
    // again.
    h.type(2, 3, "B3");
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 0");
}

TEST(WriteBack, NotRunningIsOneLineAndWritesNothing) {
    Harness h(exampleTable());
    h.acquire();
    h.type(2, 3, "x");
    h.cad.setState(cadsim::CadState::NotRunning);
    h.ui.logged.clear();
    EXPECT_TRUE(h.table.writeBack());
    EXPECT_EQ(h.ui.logged, std::vector<std::string>{
                               toUtf8(*cadFailureLine(CadFailure::NotRunning, kCadProgId))});
    EXPECT_EQ(h.ui.progress, 0);
    EXPECT_EQ(countPendingCells(h.grid, h.model), 1);
}

TEST(WriteBack, RegenFailureLeavesAfterTheSummary) {
    Harness h(exampleTable());
    h.acquire();
    h.type(2, 3, "");
    h.cad.failOn("Regen", 1);
    EXPECT_THROW(h.table.writeBack(), CadError);
    // The summary is logged before the drawing is regenerated, so the user still learns what was
    // written when the regeneration throws.
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 0, 削除 = 1");
    EXPECT_FALSE(h.table.busy());
}

// A write-back is one step of the drawing's undo history however it ends, its group closed
// before the regeneration; one that changes nothing leaves no step and makes no mark.
TEST(WriteBack, IsOneStepOfTheUndoHistory) {
    struct Case {
        const char* name;
        const char* fault;
        std::int32_t code;
        bool raises;
    };
    // The faults stop the write-back at different points: within a cell, from the delete on after
    // the edit has gone through, and after all cells are written. The undo group has to be closed
    // on each of these paths, since an open mark would draw the user's later work into the same
    // step.
    const Case cases[] = {
        {"everything written", nullptr, 0, false},
        {"one cell fails", "TextString.put", hresult::E_FAIL_, false},
        {"AutoCAD busy from the delete on", "Delete", hresult::RPC_E_CALL_REJECTED_, false},
        {"the regeneration fails", "Regen", hresult::E_FAIL_, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(exampleTable());
        ASSERT_TRUE(h.acquire());
        EXPECT_TRUE(h.cad.undoSteps().empty());
        h.type(2, 3, "x");    // an edit
        h.type(4, 4, "");     // a delete
        h.type(1, 5, "new");  // a new text
        h.cad.resetCallCounts();
        if (c.fault) h.cad.failOn(c.fault, 1, c.code);
        if (c.raises) {
            EXPECT_THROW(h.table.writeBack(), CadError);
        } else {
            EXPECT_TRUE(h.table.writeBack());
        }
        EXPECT_EQ(h.cad.undoSteps().size(), 1u);
        EXPECT_FALSE(h.cad.undoMarkOpen());
        EXPECT_EQ(h.cad.callCount("StartUndoMark"), 1);
        EXPECT_EQ(h.cad.callCount("EndUndoMark"), 1);
        if (!c.fault) {
            // Three cells make four changes, because the new text is first copied and then updated
            // with its own text and place.
            const auto& changes = h.cad.undoSteps().front().changes;
            EXPECT_EQ(changes.size(), 4u);  // Update, Delete, Copy, Update
            EXPECT_EQ(changes.front(), std::make_pair(h.idOf("x"), cadsim::ChangeKind::Update));
        }
    }

    Harness h(exampleTable());
    ASSERT_TRUE(h.acquire());
    h.cad.resetCallCounts();
    // The undo mark is opened only when there is something to write, so an idle write-back leaves
    // no empty step for the user to undo.
    EXPECT_TRUE(h.table.writeBack());
    EXPECT_TRUE(h.cad.undoSteps().empty());
    EXPECT_EQ(h.cad.callCount("StartUndoMark"), 0);
}

// ---- where a new text goes ---------------------------------------------------------------

// Columns 40, 10 and 80 wide; rows 20, 5 and 30 high.
DrawingModel unequalTable() {
    DrawingModel m;
    // Column bounds rise from left to right, while row bounds fall, since row 1 is at the top and
    // y grows upwards. Three columns and three rows take four bounds each.
    m.colBounds = {0, 40, 50, 130};
    m.rowBounds = {60, 40, 35, 5};
    return m;
}

struct PlacementCase {
    const char* name;
    Point3 templateBase;
    std::int32_t alignment;
    // Counted from 1 as in the grid, where 0 is the heading; colIndexOf and rowIndexOf count from
    // 0, hence the - 1 in the checks.
    std::int32_t col, row;
    Point3 expected;
};

class NewTextPoint : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(NewTextPoint, StaysInItsCell) {
    const PlacementCase& c = GetParam();
    const DrawingModel m = unequalTable();
    // Each axis is settled on its own. The offset from the template cell's top left corner is kept
    // if it fits the new cell; if not, the distance from the border or middle the text hangs on;
    // if that does not fit either, the offset is scaled to the new size. "right": 38 is too far
    // for a column 10 wide, but 2 from the right border gives 50 - 2 = 48.
    const Point3 p = newTextPoint(m, c.templateBase, c.alignment, c.col, c.row);
    EXPECT_DOUBLE_EQ(p[0], c.expected[0]);
    EXPECT_DOUBLE_EQ(p[1], c.expected[1]);
    // The z of the template is not taken over: the first case has 7 there and still gives 0.
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(colIndexOf(m, p[0]), c.col - 1);
    EXPECT_EQ(rowIndexOf(m, p[1]), c.row - 1);
}

// "left_scaled": 30 of 40 is three quarters, so 40 + 0.75 * 10 = 47.5. "centre_middle_scaled": x =
// 125 is 35 right of its column's middle, too far for half of 10, so 75 of 80 becomes 9.375 of 10,
// giving 49.375; its y needs no such step, as 15 below the top fits a row 20 high. "bottom": 2
// above the lower border at 40 becomes 2 above 35, which is 37.
INSTANTIATE_TEST_SUITE_P(
    WriteBack, NewTextPoint,
    ::testing::Values(
        // The template's offset from the top-left corner, wherever it stays inside the cell.
        PlacementCase{"inside_keeps_the_offset", {2, 43, 7}, 0, 3, 3, {52, 18, 0}},
        PlacementCase{"inside_keeps_it_whatever_the_alignment", {49, 39, 0}, 8, 3, 3, {59, 34, 0}},
        // Horizontally: from the border or the middle the text hangs on, else scaled.
        PlacementCase{"right", {38, 43, 0}, 2, 2, 3, {48, 18, 0}},
        PlacementCase{"centre", {20, 43, 0}, 1, 2, 3, {45, 18, 0}},
        PlacementCase{"left_scaled", {30, 43, 0}, 0, 2, 3, {47.5, 18, 0}},
        PlacementCase{"right_scaled", {10, 43, 0}, 2, 2, 3, {42.5, 18, 0}},
        PlacementCase{"centre_middle_scaled", {125, 20, 0}, 10, 2, 1, {49.375, 45, 0}},
        // Vertically: top, middle, bottom and baseline.
        PlacementCase{"top_scaled", {2, 50, 0}, 6, 1, 2, {2, 37.5, 0}},
        PlacementCase{"bottom", {2, 42, 0}, 12, 1, 2, {2, 37, 0}},
        PlacementCase{"middle", {2, 51, 0}, 9, 1, 2, {2, 38.5, 0}},
        PlacementCase{"baseline", {2, 41, 0}, 0, 1, 2, {2, 36, 0}},
        // Both axes at once.
        PlacementCase{"middle_both", {21, 51, 0}, 4, 2, 2, {46, 38.5, 0}},
        PlacementCase{"fit", {30, 41, 0}, 5, 2, 2, {47.5, 36, 0}},
        PlacementCase{"aligned", {30, 41, 0}, 3, 2, 2, {47.5, 36, 0}},
        PlacementCase{"bottom_right", {128, 6, 0}, 14, 1, 2, {38, 36, 0}},
        PlacementCase{"top_centre", {90, 34, 0}, 7, 2, 1, {45, 59, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows of unequal height: each new text shows in its own cell when the table is read again.
TEST(WriteBack, NewTextsInASmallerRowStayInTheirCells) {
    DxfBuilder b;
    b.grid({0, 30, 60, 90}, {70, 60, 40, 35, 0});  // rows 10, 20, 5 and 35 high
    b.text("left", 2, 42);                         // (1, 2): baseline, 2 above the bottom
    b.text("right", 58, 58, 2, 3);                 // (2, 2): top right, 2 below the top
    b.text("middle", 75, 50, 1, 2);                // (3, 2): middle centre
    Harness h(b);
    h.acquire();
    // All three columns find their template in row 2. Row 3 is too low for the offsets of 18 and
    // 10 below the top, so the alignment decides there for the left and middle texts; the right
    // one lies 2 below the top and fits as it is.
    for (int c = 1; c <= 3; ++c) {
        h.type(c, 3, "r3c" + std::to_string(c));  // 5 high
        h.type(c, 4, "r4c" + std::to_string(c));  // 35 high: every offset stays inside
    }
    h.table.writeBack();
    EXPECT_EQ(h.ui.logged.back(), "[更新] 編集 = 0, 追加 = 6, 削除 = 0");

    const auto left = h.entity(h.idOf("r3c1"));
    ASSERT_TRUE(left);
    EXPECT_DOUBLE_EQ(left->insertion[1], 37);  // 2 above the bottom, as its template
    const auto below = h.entity(h.idOf("r4c1"));
    ASSERT_TRUE(below);
    // The topmost text below row 1 is the template, not the one just made in row 3: that one lies
    // 3 below its top and would give 32 instead of 17.
    EXPECT_DOUBLE_EQ(below->insertion[1], 17);  // the template's offset from the top: 35 - 18

    // The grid shows the typed texts wherever they were put in the drawing. Reading the drawing
    // again is what proves that each point falls into its own cell.
    h.acquire();
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(h.cell(c, 3), "r3c" + std::to_string(c));
        EXPECT_EQ(h.cell(c, 4), "r4c" + std::to_string(c));
    }
}

// ---- pending cells: what the next write-back would send ----------------------------------------

struct ChangeCase {
    const char* name;
    int col, row;
    const char* typed;  // null: the cell is left as acquired
    CellChange expected;
};

class PendingChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PendingChange, FollowsTheWriteBacksRule) {
    const ChangeCase& c = GetParam();
    Harness h(exampleTable());
    h.acquire();
    // Null and an empty string differ: null leaves the cell alone, while "" empties it, which
    // deletes a text that was there and changes nothing in an empty cell.
    if (c.typed != nullptr) h.type(c.col, c.row, c.typed);
    EXPECT_EQ(cellChange(h.grid, h.model, c.col, c.row), c.expected);
    EXPECT_EQ(countPendingCells(h.grid, h.model), c.expected == CellChange::None ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingChange,
    ::testing::Values(ChangeCase{"AsAcquired", 2, 3, nullptr, CellChange::None},
                      ChangeCase{"Edited", 2, 3, "B3 new", CellChange::Edit},
                      ChangeCase{"CaseOnly", 2, 3, "b3", CellChange::Edit},
                      ChangeCase{"Emptied", 2, 3, "", CellChange::Delete},
                      ChangeCase{"OldTextRetyped", 2, 3, "B3", CellChange::None},
                      ChangeCase{"TypedIntoAnEmptyCell", 1, 5, "new", CellChange::Add},
                      ChangeCase{"EmptyCellStaysEmpty", 1, 5, "", CellChange::None},
                      ChangeCase{"HeaderCell", 2, 0, "x", CellChange::None},
                      ChangeCase{"OutsideTheGrid", 9, 9, nullptr, CellChange::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PendingCells, ClearedByTheWriteBackExceptWhereItFailed) {
    Harness h(exampleTable());
    h.acquire();
    h.type(2, 3, "x");
    h.type(4, 4, "changed");
    h.type(1, 5, "new");
    EXPECT_EQ(countPendingCells(h.grid, h.model), 3);
    // The first put, for cell (2, 3), succeeds, and the new text still goes through after the
    // failure, so just one of the three cells stays pending.
    h.cad.failOn("TextString.put", 2);  // the second edit, cell (4, 4)
    h.table.writeBack();
    EXPECT_EQ(countPendingCells(h.grid, h.model), 1);
    EXPECT_EQ(cellChange(h.grid, h.model, 4, 4), CellChange::Edit);
    h.table.writeBack();
    EXPECT_EQ(countPendingCells(h.grid, h.model), 0);
}

TEST(PendingCells, ANewAcquisitionClearsThem) {
    Harness h(exampleTable());
    h.acquire();
    h.type(2, 3, "x");
    h.type(1, 5, "new");
    // A pick that gives a table replaces the typed cells with the drawing's texts, unlike a
    // cancelled or empty pick, which keeps them.
    h.acquire();
    EXPECT_EQ(countPendingCells(h.grid, h.model), 0);
}

TEST(PendingCells, ACellWhoseTextHasNoRecordIsNotPending) {
    Harness h(exampleTable());
    h.acquire();
    // The id is not 0, so the cell is no addition, and without a record there is no old text to
    // compare with. Counting it as pending would leave a mark that no write-back could clear.
    h.grid.setObject(2, 3, 12345);  // no record carries it: the write-back passes it over
    h.type(2, 3, "x");
    EXPECT_EQ(cellChange(h.grid, h.model, 2, 3), CellChange::None);
}

TEST(FindTemplate, WorkedExample) {
    Harness h(exampleTable());
    h.acquire();
    double dx = 0, dy = 0;
    // The offsets run from the top left corner of the template's cell to its point: 32 - 30 = 2
    // and 27.5 - 30 = -2.5, negative because the text lies below the top. Column 2 also has "top",
    // but in the first row, which is passed over.
    EXPECT_EQ(h.table.findTemplate(2, dx, dy), h.idOf("B3"));
    EXPECT_DOUBLE_EQ(dx, 2);
    EXPECT_DOUBLE_EQ(dy, -2.5);
    EXPECT_EQ(h.table.findTemplate(1, dx, dy), h.idOf("左"));
    EXPECT_EQ(h.table.findTemplate(0, dx, dy), 0);  // the header column holds no text
}

TEST(FindTemplate, SingleRowTableHasNone) {
    DxfBuilder b;
    // Two horizontal borders enclose a single row. As the first row never serves as a template, a
    // column of such a table has none even though it holds a text, and the result is 0.
    b.grid(kXs, {50, 40});
    b.text("a", 31, 47);
    Harness h(b);
    h.acquire();
    ASSERT_EQ(h.grid.rowCount(), 2);
    double dx = 0, dy = 0;
    EXPECT_EQ(h.table.findTemplate(2, dx, dy), 0);
}

}  // namespace
}  // namespace quernel
