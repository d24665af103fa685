#include "textconv/mtext_string.h"

#include <cstddef>

namespace quernel {

namespace {

bool runsToSemicolon(char16_t code) {
    switch (code) {
        case u'A':
        case u'C':
        case u'c':
        case u'F':
        case u'f':
        case u'H':
        case u'h':
        case u'Q':
        case u'q':
        case u'T':
        case u't':
        case u'W':
        case u'w':
        case u'p':
            return true;
        default:
            return false;
    }
}

bool isSwitch(char16_t code) {
    switch (code) {
        case u'L':
        case u'l':
        case u'O':
        case u'o':
        case u'K':
        case u'k':
            return true;
        default:
            return false;
    }
}

// A stack's body, up to its semicolon (or the end): the numerator and the denominator joined by
// a slash, escaped characters as themselves. `i` is left after the semicolon.
Text stackText(TextView s, std::size_t& i) {
    Text out;
    bool split = false;
    while (i < s.size() && s[i] != u';') {
        const char16_t c = s[i++];
        if (c == u'\\' && i < s.size()) {
            out += s[i++];
        } else if (!split && (c == u'^' || c == u'/' || c == u'#')) {
            out += u'/';
            split = true;
        } else {
            out += c;
        }
    }
    if (i < s.size()) ++i;  // the semicolon
    return out;
}

// Whether the code runs to a semicolon and sets what the whole text would keep: font, height,
// colour.
bool isWrappingCode(char16_t code) {
    switch (code) {
        case u'F':
        case u'f':
        case u'H':
        case u'h':
        case u'C':
        case u'c':
            return true;
        default:
            return false;
    }
}

// The leading font, height and colour codes of s, from i on: where they end.
std::size_t skipWrappingCodes(TextView s, std::size_t i) {
    while (i + 1 < s.size() && s[i] == u'\\' && isWrappingCode(s[i + 1])) {
        const std::size_t semicolon = s.find(u';', i + 2);
        if (semicolon == TextView::npos) break;
        i = semicolon + 1;
    }
    return i;
}

// The index of the brace that closes the one at `open`, or npos.
std::size_t closingBrace(TextView s, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == u'\\') {
            ++i;  // an escaped character, or a code letter
        } else if (s[i] == u'{') {
            ++depth;
        } else if (s[i] == u'}' && --depth == 0) {
            return i;
        }
    }
    return TextView::npos;
}

// Whether s holds a formatting code or a group: anything that the plain text does not show as
// written, other than the escapes mtextString writes itself.
bool hasFormatting(TextView s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'{' || s[i] == u'}') return true;
        if (s[i] != u'\\' || i + 1 == s.size()) continue;
        const char16_t code = s[++i];
        if (code != u'P' && code != u'\\' && code != u'{' && code != u'}' && code != u'~')
            return true;
    }
    return false;
}

}  // namespace

Text mtextPlainText(TextView s) {
    Text out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const char16_t c = s[i++];
        if (c == u'{' || c == u'}') continue;
        if (c != u'\\' || i == s.size()) {
            out += c;
            continue;
        }
        const char16_t code = s[i++];
        if (code == u'P' || code == u'N') {
            out += u'\n';
        } else if (code == u'\\' || code == u'{' || code == u'}') {
            out += code;
        } else if (code == u'~') {
            out += u'\u00A0';
        } else if (isSwitch(code)) {
            // underline, overline, strike-through on or off: nothing to show
        } else if (code == u'S') {
            out += stackText(s, i);
        } else if (runsToSemicolon(code)) {
            while (i < s.size() && s[i] != u';')
                ++i;
            if (i < s.size()) ++i;
        } else {
            out += u'\\';
            out += code;
        }
    }
    return out;
}

MTextString mtextString(TextView plain, TextView previous) {
    // The wrapping part of the earlier string: "{" and the leading codes up to the body, and
    // the brace that closes the group when it closes at the very end.
    TextView head, tail, body = previous;
    if (!previous.empty() && previous.front() == u'{' &&
        closingBrace(previous, 0) == previous.size() - 1) {
        const std::size_t codesEnd = skipWrappingCodes(previous, 1);
        if (codesEnd > 1) {
            head = previous.substr(0, codesEnd);
            tail = previous.substr(previous.size() - 1);
            body = previous.substr(codesEnd, previous.size() - 1 - codesEnd);
        }
    } else {
        const std::size_t codesEnd = skipWrappingCodes(previous, 0);
        head = previous.substr(0, codesEnd);
        body = previous.substr(codesEnd);
    }

    MTextString out;
    out.droppedFormatting = hasFormatting(body);
    out.contents.reserve(head.size() + plain.size() + tail.size());
    out.contents += head;
    for (const char16_t c : plain) {
        switch (c) {
            case u'\n':
                out.contents += u"\\P";
                break;
            case u'\\':
                out.contents += u"\\\\";
                break;
            case u'{':
                out.contents += u"\\{";
                break;
            case u'}':
                out.contents += u"\\}";
                break;
            case u'\u00A0':
                out.contents += u"\\~";
                break;
            default:
                out.contents += c;
        }
    }
    out.contents += tail;
    return out;
}

}  // namespace quernel
