#include "cadsim/sim_filter.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quernel::cadsim {

namespace {

std::u32string toCodePoints(TextView s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            out.push_back(c);  // an unpaired surrogate stands for itself
        }
    }
    return out;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isLetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
char32_t upper(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - U'a' + U'A' : c;
}
char32_t lower(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

struct Token {
    enum Kind { Literal, Any, Star, Digit, Letter, NonAlnum, Class } kind = Literal;
    char32_t c = 0;
    bool negated = false;                               // [~...]
    std::vector<std::pair<char32_t, char32_t>> ranges;  // [...]: single characters are a-a
};

struct Pattern {
    bool negated = false;  // leading ~
    std::vector<Token> tokens;
};

// Splits at commas that are neither escaped nor inside brackets.
std::vector<std::u32string> splitAlternatives(const std::u32string& p) {
    std::vector<std::u32string> out(1);
    bool inClass = false;
    std::size_t classStart = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (inClass) {
            out.back().push_back(c);
            // "]" right after "[" or "[~" is a member, not the end.
            const bool first = i == classStart || (i == classStart + 1 && p[classStart] == U'~');
            if (c == U']' && !first) inClass = false;
            continue;
        }
        if (c == U'`') {
            out.back().push_back(c);
            if (i + 1 < p.size()) out.back().push_back(p[++i]);
            continue;
        }
        if (c == U',') {
            out.emplace_back();
            continue;
        }
        out.back().push_back(c);
        if (c == U'[') {
            inClass = true;
            classStart = i + 1;
        }
    }
    return out;
}

// Null for a malformed pattern.
std::optional<Pattern> parse(const std::u32string& p) {
    Pattern out;
    std::size_t i = 0;
    if (!p.empty() && p[0] == U'~') {
        out.negated = true;
        i = 1;
    }
    while (i < p.size()) {
        const char32_t c = p[i++];
        Token t;
        switch (c) {
            case U'#':
                t.kind = Token::Digit;
                break;
            case U'@':
                t.kind = Token::Letter;
                break;
            case U'.':
                t.kind = Token::NonAlnum;
                break;
            case U'*':
                t.kind = Token::Star;
                break;
            case U'?':
                t.kind = Token::Any;
                break;
            case U'`':
                if (i >= p.size()) return std::nullopt;
                t.c = p[i++];
                break;
            case U'[': {
                t.kind = Token::Class;
                if (i < p.size() && p[i] == U'~') {
                    t.negated = true;
                    ++i;
                }
                const std::size_t first = i;
                bool closed = false;
                while (i < p.size()) {
                    const char32_t m = p[i];
                    if (m == U']' && i != first) {
                        closed = true;
                        ++i;
                        break;
                    }
                    if (i + 2 < p.size() && p[i + 1] == U'-' && p[i + 2] != U']') {
                        t.ranges.emplace_back(m, p[i + 2]);
                        i += 3;
                    } else {
                        t.ranges.emplace_back(m, m);
                        ++i;
                    }
                }
                if (!closed) return std::nullopt;
                break;
            }
            default:
                t.c = c;
                break;
        }
        out.tokens.push_back(std::move(t));
    }
    return out;
}

bool inRanges(const Token& t, char32_t c) {
    for (const auto& [lo, hi] : t.ranges) {
        if (lo <= c && c <= hi) return true;
    }
    return false;
}

bool matchOne(const Token& t, char32_t c, MatchCase mc) {
    const bool fold = mc == MatchCase::Insensitive;
    switch (t.kind) {
        case Token::Literal:
            return fold ? upper(t.c) == upper(c) : t.c == c;
        case Token::Any:
            return true;
        case Token::Digit:
            return isDigit(c);
        case Token::Letter:
            return isLetter(c);
        case Token::NonAlnum:
            return !isDigit(c) && !isLetter(c);
        case Token::Class: {
            bool in = inRanges(t, c);
            if (!in && fold) in = inRanges(t, upper(c)) || inRanges(t, lower(c));
            return in != t.negated;
        }
        case Token::Star:
            break;
    }
    return false;
}

// Linear in practice: on a mismatch only the most recent star is widened, which is enough
// because every other token consumes exactly one character.
bool matchTokens(const std::vector<Token>& tokens, const std::u32string& s, MatchCase mc) {
    std::size_t ti = 0, si = 0;
    std::size_t starToken = std::u32string::npos, starText = 0;
    while (si < s.size()) {
        if (ti < tokens.size() && tokens[ti].kind == Token::Star) {
            starToken = ti++;
            starText = si;
        } else if (ti < tokens.size() && matchOne(tokens[ti], s[si], mc)) {
            ++ti;
            ++si;
        } else if (starToken != std::u32string::npos) {
            ti = starToken + 1;
            si = ++starText;
        } else {
            return false;
        }
    }
    while (ti < tokens.size() && tokens[ti].kind == Token::Star)
        ++ti;
    return ti == tokens.size();
}

}  // namespace

bool wcmatch(TextView string, TextView pattern, MatchCase matchCase) {
    const std::u32string s = toCodePoints(string);
    for (const std::u32string& alt : splitAlternatives(toCodePoints(pattern))) {
        const std::optional<Pattern> p = parse(alt);
        if (!p) continue;
        if (matchTokens(p->tokens, s, matchCase) != p->negated) return true;
    }
    return false;
}

}  // namespace quernel::cadsim
