/*
 * Keeps a record's drawing string and its cell text in step: contents is filled only where the two
 * differ, and empty contents means that sText serves as both. sameAsRecord and textStringFor build
 * the string with the same textCodesString call, so the pending check and the string to be written
 * agree.
 */
#include "cadlink/text_string.h"

#include <utility>

namespace quernel {

const Text& drawingString(const TQrnText& r) {
    return r.contents.empty() ? r.sText : r.contents.text();
}

void takeTextString(TQrnText& r, Text string, bool codes) {
    if (codes && hasTextCodes(string)) {
        Text shown = shownText(string);
        if (shown != string) {
            r.sText = std::move(shown);
            r.contents = std::move(string);
            return;
        }
    }
    r.sText = std::move(string);
    // Clears what an earlier string left, or drawingString would go on returning it.
    r.contents = Text();
}

void takeTextString(TextList& texts, std::size_t i, Text string, bool codes) {
    TQrnText r;
    takeTextString(r, std::move(string), codes);
    texts.setSText(i, std::move(r.sText));
    texts.setContents(i, r.contents.text());
}

bool sameAsRecord(const DrawingModel& m, const TQrnText& r, const Text& text) {
    if (text == r.sText) return true;
    if (!m.textCodes || r.kind != TextKind::Text || text.empty()) return false;
    const Text& string = drawingString(r);
    if (!touchesTextCodes(text, string)) return false;
    return textCodesString(text, string).text == string;
}

TextCodesString textStringFor(const DrawingModel& m, const TQrnText& r, const Text& text) {
    if (!m.textCodes) return {text, false};
    return textCodesString(text, drawingString(r));
}

}  // namespace quernel
