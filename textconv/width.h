// Width conversions of one cell text: the system's whole-string width mapping and the fixed
// list replacement. None of them fails: text that has nothing to convert comes back unchanged.
#pragma once

#include "common/text.h"
#include "textconv/width_lists.h"
#include "textconv/yield.h"

namespace quernel {

// Replaces, for each entry i of `from` in list order, every occurrence of from[i] by to[i]:
// exact code unit matching, left to right, without overlaps, and what one entry inserted is not
// scanned again by that entry (later entries do see it). `yield` is told of the progress after
// every entry. An empty from-entry matches nothing; entries past the end of the shorter list are
// ignored.
Text replaceByTable(TextView text, WidthList from, WidthList to, const Yield& yield = Yield());

// The whole text mapped to its half-width or full-width forms: LCMapStringW on Windows, our own
// table elsewhere (see width.cpp). Characters without a counterpart of the other width,
// surrogates and combining marks come back unchanged. Half-width voiced katakana take two code
// units, so the result may be longer (toHalfWidth) or shorter (toFullWidth) than the text.
Text toHalfWidth(TextView text);
Text toFullWidth(TextView text);

}  // namespace quernel
