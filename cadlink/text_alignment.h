// A text's justification as AutoCAD's automation reports it (Alignment), which of its two points
// places it and which side of its box that point sits on; an MTEXT's attachment point as the same
// kind of value. The CAD link, the simulated CAD and its drawing window share these.
#pragma once

#include <cstdint>

namespace quernel {

// A text's justification as its Alignment reports it: AutoCAD's AcAlignment values.
enum AcAlignment : std::int32_t {
    acAlignmentLeft = 0,
    acAlignmentCenter = 1,
    acAlignmentRight = 2,
    acAlignmentAligned = 3,
    acAlignmentMiddle = 4,
    acAlignmentFit = 5,
    acAlignmentTopLeft = 6,
    acAlignmentTopCenter = 7,
    acAlignmentTopRight = 8,
    acAlignmentMiddleLeft = 9,
    acAlignmentMiddleCenter = 10,
    acAlignmentMiddleRight = 11,
    acAlignmentBottomLeft = 12,
    acAlignmentBottomCenter = 13,
    acAlignmentBottomRight = 14,
};

// Aligned and fit texts run between two points of their own.
constexpr bool twoPointAlignment(std::int32_t alignment) {
    return alignment == acAlignmentAligned || alignment == acAlignmentFit;
}

// Which point places a text. AutoCAD keeps a left-aligned, aligned or fitted text at its
// insertion point (the alignment point of a left-aligned one reads 0,0,0 and cannot be set),
// every other alignment at its alignment point.
constexpr bool placedByInsertionPoint(std::int32_t alignment) {
    return alignment == acAlignmentLeft || twoPointAlignment(alignment);
}

// An MTEXT's AttachmentPoint (1 top left ... 9 bottom right, row by row) as the text alignment
// that holds the same side of its box; anything else as top left.
constexpr std::int32_t alignmentOfAttachment(std::int32_t attachment) {
    return attachment >= 1 && attachment <= 9 ? acAlignmentTopLeft + attachment - 1
                                              : acAlignmentTopLeft;
}

// Where a text's point sits along one side of its box, counted from the left or from the top.
enum class BoxAnchor { Start, Middle, End };

// Across: left (also aligned, fit and any value not listed), centre, right.
constexpr BoxAnchor horizontalAnchor(std::int32_t alignment) {
    switch (alignment) {
        case acAlignmentCenter:
        case acAlignmentMiddle:
        case acAlignmentTopCenter:
        case acAlignmentMiddleCenter:
        case acAlignmentBottomCenter:
            return BoxAnchor::Middle;
        case acAlignmentRight:
        case acAlignmentTopRight:
        case acAlignmentMiddleRight:
        case acAlignmentBottomRight:
            return BoxAnchor::End;
        default:
            return BoxAnchor::Start;
    }
}

// Down from the top: the top, the middle, or the end, which is the baseline for left, centre,
// right, aligned, fit and any value not listed (onBaseline) and the bottom below the descenders
// for the three bottom alignments.
constexpr BoxAnchor verticalAnchor(std::int32_t alignment) {
    switch (alignment) {
        case acAlignmentTopLeft:
        case acAlignmentTopCenter:
        case acAlignmentTopRight:
            return BoxAnchor::Start;
        case acAlignmentMiddle:
        case acAlignmentMiddleLeft:
        case acAlignmentMiddleCenter:
        case acAlignmentMiddleRight:
            return BoxAnchor::Middle;
        default:
            return BoxAnchor::End;
    }
}

// Whether a text whose vertical anchor is the end stands on its baseline rather than its bottom.
constexpr bool onBaseline(std::int32_t alignment) {
    return verticalAnchor(alignment) == BoxAnchor::End && alignment != acAlignmentBottomLeft &&
           alignment != acAlignmentBottomCenter && alignment != acAlignmentBottomRight;
}

}  // namespace quernel
