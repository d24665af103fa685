#include "textconv/yield.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "textconv/conversion.h"

namespace quernel {
namespace {

using namespace std::chrono_literals;

// Short mixed cells, as a table has them.
std::vector<Text> cells(std::size_t count) {
    const Text samples[] = {u"ガスケット", u"ボルトＭ１２", u"ﾊﾟｲﾌﾟ 50A", u"", u"配管・サポート"};
    std::vector<Text> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(samples[i % 5]);
    return out;
}

TEST(Yield, WithoutAPumpNothingRunsAndResultsAreTheSame) {
    int pumped = 0;
    const Yield pump([&] { ++pumped; }, 0ms);
    for (const Text& cell : cells(50))
        EXPECT_EQ(convert(Conversion::FullKanaToHalf, cell),
                  convert(Conversion::FullKanaToHalf, cell, pump));
    const Yield none;
    none(1 << 20);
    EXPECT_EQ(none.pumpCount(), 0u);
}

// Even with no interval at all the pump runs only after a batch of work, never once per list
// entry of every cell.
TEST(Yield, PumpRunsAfterBatchesOfWorkNotPerEntry) {
    int pumped = 0;
    const Yield yield([&] { ++pumped; }, 0ms);
    const std::vector<Text> many = cells(10000);
    for (const Text& cell : many)
        convert(Conversion::FullKanaToHalf, cell, yield);
    EXPECT_GT(pumped, 0);
    EXPECT_LT(pumped, static_cast<int>(many.size()));
    EXPECT_EQ(yield.pumpCount(), static_cast<std::size_t>(pumped));
}

TEST(Yield, NoPumpBeforeTheIntervalHasPassed) {
    int pumped = 0;
    const Yield yield([&] { ++pumped; }, 1h);
    for (const Text& cell : cells(10000))
        convert(Conversion::HalfKanaToFull, cell, yield);
    EXPECT_EQ(pumped, 0);
}

// Between two runs of the pump at least the interval passes, however much work comes in.
TEST(Yield, PumpRunsAreAtLeastTheIntervalApart) {
    const auto interval = 2ms;
    std::vector<Yield::Clock::time_point> runs;
    const Yield yield([&] { runs.push_back(Yield::Clock::now()); }, interval);
    const std::vector<Text> some = cells(1000);
    const auto deadline = Yield::Clock::now() + 30s;
    while (runs.size() < 4 && Yield::Clock::now() < deadline)
        for (const Text& cell : some)
            convert(Conversion::FullKanaToHalf, cell, yield);
    ASSERT_GE(runs.size(), 4u);
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_GE(runs[i] - runs[i - 1], interval) << i;
}

// The pump runs the event loop, which may start more work that reports to the same Yield: that
// must not run the pump inside itself.
TEST(Yield, PumpIsNotReentered) {
    int depth = 0, deepest = 0;
    const Yield* self = nullptr;
    const Yield yield(
        [&] {
            ++depth;
            deepest = std::max(deepest, depth);
            (*self)(Yield::kWorkPerClockRead);
            --depth;
        },
        0ms);
    self = &yield;
    yield(Yield::kWorkPerClockRead);
    yield(Yield::kWorkPerClockRead);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(yield.pumpCount(), 2u);
}

}  // namespace
}  // namespace quernel
