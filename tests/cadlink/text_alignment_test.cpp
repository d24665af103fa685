/*
 * Checks the functions that turn an alignment value into the side of a text's box its point lies
 * on, by tables of expected answers. The first table feeds an alignment value straight to five
 * functions. The second starts from an MTEXT attachment number, which alignmentOfAttachment first
 * converts to an alignment, so both kinds of text are judged by the same anchor functions. Each
 * row runs as a test of its own and shares no state with the others.
 */
#include "cadlink/text_alignment.h"

#include <gtest/gtest.h>

#include <string>

namespace quernel {
namespace {

using A = BoxAnchor;

struct AlignmentCase {
    const char* name;
    std::int32_t alignment;
    // Start is the left or the top, End the right or the bottom: TopRight is End across and Start
    // down.
    BoxAnchor across, down;
    // In the rows below twoPoints implies byInsertionPoint, which implies baseline, and a baseline
    // row has End as its down anchor. The reverse fails: BottomLeft is End down without a
    // baseline.
    bool baseline, byInsertionPoint, twoPoints;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AlignmentCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const AlignmentCase& c, std::ostream* os) {
    *os << c.name;
}

class TextAlignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(TextAlignment, PlacesItsPointOnTheRightSideOfItsBox) {
    const AlignmentCase& c = GetParam();
    EXPECT_EQ(horizontalAnchor(c.alignment), c.across);
    EXPECT_EQ(verticalAnchor(c.alignment), c.down);
    EXPECT_EQ(onBaseline(c.alignment), c.baseline);
    EXPECT_EQ(placedByInsertionPoint(c.alignment), c.byInsertionPoint);
    EXPECT_EQ(twoPointAlignment(c.alignment), c.twoPoints);
}

// The name of a row becomes part of its test's name, so it must be unique and hold no spaces or
// signs; hence "Below" for -1.
INSTANTIATE_TEST_SUITE_P(
    EveryValue, TextAlignment,
    ::testing::Values(
        AlignmentCase{"Left", acAlignmentLeft, A::Start, A::End, true, true, false},
        AlignmentCase{"Center", acAlignmentCenter, A::Middle, A::End, true, false, false},
        AlignmentCase{"Right", acAlignmentRight, A::End, A::End, true, false, false},
        AlignmentCase{"Aligned", acAlignmentAligned, A::Start, A::End, true, true, true},
        AlignmentCase{"Middle", acAlignmentMiddle, A::Middle, A::Middle, false, false, false},
        AlignmentCase{"Fit", acAlignmentFit, A::Start, A::End, true, true, true},
        AlignmentCase{"TopLeft", acAlignmentTopLeft, A::Start, A::Start, false, false, false},
        AlignmentCase{"TopCenter", acAlignmentTopCenter, A::Middle, A::Start, false, false, false},
        AlignmentCase{"TopRight", acAlignmentTopRight, A::End, A::Start, false, false, false},
        AlignmentCase{"MiddleLeft", acAlignmentMiddleLeft, A::Start, A::Middle, false, false,
                      false},
        AlignmentCase{"MiddleCenter", acAlignmentMiddleCenter, A::Middle, A::Middle, false, false,
                      false},
        AlignmentCase{"MiddleRight", acAlignmentMiddleRight, A::End, A::Middle, false, false,
                      false},
        AlignmentCase{"BottomLeft", acAlignmentBottomLeft, A::Start, A::End, false, false, false},
        AlignmentCase{"BottomCenter", acAlignmentBottomCenter, A::Middle, A::End, false, false,
                      false},
        AlignmentCase{"BottomRight", acAlignmentBottomRight, A::End, A::End, false, false, false},
        // Values AutoCAD does not report: on the baseline at the left, placed by
        // the alignment point.
        AlignmentCase{"Below", -1, A::Start, A::End, true, false, false},
        AlignmentCase{"Beyond", 15, A::Start, A::End, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AttachmentCase {
    std::int32_t attachment;
    BoxAnchor across, down;
};

void PrintTo(const AttachmentCase& c, std::ostream* os) {
    *os << c.attachment;
}

class MTextAttachment : public ::testing::TestWithParam<AttachmentCase> {};

// An MTEXT's box has no baseline: its bottom row is the bottom.
TEST_P(MTextAttachment, HoldsTheSameSideAsItsAlignment) {
    const AttachmentCase& c = GetParam();
    const std::int32_t alignment = alignmentOfAttachment(c.attachment);
    EXPECT_EQ(horizontalAnchor(alignment), c.across);
    EXPECT_EQ(verticalAnchor(alignment), c.down);
    // Tells the bottom row from the baseline alignments: attachment 8 expects Middle and End,
    // which Center would give too, but Center is on the baseline.
    EXPECT_FALSE(onBaseline(alignment));
}

// Attachments 1 to 9 run left to right, then down: for 8, (8 - 1) % 3 = 1 is Middle across and (8
// - 1) / 3 = 2 is End down.
INSTANTIATE_TEST_SUITE_P(
    EveryValue, MTextAttachment,
    ::testing::Values(AttachmentCase{1, A::Start, A::Start}, AttachmentCase{2, A::Middle, A::Start},
                      AttachmentCase{3, A::End, A::Start}, AttachmentCase{4, A::Start, A::Middle},
                      AttachmentCase{5, A::Middle, A::Middle}, AttachmentCase{6, A::End, A::Middle},
                      AttachmentCase{7, A::Start, A::End}, AttachmentCase{8, A::Middle, A::End},
                      AttachmentCase{9, A::End, A::End},
                      AttachmentCase{0, A::Start, A::Start},  // top left
                      AttachmentCase{10, A::Start, A::Start}),
    [](const auto& info) { return "Attachment" + std::to_string(info.param.attachment); });

}  // namespace
}  // namespace quernel
