#include "cadsim/drawing_file.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/file.h"

namespace quernel::cadsim {

namespace {

namespace fs = std::filesystem;

// Enough of the start of a file to see what it is.
constexpr std::size_t kHeadBytes = 512;

std::optional<std::string> readHead(const std::string& path) {
    const std::unique_ptr<ReadOnlyFile> file = ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    std::string head(kHeadBytes, '\0');
    const std::optional<std::size_t> got = file->readAt(0, head.data(), head.size());
    if (!got) return std::nullopt;
    head.resize(*got);
    return head;
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The next line of `rest`, without its line break; `rest` moves past it.
std::string_view nextLine(std::string_view& rest) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    return trimmed(line);
}

// A DXF file's first pair is a section's start (0, SECTION) or a comment (999, any text).
bool startsAsDxf(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    if (head.starts_with("AutoCAD Binary DXF")) return true;
    const std::string_view code = nextLine(head);
    if (code == "999") return true;
    return code == "0" && nextLine(head) == "SECTION";
}

// AutoCAD's DWG files begin with their version, "AC1015", "AC1032" and so on.
bool startsAsDwg(std::string_view head) {
    return head.size() >= 6 && head.starts_with("AC1") &&
           std::string_view("0123456789").find(head[3]) != std::string_view::npos;
}

struct Signature {
    std::string_view bytes;
    const char16_t* what;
};

// Files an operator may pick by mistake, named so that the message says what was picked.
constexpr std::array kSignatures{
    Signature{"\x89PNG", u"PNG 画像"},
    Signature{"\xFF\xD8\xFF", u"JPEG 画像"},
    Signature{"GIF8", u"GIF 画像"},
    Signature{"BM", u"BMP 画像"},
    Signature{"%PDF", u"PDF 文書"},
    Signature{"PK\x03\x04", u"ZIP 形式のファイル（Excel ブックなど）"},
    Signature{"\xD0\xCF\x11\xE0", u"Office の文書"},
};

// What the file looks like, for the message about a file that is no DXF drawing.
Text looksLike(const std::string& path) {
    const std::optional<std::string> head = readHead(path);
    if (!head) return Text();
    if (head->empty()) return u"空のファイルです";
    for (const Signature& s : kSignatures) {
        if (head->starts_with(s.bytes)) return Text(s.what) + u"のようです";
    }
    return Text();
}

}  // namespace

RefusedDrawing judgeRefusedDrawing(const std::string& path) {
    std::error_code ec;
    const fs::path p = pathFromUtf8(path);
    const fs::file_status status = fs::status(p, ec);
    if (status.type() == fs::file_type::not_found) return RefusedDrawing::Missing;
    if (status.type() == fs::file_type::directory) return RefusedDrawing::Folder;
    const std::optional<std::string> head = readHead(path);
    // A file that cannot be read at all: the reader's message says why.
    if (!head) return RefusedDrawing::Dxf;
    if (startsAsDwg(*head)) return RefusedDrawing::Dwg;
    if (!startsAsDxf(*head)) return RefusedDrawing::NotDxf;
    return RefusedDrawing::Dxf;
}

Text refusedDrawingReason(const std::string& path, RefusedDrawing kind, const Text& readerMessage) {
    switch (kind) {
        case RefusedDrawing::Missing:
            return u"このファイルはありません。";
        case RefusedDrawing::Folder:
            return u"これはフォルダーです。DXF 図面のファイルを選んでください。";
        case RefusedDrawing::Dwg:
            return u"AutoCAD の DWG 図面です。この環境の Quernel は DXF 図面を読みます。\n"
                   u"AutoCAD で DXFOUT を実行するか、名前を付けて保存でファイルの種類に DXF "
                   u"を選ぶと、DXF 図面ができます。";
        case RefusedDrawing::NotDxf: {
            const Text what = looksLike(path);
            return u"DXF 図面ではありません" + (what.empty() ? Text() : u"（" + what + u"）") +
                   u"。DXF 図面のファイル（.dxf）を開いてください。";
        }
        case RefusedDrawing::Dxf:
            break;
    }
    return readerMessage;
}

Text refusedDrawingMessage(const std::string& path, RefusedDrawing kind,
                           const Text& readerMessage) {
    return u"図面を開けませんでした。\n" + fromUtf8(path) + u"\n\n" +
           refusedDrawingReason(path, kind, readerMessage);
}

Text refusedDrawingLogLine(const std::string& path, RefusedDrawing kind,
                           const Text& readerMessage) {
    Text line = u"図面を開けませんでした: " + fromUtf8(path) + u": ";
    for (const char16_t c : refusedDrawingReason(path, kind, readerMessage))
        line += c == u'\n' ? u' ' : c;
    return line;
}

}  // namespace quernel::cadsim
