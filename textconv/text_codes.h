// AutoCAD's control codes in the string of a TEXT: "%%c" (the diameter sign), "%%d" (degree),
// "%%p" (plus or minus), "%%%" (a percent sign), "%%nnn" (the character of number nnn) and the
// toggles "%%u" (underline) and "%%o" (overline), letters of either case. What a cell shows for
// such a string, and the string to write for what a cell says, so that an SHX font, which has
// no ⌀ of its own, draws it. MTEXT has codes of its own (mtext_string.h); these are TEXT's.
#pragma once

#include <cstddef>
#include <vector>

#include "common/text.h"

namespace quernel {

// What the three symbol codes draw, as a cell shows them.
inline constexpr char16_t kDiameterSign = u'\u2300';   // ⌀, %%c
inline constexpr char16_t kDegreeSign = u'\u00B0';     // °, %%d
inline constexpr char16_t kPlusMinusSign = u'\u00B1';  // ±, %%p

// Whether s holds "%%", with which every code begins. A string without it is drawn as it stands;
// finding that out is one scan of it.
bool hasTextCodes(TextView s);

// How many code units the code that starts at s[i] takes: "%%" and the character after it, or
// "%%" and up to three digits ("%%" alone at the end). 0 when no "%%" starts at i. For passing
// codes over untouched, whether AutoCAD knows them or not.
std::size_t textCodeLength(TextView s, std::size_t i);

// A stretch of a drawn text, [begin, end) in code units.
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

struct DrawnText {
    Text text;                        // the characters, without the toggles
    std::vector<TextSpan> underline;  // what "%%u" underlines (up to the next "%%u" or the end)
    std::vector<TextSpan> overline;   // the same for "%%o"
    friend bool operator==(const DrawnText&, const DrawnText&) = default;
};

// What AutoCAD draws for a TEXT string: each symbol code as its character, "%%nnn" as the
// character nnn (32 to 126 and 160 to 255, Latin-1), the toggles as the stretches they mark.
// "%%" before anything else (an unknown letter, fewer than three digits, a number beyond 255 or
// naming a control character, the end of the string) stays as written.
DrawnText drawTextCodes(TextView s);

// What a cell shows for a TEXT string: what AutoCAD draws, toggles left out. A string shows as
// written where its drawn text would, typed into a cell, mean something else ("%%%%d" draws
// "%%d", which typed is a degree sign) or would look empty (only toggles: an empty cell deletes
// its text). A string without "%%" shows as it stands.
Text shownText(TextView s);

struct TextCodesString {
    Text text;
    // `previous` had toggles inside it, not around the whole of it; they are gone now.
    bool droppedFormatting = false;
};

// The TEXT string to write for a cell that says `cell`, in place of the string `previous`:
// `previous` itself where the cell means what it draws (so "%%C10", "%%176" and "%%u" stay as
// they were written). Otherwise ⌀ (and ∅, the diameter of AutoCAD's own symbol menu) become
// "%%c", ° "%%d" and ± "%%p"; codes the cell holds ("%%c" typed, "%%k" kept) stay as they are,
// and a lone "%" that would run into a code is written "%%%". The toggles that open and close
// `previous` wrap the new string too, unless the cell holds toggles of its own; toggles inside
// `previous` are dropped, and said so. Other look-alikes (Ø, φ) are letters and stay as typed.
TextCodesString textCodesString(TextView cell, TextView previous);

// Whether textCodesString has anything to do: false when neither string holds "%%" and the cell
// no symbol that becomes a code, so that the cell is written as it stands. One scan of each.
bool touchesTextCodes(TextView cell, TextView previous);

// Cell texts as they show with their codes decoded (a typed "%%c10" as "⌀10"), each once, in
// the order of their first place.
std::vector<Text> shownTexts(std::vector<Text> texts);

}  // namespace quernel
