// A CAD that cannot be reached, stays busy or goes away: which errors mean that, the retry of a
// call that a busy CAD rejects, and how acquisition and write-back end on them (one line, nothing
// read half, the cells not written still pending).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadlink/cad_failure.h"
#include "cadlink/pending.h"
#include "tests/cadlink/cad_harness.h"
#include "tests/cadlink/table_dxf.h"

namespace quernel {
namespace {

using testing::DxfBuilder;
using testing::Harness;
using testing::kXs;
using testing::kYs;

const std::string kBusyLine = toUtf8(*cadFailureLine(CadFailure::Busy, kCadProgId));
const std::string kGoneLine = toUtf8(*cadFailureLine(CadFailure::Gone, kCadProgId));

DxfBuilder table() {
    DxfBuilder b;
    b.grid(kXs, kYs);
    b.text("top", 31, 47);      // (2,1)
    b.text("B3", 32, 27.5);     // (2,3)
    b.text("左", 1, 32);        // (1,2)
    b.text("M", 61, 15, 4, 0);  // (4,4)
    return b;
}

TEST(CadFailure, ErrorCodesAndTheirLines) {
    struct Case {
        std::uint32_t code;
        CadFailure failure;
    };
    const Case cases[] = {
        {0x80010001u, CadFailure::Busy},          // RPC_E_CALL_REJECTED
        {0x8001010Au, CadFailure::Busy},          // RPC_E_SERVERCALL_RETRYLATER
        {0x800706BAu, CadFailure::Gone},          // RPC_S_SERVER_UNAVAILABLE
        {0x80010108u, CadFailure::Gone},          // RPC_E_DISCONNECTED
        {0x800401F3u, CadFailure::NotInstalled},  // CO_E_CLASSSTRING
        {0x80040154u, CadFailure::NotInstalled},  // REGDB_E_CLASSNOTREG
        {0x800401E3u, CadFailure::NotRunning},    // MK_E_UNAVAILABLE
        {0x80070005u, CadFailure::Refused},       // E_ACCESSDENIED
        {0x80080005u, CadFailure::Refused},       // CO_E_SERVER_EXEC_FAILURE
        {0x80004005u, CadFailure::Other},         // E_FAIL: one entity's own failure
        {0x80020009u, CadFailure::Other},         // DISP_E_EXCEPTION
    };
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const CadFailure f = classifyCadFailure(static_cast<std::int32_t>(c.code));
        EXPECT_EQ(f, c.failure);
        const auto line = cadFailureLine(f, u"AutoCAD.Application.24.2");
        EXPECT_EQ(line.has_value(), f != CadFailure::Other);
        if (line) lines.push_back(toUtf8(*line));
    }
    // Each says something of its own, in Japanese, without a bare code; where the ProgID
    // matters, it is named as asked for.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("0x"), std::string::npos) << line;
        EXPECT_NE(line.find("AutoCAD"), std::string::npos) << line;
    }
    EXPECT_NE(lines[4].find("AutoCAD.Application.24.2"), std::string::npos);
    EXPECT_NE(lines[6].find("起動していません"), std::string::npos);
    EXPECT_NE(lines[0], lines[2]);
}

TEST(BusyRetry, WaitsGrowToASecondAndStopAtTheLimit) {
    BusyRetry retry(5000);
    int waitingLines = 0;
    retry.onWaiting = [&] { ++waitingLines; };
    struct Step {
        std::uint32_t elapsed;
        std::optional<std::uint32_t> wait;
    };
    const Step steps[] = {
        {0, 100},     {100, 100},  {200, 200}, {400, 400},           {800, 800},
        {1600, 1000}, {4600, 400}, {4999, 1},  {5000, std::nullopt},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.elapsed);
        EXPECT_EQ(retry.rejected(s.elapsed), s.wait);
    }
    EXPECT_EQ(waitingLines, 1);  // one call, however often it was tried

    // The next call that is rejected is told again; so is one after a call that got through.
    EXPECT_EQ(retry.rejected(3), std::optional<std::uint32_t>(100));
    EXPECT_EQ(retry.rejected(110), std::optional<std::uint32_t>(110));
    EXPECT_EQ(retry.rejected(0), std::optional<std::uint32_t>(100));
    EXPECT_EQ(waitingLines, 3);

    BusyRetry never(0);  // a limit of 0: a rejected call fails at once
    EXPECT_EQ(never.rejected(0), std::nullopt);
}

// Wherever the acquisition meets a CAD still busy after the waiting time, or one that went
// away, it ends with that one line: no cancelled pick, no error box, the table as it was.
TEST(CadFailure, AcquisitionEndsWithOneLineAndKeepsTheTable) {
    struct Case {
        const char* member;
        std::int32_t code;
        const std::string& line;
    };
    const Case cases[] = {
        {"ActiveDocument", hresult::RPC_E_CALL_REJECTED_, kBusyLine},
        {"SelectOnScreen", hresult::RPC_E_CALL_REJECTED_, kBusyLine},
        {"SelectOnScreen", hresult::RPC_E_SERVERCALL_RETRYLATER_, kBusyLine},
        {"SelectOnScreen", hresult::RPC_S_SERVER_UNAVAILABLE_, kGoneLine},
        {"SelectionSet.Item", hresult::RPC_E_CALL_REJECTED_, kBusyLine},
        {"TextString.get", hresult::RPC_E_DISCONNECTED_, kGoneLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.code));
        Harness h(table());
        ASSERT_TRUE(h.acquire());
        h.type(2, 3, "typed");
        h.ui.events.clear();
        h.cad.failOn(c.member, 1, c.code);
        EXPECT_TRUE(h.acquire());
        EXPECT_EQ(h.ui.logged.back(), c.line);
        for (const std::string& line : h.ui.logged)
            EXPECT_EQ(line.find("取り消されました"), std::string::npos) << line;
        EXPECT_EQ(h.model.texts.size(), 4u);
        EXPECT_EQ(h.cell(2, 3), "typed");  // the grid, edits and all, is still the user's
        EXPECT_TRUE(h.table.writable());
        const auto& ev = h.ui.events;
        EXPECT_EQ(std::count(ev.begin(), ev.end(), "replaced"), 0);
        // Stepped aside for the pick, back in front for the line.
        EXPECT_EQ(std::count(ev.begin(), ev.end(), "stepAside"),
                  std::count(ev.begin(), ev.end(), "comeBack"));
        EXPECT_FALSE(h.table.busy());
        EXPECT_EQ(h.ui.progress, 0);
    }
}

// The write-back stops at the first cell that meets such a CAD: one line after the summary, no
// line per cell, no regeneration; what was written counts, and the rest stays pending.
TEST(CadFailure, WriteBackStopsAtOnceAndLeavesTheRestPending) {
    struct Case {
        const char* member;
        int k;
        std::int32_t code;
        const std::string& line;
        const char* summary;
        int pending;
    };
    // Cells in walking order: (2,1) edited, (1,2) emptied, (2,3) edited, (2,5) new.
    const Case cases[] = {
        {"TextString.put", 2, hresult::RPC_E_CALL_REJECTED_, kBusyLine,
         "[更新] 編集 = 1, 追加 = 0, 削除 = 1", 2},
        {"Delete", 1, hresult::RPC_S_SERVER_UNAVAILABLE_, kGoneLine,
         "[更新] 編集 = 1, 追加 = 0, 削除 = 0", 3},
        {"Copy", 1, hresult::RPC_E_DISCONNECTED_, kGoneLine, "[更新] 編集 = 2, 追加 = 0, 削除 = 1",
         1},
        {"ObjectIdToObject", 1, hresult::RPC_E_SERVERCALL_RETRYLATER_, kBusyLine,
         "[更新] 編集 = 0, 追加 = 0, 削除 = 0", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.k));
        Harness h(table());
        ASSERT_TRUE(h.acquire());
        h.type(2, 1, "top2");
        h.type(1, 2, "");
        h.type(2, 3, "B3x");
        h.type(2, 5, "new");
        h.ui.logged.clear();
        h.cad.resetCallCounts();
        h.cad.failOn(c.member, c.k, c.code);
        EXPECT_TRUE(h.table.writeBack());
        ASSERT_EQ(h.ui.logged.size(), 2u) << h.ui.logged.back();
        EXPECT_EQ(h.ui.logged[0], c.summary);
        EXPECT_EQ(h.ui.logged[1], c.line + toUtf8(kCellsLeftPending));
        EXPECT_EQ(countPendingCells(h.grid, h.model), c.pending);
        EXPECT_EQ(h.cad.callCount("Regen"), 0);
        EXPECT_FALSE(h.table.busy());
    }
}

}  // namespace
}  // namespace quernel
