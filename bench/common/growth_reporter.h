// A console reporter that, after the usual table, prints how the time grows from one size to a
// larger one, for every benchmark that ran at both sizes: the ratios the speed targets speak of.
// More pairs of sizes may be compared (also()). The CPU ratio is the steadier one on a busy
// machine.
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
        : aggregate_(std::move(aggregate)) {
        also(small, large, std::move(unitName), wanted);
    }

    // Another pair of sizes to compare, for the benchmarks that ran at these two.
    GrowthReporter& also(long small, long large, std::string unitName, double wanted = 0) {
        comparisons_.push_back(Comparison{small, large, std::move(unitName), wanted});
        return *this;
    }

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
        for (const Comparison& k : comparisons_) {
            for (const auto& [name, bySize] : times_) {
                const auto small = bySize.find(k.small), large = bySize.find(k.large);
                if (small == bySize.end() || large == bySize.end()) continue;
                if (small->second.real <= 0 || small->second.cpu <= 0) continue;
                std::printf("%-28s %ld %s: %9.3f %s, %ld: %9.3f %s, growth %.2fx wall, %.2fx CPU",
                            name.c_str(), k.small, k.unitName.c_str(), small->second.real,
                            small->second.unit, k.large, large->second.real, large->second.unit,
                            large->second.real / small->second.real,
                            large->second.cpu / small->second.cpu);
                if (k.wanted > 0) std::printf(" (under %.0fx wanted)", k.wanted);
                std::printf("\n");
            }
        }
    }

  private:
    struct Times {
        double real = 0;
        double cpu = 0;
        const char* unit = "";
    };
    struct Comparison {
        long small, large;
        std::string unitName;
        double wanted;
    };
    std::vector<Comparison> comparisons_;
    std::string aggregate_;
    std::map<std::string, std::map<long, Times>> times_;
};

}  // namespace quernel::bench
