// quernel-com-bench: what an acquisition and a write-back of a table of 100 rows and 10 columns
// cost against an automation server in another process that takes a millisecond for every name
// look-up and every call (the stand-in with --latency-ms), as AutoCAD does: the calls and look-ups
// made, and the time. Run by hand under Wine (or on Windows) in a prefix where the stand-in can
// be registered:
//
//   quernel-com-bench [--latency-ms MS] [--rows N] [--cols N]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cadlink/open_table.h"
#include "cadlink/win/com_automation.h"
#include "cadlink/win/win32_window_system.h"
#include "tests/cadlink/table_dxf.h"
#include "tests/win/standin.h"

namespace {

using namespace quernel;
using namespace quernel::wintest;
using Clock = std::chrono::steady_clock;

struct Counts {
    std::int32_t calls = 0, lookups = 0;
};

// Asks the server itself over COM, so main calls it outside the timed stretch: once before, and
// once after the seconds are already taken.
Counts counts(StandIn& server) {
    win::LateBound app = server.application();
    return {win::int32Of(*app.call("CallCount").get(), "CallCount"),
            win::int32Of(*app.call("NameLookups").get(), "NameLookups")};
}

// Draws cols + 1 vertical and rows + 1 horizontal lines, with cells 20 wide and 8 high and the
// rows running downwards from y = 0. Each text starts 1 right of its cell's left edge and 6 below
// its top: R1C1 lies at (1, -6), and R100C10 at (181, -798).
std::string tableDxf(int rows, int cols) {
    testing::DxfBuilder b;
    std::vector<double> xs, ys;
    for (int c = 0; c <= cols; ++c)
        xs.push_back(c * 20.0);
    for (int r = 0; r <= rows; ++r)
        ys.push_back(-r * 8.0);
    b.grid(xs, ys);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            b.text("R" + std::to_string(r + 1) + "C" + std::to_string(c + 1), c * 20.0 + 1,
                   -r * 8.0 - 6);
    return b.str();
}

class Quiet : public WindowlessUi {};

void report(const char* what, int units, const char* unit, Counts before, Counts after,
            double seconds) {
    const int calls = after.calls - before.calls, lookups = after.lookups - before.lookups;
    // A table without cells gives zero units, so the ratio is printed as 0 instead of dividing by
    // zero.
    std::printf("%-34s %6d calls + %4d look-ups  %8.2f s  (%.2f calls per %s)\n", what, calls,
                lookups, seconds, units > 0 ? double(calls) / units : 0.0, unit);
}

// Runs f once and returns the seconds it took. The steady clock never goes back, so a change of
// the system time can't distort the result.
template <class F>
double timed(F f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int latency = 1, rows = 100, cols = 10;
    // Options are read in pairs of name and value. A last name without a value is ignored, an
    // unknown name is skipped together with its value, and a repeated option keeps the last value.
    for (int i = 1; i + 1 < argc; i += 2) {
        // atoi yields 0 for text that is not a number.
        const int value =
            std::atoi(toUtf8(win::fromWide(argv[i + 1], wcslen(argv[i + 1]))).c_str());
        if (wcscmp(argv[i], L"--latency-ms") == 0) latency = value;
        if (wcscmp(argv[i], L"--rows") == 0) rows = value;
        if (wcscmp(argv[i], L"--cols") == 0) cols = value;
    }
    // Declared before everything that uses COM, so that it is destroyed after all of it.
    win::ComApartment apartment;
    if (!registerStandIn()) {
        std::fprintf(stderr, "quernel-com-bench: cannot register the stand-in\n");
        return 1;
    }
    // Declared before the server, so the folder with the drawing outlives the server object that
    // was given its path.
    TempDir dir;
    const fs::path drawing = dir.path() / "table.dxf";
    spit(drawing, tableDxf(rows, cols));
    StandIn server(drawing.string(), {L"--latency-ms", std::to_wstring(latency)});
    if (!server.ok()) {
        std::fprintf(stderr, "quernel-com-bench: %s\n", server.error().c_str());
        return 1;
    }
    // With 100 rows and 10 columns: 101 + 11 = 112 lines and 1000 texts.
    std::printf("%d x %d table (%d lines, %d texts), %d ms per call and per look-up\n", rows, cols,
                rows + cols + 2, rows * cols, latency);

    win::ComAutomationPort automation;
    win::Win32WindowSystem windows;
    Quiet ui;
    // The text measure is a plain 8 per code unit, so no font or window is needed.
    OpenTable table(
        ui, [](const Text& s) { return static_cast<int>(s.size()) * 8; }, OpenTable::Undo::None);
    table.connect(automation, windows);
    StringGrid& grid = table.grid();

    // Taken after connect, so the calls made in connecting are not charged to the acquisition.
    Counts before = counts(server);
    double seconds = timed([&] { table.acquire(u"0.1"); });
    report("acquisition", rows * cols + rows + cols + 2, "entity", before, counts(server), seconds);

    // Row 0 and column 0 are left alone. Adding a letter makes every cell differ from what was
    // acquired.
    for (std::int32_t r = 1; r < grid.rowCount(); ++r)
        for (std::int32_t c = 1; c < grid.colCount(); ++c)
            grid.setCell(c, r, grid.cell(c, r) + u"x");
    before = counts(server);
    seconds = timed([&] { table.writeBack(); });
    report("write-back, every cell edited", rows * cols, "edit", before, counts(server), seconds);

    // A tenth of the rows emptied, then filled again: deletions, then new texts.
    const int changed = std::max(1, rows / 10) * cols;
    // changed / cols is the number of rows again: 100 rows and 10 columns give changed = 100 and
    // rows 1 to 10. With fewer than ten rows one row is still emptied.
    for (std::int32_t r = 1; r <= changed / cols; ++r)
        for (std::int32_t c = 1; c < grid.colCount(); ++c)
            grid.setCell(c, r, Text());
    before = counts(server);
    // The emptied cells must be written back before they are refilled; otherwise the last step
    // would find texts to edit instead of empty cells to fill.
    seconds = timed([&] { table.writeBack(); });
    report("write-back, deletions", changed, "deletion", before, counts(server), seconds);
    for (std::int32_t r = 1; r <= changed / cols; ++r)
        for (std::int32_t c = 1; c < grid.colCount(); ++c)
            grid.setCell(c, r, u"N" + decText(r) + u"-" + decText(c));
    before = counts(server);
    seconds = timed([&] { table.writeBack(); });
    report("write-back, new texts", changed, "new text", before, counts(server), seconds);
    return 0;
}
