#include "textconv/width_lists.h"

namespace quernel {

const std::array<TextView, 10> fullDigits = {
    u"０", u"１", u"２", u"３", u"４", u"５", u"６", u"７", u"８", u"９",
};

const std::array<TextView, 10> halfDigits = {
    u"0", u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9",
};

const std::array<TextView, 52> fullLetters = {
    u"Ａ", u"Ｂ", u"Ｃ", u"Ｄ", u"Ｅ", u"Ｆ", u"Ｇ", u"Ｈ", u"Ｉ", u"Ｊ", u"Ｋ", u"Ｌ", u"Ｍ",
    u"Ｎ", u"Ｏ", u"Ｐ", u"Ｑ", u"Ｒ", u"Ｓ", u"Ｔ", u"Ｕ", u"Ｖ", u"Ｗ", u"Ｘ", u"Ｙ", u"Ｚ",
    u"ａ", u"ｂ", u"ｃ", u"ｄ", u"ｅ", u"ｆ", u"ｇ", u"ｈ", u"ｉ", u"ｊ", u"ｋ", u"ｌ", u"ｍ",
    u"ｎ", u"ｏ", u"ｐ", u"ｑ", u"ｒ", u"ｓ", u"ｔ", u"ｕ", u"ｖ", u"ｗ", u"ｘ", u"ｙ", u"ｚ",
};

const std::array<TextView, 52> halfLetters = {
    u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H", u"I", u"J", u"K", u"L", u"M",
    u"N", u"O", u"P", u"Q", u"R", u"S", u"T", u"U", u"V", u"W", u"X", u"Y", u"Z",
    u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"j", u"k", u"l", u"m",
    u"n", u"o", u"p", u"q", u"r", u"s", u"t", u"u", u"v", u"w", u"x", u"y", u"z",
};

// Not code point order: the space sits between the apostrophe and the parentheses, the vertical
// line after the right brace and the backslash last.
const std::array<TextView, 33> fullSymbols = {
    u"！", u"\u201D", u"＃", u"＄", u"％", u"＆",     u"\u2019", u"\u3000", u"（", u"）", u"＊",
    u"＋", u"，",     u"－", u"．", u"／", u"：",     u"；",     u"＜",     u"＝", u"＞", u"？",
    u"＠", u"［",     u"］", u"＾", u"＿", u"\u2018", u"｛",     u"｝",     u"｜", u"～", u"￥",
};

const std::array<TextView, 33> halfSymbols = {
    u"!", u"\"", u"#", u"$", u"%", u"&", u"'", u" ", u"(", u")", u"*",
    u"+", u",",  u"-", u".", u"/", u":", u";", u"<", u"=", u">", u"?",
    u"@", u"[",  u"]", u"^", u"_", u"`", u"{", u"}", u"|", u"~", u"\\",
};

// The voiced and semi-voiced letters come first, so that a half-width pair such as U+FF76 U+FF9E
// is replaced whole before its base letter alone would be.
// clang-format off
const std::array<TextView, 84> fullKana = {
    u"ヴ",  // 0
    u"ガ", u"ギ", u"グ", u"ゲ", u"ゴ",  // 1-5
    u"ザ", u"ジ", u"ズ", u"ゼ", u"ゾ",  // 6-10
    u"ダ", u"ヂ", u"ヅ", u"デ", u"ド",  // 11-15
    u"バ", u"ビ", u"ブ", u"ベ", u"ボ",  // 16-20
    u"パ", u"ピ", u"プ", u"ペ", u"ポ",  // 21-25
    // the single letters, the prolonged sound mark and the corner brackets
    u"ヲ",  // 26
    u"ァ", u"ィ", u"ゥ", u"ェ", u"ォ",  // 27-31
    u"ャ", u"ュ", u"ョ",  // 32-34
    u"ッ",  // 35
    u"ー",  // 36
    u"ア", u"イ", u"ウ", u"エ", u"オ",  // 37-41
    u"カ", u"キ", u"ク", u"ケ", u"コ",  // 42-46
    u"サ", u"シ", u"ス", u"セ", u"ソ",  // 47-51
    u"タ", u"チ", u"ツ", u"テ", u"ト",  // 52-56
    u"ナ", u"ニ", u"ヌ", u"ネ", u"ノ",  // 57-61
    u"ハ", u"ヒ", u"フ", u"ヘ", u"ホ",  // 62-66
    u"マ", u"ミ", u"ム", u"メ", u"モ",  // 67-71
    u"ヤ", u"ユ", u"ヨ",  // 72-74
    u"ラ", u"リ", u"ル", u"レ", u"ロ",  // 75-79
    u"ワ",  // 80
    u"ン",  // 81
    u"「", u"」",  // 82-83
};

const std::array<TextView, 84> halfKana = {
    u"ｳ\uFF9E",  // 0
    u"ｶ\uFF9E", u"ｷ\uFF9E", u"ｸ\uFF9E", u"ｹ\uFF9E", u"ｺ\uFF9E",  // 1-5
    u"ｻ\uFF9E", u"ｼ\uFF9E", u"ｽ\uFF9E", u"ｾ\uFF9E", u"ｿ\uFF9E",  // 6-10
    u"ﾀ\uFF9E", u"ﾁ\uFF9E", u"ﾂ\uFF9E", u"ﾃ\uFF9E", u"ﾄ\uFF9E",  // 11-15
    u"ﾊ\uFF9E", u"ﾋ\uFF9E", u"ﾌ\uFF9E", u"ﾍ\uFF9E", u"ﾎ\uFF9E",  // 16-20
    u"ﾊ\uFF9F", u"ﾋ\uFF9F", u"ﾌ\uFF9F", u"ﾍ\uFF9F", u"ﾎ\uFF9F",  // 21-25
    // the single letters, the prolonged sound mark and the corner brackets
    u"ｦ",  // 26
    u"ｧ", u"ｨ", u"ｩ", u"ｪ", u"ｫ",  // 27-31
    u"ｬ", u"ｭ", u"ｮ",  // 32-34
    u"ｯ",  // 35
    u"ｰ",  // 36
    u"ｱ", u"ｲ", u"ｳ", u"ｴ", u"ｵ",  // 37-41
    u"ｶ", u"ｷ", u"ｸ", u"ｹ", u"ｺ",  // 42-46
    u"ｻ", u"ｼ", u"ｽ", u"ｾ", u"ｿ",  // 47-51
    u"ﾀ", u"ﾁ", u"ﾂ", u"ﾃ", u"ﾄ",  // 52-56
    u"ﾅ", u"ﾆ", u"ﾇ", u"ﾈ", u"ﾉ",  // 57-61
    u"ﾊ", u"ﾋ", u"ﾌ", u"ﾍ", u"ﾎ",  // 62-66
    u"ﾏ", u"ﾐ", u"ﾑ", u"ﾒ", u"ﾓ",  // 67-71
    u"ﾔ", u"ﾕ", u"ﾖ",  // 72-74
    u"ﾗ", u"ﾘ", u"ﾙ", u"ﾚ", u"ﾛ",  // 75-79
    u"ﾜ",  // 80
    u"ﾝ",  // 81
    u"｢", u"｣",  // 82-83
};
// clang-format on

}  // namespace quernel
