// Where a text's box lies, estimated from how it is placed, its height, its width factor and its
// string, for when the CAD reports no extent of its own: the CAD link places a text whose point
// lies on a border by the middle of this box, and the simulated CAD answers GetBoundingBox with it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "cadlink/text_alignment.h"
#include "common/point.h"
#include "common/text.h"

namespace quernel {

// Lower left and upper right.
struct TextBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double midX() const { return x0 / 2 + x1 / 2; }
    double midY() const { return y0 / 2 + y1 / 2; }
};

// A string's widest line in character heights: a full-width character one, any other 0.7 (about
// what CAD fonts give a letter, a digit or a half-width kana), a surrogate pair once.
inline double textEms(TextView text) {
    double widest = 0, line = 0;
    for (const char16_t ch : text) {
        if (ch == u'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        if (ch >= 0xDC00 && ch <= 0xDFFF) continue;
        line += (ch < 0x0100 || (ch >= 0xFF61 && ch <= 0xFF9F)) ? 0.7 : 1.0;
    }
    return std::max(widest, line);
}

namespace detail {

// The box around a rectangle given in the text's own axes (along from its point, up from it),
// turned by `angle` about the point.
inline std::optional<TextBox> turnedBox(double x, double y, double along0, double along1,
                                        double up0, double up1, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    TextBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const double a : {along0, along1}) {
        for (const double u : {up0, up1}) {
            const double px = x + a * c - u * s, py = y + a * s + u * c;
            b.x0 = std::min(b.x0, px);
            b.x1 = std::max(b.x1, px);
            b.y0 = std::min(b.y0, py);
            b.y1 = std::max(b.y1, py);
        }
    }
    if (!std::isfinite(b.x0) || !std::isfinite(b.x1) || !std::isfinite(b.y0) ||
        !std::isfinite(b.y1))
        return std::nullopt;
    return b;
}

// Where an anchor sits along a length, from its start.
inline double anchorAt(BoxAnchor anchor, double length) {
    return anchor == BoxAnchor::Start ? 0 : anchor == BoxAnchor::Middle ? length / 2 : length;
}

}  // namespace detail

// A single-line text's box from its alignment (AcAlignment), its point (the insertion point of a
// left, aligned or fit text, else the alignment point), the second point of an aligned or fit
// one, its height, width factor and rotation (radians): the capitals' band over the baseline (a
// third of the height below it for the descenders of the bottom alignments). Nothing for a height
// of 0 or one that is not a number; a negative height counts as its size, a width factor that is
// not a positive number as 1.
inline std::optional<TextBox> estimatedTextBox(std::int32_t alignment, const Point3& point,
                                               const Point3& second, double height,
                                               double widthFactor, double rotation, TextView text) {
    const double h = std::fabs(height);
    if (!(h > 0) || !std::isfinite(h) || !std::isfinite(point[0]) || !std::isfinite(point[1]))
        return std::nullopt;
    if (!(widthFactor > 0) || !std::isfinite(widthFactor)) widthFactor = 1;
    if (!std::isfinite(rotation)) rotation = 0;
    if (twoPointAlignment(alignment) && std::isfinite(second[0]) && std::isfinite(second[1])) {
        const double dx = second[0] - point[0], dy = second[1] - point[1];
        const double length = std::hypot(dx, dy);
        if (length > 0)
            return detail::turnedBox(point[0], point[1], 0, length, 0, h, std::atan2(dy, dx));
    }
    const double width = textEms(text) * h * widthFactor;
    const double left = -detail::anchorAt(horizontalAnchor(alignment), width);
    double base = 0;  // the baseline, up from the point
    switch (verticalAnchor(alignment)) {
        case BoxAnchor::Start:
            base = -h;
            break;
        case BoxAnchor::Middle:
            base = -h / 2;
            break;
        case BoxAnchor::End:
            base = onBaseline(alignment) ? 0 : h / 3;
            break;
    }
    return detail::turnedBox(point[0], point[1], left, left + width, base, base + h, rotation);
}

// An MTEXT's box from its attachment point (1 top left to 9 bottom right), insertion point,
// character height, frame width (0: none; its lines then run as long as they are), rotation and
// plain text (paragraphs as line feeds), its lines 5/3 of the height apart.
inline std::optional<TextBox> estimatedMTextBox(std::int32_t attachment, const Point3& insertion,
                                                double height, double frameWidth, double rotation,
                                                TextView plain) {
    const double h = std::fabs(height);
    if (!(h > 0) || !std::isfinite(h) || !std::isfinite(insertion[0]) ||
        !std::isfinite(insertion[1]))
        return std::nullopt;
    if (!std::isfinite(rotation)) rotation = 0;
    double width = textEms(plain) * h;
    if (frameWidth > 0 && std::isfinite(frameWidth)) width = std::min(width, frameWidth);
    const auto lines = static_cast<double>(std::count(plain.begin(), plain.end(), u'\n') + 1);
    const double tall = h + (lines - 1) * h * 5 / 3;
    const std::int32_t as = alignmentOfAttachment(attachment);
    const double left = -detail::anchorAt(horizontalAnchor(as), width);
    const double top = detail::anchorAt(verticalAnchor(as), tall);
    return detail::turnedBox(insertion[0], insertion[1], left, left + width, top - tall, top,
                             rotation);
}

}  // namespace quernel
