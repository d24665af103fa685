// The Windows back end across real process boundaries: COM marshalling to the stand-in
// automation server, the Win32 command channel to its window, and quernel-cli --cad, each
// compared with the simulated CAD working on the same drawing. The cases share the prefix's
// registry and running object table, so they run one after the other, in this order, in one
// process; the server is killed only in the last one.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cadlink/cad_failure.h"
#include "cadlink/open_table.h"
#include "cadlink/win/busy_filter.h"
#include "cadlink/win/com_automation.h"
#include "cadlink/win/win32_window_system.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "tablefile/tsv.h"
#include "tests/cadlink/table_dxf.h"
#include "tests/win/malloc_spy.h"
#include "tests/win/standin.h"

namespace quernel {
namespace {

using namespace wintest;
using win::LateBound;
using win::Variant;

const std::string kSample = std::string(QUERNEL_SOURCE_DIR) + "/examples/parts-list.dxf";

class LogUi : public WindowlessUi {
  public:
    std::vector<std::string> lines;

    void log(const Text& line) override { lines.push_back(toUtf8(line)); }
    void clearLog() override { lines.clear(); }
};

int width(const Text& s) {
    return static_cast<int>(s.size()) * 8;
}

// The acquisition and write-back of one main window on one CAD.
struct Session {
    Session(AutomationPort& automation, WindowSystemPort& windows) {
        table.connect(automation, windows);
    }
    bool acquire() { return table.acquire(u"0.1"); }
    LogUi ui;
    OpenTable table{ui, width};
    StringGrid& grid = table.grid();
    const DrawingModel& model = table.model();
};

// The elapsed reading time is the one line that differs between two runs.
std::string logWithoutTimes(const std::vector<std::string>& log) {
    std::string s;
    for (const auto& line : log) {
        const bool time = line.size() > 4 && line.compare(line.size() - 4, 4, " sec") == 0;
        s += (time ? std::string("<time> sec") : line) + "\n";
    }
    return s;
}

std::string logWithoutTimes(const std::string& err) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : err) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return logWithoutTimes(lines);
}

void edit(StringGrid& grid) {
    grid.setCell(2, 5, u"ブラケット改");  // an edit
    grid.setCell(5, 3, u"追加備考");      // a new text, copied from the column's template
    grid.setCell(5, 7, u"");              // a delete
}

std::int32_t liveObjects(StandIn& server) {
    return win::int32Of(*server.application().call("LiveObjects").get(), "LiveObjects");
}

std::int32_t calls(StandIn& server, const char* member) {
    std::vector<Variant> args;
    args.push_back(Variant::text(fromUtf8(member)));
    return win::int32Of(*server.application().call("Calls", std::move(args)).get(), "Calls");
}

std::int32_t selectionSetCount(StandIn& server) {
    LateBound document(
        win::dispatchOf(*server.application().call("ActiveDocument").get(), "ActiveDocument"));
    LateBound sets(win::dispatchOf(*document.call("SelectionSets").get(), "SelectionSets"));
    return win::int32Of(*sets.call("Count").get(), "Count");
}

std::string savedDrawing(StandIn& server, const fs::path& file) {
    LateBound document(
        win::dispatchOf(*server.application().call("ActiveDocument").get(), "ActiveDocument"));
    std::vector<Variant> args;
    args.push_back(Variant::text(fromUtf8(file.string())));
    document.call("SaveAs", std::move(args));
    return slurp(file);
}

class CadServer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(registerStandIn()); }

    win::ComApartment apartment_;
    win::ComAutomationPort automation_;
    win::Win32WindowSystem windows_;
};

TEST_F(CadServer, RunningCheckFollowsRegistrationAndServer) {
    CadConnection connection(automation_, windows_);
    ASSERT_TRUE(unregisterStandIn());
    try {
        connection.isCadRunning();
        ADD_FAILURE() << "isCadRunning returned for an unregistered ProgID";
    } catch (const CadError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.code()), 0x800401F3u);  // CO_E_CLASSSTRING
        EXPECT_FALSE(e.description().empty());
    }

    ASSERT_TRUE(registerStandIn());
    EXPECT_FALSE(connection.isCadRunning());
    EXPECT_THROW(connection.attach(), CadError);
    {
        StandIn server(kSample);
        ASSERT_TRUE(server.ok()) << server.error();
        EXPECT_TRUE(connection.isCadRunning());
    }
    EXPECT_FALSE(connection.isCadRunning());
}

TEST_F(CadServer, CancelCommandArrivesAsFourBytes) {
    StandIn server(kSample);
    ASSERT_TRUE(server.ok()) << server.error();
    CadConnection connection(automation_, windows_);
    EXPECT_TRUE(connection.sendCadCommand(kCancelCommand));

    // The window found is the one the application names as its own.
    auto application = connection.attach();
    EXPECT_EQ(static_cast<std::int64_t>(connection.cadWindow()), application->HWND());
    const Text record =
        win::textOf(*server.application().call("ReceivedCopyData").get(), "ReceivedCopyData");
    EXPECT_EQ(toUtf8(record), "dwData=1 cbData=4 bytes=03 00 00 00\n");
}

TEST_F(CadServer, AcquisitionAndWriteBackMatchTheSimulatedCad) {
    cadsim::SimCad sim;
    sim.open(cadsim::readDxf(kSample));
    Session expected(sim.automation(), sim.desktop());
    StandIn server(kSample);
    ASSERT_TRUE(server.ok()) << server.error();
    Session actual(automation_, windows_);

    ASSERT_TRUE(expected.acquire());
    ASSERT_TRUE(actual.acquire());
    EXPECT_EQ(logWithoutTimes(actual.ui.lines), logWithoutTimes(expected.ui.lines));
    EXPECT_EQ(tablefile::gridTexts(actual.grid), tablefile::gridTexts(expected.grid));
    EXPECT_EQ(tablefile::gridObjects(actual.grid), tablefile::gridObjects(expected.grid));
    EXPECT_EQ(actual.model.texts.size(), 32u);
    EXPECT_TRUE(actual.table.writable());

    edit(expected.grid);
    edit(actual.grid);
    ASSERT_TRUE(expected.table.writeBack());
    ASSERT_TRUE(actual.table.writeBack());
    EXPECT_EQ(logWithoutTimes(actual.ui.lines), logWithoutTimes(expected.ui.lines));
    EXPECT_EQ(actual.ui.lines.back(), "[更新] 編集 = 1, 追加 = 1, 削除 = 1");
    EXPECT_EQ(tablefile::gridObjects(actual.grid), tablefile::gridObjects(expected.grid));
    // The three changes are one step of AutoCAD's undo history.
    EXPECT_EQ(calls(server, "StartUndoMark"), 1);
    EXPECT_EQ(calls(server, "EndUndoMark"), 1);

    TempDir dir;
    EXPECT_EQ(savedDrawing(server, dir.path() / "saved.dxf"), cadsim::writeDxfBytes(sim.drawing()));
    // Every object the two runs obtained was released, and "ssTemp" is gone.
    EXPECT_EQ(liveObjects(server), 1);
    EXPECT_EQ(selectionSetCount(server), 0);
}

// MTEXT cells and cells of several texts go through COM as through the simulated CAD: the
// members an MTEXT needs (TextString, InsertionPoint, AttachmentPoint, Height) and the copies
// an added line makes.
TEST_F(CadServer, MTextAndCellsOfSeveralTextsMatchTheSimulatedCad) {
    testing::DxfBuilder b;
    b.grid({0, 40, 80}, {60, 40, 20, 0});
    b.text("ボルト", 2, 55).text("M6x20", 2, 50);
    b.mtext("{\\fMS Gothic|b0|i0|c128|p49;部品\\P一覧}", 42, 38, 4);
    b.text("型式", 2, 15);
    TempDir dir;
    const fs::path file = dir.path() / "mtext.dxf";
    spit(file, b.str());
    cadsim::SimCad sim;
    sim.open(cadsim::readDxf(file.string()));
    Session expected(sim.automation(), sim.desktop());
    StandIn server(file.string());
    ASSERT_TRUE(server.ok()) << server.error();
    Session actual(automation_, windows_);
    for (Session* s : {&expected, &actual}) {
        s->table.setMTextCells(true);
        ASSERT_TRUE(s->acquire());
    }
    EXPECT_EQ(logWithoutTimes(actual.ui.lines), logWithoutTimes(expected.ui.lines));
    EXPECT_EQ(tablefile::gridTexts(actual.grid), tablefile::gridTexts(expected.grid));
    EXPECT_EQ(actual.grid.cell(1, 1), u"ボルト\nM6x20");
    EXPECT_EQ(actual.grid.cell(2, 2), u"部品\n一覧");

    for (Session* s : {&expected, &actual}) {
        s->grid.setCell(1, 1, u"ボルト\nM6x25\n追加");
        s->grid.setCell(2, 2, u"部品\n一覧表");
        s->grid.setCell(2, 3, u"新しい");  // a copy of the MTEXT above
        ASSERT_TRUE(s->table.writeBack());
    }
    EXPECT_EQ(logWithoutTimes(actual.ui.lines), logWithoutTimes(expected.ui.lines));
    EXPECT_EQ(actual.ui.lines.back(), "[更新] 編集 = 2, 追加 = 2, 削除 = 0");
    EXPECT_EQ(tablefile::gridObjects(actual.grid), tablefile::gridObjects(expected.grid));
    EXPECT_EQ(savedDrawing(server, dir.path() / "saved.dxf"), cadsim::writeDxfBytes(sim.drawing()));
}

// A table drawn with merged cells and with texts on its borders goes through COM as through the
// simulated CAD: the texts' boxes (GetBoundingBox, whose points come back through its arguments;
// ScaleFactor for a blank text, which has none), a new text in a merged cell, and a copy of a fit
// text with both its points set.
TEST_F(CadServer, MergedCellsAndTextsOnBordersMatchTheSimulatedCad) {
    testing::DxfBuilder b = testing::partsListWithMergedCells();
    b.text("平座金の材質", 57, 24, 0, 1);    // bottom left, on the border under its cell
    b.text(" ", 15, 18);                     // a blank, on the border left of its cell
    b.twoPointText("ワッシャ", 17, 53, 10);  // fit, in part 4's row
    TempDir dir;
    const fs::path file = dir.path() / "merged.dxf";
    spit(file, b.str());
    cadsim::SimCad sim;
    sim.open(cadsim::readDxf(file.string()));
    Session expected(sim.automation(), sim.desktop());
    StandIn server(file.string());
    ASSERT_TRUE(server.ok()) << server.error();
    Session actual(automation_, windows_);
    for (Session* s : {&expected, &actual})
        ASSERT_TRUE(s->acquire());
    EXPECT_EQ(logWithoutTimes(actual.ui.lines), logWithoutTimes(expected.ui.lines));
    EXPECT_EQ(tablefile::gridTexts(actual.grid), tablefile::gridTexts(expected.grid));
    EXPECT_EQ(actual.grid.cell(3, 4), u"平座金の材質");
    EXPECT_EQ(actual.grid.cell(2, 5), u" ");
    EXPECT_EQ(actual.grid.mergedAreas(), expected.grid.mergedAreas());

    for (Session* s : {&expected, &actual}) {
        s->grid.setCell(1, 1, u"部品表 (改)");
        s->grid.setCell(4, 6, u"20");                  // the empty merged cell
        s->grid.setCell(2, 7, u"スプリングワッシャ");  // a copy of the fit text above
        ASSERT_TRUE(s->table.writeBack());
    }
    EXPECT_EQ(actual.ui.lines.back(), "[更新] 編集 = 1, 追加 = 2, 削除 = 0");
    EXPECT_EQ(tablefile::gridObjects(actual.grid), tablefile::gridObjects(expected.grid));
    EXPECT_EQ(savedDrawing(server, dir.path() / "saved.dxf"), cadsim::writeDxfBytes(sim.drawing()));
}

// The client's VARIANTs, BSTRs and SAFEARRAYs, and COM's buffers for them, are all freed: once
// COM's own caches are warm, an acquisition and a write-back leave no block behind.
TEST_F(CadServer, RunsLeaveNoComMemoryBehind) {
    StandIn server(kSample);
    ASSERT_TRUE(server.ok()) << server.error();
    auto& spy = MallocSpy::instance();
    ASSERT_TRUE(spy.installed());
    auto run = [&](const std::function<void(StringGrid&)>& change) {
        Session session(automation_, windows_);
        ASSERT_TRUE(session.acquire());
        change(session.grid);
        ASSERT_TRUE(session.table.writeBack());
        EXPECT_EQ(session.ui.lines.back(), "[更新] 編集 = 1, 追加 = 1, 削除 = 1");
    };
    run(edit);
    spy.mark();
    run([](StringGrid& grid) {
        grid.setCell(2, 5, u"ブラケット２");
        grid.setCell(5, 2, u"新規");
        grid.setCell(5, 4, u"");
    });
    EXPECT_EQ(spy.outstanding(), 0u);
}

TEST_F(CadServer, FailingMemberReachesTheClientWithItsDescription) {
    StandIn server(kSample, {L"--fail", L"TextString:3"});
    ASSERT_TRUE(server.ok()) << server.error();
    Session session(automation_, windows_);
    try {
        session.acquire();
        ADD_FAILURE() << "the acquisition ignored the failing member";
    } catch (const CadError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.code()), 0x80004005u);  // E_FAIL
        EXPECT_EQ(toUtf8(e.description()), "Simulated failure of Entity.TextString.get");
    }
    EXPECT_EQ(selectionSetCount(server), 0);  // cleared and deleted on the way out
    EXPECT_EQ(liveObjects(server), 1);
}

// Results of the wrong type are refused with the member's name, whatever the member; nothing
// is left referenced in the server.
TEST_F(CadServer, WrongResultTypesAreClearErrors) {
    struct Case {
        const wchar_t* junk;
        const char* description;
    };
    const Case cases[] = {
        {L"Count:string", "Count returned VT_BSTR where an integer was expected"},
        {L"StartPoint:point2",
         "StartPoint returned VT_ARRAY|VT_R8 of 2 elements where a point of three doubles was "
         "expected"},
        {L"InsertionPoint:empty-array",
         "InsertionPoint returned VT_ARRAY|VT_R8 of 0 elements where a point of three doubles "
         "was expected"},
        {L"Coordinates:string",
         "Coordinates returned VT_BSTR where an array of doubles was "
         "expected"},
        {L"ObjectID:string", "ObjectID returned VT_BSTR where an integer was expected"},
        {L"Item:empty", "Item returned VT_EMPTY where an object was expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(Text(c.junk, c.junk + wcslen(c.junk))));
        StandIn server(kSample, {L"--junk", c.junk});
        ASSERT_TRUE(server.ok()) << server.error();
        MallocSpy::instance().mark();
        {
            Session session(automation_, windows_);
            try {
                session.acquire();
                ADD_FAILURE() << "the acquisition took a result of the wrong type";
            } catch (const CadError& e) {
                EXPECT_EQ(static_cast<std::uint32_t>(e.code()), 0x80020005u);  // TYPEMISMATCH
                EXPECT_EQ(toUtf8(e.description()), c.description);
            }
            EXPECT_TRUE(session.model.texts.empty());  // the model is left as it was
        }
        EXPECT_EQ(MallocSpy::instance().outstanding(), 0u);
        EXPECT_EQ(liveObjects(server), 1);
    }
}

// In the write-back a result of the wrong type fails its cell only.
TEST_F(CadServer, WrongResultTypeInTheWriteBackFailsItsCell) {
    StandIn server(kSample, {L"--junk", L"Copy:empty"});
    ASSERT_TRUE(server.ok()) << server.error();
    {
        Session session(automation_, windows_);
        ASSERT_TRUE(session.acquire());
        edit(session.grid);
        ASSERT_TRUE(session.table.writeBack());
        const auto& log = session.ui.lines;
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "Row= 3, Col= 5 : 参照可能な ObjectID が見つかりません.");
        EXPECT_EQ(log.back(), "[更新] 編集 = 1, 追加 = 0, 削除 = 1");
        EXPECT_EQ(session.grid.object(5, 3), 0);
    }
    EXPECT_EQ(liveObjects(server), 1);
}

std::int32_t rejectedCalls(StandIn& server) {
    return win::int32Of(*server.application().call("RejectedCalls").get(), "RejectedCalls");
}

bool logHas(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Whether COM itself asked the filter about a rejected call (Windows) or handed the rejection
// back for the late-bound call to retry (Wine 8); either way the call is made again.
void noteWhoRetried(const win::BusyCallFilter& filter) {
    ::testing::Test::RecordProperty("com_asked_the_filter", filter.consulted() > 0 ? "yes" : "no");
}

// A server that is busy for a while after the first call: the calls it rejects meanwhile are
// made again, the user is told once per waiting call, and the result is the one an idle server
// gives.
TEST_F(CadServer, CallsABusyServerRejectsAreMadeAgain) {
    cadsim::SimCad sim;
    sim.open(cadsim::readDxf(kSample));
    Session expected(sim.automation(), sim.desktop());
    win::BusyCallFilter filter(30);
    StandIn server(kSample, {L"--busy-ms", L"1500"});
    ASSERT_TRUE(server.ok()) << server.error();
    Session actual(automation_, windows_);
    filter.retry().onWaiting = [&] { actual.ui.log(busyWaitingLine(30)); };

    ASSERT_TRUE(expected.acquire());
    ASSERT_TRUE(actual.acquire());
    EXPECT_GT(rejectedCalls(server), 0);
    EXPECT_FALSE(actual.table.lastFailure());
    EXPECT_EQ(tablefile::gridTexts(actual.grid), tablefile::gridTexts(expected.grid));
    EXPECT_EQ(tablefile::gridObjects(actual.grid), tablefile::gridObjects(expected.grid));
    noteWhoRetried(filter);

    // Busy again from the first Update, in the middle of the write-back.
    server.stop();
    StandIn busyLater(kSample, {L"--busy-ms", L"1500", L"--busy-from", L"Update:1"});
    ASSERT_TRUE(busyLater.ok()) << busyLater.error();
    Session again(automation_, windows_);
    filter.retry().onWaiting = [&] { again.ui.log(busyWaitingLine(30)); };
    ASSERT_TRUE(again.acquire());
    edit(expected.grid);
    edit(again.grid);
    ASSERT_TRUE(expected.table.writeBack());
    ASSERT_TRUE(again.table.writeBack());
    EXPECT_EQ(again.ui.lines.back(), "[更新] 編集 = 1, 追加 = 1, 削除 = 1");
    EXPECT_TRUE(logHas(again.ui.lines, toUtf8(busyWaitingLine(30))));
    EXPECT_GT(rejectedCalls(busyLater), 0);
    TempDir dir;
    EXPECT_EQ(savedDrawing(busyLater, dir.path() / "saved.dxf"),
              cadsim::writeDxfBytes(sim.drawing()));
}

// Busy for longer than the program waits: one plain line, neither a cancelled pick nor a line
// per cell, and what was not written stays pending.
TEST_F(CadServer, AServerBusyPastTheLimitIsOneLine) {
    win::BusyCallFilter filter(1);
    const std::string busyLine = toUtf8(*cadFailureLine(CadFailure::Busy, kCadProgId));
    {
        // Busy from the Clear before the pick: SelectOnScreen itself is turned away.
        StandIn server(kSample, {L"--busy-ms", L"2500", L"--busy-from", L"Clear:1"});
        ASSERT_TRUE(server.ok()) << server.error();
        Session session(automation_, windows_);
        EXPECT_TRUE(session.acquire());
        filter.setLimitSeconds(30);  // the server is still busy for the checks below
        EXPECT_EQ(session.ui.lines.back(), busyLine);
        EXPECT_EQ(session.table.lastFailure(), CadFailure::Busy);
        EXPECT_FALSE(logHas(session.ui.lines, toUtf8(Text(kPickCancelledLine))));
        EXPECT_FALSE(session.table.writable());
        EXPECT_EQ(calls(server, "SelectOnScreen"), 0);
    }
    {
        StandIn server(kSample, {L"--busy-ms", L"4000", L"--busy-from", L"Update:2"});
        ASSERT_TRUE(server.ok()) << server.error();
        Session session(automation_, windows_);
        ASSERT_TRUE(session.acquire());
        edit(session.grid);
        filter.setLimitSeconds(1);
        EXPECT_TRUE(session.table.writeBack());
        filter.setLimitSeconds(30);
        // The new text in row 3 and the edit in row 5 are written (busy from the edit's
        // Update); the delete in row 7 meets the busy server, and the walk stops there.
        const auto& log = session.ui.lines;
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "[更新] 編集 = 1, 追加 = 1, 削除 = 0");
        EXPECT_EQ(log.back(), busyLine + toUtf8(kCellsLeftPending));
        for (const std::string& line : log)
            EXPECT_EQ(line.rfind("Row= ", 0), std::string::npos) << line;
        EXPECT_EQ(session.table.pendingCount(), 1);
        noteWhoRetried(filter);
    }
}

Result runCli(const std::wstring& arguments, const fs::path& dir, DWORD timeoutMs = 60000) {
    return runProgram(quoted(windowsPath(QUERNEL_CLI)) + L" " + arguments, dir, timeoutMs);
}

TEST_F(CadServer, CliExtractAndApplyMatchTheDxfPath) {
    TempDir dir;
    const std::wstring sample = quoted(windowsPath(kSample));
    const Result fromFile = runCli(L"extract " + sample + L" --ids", dir.path());
    ASSERT_EQ(fromFile.status, 0u) << fromFile.err;

    std::string edits = runCli(L"extract " + sample, dir.path()).out;
    auto replace = [&](const std::string& from, const std::string& to) {
        const auto p = edits.find(from);
        ASSERT_NE(p, std::string::npos) << from;
        edits.replace(p, from.size(), to);
    };
    replace("ブラケット", "ブラケット改");
    replace("\tSUS304\t4\t\r\n", "\tSUS304\t4\t追加備考\r\n");
    replace("\tアルマイト\r\n", "\t\r\n");
    spit(dir.path() / "edits.tsv", edits);
    const std::wstring editsFile = quoted(windowsPath((dir.path() / "edits.tsv").string()));
    const std::wstring outFile = quoted(windowsPath((dir.path() / "out.dxf").string()));
    const Result appliedToFile =
        runCli(L"apply " + sample + L" " + editsFile + L" -o " + outFile, dir.path());
    ASSERT_EQ(appliedToFile.status, 0u) << appliedToFile.err;

    StandIn server(kSample);
    ASSERT_TRUE(server.ok()) << server.error();
    const Result fromCad = runCli(L"extract --cad --ids", dir.path());
    EXPECT_EQ(fromCad.status, 0u) << fromCad.err;
    EXPECT_EQ(fromCad.out, fromFile.out);
    EXPECT_EQ(logWithoutTimes(fromCad.err), logWithoutTimes(fromFile.err));

    const Result appliedToCad = runCli(L"apply --cad " + editsFile, dir.path());
    EXPECT_EQ(appliedToCad.status, 0u) << appliedToCad.err;
    EXPECT_EQ(logWithoutTimes(appliedToCad.err), logWithoutTimes(appliedToFile.err));
    EXPECT_NE(appliedToCad.err.find("[更新] 編集 = 1, 追加 = 1, 削除 = 1"), std::string::npos)
        << appliedToCad.err;
    EXPECT_EQ(savedDrawing(server, dir.path() / "saved.dxf"), slurp(dir.path() / "out.dxf"));
}

// Windows gives a program's narrow arguments in the ANSI code page; a folder named in Japanese
// reaches quernel-cli whole all the same, for the drawing, the edits and the output.
TEST_F(CadServer, CliTakesPathsNamedInJapanese) {
    TempDir dir;
    const fs::path folder = dir.path() / u8"図面 フォルダー";
    fs::create_directories(folder);
    const fs::path drawing = folder / u8"部品表.dxf";
    const fs::path edits = folder / u8"編集.tsv";
    const fs::path written = folder / u8"書き戻し.dxf";
    fs::copy_file(fs::path(windowsPath(kSample)), drawing);

    const Result extracted = runCli(L"extract " + quoted(drawing.wstring()), dir.path());
    ASSERT_EQ(extracted.status, 0u) << extracted.err;
    spit(edits, extracted.out);
    const Result applied = runCli(L"apply " + quoted(drawing.wstring()) + L" " +
                                      quoted(edits.wstring()) + L" -o " + quoted(written.wstring()),
                                  dir.path());
    ASSERT_EQ(applied.status, 0u) << applied.err;
    const Result back = runCli(L"extract " + quoted(written.wstring()), dir.path());
    EXPECT_EQ(back.status, 0u) << back.err;
    EXPECT_EQ(back.out, extracted.out);
}

TEST_F(CadServer, CliCadUsage) {
    TempDir dir;
    const Result help = runCli(L"--help", dir.path());
    EXPECT_EQ(help.status, 0u);
    EXPECT_NE(help.out.find("quernel-cli extract --cad"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("quernel-cli apply --cad EDITS.tsv"), std::string::npos) << help.out;
    // With --cad there is no drawing file, no output file and no pick window.
    for (const wchar_t* args :
         {L"extract --cad x.dxf", L"apply --cad", L"apply --cad e.tsv -o o.dxf",
          L"extract --cad --window 0,0,1,1", L"apply --cad x.dxf e.tsv"}) {
        SCOPED_TRACE(toUtf8(Text(args, args + wcslen(args))));
        const Result r = runCli(args, dir.path());
        EXPECT_EQ(r.status, 2u) << r.err;
        EXPECT_NE(r.err.find("quernel-cli: "), std::string::npos) << r.err;
    }
}

TEST_F(CadServer, CliReportsAMissingCadAndAFailingCell) {
    TempDir dir;
    Result r = runCli(L"extract --cad", dir.path());
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.err.find("quernel-cli: "), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());

    // The whole table, as apply takes only a file of its shape, with one cell changed.
    std::string edits = runCli(L"extract " + quoted(windowsPath(kSample)), dir.path()).out;
    const auto at = edits.find("\t番号\t");
    ASSERT_NE(at, std::string::npos) << edits;
    edits.replace(at, std::string("\t番号\t").size(), "\t番号改\t");
    spit(dir.path() / "edits.tsv", edits);
    StandIn server(kSample, {L"--fail", L"TextString.put:1"});
    ASSERT_TRUE(server.ok()) << server.error();
    r = runCli(L"apply --cad " + quoted(windowsPath((dir.path() / "edits.tsv").string())),
               dir.path());
    EXPECT_EQ(r.status, 0u) << r.err;
    EXPECT_NE(r.err.find("Row= 1, Col= 1 : 無効な ObjectID です.\r\n"
                         "[更新] 編集 = 0, 追加 = 0, 削除 = 0"),
              std::string::npos)
        << r.err;
}

// quernel-cli --cad waits for a busy AutoCAD as the main window does; past --busy-wait it stops
// with the one line and fails, the cells not written back.
TEST_F(CadServer, CliWaitsForABusyCadAndFailsPastItsLimit) {
    win::BusyCallFilter filter(30);  // this side's calls to the busy server wait too
    TempDir dir;
    {
        StandIn server(kSample, {L"--busy-ms", L"1500"});
        ASSERT_TRUE(server.ok()) << server.error();
        const Result r = runCli(L"extract --cad", dir.path());
        EXPECT_EQ(r.status, 0u) << r.err;
        EXPECT_NE(r.err.find(toUtf8(busyWaitingLine(30))), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("ブラケット"), std::string::npos);
    }
    std::string edits = runCli(L"extract " + quoted(windowsPath(kSample)), dir.path()).out;
    const auto at = edits.find("\t番号\t");
    ASSERT_NE(at, std::string::npos) << edits;
    edits.replace(at, std::string("\t番号\t").size(), "\t番号改\t");
    const auto at2 = edits.find("ブラケット");
    ASSERT_NE(at2, std::string::npos);
    edits.replace(at2, std::string("ブラケット").size(), "ブラケット改");
    spit(dir.path() / "edits.tsv", edits);
    StandIn server(kSample, {L"--busy-ms", L"4000", L"--busy-from", L"Update:1"});
    ASSERT_TRUE(server.ok()) << server.error();
    const Result r = runCli(
        L"apply --cad --busy-wait 1 " + quoted(windowsPath((dir.path() / "edits.tsv").string())),
        dir.path());
    EXPECT_EQ(r.status, 1u) << r.err;
    EXPECT_NE(r.err.find("[更新] 編集 = 1, 追加 = 0, 削除 = 0\r\n" +
                         toUtf8(*cadFailureLine(CadFailure::Busy, kCadProgId)) +
                         toUtf8(kCellsLeftPending)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Row= "), std::string::npos) << r.err;
}

// Last: a killed server may leave its entry in the running object table behind.
TEST_F(CadServer, KillingTheServerMidAcquisitionIsAnError) {
    const wchar_t* eventName = L"QuernelStandInStalled";
    HANDLE stalled = CreateEventW(nullptr, TRUE, FALSE, eventName);
    ASSERT_NE(stalled, nullptr);
    StandIn server(kSample, {L"--stall", std::wstring(L"Item:5:") + eventName});
    ASSERT_TRUE(server.ok()) << server.error();

    TempDir dir;
    Result r;
    std::thread client([&] { r = runCli(L"extract --cad", dir.path(), 120000); });
    const bool reached = WaitForSingleObject(stalled, 60000) == WAIT_OBJECT_0;
    server.kill();
    client.join();
    CloseHandle(stalled);
    ASSERT_TRUE(reached) << "the acquisition never reached the fifth entity";
    EXPECT_FALSE(r.timedOut) << "the client hung after the server was killed";
    EXPECT_EQ(r.status, 1u) << r.err;
    EXPECT_NE(r.err.find("quernel-cli: "), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

}  // namespace
}  // namespace quernel
