// Finding every table of a large drawing: 1,000 tables of 1,000 texts each among clutter (sheet
// frames with a title block drawn against them, dimensions, lone lines, notes), against the time
// it takes to read that drawing. The search should take well under the reading and grow with
// the drawing, not faster.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "bench/common/growth_reporter.h"
#include "cadlink/cad_commands.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_cad.h"
#include "table/find_tables.h"

namespace {

using namespace quernel;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 50, kCols = 20;  // 1,000 cells a table, a text in each
constexpr int kPerSheet = 100;         // tables on one sheet, 10 by 10
constexpr double kW = 10, kH = 5;      // cell size

class DxfWriter {
  public:
    DxfWriter() {
        s_ = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  0\nENDSEC\n"
             "  0\nSECTION\n  2\nENTITIES\n";
    }
    void line(double x1, double y1, double x2, double y2) {
        std::snprintf(
            buf_, sizeof buf_,
            "  0\nLINE\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0\n 11\n%.3f\n 21\n%.3f\n 31\n0\n", x1,
            y1, x2, y2);
        s_ += buf_;
    }
    void text(double x, double y, const char* s, int n) {
        std::snprintf(buf_, sizeof buf_,
                      "  0\nTEXT\n  8\n0\n 10\n%.3f\n 20\n%.3f\n 30\n0\n 40\n2.5\n  1\n%s%d\n", x,
                      y, s, n);
        s_ += buf_;
    }
    void rect(double x0, double y0, double x1, double y1) {
        std::snprintf(
            buf_, sizeof buf_,
            "  0\nLWPOLYLINE\n  8\n0\n 90\n4\n 70\n1\n 10\n%.3f\n 20\n%.3f\n 10\n%.3f\n 20\n%.3f\n"
            " 10\n%.3f\n 20\n%.3f\n 10\n%.3f\n 20\n%.3f\n",
            x0, y0, x1, y0, x1, y1, x0, y1);
        s_ += buf_;
    }
    // Borders across the whole table, a text in every cell; (x, y) is the top-left corner.
    void table(double x, double y, int rows, int cols, int number) {
        for (int c = 0; c <= cols; ++c)
            line(x + c * kW, y, x + c * kW, y - rows * kH);
        for (int r = 0; r <= rows; ++r)
            line(x, y - r * kH, x + cols * kW, y - r * kH);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                text(x + c * kW + 1, y - r * kH - 4, "品", number * 10000 + r * 100 + c);
    }
    std::string done() { return s_ + "  0\nENDSEC\n  0\nEOF\n"; }

  private:
    std::string s_;
    char buf_[512];
};

// `tables` tables on sheets of 100, each sheet in a frame with a title block drawn against its
// bottom right corner; under each table a dimension (exploded: extension lines, dimension line,
// arrowhead strokes, measurement), beside it a lone line and a diagonal.
std::string sheetsDxf(int tables) {
    DxfWriter d;
    const double tw = kCols * kW, th = kRows * kH, gapX = 100, gapY = 100;
    const double sheetW = 10 * (tw + gapX) + 200, sheetH = 10 * (th + gapY) + 200;
    for (int t = 0; t < tables; ++t) {
        const int sheet = t / kPerSheet, slot = t % kPerSheet;
        const double ox = sheet * (sheetW + 500);
        if (slot == 0) {
            d.rect(ox, 0, ox + sheetW, sheetH);
            d.line(ox + sheetW - 180, 0, ox + sheetW - 180, 60);  // title block
            d.line(ox + sheetW - 180, 60, ox + sheetW, 60);
            d.line(ox + sheetW - 180, 30, ox + sheetW, 30);
            d.line(ox + sheetW - 90, 0, ox + sheetW - 90, 60);
            d.text(ox + sheetW - 170, 40, "図番", sheet);
            d.text(ox + 20, sheetH - 20, "注記", sheet);
        }
        const double x = ox + 100 + (slot % 10) * (tw + gapX);
        const double y = sheetH - 100 - (slot / 10) * (th + gapY);
        d.table(x, y, kRows, kCols, t);
        const double below = y - th;
        d.line(x, below - 2, x, below - 20);
        d.line(x + tw, below - 2, x + tw, below - 20);
        d.line(x, below - 15, x + tw, below - 15);
        d.line(x, below - 15, x + 3, below - 14);
        d.line(x + tw, below - 15, x + tw - 3, below - 14);
        d.text(x + tw / 2, below - 13, "寸法", static_cast<int>(tw));
        d.line(x + tw + 20, y, x + tw + 20, y - 40);
        d.line(x + tw + 30, y, x + tw + 60, y - 30);
    }
    return d.done();
}

struct Drawing {
    std::string bytes;
    double readSeconds = 0, modelSeconds = 0;
    DrawingModel model;
};

// Made once per size: the bytes, and the model read from them as quernel-cli tables reads it.
const Drawing& drawingOf(int tables) {
    static std::map<int, Drawing> made;
    auto [it, fresh] = made.try_emplace(tables);
    Drawing& d = it->second;
    if (!fresh) return d;
    d.bytes = sheetsDxf(tables);
    const auto start = Clock::now();
    cadsim::Drawing drawing = cadsim::readDxfBytes(d.bytes, u"bench.dxf");
    const auto read = Clock::now();
    cadsim::SimCad cad;
    cad.open(std::move(drawing));
    CadConnection connection(cad.automation(), cad.desktop());
    d.model =
        readModel(*connection.attach()->ActiveDocument(), cadsim::pickEverything()(cad.drawing()));
    const auto modelled = Clock::now();
    d.readSeconds = std::chrono::duration<double>(read - start).count();
    d.modelSeconds = std::chrono::duration<double>(modelled - read).count();
    return d;
}

// Reading the DXF file's bytes into the simulated CAD's drawing.
void BM_ReadDxf(benchmark::State& state) {
    const Drawing& d = drawingOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cadsim::Drawing drawing = cadsim::readDxfBytes(d.bytes, u"bench.dxf");
        benchmark::DoNotOptimize(drawing);
    }
    state.counters["MB"] = static_cast<double>(d.bytes.size()) / 1e6;
}

// The search alone, on the model read from the drawing; its share of the reading (the DXF file
// and the model through the automation interface, timed once).
void BM_FindTables(benchmark::State& state) {
    const Drawing& d = drawingOf(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::vector<FoundTable> tables = findTables(d.model.lines, d.model.texts, 0.1);
        total += std::chrono::duration<double>(Clock::now() - start).count();
        found = tables.size();
    }
    const double perRun = total / static_cast<double>(state.iterations());
    state.counters["tables"] = static_cast<double>(found);
    state.counters["texts"] = static_cast<double>(d.model.texts.size());
    state.counters["read_dxf_s"] = d.readSeconds;
    state.counters["read_model_s"] = d.modelSeconds;
    state.counters["search_%_of_reading"] = 100 * perRun / (d.readSeconds + d.modelSeconds);
}

BENCHMARK(BM_ReadDxf)
    ->Arg(100)
    ->Arg(1'000)
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTables)
    ->Arg(100)
    ->Arg(1'000)
    ->Iterations(1)
    ->Repetitions(3)
    ->DisplayAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    quernel::bench::GrowthReporter reporter(100, 1'000, "tables", "median", 12);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
