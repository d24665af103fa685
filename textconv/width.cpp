#include "textconv/width.h"

#include <algorithm>
#include <array>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>

#include <climits>
#endif

namespace quernel {

namespace {

// Which code units a text may hold, by their low byte: a cheap over-estimate. A clear bit proves
// the code unit absent, so an entry whose first code unit falls on a clear bit cannot match and
// costs no scan; most entries of a list are absent from a short cell. The low byte keeps each
// of the katakana, full-width and ASCII blocks free of collisions within itself.
class UnitSet {
  public:
    explicit UnitSet(TextView text) { add(text); }
    void add(TextView text) {
        for (char16_t c : text)
            bits_[(c >> 6) & 3u] |= std::uint64_t{1} << (c & 63u);
    }
    bool mayHold(char16_t c) const { return (bits_[(c >> 6) & 3u] >> (c & 63u)) & 1u; }

  private:
    std::array<std::uint64_t, 4> bits_{};
};

// Every occurrence of `from` in `text` replaced by `to`, left to right and without overlaps; the
// scan resumes after the replaced occurrence, so the inserted text is not looked at again.
// `scratch` is reused between entries so that a cell costs no allocation per entry.
bool replaceAll(Text& text, TextView from, TextView to, Text& scratch) {
    std::size_t pos = TextView(text).find(from);
    if (pos == TextView::npos) return false;
    if (from.size() == 1 && to.size() == 1) {
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(pos), text.end(), from[0], to[0]);
        return true;
    }
    scratch.clear();
    std::size_t last = 0;
    do {
        scratch.append(text, last, pos - last);
        scratch.append(to);
        last = pos + from.size();
        pos = TextView(text).find(from, last);
    } while (pos != TextView::npos);
    scratch.append(text, last, Text::npos);
    text.swap(scratch);
    return true;
}

}  // namespace

Text replaceByTable(TextView text, WidthList from, WidthList to, const Yield& yield) {
    Text result(text);
    Text scratch;
    UnitSet present(result);
    const std::size_t count = std::min(from.size(), to.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TextView entry = from[i];
        if (entry.empty() || !present.mayHold(entry.front())) {
            yield(1);
            continue;
        }
        // Units only ever join the set: one that a replacement removed may still be elsewhere.
        if (replaceAll(result, entry, to[i], scratch)) present.add(to[i]);
        yield(result.size() + 1);
    }
    return result;
}

#ifdef _WIN32

namespace {

// LCMapStringW twice, as the system wants it: once for the length, once to convert. A failing
// call gives the text back unchanged: an empty result would empty the user's cell.
Text mapWidth(TextView text, DWORD flag) {
    if (text.empty()) return Text();
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return Text(text);
    const auto* source = reinterpret_cast<LPCWSTR>(text.data());
    const int sourceLength = static_cast<int>(text.size());
    int length = LCMapStringW(LOCALE_SYSTEM_DEFAULT, flag, source, sourceLength, nullptr, 0);
    if (length <= 0) return Text(text);
    Text result(static_cast<std::size_t>(length), u'\0');
    length = LCMapStringW(LOCALE_SYSTEM_DEFAULT, flag, source, sourceLength,
                          reinterpret_cast<LPWSTR>(result.data()), length);
    if (length <= 0) return Text(text);
    result.resize(static_cast<std::size_t>(length));
    return result;
}

}  // namespace

Text toHalfWidth(TextView text) {
    return mapWidth(text, LCMAP_HALFWIDTH);
}

Text toFullWidth(TextView text) {
    return mapWidth(text, LCMAP_FULLWIDTH);
}

#else

namespace {

// Our own width mapping, because LCMapStringW exists on Windows only. It covers the characters
// that a Japanese table holds in both widths, mapped as LCMapStringW maps them:
//
//   U+0021..U+007E  <->  U+FF01..U+FF5E   ASCII and its FULLWIDTH forms, one for one, so the
//                                         backslash goes with U+FF3C (not the yen sign), ~ with
//                                         U+FF5E, " with U+FF02 and ' with U+FF07
//   U+0020          <->  U+3000           space and ideographic space
//   U+FFE0..U+FFE6  <->  kFullSigns       the FULLWIDTH signs: cent, pound, not, macron,
//                                         broken bar, yen, won
//   U+FF61..U+FF9F  <->  kHalfKatakana    half-width katakana, the Japanese full stop, corner
//                                         brackets, comma, middle dot, prolonged sound mark and
//                                         the two sound marks
//   base U+FF9E/U+FF9F <-> kVoicing       a voiced or semi-voiced katakana is two half-width
//                                         code units; going full-width, a pair is composed
//                                         wherever a composed letter exists
//
// Everything else, hiragana, ヮ ヰ ヱ ヵ ヶ (no half-width form), surrogates and combining marks
// included, is passed through unchanged. A half-width sound mark that follows a letter without
// a voiced form becomes the full-width sound mark on its own.

constexpr char16_t kHalfKatakanaFirst = 0xFF61;
constexpr char16_t kHalfVoicedMark = 0xFF9E;
constexpr char16_t kHalfSemiVoicedMark = 0xFF9F;

// The full-width form of U+FF61 + i.
constexpr std::array<char16_t, 63> kHalfKatakana = {
    u'\u3002', u'\u300C', u'\u300D', u'\u3001', u'\u30FB',         // 。「」、・
    u'ヲ',     u'ァ',     u'ィ',     u'ゥ',     u'ェ',     u'ォ',  // U+FF66..
    u'ャ',     u'ュ',     u'ョ',     u'ッ',     u'ー',             // U+FF6C..
    u'ア',     u'イ',     u'ウ',     u'エ',     u'オ',             // U+FF71..
    u'カ',     u'キ',     u'ク',     u'ケ',     u'コ',             // U+FF76..
    u'サ',     u'シ',     u'ス',     u'セ',     u'ソ',             // U+FF7B..
    u'タ',     u'チ',     u'ツ',     u'テ',     u'ト',             // U+FF80..
    u'ナ',     u'ニ',     u'ヌ',     u'ネ',     u'ノ',             // U+FF85..
    u'ハ',     u'ヒ',     u'フ',     u'ヘ',     u'ホ',             // U+FF8A..
    u'マ',     u'ミ',     u'ム',     u'メ',     u'モ',             // U+FF8F..
    u'ヤ',     u'ユ',     u'ヨ',                                   // U+FF94..
    u'ラ',     u'リ',     u'ル',     u'レ',     u'ロ',             // U+FF97..
    u'ワ',     u'ン',     u'\u309B', u'\u309C',                    // U+FF9C..U+FF9F
};

struct Voicing {
    char16_t base;
    char16_t voiced;
    char16_t semiVoiced;  // 0: none
};

// The letters that take a sound mark and have a composed form with it.
constexpr std::array<Voicing, 23> kVoicing = {{
    {u'ウ', u'ヴ', 0},     {u'カ', u'ガ', 0},     {u'キ', u'ギ', 0},     {u'ク', u'グ', 0},
    {u'ケ', u'ゲ', 0},     {u'コ', u'ゴ', 0},     {u'サ', u'ザ', 0},     {u'シ', u'ジ', 0},
    {u'ス', u'ズ', 0},     {u'セ', u'ゼ', 0},     {u'ソ', u'ゾ', 0},     {u'タ', u'ダ', 0},
    {u'チ', u'ヂ', 0},     {u'ツ', u'ヅ', 0},     {u'テ', u'デ', 0},     {u'ト', u'ド', 0},
    {u'ハ', u'バ', u'パ'}, {u'ヒ', u'ビ', u'ピ'}, {u'フ', u'ブ', u'プ'}, {u'ヘ', u'ベ', u'ペ'},
    {u'ホ', u'ボ', u'ポ'}, {u'ワ', u'ヷ', 0},     {u'ヲ', u'ヺ', 0},
}};

// The half-width form of U+3000 + i, derived from the two tables above so that the two
// directions cannot disagree: one or two code units, first == 0 when there is none.
struct HalfForm {
    char16_t first = 0;
    char16_t second = 0;
};

constexpr char16_t kCjkFirst = 0x3000;

constexpr std::array<HalfForm, 256> kHalfOfCjk = [] {
    std::array<HalfForm, 256> table{};
    table[0] = {u' ', 0};
    for (std::size_t i = 0; i < kHalfKatakana.size(); ++i)
        table[kHalfKatakana[i] - kCjkFirst] = {static_cast<char16_t>(kHalfKatakanaFirst + i), 0};
    for (const Voicing& v : kVoicing) {
        const char16_t base = table[v.base - kCjkFirst].first;
        table[v.voiced - kCjkFirst] = {base, kHalfVoicedMark};
        if (v.semiVoiced != 0) table[v.semiVoiced - kCjkFirst] = {base, kHalfSemiVoicedMark};
    }
    return table;
}();

// The half-width form of U+FFE0 + i.
constexpr char16_t kFullSignFirst = 0xFFE0;
constexpr std::array<char16_t, 7> kFullSigns = {0x00A2, 0x00A3, 0x00AC, 0x00AF,
                                                0x00A6, 0x00A5, 0x20A9};

constexpr char16_t kFullAsciiFirst = 0xFF01;
constexpr char16_t kFullAsciiLast = 0xFF5E;
constexpr char16_t kAsciiToFull = kFullAsciiFirst - u'!';

// The composed letter of a full-width base and a half-width sound mark, or 0.
char16_t composed(char16_t base, char16_t mark) {
    for (const Voicing& v : kVoicing)
        if (v.base == base) return mark == kHalfVoicedMark ? v.voiced : v.semiVoiced;
    return 0;
}

}  // namespace

Text toHalfWidth(TextView text) {
    Text result;
    result.reserve(text.size());
    for (char16_t c : text) {
        if (c >= kFullAsciiFirst && c <= kFullAsciiLast) {
            result.push_back(static_cast<char16_t>(c - kAsciiToFull));
        } else if (c >= kFullSignFirst &&
                   static_cast<std::size_t>(c - kFullSignFirst) < kFullSigns.size()) {
            result.push_back(kFullSigns[c - kFullSignFirst]);
        } else if (c >= kCjkFirst && static_cast<std::size_t>(c - kCjkFirst) < kHalfOfCjk.size() &&
                   kHalfOfCjk[c - kCjkFirst].first != 0) {
            const HalfForm& half = kHalfOfCjk[c - kCjkFirst];
            result.push_back(half.first);
            if (half.second != 0) result.push_back(half.second);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

Text toFullWidth(TextView text) {
    Text result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u' ') {
            result.push_back(kCjkFirst);
        } else if (c >= u'!' && c <= u'~') {
            result.push_back(static_cast<char16_t>(c + kAsciiToFull));
        } else if (c >= kHalfKatakanaFirst &&
                   static_cast<std::size_t>(c - kHalfKatakanaFirst) < kHalfKatakana.size()) {
            const char16_t full = kHalfKatakana[c - kHalfKatakanaFirst];
            const char16_t next = i + 1 < text.size() ? text[i + 1] : 0;
            const char16_t letter = (next == kHalfVoicedMark || next == kHalfSemiVoicedMark)
                                        ? composed(full, next)
                                        : char16_t{0};
            if (letter != 0) {
                result.push_back(letter);
                ++i;
            } else {
                result.push_back(full);
            }
        } else if (const auto* sign = std::find(kFullSigns.begin(), kFullSigns.end(), c);
                   sign != kFullSigns.end()) {
            result.push_back(static_cast<char16_t>(kFullSignFirst + (sign - kFullSigns.begin())));
        } else {
            result.push_back(c);
        }
    }
    return result;
}

#endif

}  // namespace quernel
