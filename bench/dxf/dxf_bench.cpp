// Reading and writing a large drawing: throughput in MB/s, and how it grows with the file size
// (the reader and the writer should both be linear).
#include <benchmark/benchmark.h>

#include <string>

#include "cadsim/drawing.h"

namespace {

using namespace quernel::cadsim;
using quernel::dxf::EntityKind;

// A table-like drawing of LINE and TEXT entities as AutoCAD 2013 writes them, about `mb` MB.
std::string makeDrawing(int mb) {
    const std::size_t target = static_cast<std::size_t>(mb) * 1024 * 1024;
    std::string s =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1027\n  9\n$DWGCODEPAGE\n  3\n"
        "ANSI_932\n  9\n$HANDSEED\n  5\n100\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    s.reserve(target + 4096);
    unsigned handle = 0x100;
    char buf[512];
    for (int i = 0; s.size() < target; ++i) {
        const double x = (i % 40) * 25.0, y = -(i / 40) * 8.0;
        std::snprintf(buf, sizeof buf,
                      "  0\nLINE\n  5\n%X\n330\n1F\n100\nAcDbEntity\n  8\nTABLE\n100\nAcDbLine\n"
                      " 10\n%.1f\n 20\n%.1f\n 30\n0.0\n 11\n%.1f\n 21\n%.1f\n 31\n0.0\n",
                      handle++, x, y, x + 25.0, y);
        s += buf;
        std::snprintf(buf, sizeof buf,
                      "  0\nTEXT\n  5\n%X\n330\n1F\n100\nAcDbEntity\n  8\nTEXT\n100\nAcDbText\n"
                      " 10\n%.3f\n 20\n%.3f\n 30\n0.0\n 40\n2.5\n  1\n"
                      "\xE5\x93\x81\xE5\x90\x8D %d\n 72\n     1\n 11\n%.3f\n 21\n%.3f\n 31\n0.0\n"
                      "100\nAcDbText\n 73\n     2\n",
                      handle++, x + 1, y - 6, i, x + 12.5, y - 4);
        s += buf;
    }
    s += "  0\nENDSEC\n  0\nEOF\n";
    return s;
}

void BM_ReadDxf(benchmark::State& state) {
    const std::string bytes = makeDrawing(static_cast<int>(state.range(0)));
    std::size_t entities = 0;
    for (auto _ : state) {
        Drawing d = readDxfBytes(bytes, u"bench.dxf");
        entities = d.size();
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["entities"] = static_cast<double>(entities);
}

// Every entity decoded once, as the table reader asks for it: its pairs lexed again and every
// number and string of it converted.
void BM_ViewEveryEntity(benchmark::State& state) {
    const std::string bytes = makeDrawing(static_cast<int>(state.range(0)));
    const Drawing d = readDxfBytes(bytes, u"bench.dxf");
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < d.size(); ++i) {
            const Entity& e = d.view(i);
            sum += e.start[0] + e.insertion[1] + static_cast<double>(e.text.size());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Unchanged drawing: every entity goes out as the bytes it came from.
void BM_WriteDxfUnchanged(benchmark::State& state) {
    const std::string bytes = makeDrawing(static_cast<int>(state.range(0)));
    const Drawing d = readDxfBytes(bytes, u"bench.dxf");
    for (auto _ : state) {
        std::string out = writeDxfBytes(d);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Every text edited and one in ten copied: the pairs of those entities are rebuilt.
void BM_WriteDxfEdited(benchmark::State& state) {
    const std::string bytes = makeDrawing(static_cast<int>(state.range(0)));
    Drawing d = readDxfBytes(bytes, u"bench.dxf");
    const std::size_t n = d.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (d.kind(i) != EntityKind::Text) continue;
        d.edit(i).text += u" 改";
        if (i % 10 == 1) d.copyEntity(d.objectId(i));
    }
    for (auto _ : state) {
        std::string out = writeDxfBytes(d);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_ReadDxf)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewEveryEntity)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDxfUnchanged)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDxfEdited)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
