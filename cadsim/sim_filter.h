// AutoCAD's wild-card matching (wcmatch, acutWcMatch), which selection filters use on entity
// type names.
//
//   #  one digit            @  one letter            .  one character that is neither
//   *  any sequence         ?  any one character     ~  first in a pattern: anything but it
//   [...] one of the enclosed characters, a-z ranges; [~...] one character not enclosed
//   `  the next character literally                  ,  separates patterns (any may match)
//
// Inside brackets every character is literal; "]" first (or first after "~") and "-" first or
// last stand for themselves. Letters and digits are the ASCII ones; any other character counts
// as non-alphanumeric. Characters are compared as code points. A pattern with an unclosed
// bracket or a trailing reverse quote matches nothing (also under "~"). A leading "~" negates
// only the pattern it starts, not its comma-separated neighbours.
#pragma once

#include "common/text.h"

namespace quernel::cadsim {

enum class MatchCase { Sensitive, Insensitive };

// True when string matches pattern. wcmatch itself is case-sensitive; selection filters on
// entity types are not (ASCII letters are folded).
bool wcmatch(TextView string, TextView pattern, MatchCase matchCase = MatchCase::Sensitive);

}  // namespace quernel::cadsim
