// The drawing model's parts that need no grid: the tolerance text, segment classification,
// boundary sorting and merging, the text list's index and the point look-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "table/model.h"

namespace quernel {
namespace {

// NaN compares unequal to everything, itself included, so an expected NaN can't be checked with
// EXPECT_EQ; the tests that expect one go through sameBits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares bit patterns where vector equality would compare values: the same NaN matches itself,
// and -0.0 does not match 0.0. The boundary tests rely on both, since they check which of two
// equal zeros was kept.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // The loop indexes b by a's length, so unequal lengths have to leave here first.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    return true;
}

// For failure messages only. std::to_string gives six decimals, so values such as 0.25 and
// 0.25000000000000006 print alike: a failed sameBits can show two lists that look the same.
// Negative zero is written out by hand as -0.
std::string show(const std::vector<double>& v) {
    std::string s;
    for (double d : v)
        s += (std::signbit(d) && d == 0 ? "-0" : std::to_string(d)) + " ";
    return s;
}

// ---- toleranceFromText ---------------------------------------------------------------------

struct ToleranceCase {
    const char* text;
    double expected;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it, a failing parameter would be dumped as raw bytes.
void PrintTo(const ToleranceCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ToleranceFromText : public ::testing::TestWithParam<ToleranceCase> {};

TEST_P(ToleranceFromText, ReadsDecimalNumberElse0point1) {
    const ToleranceCase& c = GetParam();
    const double got = toleranceFromText(T(c.text));
    EXPECT_EQ(got, c.expected) << '"' << c.text << '"';
    // EXPECT_EQ holds for 0.0 against -0.0, so the sign needs a check of its own: "-0" and
    // "-1e-999" both have to come back as negative zero.
    EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << '"' << c.text << '"';
}

// 0.1 is also the answer for text that is no number, so "0.1" alone proves little; "0.5" and "2"
// show that the text is really read. The range is judged on the whole value, not on the exponent:
// "1000000e303" is 1e309, too large for a double, and gives 0.1, while "0.000001e-320" is 1e-326
// and gives zero. Spaces around a number are accepted, a tab is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToleranceFromText,
    ::testing::Values(
        // numbers
        ToleranceCase{"0.1", 0.1}, ToleranceCase{"0.5", 0.5}, ToleranceCase{"2", 2.0},
        ToleranceCase{"  0.25  ", 0.25}, ToleranceCase{"-1", -1.0}, ToleranceCase{"+2.5", 2.5},
        ToleranceCase{"1.", 1.0}, ToleranceCase{".5", 0.5}, ToleranceCase{"-.5", -0.5},
        ToleranceCase{"1e308", 1e308}, ToleranceCase{"2.5E-1", 0.25}, ToleranceCase{"1e+2", 100.0},
        ToleranceCase{"0", 0.0}, ToleranceCase{"-0", -0.0}, ToleranceCase{"007.50", 7.5},
        // too small for a double: zero of its sign; too large: not a number
        ToleranceCase{"1e-999", 0.0}, ToleranceCase{"-1e-999", -0.0}, ToleranceCase{"1e999", 0.1},
        ToleranceCase{"-1e999", 0.1}, ToleranceCase{"1000000e303", 0.1},
        ToleranceCase{"0.000001e-320", 0.0},
        // not numbers
        ToleranceCase{"abc", 0.1}, ToleranceCase{"", 0.1}, ToleranceCase{"   ", 0.1},
        ToleranceCase{"nan", 0.1}, ToleranceCase{"NaN", 0.1}, ToleranceCase{"inf", 0.1},
        ToleranceCase{"-inf", 0.1}, ToleranceCase{"infinity", 0.1}, ToleranceCase{"0x10", 0.1},
        ToleranceCase{"1,5", 0.1}, ToleranceCase{"1 0", 0.1}, ToleranceCase{"0.1abc", 0.1},
        ToleranceCase{".", 0.1}, ToleranceCase{"-", 0.1}, ToleranceCase{"1e", 0.1},
        ToleranceCase{"1e+", 0.1}, ToleranceCase{"e5", 0.1}, ToleranceCase{"--1", 0.1},
        ToleranceCase{"1.2.3", 0.1}, ToleranceCase{"\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x95", 0.1},
        ToleranceCase{"\t0.5", 0.1}, ToleranceCase{"0.5\xE3\x80\x80", 0.1}));

// This can't be a row of the table above, because its text is a const char* that ends at the first
// NUL. The character is appended to a finished Text instead, which shows that the whole length is
// read and not just the part before the NUL.
TEST(ToleranceFromTextExtra, EmbeddedNulIsNotANumber) {
    Text t = T("0.5");
    t.push_back(u'\0');
    EXPECT_EQ(toleranceFromText(t), 0.1);
}

// ---- classifyLines -------------------------------------------------------------------------

struct SegmentCase {
    // Shown when a case fails. The names hold spaces, which GoogleTest does not allow in test
    // names, so the instantiation numbers its cases instead.
    const char* name;
    Point3 st, ed;
    double tolerance;
    std::vector<double> cols, rows;
};

void PrintTo(const SegmentCase& c, std::ostream* os) {
    *os << c.name;
}

class ClassifyLines : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(ClassifyLines, OneSegment) {
    const SegmentCase& c = GetParam();
    DrawingModel m;
    // Values no case expects. Where the expected list is empty, they prove that classifyLines
    // cleared the array and did not merely add nothing to it.
    m.colBounds = {111};
    m.rowBounds = {222};
    m.lines = {TQrnLine{c.st, c.ed}};
    classifyLines(m, c.tolerance);
    EXPECT_TRUE(sameBits(m.colBounds, c.cols)) << c.name << ": " << show(m.colBounds);
    EXPECT_TRUE(sameBits(m.rowBounds, c.rows)) << c.name << ": " << show(m.rowBounds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyLines,
    ::testing::Values(
        SegmentCase{"nearly vertical gives the start x", {10, 0, 0}, {10.05, 50, 0}, 0.1, {10}, {}},
        SegmentCase{"start point, not end point", {10.05, 50, 0}, {10, 0, 0}, 0.1, {10.05}, {}},
        SegmentCase{
            "nearly horizontal gives the start y", {0, 20, 0}, {100, 20.08, 0}, 0.1, {}, {20}},
        SegmentCase{"short both ways is vertical only", {0, 0, 0}, {0.05, 0.05, 0}, 0.1, {0}, {}},
        SegmentCase{"diagonal gives nothing", {0, 0, 0}, {10, 10, 0}, 0.1, {}, {}},
        SegmentCase{"x difference equal to tolerance is not vertical",
                    {10, 5, 0},
                    {10.25, 5.125, 0},
                    0.25,
                    {},
                    {5}},
        SegmentCase{"y difference equal to tolerance is not horizontal",
                    {0, 5, 0},
                    {10, 5.25, 0},
                    0.25,
                    {},
                    {}},
        SegmentCase{"z is ignored", {3, 0, -1e9}, {3, 9, 1e9}, 0.1, {3}, {}},
        SegmentCase{"tolerance 0 lets nothing through", {3, 0, 0}, {3, 9, 0}, 0.0, {}, {}},
        SegmentCase{"negative tolerance lets nothing through", {3, 0, 0}, {3, 9, 0}, -1.0, {}, {}},
        SegmentCase{"NaN tolerance lets nothing through", {3, 0, 0}, {3, 9, 0}, kNaN, {}, {}},
        SegmentCase{"NaN x falls to the y test", {kNaN, 4, 0}, {3, 4, 0}, 0.1, {}, {4}},
        SegmentCase{"NaN everywhere gives nothing", {kNaN, kNaN, 0}, {kNaN, kNaN, 0}, 0.1, {}, {}},
        SegmentCase{"infinite x gives nothing", {kInf, 4, 0}, {kInf, 9, 0}, 0.1, {}, {}},
        SegmentCase{"infinite tolerance takes any finite x",
                    {1e300, 4, 0},
                    {-1e300, 9, 0},
                    kInf,
                    {1e300},
                    {}},
        SegmentCase{"negative zero is kept as it is", {-0.0, 4, 0}, {0.0, 9, 0}, 0.1, {-0.0}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// With no segments at all the old boundaries stay. This differs from a list whose segments all
// fail the tests, which empties both arrays.
TEST(ClassifyLinesList, EmptyLineListKeepsBothArrays) {
    DrawingModel m;
    m.colBounds = {0, 10};
    m.rowBounds = {20, 5};
    classifyLines(m, 0.1);
    EXPECT_EQ(m.colBounds, (std::vector<double>{0, 10}));
    EXPECT_EQ(m.rowBounds, (std::vector<double>{20, 5}));
}

// The order is that of the segments, since sorting is left to sortBoundaries. The third segment is
// diagonal and adds nothing; the last one rises by 0.09, under the tolerance of 0.1, and gives its
// start y, 9.
TEST(ClassifyLinesList, RefillsBothArraysInListOrder) {
    DrawingModel m;
    m.colBounds = {99, 98};
    m.rowBounds = {97};
    m.lines = {{{5, 0, 0}, {5, 10, 0}},   {{0, 7, 0}, {10, 7, 0}}, {{1, 1, 0}, {9, 9, 0}},
               {{2, 0, 0}, {2, 10, 0}},   {{0, 3, 0}, {10, 3, 0}}, {{8, 0, 0}, {8.01, 10, 0}},
               {{0, 9, 0}, {10, 9.09, 0}}};
    classifyLines(m, 0.1);
    EXPECT_EQ(m.colBounds, (std::vector<double>{5, 2, 8}));
    EXPECT_EQ(m.rowBounds, (std::vector<double>{7, 3, 9}));
}

// The segments are exactly straight, but a difference of 0 is not less than 0 or -1, so none
// passes. As the list is not empty, the old boundaries go all the same.
TEST(ClassifyLinesList, NonPositiveToleranceEmptiesBothArrays) {
    for (double tol : {0.0, -1.0}) {
        DrawingModel m;
        m.colBounds = {0, 10};
        m.rowBounds = {20, 5};
        m.lines = {{{5, 0, 0}, {5, 10, 0}}, {{0, 7, 0}, {10, 7, 0}}};
        classifyLines(m, tol);
        EXPECT_TRUE(m.colBounds.empty()) << tol;
        EXPECT_TRUE(m.rowBounds.empty()) << tol;
    }
}

// ---- sortBoundaries ------------------------------------------------------------------------

struct MergeCase {
    // The unnamed namespace keeps this type apart from the MergeCase of the merged cell tests,
    // which has other members.
    const char* name;
    std::vector<double> in;
    double tolerance;
    std::vector<double> cols;  // the result when `in` are column boundaries
    std::vector<double> rows;  // the result when `in` are row boundaries
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class SortBoundaries : public ::testing::TestWithParam<MergeCase> {};

TEST_P(SortBoundaries, SortsAndMerges) {
    const MergeCase& c = GetParam();
    DrawingModel m;
    // The same input feeds both arrays. Columns sort upwards and keep the smallest value of a
    // cluster, rows sort downwards and keep the largest, so the two results are not simply each
    // other's reverse.
    m.colBounds = c.in;
    m.rowBounds = c.in;
    sortBoundaries(m, c.tolerance);
    EXPECT_TRUE(sameBits(m.colBounds, c.cols)) << c.name << ": " << show(m.colBounds);
    EXPECT_TRUE(sameBits(m.rowBounds, c.rows)) << c.name << ": " << show(m.rowBounds);
}

// Each value is compared with the last one kept, not with its neighbour. In the chain upwards,
// 0.06 is dropped against 0, 0.12 is more than 0.1 from 0 and stays, and 0.18 is dropped against
// 0.12; downwards the same steps leave 0.18 and 0.06. With a NaN tolerance no difference counts as
// greater, so only the first value remains. For the zeros, sorting upwards swaps 0.0 with -1 and
// so moves it behind -0.0, which is then the zero kept; a stable sort would keep 0.0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortBoundaries,
    ::testing::Values(
        MergeCase{"cluster within tolerance", {10.00, 10.05, 10.10}, 0.1, {10.00}, {10.10}},
        MergeCase{"chain compares with the last kept value",
                  {0, 0.06, 0.12, 0.18},
                  0.1,
                  {0, 0.12},
                  {0.18, 0.06}},
        MergeCase{"rows sort descending", {10, 50, 30, 49.95}, 0.1, {10, 30, 49.95}, {50, 30, 10}},
        MergeCase{"exactly the tolerance apart merges", {0, 0.1}, 0.1, {0}, {0.1}},
        MergeCase{"just over the tolerance stays",
                  {0, 0.25000000000000006},
                  0.25,
                  {0, 0.25000000000000006},
                  {0.25000000000000006, 0}},
        MergeCase{"unsorted input", {30, 0, 20, 10}, 0.1, {0, 10, 20, 30}, {30, 20, 10, 0}},
        MergeCase{"duplicates", {5, 5, 1, 5, 1}, 0.1, {1, 5}, {5, 1}},
        MergeCase{"one value stays", {7}, 0.1, {7}, {7}},
        MergeCase{"one NaN stays", {kNaN}, 0.1, {kNaN}, {kNaN}},
        MergeCase{"empty stays", {}, 0.1, {}, {}},
        MergeCase{"negative tolerance keeps duplicates", {2, 1, 2}, -1, {1, 2, 2}, {2, 2, 1}},
        MergeCase{"NaN tolerance keeps the first only", {2, 1, 3}, kNaN, {1}, {3}},
        MergeCase{"zero tolerance drops exact duplicates", {2, 1, 2, 1}, 0, {1, 2}, {2, 1}},
        MergeCase{"infinities sort to the ends",
                  {0, kInf, -kInf, 5},
                  0.1,
                  {-kInf, 0, 5, kInf},
                  {kInf, 5, 0, -kInf}},
        MergeCase{"zeros of both signs keep the exchange sort's first",
                  {0.0, -0.0, -1},
                  0.1,
                  {-1, -0.0},
                  {0.0, -1}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The exchange sort, merge and shortening exactly as the table's rules state them, kept here
// as the reference the fast sort must match bit for bit.
void referenceSortMerge(std::vector<double>& v, double tol, bool ascending) {
    // An empty vector must leave here, because v[0] is read below.
    if (v.size() < 2) return;
    // Equal values can change their order, since a swap may carry one past another. A NaN is never
    // swapped, as its comparisons are false, so it keeps its index while the numbers are sorted
    // around it: {3, NaN, 1} becomes {1, NaN, 3} upwards.
    for (std::size_t i = 0; i + 1 < v.size(); ++i)
        for (std::size_t j = i + 1; j < v.size(); ++j)
            if (ascending ? v[i] > v[j] : v[i] < v[j]) std::swap(v[i], v[j]);
    // A difference that is NaN is not greater than the tolerance, so that value is dropped. A NaN
    // in first place therefore drops all the values after it, and a repeated infinity merges even
    // under a negative tolerance, because infinity minus infinity is NaN.
    std::vector<double> kept{v[0]};
    for (std::size_t i = 1; i < v.size(); ++i)
        if ((ascending ? v[i] - kept.back() : kept.back() - v[i]) > tol) kept.push_back(v[i]);
    v = kept;
}

TEST(SortBoundariesRandom, MatchesExchangeSortBitForBit) {
    // A fixed seed, and only plain remainders of the generator's output below: the standard fixes
    // the sequence of mt19937, so a failing round comes back on each run.
    std::mt19937 rng(20230210);
    // Few distinct values so that ties, zeros of both signs and clusters are common.
    const std::vector<double> pool = {-0.0, 0.0,  -0.0,  0.0, 1,    -1,   2,
                                      -2,   0.05, -0.05, 3.5, kInf, -kInf};
    // Beyond the usual value these cover the limits: 0 drops exact duplicates only, -1 keeps
    // finite ones, and NaN and infinity leave just the first value.
    const std::vector<double> tolerances = {0.1, 0, -1, 1, kNaN, kInf};
    for (int round = 0; round < 4000; ++round) {
        // Lengths run from 0 to 13, so empty and single-value arrays come up too.
        std::vector<double> in(rng() % 14);
        // NaN is kept to one round in seven, where about one value in five is NaN. In first place
        // it would drop all that follows, and too many such rounds would leave little to compare.
        const bool withNaN = round % 7 == 0;
        for (double& d : in)
            d = (withNaN && rng() % 5 == 0) ? kNaN : pool[rng() % pool.size()];
        const double tol = tolerances[rng() % tolerances.size()];
        DrawingModel m;
        m.colBounds = in;
        m.rowBounds = in;
        sortBoundaries(m, tol);
        std::vector<double> cols = in, rows = in;
        referenceSortMerge(cols, tol, true);
        referenceSortMerge(rows, tol, false);
        ASSERT_TRUE(sameBits(m.colBounds, cols)) << "in " << show(in) << "tol " << tol << "\ngot "
                                                 << show(m.colBounds) << "\nwant " << show(cols);
        ASSERT_TRUE(sameBits(m.rowBounds, rows)) << "in " << show(in) << "tol " << tol << "\ngot "
                                                 << show(m.rowBounds) << "\nwant " << show(rows);
    }
}

TEST(SortBoundariesRandom, LargeArraysMatchTheReference) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-50, 50);
    for (int round = 0; round < 20; ++round) {
        // 500 to 999 values, far longer than in the rounds above.
        std::vector<double> in(500 + rng() % 500);
        for (double& d : in) {
            const unsigned pick = rng() % 10;
            // The other values are rounded to steps of 0.05 between -50 and 50. At most 2001
            // different ones are possible, so ties are common, and two steps make the tolerance of
            // 0.1, where rounding in the subtraction decides whether a value stays.
            d = pick == 0 ? 0.0 : pick == 1 ? -0.0 : std::round(coord(rng) * 20) / 20;
        }
        DrawingModel m;
        m.colBounds = in;
        m.rowBounds = in;
        sortBoundaries(m, 0.1);
        std::vector<double> cols = in, rows = in;
        referenceSortMerge(cols, 0.1, true);
        referenceSortMerge(rows, 0.1, false);
        ASSERT_TRUE(sameBits(m.colBounds, cols)) << round;
        ASSERT_TRUE(sameBits(m.rowBounds, rows)) << round;
    }
}

// The two calls in the order they need: classifyLines fills the columns with 10.00, 10.05 and
// 10.10, and sortBoundaries merges them into the first, as both others lie within 0.1 of it. The
// segments are 50 high, so no row comes out.
TEST(SortBoundariesPipeline, WorkedExampleFromSegments) {
    DrawingModel m;
    for (double x : {10.00, 10.05, 10.10})
        m.lines.push_back({{x, 0, 0}, {x, 50, 0}});
    classifyLines(m, 0.1);
    sortBoundaries(m, 0.1);
    EXPECT_EQ(m.colBounds, std::vector<double>{10.00});
    EXPECT_TRUE(m.rowBounds.empty());
}

// ---- TextList and findTextIndex ------------------------------------------------------------

TQrnText rec(std::int64_t id, const char* s = "") {
    // Only the id and the text are set; the other members keep their defaults.
    TQrnText t;
    t.objID = id;
    t.sText = T(s);
    return t;
}

TEST(TextList, FindTextIndexReturnsFirstMatchOrMinusOne) {
    DrawingModel m;
    EXPECT_EQ(findTextIndex(m, 5), -1);
    // Zero gets no special treatment: it is found only if a record holds it.
    EXPECT_EQ(findTextIndex(m, 0), -1);
    // Id 5 stands at 1 and at 3, and the lower index has to be the answer.
    m.texts.assign({rec(7), rec(5), rec(9), rec(5)});
    struct {
        std::int64_t id;
        std::int32_t index;
    } cases[] = {{7, 0}, {5, 1}, {9, 2}, {4, -1}, {0, -1}, {-5, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(findTextIndex(m, c.id), c.index) << c.id;
}

TEST(TextList, DeletedRecordIsFoundBySearchForZero) {
    TextList l({rec(7), rec(5), rec(9)});
    // Deleting a record means setting its id to 0 and leaving it in place, so the size stays 3 and
    // the indexes of the others do not move.
    l.setObjID(2, 0);
    l.setSText(2, Text());
    l.setObjID(1, 0);
    // Record 2 was zeroed before record 1, yet 1 is the answer: the lowest index counts, not the
    // order of the changes.
    EXPECT_EQ(l.findTextIndex(0), 1);
    EXPECT_EQ(l.findTextIndex(5), -1);
    EXPECT_EQ(l.findTextIndex(9), -1);
    EXPECT_EQ(l.size(), 3u);
    EXPECT_EQ(l[2].objID, 0);
}

TEST(TextList, AppendAndPopBackKeepTheIndex) {
    TextList l({rec(5)});
    l.append(rec(5));
    l.append(rec(8));
    EXPECT_EQ(l.findTextIndex(5), 0);
    EXPECT_EQ(l.findTextIndex(8), 2);
    l.popBack();
    EXPECT_EQ(l.findTextIndex(8), -1);
    // The list is now 5, 5. Changing the first must make the look-up move on to the second at
    // index 1, so the index can't simply forget an id when one of its records changes.
    l.setObjID(0, 6);
    EXPECT_EQ(l.findTextIndex(5), 1);
    l.popBack();
    EXPECT_EQ(l.findTextIndex(5), -1);
    l.popBack();
    l.popBack();  // on an empty list: nothing
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.findTextIndex(6), -1);
}

// Random appends, id changes, pops and whole new lists against a linear walk. Few ids looked up
// after every step; many ids (long probe chains, removals inside them) looked up now and then, so
// that the index is first built from a list already changed.
struct RandomListCase {
    const char* name;
    // Ids are drawn from this many values per run. A small number forces many duplicates, a large
    // one fills the index.
    unsigned distinctIds;
    unsigned lookupEvery;
    int steps;
    bool dense = false;
};

void PrintTo(const RandomListCase& c, std::ostream* os) {
    *os << c.name;
}

class TextListRandom : public ::testing::TestWithParam<RandomListCase> {};

TEST_P(TextListRandom, MatchesALinearWalk) {
    const RandomListCase& c = GetParam();
    std::mt19937 rng(3);
    TextList l;
    std::vector<std::int64_t> ids;  // the list's objIDs, kept by hand
    // The reference: the first index whose id matches, found by a plain walk.
    auto linear = [&](std::int64_t id) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return static_cast<std::int32_t>(i);
        // Typed to match the other return, since a lambda without a declared return type must
        // deduce the same type from both.
        return std::int32_t{-1};
    };
    // Dense: ids handed out in turn from where a CAD starts them; else two runs far apart.
    auto someId = [&] {
        const auto k = static_cast<std::int64_t>(rng() % c.distinctIds);
        // The two runs lie 2^33 apart, so their ids agree in the low 32 bits, and an index that
        // looked at those alone would mix them up. In the lower run k = 0 gives id 0, the same id
        // that a deleted record has.
        return c.dense ? (std::int64_t{1} << 32) + 0x1000 + k : k + (1LL << 33) * (rng() % 2);
    };
    for (int step = 0; step < c.steps; ++step) {
        // Out of ten, four values append, four change an id (7 sets it to 0), one pops, and one
        // replaces the whole list, but only one time in fifty. Appends outnumber pops, so the list
        // grows between replacements. On an empty list the changes and pops do nothing, which also
        // keeps the remainder by ids.size() from dividing by zero.
        const unsigned op = rng() % 10;
        const std::int64_t id = someId();
        if (op < 4) {
            l.append(rec(id));
            ids.push_back(id);
        } else if (op < 8 && !ids.empty()) {
            const std::size_t i = rng() % ids.size();
            const std::int64_t v = op == 7 ? 0 : id;
            l.setObjID(i, v);
            ids[i] = v;
        } else if (op == 8 && !ids.empty()) {
            l.popBack();
            ids.pop_back();
        } else if (op == 9 && rng() % 50 == 0) {
            std::vector<TQrnText> fresh;
            ids.clear();
            // Up to three times as many records as there are different ids, less one, so a long
            // new list is sure to hold duplicates; it can also be empty.
            for (unsigned n = rng() % (3 * c.distinctIds); n > 0; --n) {
                ids.push_back(someId());
                fresh.push_back(rec(ids.back()));
            }
            l.assign(std::move(fresh));
        }
        // Checked after each step, even when the look-ups are skipped.
        ASSERT_EQ(l.size(), ids.size());
        if (step % c.lookupEvery != 0) continue;
        ASSERT_EQ(l.findTextIndex(0), linear(0)) << "step " << step;
        for (std::int64_t probe = 0; probe < static_cast<std::int64_t>(c.distinctIds); ++probe) {
            // Each probe is tried in the lower run, the upper run and the dense range, whichever
            // the case uses. Ids the list has not been given are thus looked up too, and must give
            // -1.
            for (const std::int64_t id :
                 {probe, probe + (std::int64_t{1} << 33), (std::int64_t{1} << 32) + 0x1000 + probe})
                ASSERT_EQ(l.findTextIndex(id), linear(id)) << "step " << step << " id " << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TextList, TextListRandom,
                         ::testing::Values(RandomListCase{"FewIdsEveryStep", 12, 1, 20000},
                                           RandomListCase{"ManyIdsNowAndThen", 400, 97, 20000},
                                           RandomListCase{"DenseIdsEveryStep", 12, 1, 20000, true},
                                           RandomListCase{"ManyDenseIds", 400, 97, 20000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An MTEXT's contents in a record: copies are their own, an empty string holds nothing.
TEST(TextList, ContentsOfARecordCopyAndEmptyAsAString) {
    TQrnText a = rec(1);
    EXPECT_TRUE(a.contents.empty());
    EXPECT_EQ(a.contents.text(), Text());
    a.contents = T("{\\H3;部品}");
    TQrnText b = a;
    // Changing the copy must leave the original's contents as they were, so the two can't share
    // storage that is written in place.
    b.contents = T("other");
    EXPECT_EQ(a.contents.text(), T("{\\H3;部品}"));
    EXPECT_EQ(b.contents.text(), T("other"));
    // Assigning over a record that already has contents has to replace them, and again with a copy
    // of its own: b is emptied next, and a must still hold "other".
    a = b;
    b.contents = Text();
    EXPECT_TRUE(b.contents.empty());
    EXPECT_EQ(a.contents.text(), T("other"));
    TQrnText c = std::move(a);
    EXPECT_EQ(c.contents.text(), T("other"));
    // An upper bound on the record's size in bytes: a new member that pushes it past 80 fails
    // here.
    EXPECT_LE(sizeof(TQrnText), 80u);
}

// ---- colIndexOf / rowIndexOf ---------------------------------------------------------------

struct LookupCase {
    std::vector<double> bounds;
    double v;
    std::int32_t col;  // with `bounds` as column boundaries
    // Reversing turns gap i of n boundaries into gap n - 2 - i: with four boundaries, 5 lies in
    // column 0 and in row 2.
    std::int32_t row;  // with `bounds` reversed as row boundaries
};

void PrintTo(const LookupCase& c, std::ostream* os) {
    *os << show(c.bounds) << "at " << c.v;
}

class PointLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PointLookup, FindsTheStrictlyContainingGap) {
    const LookupCase& c = GetParam();
    DrawingModel m;
    m.colBounds = c.bounds;
    // Rows run downwards, the order sortBoundaries leaves them in.
    m.rowBounds.assign(c.bounds.rbegin(), c.bounds.rend());
    EXPECT_EQ(colIndexOf(m, c.v), c.col) << c.v;
    EXPECT_EQ(rowIndexOf(m, c.v), c.row) << c.v;
}

// A value on a border belongs to neither side, while 10.000000000000002, the next double above 10,
// is already in gap 1. Infinite boundaries work as open ends: 1e308 lies between 0 and infinity.
// NaN lies in no gap.
INSTANTIATE_TEST_SUITE_P(
    Cases, PointLookup,
    ::testing::Values(
        LookupCase{{0, 10, 20, 30}, 5, 0, 2}, LookupCase{{0, 10, 20, 30}, 25, 2, 0},
        LookupCase{{0, 10, 20, 30}, 10, -1, -1},  // on a border
        LookupCase{{0, 10, 20, 30}, 0, -1, -1},   // on the outer border
        LookupCase{{0, 10, 20, 30}, 30, -1, -1},
        LookupCase{{0, 10, 20, 30}, -1, -1, -1},  // outside
        LookupCase{{0, 10, 20, 30}, 31, -1, -1}, LookupCase{{0, 10, 20, 30}, kNaN, -1, -1},
        LookupCase{{0, 10, 20, 30}, kInf, -1, -1}, LookupCase{{0, 10, 20, 30}, -kInf, -1, -1},
        LookupCase{{0, 10, 20, 30}, 10.000000000000002, 1, 1}, LookupCase{{0, 10}, 5, 0, 0},
        LookupCase{{10}, 5, -1, -1},  // fewer than two boundaries
        LookupCase{{}, 5, -1, -1}, LookupCase{{-kInf, 0, kInf}, 1e308, 1, 0}));

TEST(PointLookupUnordered, BoundariesOutOfOrderGiveTheFirstMatch) {
    DrawingModel m;
    // Out of order (not as sortBoundaries leaves them): the first gap in list order counts.
    m.colBounds = {0, 30, 10, 40};
    // 20 lies both between 0 and 30 and between 10 and 40; the earlier gap wins. 35 is only in the
    // later one.
    EXPECT_EQ(colIndexOf(m, 20), 0);
    EXPECT_EQ(colIndexOf(m, 35), 2);
    // No gap with a NaN end holds a value, so 7 is found in the gap from 5 to 10, and 3 in none,
    // although it lies between 0 and 5. A binary search over such a list could go astray.
    m.colBounds = {0, kNaN, 5, 10};
    EXPECT_EQ(colIndexOf(m, 7), 2);
    EXPECT_EQ(colIndexOf(m, 3), -1);
    m.rowBounds = {40, 10, 30, 0};
    EXPECT_EQ(rowIndexOf(m, 20), 0);
    EXPECT_EQ(rowIndexOf(m, 5), 2);
}

TEST(PointLookupRandom, MatchesTheLinearScan) {
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        // Up to seven whole numbers from 0 to 9. Ties make gaps of no width, which can hold no
        // value and must be passed over.
        std::vector<double> b(rng() % 8);
        for (double& d : b)
            d = static_cast<double>(rng() % 10);
        if (round % 2 == 0) std::sort(b.begin(), b.end());  // often ordered, sometimes with ties
        DrawingModel m;
        m.colBounds = b;
        m.rowBounds.assign(b.rbegin(), b.rend());
        std::vector<std::tuple<double, std::int32_t, std::int32_t>> expected;
        // Halves are exact in binary, so the whole values fall right on possible borders and the
        // others between them. -0.5 and 10 lie outside any boundary drawn.
        for (double v = -0.5; v <= 10; v += 0.5) {
            std::int32_t col = -1, row = -1;
            for (std::size_t i = 0; b.size() >= 2 && i + 1 < b.size(); ++i)
                if (b[i] < v && v < b[i + 1]) {
                    col = static_cast<std::int32_t>(i);
                    break;
                }
            const std::vector<double>& y = m.rowBounds;
            for (std::size_t i = 0; y.size() >= 2 && i + 1 < y.size(); ++i)
                if (y[i + 1] < v && v < y[i]) {
                    row = static_cast<std::int32_t>(i);
                    break;
                }
            ASSERT_EQ(colIndexOf(m, v), col) << show(b) << " v " << v;
            ASSERT_EQ(rowIndexOf(m, v), row) << show(y) << " v " << v;
            expected.push_back({v, col, row});
        }
        // One locator for many look-ups (it starts from the gap it found last), in any order.
        std::shuffle(expected.begin(), expected.end(), rng);
        const CellLocator locator(m);
        // In unordered lists two gaps can hold the same v. The answer must still be the first of
        // them, even when an earlier look-up ended in the other.
        for (const auto& [v, col, row] : expected) {
            ASSERT_EQ(locator.colIndexOf(v), col) << show(b) << " v " << v;
            ASSERT_EQ(locator.rowIndexOf(v), row) << show(m.rowBounds) << " v " << v;
        }
    }
}

// ---- roundHalfEven -------------------------------------------------------------------------

TEST(RoundHalfEven, TiesGoToTheEvenInteger) {
    // 2.4999999999999996 and 2.5000000000000004 are the doubles on either side of 2.5 and are no
    // ties. 4503599627370497 is 2^52 + 1, where doubles are 1 apart: rounding by adding 0.5 and
    // cutting off would give 4503599627370498. NaN gives 0, and values beyond 64 bits stop at the
    // nearest limit, since converting them directly is undefined in C++.
    struct {
        double v;
        std::int64_t r;
    } cases[] = {{12.5, 12},
                 {13.5, 14},
                 {0.5, 0},
                 {1.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.5, -2},
                 {2.4999999999999996, 2},
                 {2.5000000000000004, 3},
                 {60.0, 60},
                 {4503599627370497.0, 4503599627370497},
                 {kNaN, 0},
                 {1e300, std::numeric_limits<std::int64_t>::max()},
                 {-1e300, std::numeric_limits<std::int64_t>::min()},
                 {kInf, std::numeric_limits<std::int64_t>::max()}};
    for (const auto& c : cases)
        EXPECT_EQ(roundHalfEven(c.v), c.r) << c.v;
}

}  // namespace
}  // namespace quernel
