// The string of an MTEXT (a paragraph text): what it says once its formatting codes are gone, and
// the string that makes it say a given plain text again.
#pragma once

#include "common/text.h"

namespace quernel {

// The string of an MTEXT with its formatting removed: "\P" (paragraph) and "\N" (column break)
// become line feeds; "\\", "\{" and "\}" give the character itself and "\~" a no-break space;
// grouping braces, the switches "\L \l \O \o \K \k" and the codes that run to a semicolon
// ("\A1;", "\C5;", "\fArial|b0|i0;", "\H2.5x;", "\pi1;", "\Q15;", "\T1.2;", "\W0.8;") vanish;
// a stack "\S1/2;" ("^" and "#" too) reads "1/2". A backslash before anything else stays, with
// what follows it, as AutoCAD shows an unknown code.
Text mtextPlainText(TextView contents);

struct MTextString {
    Text contents;
    // The earlier string had formatting beyond a group around the whole text, which is gone now.
    bool droppedFormatting = false;
};

// The MTEXT string that shows `plain`: line feeds as "\P", a no-break space as "\~", and the
// backslash and the braces escaped. Formatting that wraps the whole of `previous` (leading font,
// height and colour codes, alone or in a group of braces around everything) wraps the new string
// too; any other formatting of `previous` is dropped and said so.
MTextString mtextString(TextView plain, TextView previous);

}  // namespace quernel
