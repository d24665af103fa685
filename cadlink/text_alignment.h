// A text's justification as AutoCAD's automation reports it (Alignment), and which of its two
// points places it; an MTEXT's attachment point as the same kind of value. The CAD link, the
// simulated CAD and its drawing window share these.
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

}  // namespace quernel
