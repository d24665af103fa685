// A console reporter that, after the usual table, prints how the time grows from one size to a
// larger one, for every benchmark that ran at both sizes: the ratios the speed targets speak of.
// The CPU ratio is the steadier one on a busy machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quernel::bench {

class GrowthReporter : public benchmark::ConsoleReporter {
  public:
    // aggregate: which repetition aggregate to compare ("median", "min"); wanted: the largest
    // acceptable ratio, printed beside it (0: none).
    GrowthReporter(long small, long large, std::string unitName, std::string aggregate = "median",
                   double wanted = 0)
        : small_(small),
          large_(large),
          unitName_(std::move(unitName)),
          aggregate_(std::move(aggregate)),
          wanted_(wanted) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
                run.aggregate_name != aggregate_)
                continue;
            Times& t = times_[run.run_name.function_name][std::stol(run.run_name.args)];
            t.real = run.GetAdjustedRealTime();
            t.cpu = run.GetAdjustedCPUTime();
            t.unit = benchmark::GetTimeUnitString(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, bySize] : times_) {
            const auto small = bySize.find(small_), large = bySize.find(large_);
            if (small == bySize.end() || large == bySize.end()) continue;
            if (small->second.real <= 0 || small->second.cpu <= 0) continue;
            std::printf("%-28s %ld %s: %9.3f %s, %ld: %9.3f %s, growth %.2fx wall, %.2fx CPU",
                        name.c_str(), small_, unitName_.c_str(), small->second.real,
                        small->second.unit, large_, large->second.real, large->second.unit,
                        large->second.real / small->second.real,
                        large->second.cpu / small->second.cpu);
            if (wanted_ > 0) std::printf(" (under %.0fx wanted)", wanted_);
            std::printf("\n");
        }
    }

  private:
    struct Times {
        double real = 0;
        double cpu = 0;
        const char* unit = "";
    };
    long small_, large_;
    std::string unitName_, aggregate_;
    double wanted_;
    std::map<std::string, std::map<long, Times>> times_;
};

}  // namespace quernel::bench
