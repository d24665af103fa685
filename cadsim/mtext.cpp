#include "cadsim/mtext.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace quernel::cadsim {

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

std::optional<double> number(const std::string& value) {
    const char* begin = value.data();
    const char* end = begin + value.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
        --end;
    if (begin < end && *begin == '+') ++begin;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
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

bool isMText(const Entity& e) {
    return e.type == "MTEXT";
}

MTextProperties readMTextProperties(const Entity& e, DxfTextCodec& codec) {
    MTextProperties m;
    Text last;  // group 1 ends the string, after any number of groups 3
    bool columns = false;
    double dirX = 0, dirY = 0;
    bool inDictionary = false;
    for (std::size_t k = 1; k < e.groups.size(); ++k) {
        const Group& g = e.groups[k];
        if (g.code == 0 || g.code == 101) break;  // the next entity, or embedded object data
        if (g.code == 102) {
            // "{ACAD_XDICTIONARY" ... "}": application data with codes of its own
            inDictionary = !g.value.empty() && g.value[0] == '{';
            continue;
        }
        if (inDictionary || g.code >= 1000) continue;
        if (g.code == 1 || g.code == 3) {
            const Text part = codec.decode(g.value);
            if (g.code == 3) {
                m.contents += part;
            } else {
                last = part;
            }
            continue;
        }
        if (g.code == 75) columns = true;  // from here group 50 is a column height
        const std::optional<double> v = number(g.value);
        if (!v) continue;
        switch (g.code) {
            case 10:
            case 20:
            case 30:
                m.insertion[static_cast<std::size_t>(g.code / 10 - 1)] = *v;
                break;
            case 40:
                m.height = *v;
                break;
            case 41:
                m.width = *v > 0 ? *v : 0;
                break;
            case 44:
                if (*v > 0) m.lineSpacing = *v;
                break;
            case 71:
                if (*v >= 1 && *v <= 9 && *v == std::floor(*v))
                    m.attachment = static_cast<std::int32_t>(*v);
                break;
            case 11:
                dirX = *v;
                break;
            case 21:
                dirY = *v;
                if (dirX != 0 || dirY != 0) m.rotation = std::atan2(dirY, dirX);
                break;
            case 50:
                if (!columns) m.rotation = *v;
                break;
            default:
                break;
        }
    }
    m.contents += last;
    return m;
}

}  // namespace quernel::cadsim
