#include "textconv/text_codes.h"

#include <optional>
#include <unordered_set>

namespace quernel {

namespace {

enum class CodeKind { Unknown, Character, Underline, Overline };

struct Code {
    CodeKind kind = CodeKind::Unknown;
    std::size_t length = 2;  // an unknown code: its "%%", the rest is read as plain text
    char16_t character = 0;
};

bool startsCode(TextView s, std::size_t i) {
    return i + 1 < s.size() && s[i] == u'%' && s[i + 1] == u'%';
}

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The letters of the codes, in either case, as lower-case ASCII; 0 for anything else.
char16_t codeLetter(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + (u'a' - u'A'));
    return c >= u'a' && c <= u'z' ? c : 0;
}

// The code that starts at s[i], where startsCode(s, i), as AutoCAD reads it.
Code readCode(TextView s, std::size_t i) {
    if (i + 2 >= s.size()) return {};
    const char16_t c = s[i + 2];
    if (c == u'%') return {CodeKind::Character, 3, u'%'};
    switch (codeLetter(c)) {
        case u'c':
            return {CodeKind::Character, 3, kDiameterSign};
        case u'd':
            return {CodeKind::Character, 3, kDegreeSign};
        case u'p':
            return {CodeKind::Character, 3, kPlusMinusSign};
        case u'u':
            return {CodeKind::Underline, 3, 0};
        case u'o':
            return {CodeKind::Overline, 3, 0};
        default:
            break;
    }
    if (i + 4 < s.size() && isDigit(c) && isDigit(s[i + 3]) && isDigit(s[i + 4])) {
        const int n = (c - u'0') * 100 + (s[i + 3] - u'0') * 10 + (s[i + 4] - u'0');
        // Control characters (C0, DEL, C1) draw nothing one could type into a cell.
        if ((n >= 32 && n <= 126) || (n >= 160 && n <= 255))
            return {CodeKind::Character, 5, static_cast<char16_t>(n)};
    }
    return {};
}

bool isToggle(const Code& code) {
    return code.kind == CodeKind::Underline || code.kind == CodeKind::Overline;
}

// The code AutoCAD draws a typed symbol with: its letter, or 0.
char16_t symbolCode(char16_t c) {
    switch (c) {
        case kDiameterSign:
        case u'\u2205':  // ∅, what AutoCAD's own symbol menu puts in for the diameter
            return u'c';
        case kDegreeSign:
            return u'd';
        case kPlusMinusSign:
            return u'p';
        default:
            return 0;
    }
}

// The toggles that open and close a string, and whether any stand inside it.
struct Wrapping {
    TextView lead;
    TextView trail;
    bool inside = false;
};

Wrapping wrappingOf(TextView s) {
    std::size_t leadEnd = 0;
    std::size_t toggles = 0;
    while (startsCode(s, leadEnd) && isToggle(readCode(s, leadEnd))) {
        leadEnd += 3;
        ++toggles;
    }
    if (leadEnd == s.size()) {
        // Only toggles: the first half opens what the text will say, the rest closes it.
        const std::size_t open = (toggles + 1) / 2 * 3;
        return {s.substr(0, open), s.substr(open), false};
    }
    std::size_t runStart = std::string::npos;  // where the toggles that end the string so far begin
    std::vector<std::size_t> toggleAt;
    for (std::size_t i = leadEnd; i < s.size();) {
        if (startsCode(s, i)) {
            const Code code = readCode(s, i);
            if (isToggle(code)) {
                if (runStart == std::string::npos) runStart = i;
                toggleAt.push_back(i);
                i += code.length;
                continue;
            }
            runStart = std::string::npos;
            i += code.length;
            continue;
        }
        runStart = std::string::npos;
        ++i;
    }
    const std::size_t trailStart = runStart == std::string::npos ? s.size() : runStart;
    bool inside = false;
    for (const std::size_t at : toggleAt)
        inside = inside || at < trailStart;
    return {s.substr(0, leadEnd), s.substr(trailStart), inside};
}

bool holdsToggles(TextView s) {
    for (std::size_t i = 0; i < s.size();) {
        if (!startsCode(s, i)) {
            ++i;
            continue;
        }
        const Code code = readCode(s, i);
        if (isToggle(code)) return true;
        i += code.length;
    }
    return false;
}

// The cell's text as a TEXT string: typed symbols as their codes, the codes it holds as they
// stand. `closed`: something follows, so the string may not end inside a code.
Text encodeBody(TextView cell, bool closed) {
    Text out;
    out.reserve(cell.size() + 8);
    for (std::size_t i = 0; i < cell.size();) {
        const char16_t c = cell[i];
        if (startsCode(cell, i)) {
            if (i + 2 < cell.size()) {
                out.append(cell.substr(i, 3));
                i += 3;
            } else {
                // "%%" at the end draws as written; before what follows, written as two "%%%".
                out += closed ? u"%%%%%%" : u"%%";
                i += 2;
            }
            continue;
        }
        if (c == u'%') {
            const bool last = i + 1 == cell.size();
            const bool runsIntoCode = last ? closed : symbolCode(cell[i + 1]) != 0;
            out += runsIntoCode ? u"%%%" : u"%";
            ++i;
            continue;
        }
        if (const char16_t letter = symbolCode(c)) {
            out += u"%%";
            out += letter;
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

void toggle(std::optional<std::size_t>& open, std::vector<TextSpan>& spans, std::size_t at) {
    if (!open) {
        open = at;
        return;
    }
    if (at > *open) spans.push_back(TextSpan{*open, at});
    open.reset();
}

}  // namespace

bool hasTextCodes(TextView s) {
    return s.find(u"%%") != TextView::npos;
}

bool touchesTextCodes(TextView cell, TextView previous) {
    if (hasTextCodes(previous) || hasTextCodes(cell)) return true;
    for (const char16_t c : cell)
        if (symbolCode(c) != 0) return true;
    return false;
}

std::size_t textCodeLength(TextView s, std::size_t i) {
    if (!startsCode(s, i)) return 0;
    if (i + 2 >= s.size()) return 2;
    if (!isDigit(s[i + 2])) return 3;
    std::size_t n = 3;
    while (n < 5 && i + n < s.size() && isDigit(s[i + n]))
        ++n;
    return n;
}

DrawnText drawTextCodes(TextView s) {
    DrawnText d;
    d.text.reserve(s.size());
    std::optional<std::size_t> under, over;
    for (std::size_t i = 0; i < s.size();) {
        if (!startsCode(s, i)) {
            d.text += s[i++];
            continue;
        }
        const Code code = readCode(s, i);
        switch (code.kind) {
            case CodeKind::Character:
                d.text += code.character;
                break;
            case CodeKind::Underline:
                toggle(under, d.underline, d.text.size());
                break;
            case CodeKind::Overline:
                toggle(over, d.overline, d.text.size());
                break;
            case CodeKind::Unknown:
                d.text += u"%%";
                break;
        }
        i += code.length;
    }
    if (under) toggle(under, d.underline, d.text.size());
    if (over) toggle(over, d.overline, d.text.size());
    return d;
}

Text shownText(TextView s) {
    if (!hasTextCodes(s)) return Text(s);
    Text drawn = drawTextCodes(s).text;
    if (drawn.empty()) return Text(s);
    if (hasTextCodes(drawn) && drawTextCodes(drawn).text != drawn) return Text(s);
    return drawn;
}

namespace {

TextCodesString newTextCodesString(TextView cell, TextView previous, bool ownToggles) {
    if (ownToggles) return {encodeBody(cell, false), false};
    const Wrapping wrapping = wrappingOf(previous);
    if (wrapping.inside) return {encodeBody(cell, false), true};
    Text out(wrapping.lead);
    out += encodeBody(cell, !wrapping.trail.empty());
    out += wrapping.trail;
    return {std::move(out), false};
}

}  // namespace

TextCodesString textCodesString(TextView cell, TextView previous) {
    if (cell == previous || !touchesTextCodes(cell, previous)) return {Text(cell), false};
    const bool ownToggles = holdsToggles(cell);
    TextCodesString s = newTextCodesString(cell, previous, ownToggles);
    // Judged by what the new string draws, so that "∅12" for "%%C12" writes nothing.
    const DrawnText now = drawTextCodes(s.text);
    const DrawnText was = drawTextCodes(previous);
    if (now.text == was.text && (!ownToggles || now == was)) return {Text(previous), false};
    return s;
}

std::vector<Text> shownTexts(std::vector<Text> texts) {
    bool any = false;
    for (const Text& t : texts)
        any = any || hasTextCodes(t);
    if (!any) return texts;
    std::vector<Text> out;
    out.reserve(texts.size());  // no reallocation: `seen` looks into it
    std::unordered_set<TextView> seen;
    for (Text& t : texts) {
        Text shown = hasTextCodes(t) ? shownText(t) : std::move(t);
        if (seen.contains(shown)) continue;
        out.push_back(std::move(shown));
        seen.insert(out.back());
    }
    return out;
}

}  // namespace quernel
