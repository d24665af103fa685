// A TEXT record's two strings: the one the drawing holds and the one its cell shows, which differ
// where AutoCAD's codes ("%%c10") are shown as what they draw ("⌀10"). The acquisition fills a
// record here, the pending rule and the write-back ask here whether a cell asks for a change and
// what string makes it; the codes themselves are textconv/text_codes.h's.
#pragma once

#include <cstddef>

#include "table/model.h"
#include "textconv/text_codes.h"

namespace quernel {

// The string the drawing holds for the record's text (an MTEXT's with its formatting codes).
const Text& drawingString(const TQrnText& r);

// Fills a TEXT record from the string read from its text (or written to it): with `codes`, the
// cell text is what AutoCAD draws and the string is kept beside it where the two differ; else
// the string is the cell text. A string without "%%" costs one scan.
void takeTextString(TQrnText& r, Text string, bool codes);
void takeTextString(TextList& texts, std::size_t i, Text string, bool codes);

// Whether a cell line that says `text` asks for nothing to be written to record r: it says what
// the cell showed, or (a TEXT of a model read with its codes shown) it means what the text draws
// ("%%C10" or "∅10" for "%%c10").
bool sameAsRecord(const DrawingModel& m, const TQrnText& r, const Text& text);

// The string that makes record r's TEXT say `text`: with the model's codes shown, symbols as
// codes and the toggles around the old string around the new one; else `text` as it stands.
TextCodesString textStringFor(const DrawingModel& m, const TQrnText& r, const Text& text);

}  // namespace quernel
