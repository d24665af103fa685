#include "common/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace quernel {
namespace {

// The hint may only change how memory is backed: blocks of every size and alignment, the
// empty one and none included, keep what is written to them, and so does what lies around.
TEST(HugePages, AHintedBlockHoldsWhatIsWrittenToIt) {
    preferHugePages(nullptr, 0);
    preferHugePages(nullptr, std::size_t{1} << 30);
    for (const std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096},
                                    (std::size_t{2} << 20) - 1, (std::size_t{9} << 20) + 123}) {
        for (const std::size_t offset : {0, 1, 4095}) {
            auto block = std::make_unique<unsigned char[]>(bytes + offset + 2);
            std::memset(block.get(), 0xA5, bytes + offset + 2);
            preferHugePages(block.get() + offset, bytes);
            for (std::size_t i = 0; i < bytes; ++i)
                block[offset + i] = static_cast<unsigned char>(i * 31);
            for (std::size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(block[offset + i], static_cast<unsigned char>(i * 31))
                    << bytes << "+" << i;
            for (std::size_t i = 0; i < offset; ++i)
                ASSERT_EQ(block[i], 0xA5);
            EXPECT_EQ(block[offset + bytes], 0xA5);
        }
    }
}

TEST(HugePages, AVectorKeepsItsElementsAndTakesNewOnes) {
    std::vector<std::int64_t> v{1, 2, 3};
    v.reserve(std::size_t{1} << 20);
    preferHugePages(v);
    v.resize(v.capacity());
    std::iota(v.begin() + 3, v.end(), 4);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v.back(), static_cast<std::int64_t>(v.size()));
    std::vector<int> empty;
    preferHugePages(empty);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace quernel
