#include "dxf/dxf_message.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quernel::dxf {

namespace {

struct Shape {
    std::string_view english;  // "{}" stands for a part taken over as it is
    std::string_view japanese;
};

// Every message the reader and the writer make, after the "line N: " in front of some.
constexpr std::array kShapes{
    Shape{"group code expected, found '{}'", "グループコードの行に「{}」とあります"},
    Shape{"invalid group code {}", "グループコード {} は DXF にありません"},
    Shape{"value of group code {} expected, found end of file",
          "グループコード {} の値の前でファイルが終わっています"},
    Shape{"binary DXF is not supported", "バイナリ形式の DXF は読めません"},
    Shape{"the file is empty, not a DXF drawing", "ファイルが空です（DXF 図面ではありません）"},
    Shape{"a section (0 SECTION) expected, found group code {}",
          "セクション（0 SECTION）があるべき所にグループコード {} があります"},
    Shape{"SECTION or EOF expected, found '{}'", "SECTION か EOF があるべき所に「{}」があります"},
    Shape{"section name expected, found end of file", "セクション名の前でファイルが終わっています"},
    Shape{"section name (group code 2) expected, found group code {}",
          "セクション名（グループコード 2）があるべき所にグループコード {} があります"},
    Shape{"end of file inside section {} (ENDSEC missing)",
          "セクション {} の途中でファイルが終わっています（ENDSEC がありません）"},
    Shape{"ENDSEC expected before '{}'", "「{}」の前に ENDSEC がありません"},
    Shape{"number out of range for group code {}: '{}'",
          "グループコード {} の数値「{}」が扱える範囲を超えています"},
    Shape{"number expected for group code {}, found '{}'",
          "グループコード {} には数値が入るはずですが「{}」とあります"},
    Shape{"not a finite number for group code {}: '{}'",
          "グループコード {} の値「{}」は有限の数ではありません"},
    Shape{"integer expected for group code {}, found '{}'",
          "グループコード {} には整数が入るはずですが「{}」とあります"},
    Shape{"a value of group code {} holds a line break and cannot be written",
          "グループコード {} の値に改行が含まれているため書き込めません"},
    Shape{"cannot open '{}': is a folder", "「{}」はフォルダーなので開けません"},
    Shape{"cannot open '{}': {}", "「{}」を開けません（{}）"},
    Shape{"cannot read '{}'", "「{}」を読めません"},
    Shape{"cannot write '{}': {}", "「{}」に書き込めません（{}）"},
};

// The system's reasons that a file operation gives most often (as the C library words them).
constexpr std::array kReasons{
    Shape{"No such file or directory", "ファイルまたはフォルダーがありません"},
    Shape{"Permission denied", "アクセスが拒否されました"},
    Shape{"Is a directory", "フォルダーです"},
    Shape{"Not a directory", "パスの途中がフォルダーではありません"},
    Shape{"No space left on device", "ディスクの空き容量が足りません"},
    Shape{"Read-only file system", "読み取り専用の場所です"},
    Shape{"File name too long", "ファイル名が長すぎます"},
    Shape{"Too many open files", "開いているファイルが多すぎます"},
};

// The parts of text that the placeholders of pattern stand for: each runs to the first place
// where the pattern's next piece of text follows, the last one to the pattern's tail. Nothing
// when text has another shape.
std::optional<std::vector<std::string_view>> match(std::string_view pattern,
                                                   std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t hole = pattern.find("{}");
        const std::string_view literal = pattern.substr(0, hole);
        if (!text.starts_with(literal)) return std::nullopt;
        text.remove_prefix(literal.size());
        if (hole == std::string_view::npos) {
            if (!text.empty()) return std::nullopt;
            return parts;
        }
        pattern.remove_prefix(hole + 2);
        const std::size_t nextHole = pattern.find("{}");
        const std::string_view next = pattern.substr(0, nextHole);
        std::size_t end = std::string_view::npos;
        if (nextHole != std::string_view::npos) {
            end = text.find(next);
        } else if (text.ends_with(next)) {
            end = text.size() - next.size();
        }
        if (end == std::string_view::npos) return std::nullopt;
        parts.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

// A part as it is, unless it is one of the system's reasons.
std::string_view inJapanese(std::string_view part) {
    for (const Shape& reason : kReasons) {
        if (reason.english == part) return reason.japanese;
    }
    return part;
}

// The Japanese shape of the message filled with its parts.
std::optional<std::string> translate(std::string_view text) {
    for (const Shape& shape : kShapes) {
        const auto parts = match(shape.english, text);
        if (!parts) continue;
        std::string out;
        std::string_view japanese = shape.japanese;
        for (std::string_view part : *parts) {
            const std::size_t hole = japanese.find("{}");
            out += japanese.substr(0, hole);
            out += inJapanese(part);
            japanese.remove_prefix(hole + 2);
        }
        out += japanese;
        return out;
    }
    return std::nullopt;
}

}  // namespace

Text messageInJapanese(std::string_view message) {
    std::string line;
    std::string_view rest = message;
    // "line 123: ..." names the file's line first.
    if (rest.substr(0, 5) == "line ") {
        const std::size_t colon = rest.find(": ");
        const std::string_view number =
            rest.substr(5, colon == std::string_view::npos ? 0 : colon - 5);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos) {
            line = std::string(number) + " 行目: ";
            rest.remove_prefix(colon + 2);
        }
    }
    if (const auto japanese = translate(rest)) return fromUtf8(line + *japanese);
    return fromUtf8(message);
}

}  // namespace quernel::dxf
