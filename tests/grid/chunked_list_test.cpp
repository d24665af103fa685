/*
 * Checks that a chunked list keeps its elements at fixed addresses while it grows, and that
 * copying, moving and clearing leave no element undestroyed. Both tests share one static count of
 * live elements, so each keeps its lists in an inner block and expects zero once that block has
 * ended.
 */
#include "grid/chunked_list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quernel {
namespace {

// Counts the live ones, so that every element made is destroyed exactly once.
struct Counted {
    static inline int live = 0;
    std::string value;
    explicit Counted(std::string v = {}) : value(std::move(v)) { ++live; }
    Counted(const Counted& o) : value(o.value) { ++live; }
    Counted(Counted&& o) noexcept : value(std::move(o.value)) { ++live; }
    // Assignment makes no new element, so the count stays as it is.
    Counted& operator=(const Counted&) = default;
    ~Counted() { --live; }
};

// Past every doubling chunk (16 .. 262,144 elements, 524,272 in all) and into the fixed ones:
// each element where it was put, none moved, every one destroyed once.
TEST(ChunkedList, ElementsStayWhereTheyArePutAcrossEveryChunk) {
    constexpr std::size_t kCount = 600'000;
    {
        // Element 0 is there from the start with an empty value, so the loop begins at 1 and each
        // later value equals its index.
        ChunkedList<Counted> list(1);
        const Counted* first = &list[0];
        std::vector<const Counted*> samples;
        for (std::size_t i = 1; i < kCount; ++i) {
            Counted& added = list.emplace_back(std::to_string(i));
            // Chunks end just before a multiple of 16 (15, 47, 111), so i % 16 == 15 catches the
            // last element of each.
            if (i % 4099 == 0 || (i & (i - 1)) == 0 || i % 16 == 15) samples.push_back(&added);
        }
        ASSERT_EQ(list.size(), kCount);
        EXPECT_EQ(&list[0], first);
        for (const Counted* p : samples)
            EXPECT_EQ(&list[static_cast<std::size_t>(std::stoul(p->value))], p);
        for (std::size_t i = 1; i < kCount; ++i)
            ASSERT_EQ(list[i].value, std::to_string(i)) << i;
        EXPECT_EQ(Counted::live, static_cast<int>(kCount));
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(ChunkedList, CopiesMovesAndClears) {
    {
        ChunkedList<Counted> a;
        for (int i = 0; i < 100; ++i)
            a.push_back(Counted(std::to_string(i)));
        ChunkedList<Counted> b = a;
        b[5].value = "changed";
        EXPECT_EQ(a[5].value, "5");
        EXPECT_EQ(b.size(), 100u);

        ChunkedList<Counted> c = std::move(b);
        EXPECT_TRUE(b.empty());
        EXPECT_EQ(c[5].value, "changed");
        EXPECT_EQ(c[99].value, "99");

        a = c;
        EXPECT_EQ(a[5].value, "changed");
        a = std::move(c);
        EXPECT_EQ(a.size(), 100u);

        a.clear();
        EXPECT_TRUE(a.empty());
        a.emplace_back("again");
        EXPECT_EQ(a[0].value, "again");
        // Holds only if the move from c left no elements behind there.
        EXPECT_EQ(Counted::live, 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

}  // namespace
}  // namespace quernel
