/*
 * Reads the cell texts of one sheet of an xlsx workbook, streaming the XML instead of holding it
 * unpacked in memory. The constructor tells the file kinds apart, then follows the package's
 * relationships to the workbook, its sheets and its number formats. readSheet later takes the
 * sheet's cells first, then the shared strings they refer to, then applies merged ranges and trims
 * the result. Bytes flow from Zip::read through expat in parsePart to an XmlHandler, which keeps
 * what it needs and may end the reading early. Content that cannot be turned into text reliably is
 * refused with an exception that says where it stands.
 */
#include "tablefile/xlsx_read.h"

#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include "common/file.h"
#include "tablefile/xlsx_number.h"

namespace quernel::tablefile {

namespace {

// No part of a real workbook comes near these; a zip bomb declares far more. The parts read whole
// (relationships, the workbook, the styles) are small in any workbook; sheets and shared strings
// are streamed, and the limit bounds the time spent on them.
constexpr std::uint64_t kMaxStreamedPart = std::uint64_t{1} << 30;
constexpr std::uint64_t kMaxWholePart = std::uint64_t{64} << 20;
// Workbook XML packs to a tenth or a twentieth of its size; a part that unpacks to over 250 times
// what it takes in the archive is not a workbook's (deflate's own limit is about 1000).
constexpr std::uint64_t kMaxRatio = 250;
// Up to 16 MiB unpacked the ratio is not looked at, since a small part of repetitive XML can pack
// very tightly and costs little to read. Above that, a part of 20971520 bytes packed into 80000
// has a ratio of 262 and is refused; packed into 100000 it has 209 and is read.
constexpr std::uint64_t kRatioFloor = std::uint64_t{16} << 20;

// Names and values quoted in messages come from the workbook, so they pass through oneLine, which
// shortens them and replaces control characters.
std::string inQuotes(std::string_view s) {
    return "\"" + oneLine(s) + "\"";
}

// Folds A to Z and nothing else, so the bytes of UTF-8 characters outside ASCII must match
// exactly. Setting bit 0x20 on both sides instead would make pairs such as [ and { equal.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// The result is a view into the caller's text and lives no longer than it. Numbers in attributes
// and values are trimmed with this first, because std::from_chars does not skip leading blanks and
// the callers refuse anything left over behind the number.
std::string_view trimmedAscii(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// ---------------------------------------------------------------------------------------------
// The archive

using Sink = std::function<bool(const char* bytes, std::size_t size)>;  // false: stop reading

// Owns the minizip handle. The handle has one current entry, which both has and read move, so one
// part must be read to its end or stopped before another is looked up, and a sink must not call
// back into the same Zip.
class Zip {
  public:
    explicit Zip(const std::string& path) : file_(unzOpen64(path.c_str())) {
        if (file_ == nullptr) throw XlsxError("not an xlsx workbook (not a zip archive)");
    }
    ~Zip() { unzClose(file_); }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool has(const std::string& name) { return unzLocateFile(file_, name.c_str(), 2) == UNZ_OK; }

    // The part's bytes handed to the sink piece by piece, once its sizes are seen to be sane.
    void read(const std::string& part, std::uint64_t limit, const Sink& sink) {
        const std::string name = oneLine(part);  // for messages
        // Part names are case-insensitive in a workbook.
        if (unzLocateFile(file_, part.c_str(), 2) != UNZ_OK)
            throw XlsxError("damaged workbook: its part " + name + " is missing");
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(file_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            throw XlsxError("damaged workbook: the entry of " + name + " cannot be read");
        // Bit 0 of a zip entry's flags marks it as encrypted. Asking before the entry is opened
        // lets the message speak of a password instead of damage.
        if ((info.flag & 1) != 0)
            throw XlsxError("encrypted: its part " + name + " needs a password");
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
            throw XlsxError("damaged workbook: " + name + " is packed with method " +
                            std::to_string(info.compression_method) + ", which xlsx does not use");
        }
        const std::uint64_t size = info.uncompressed_size, packed = info.compressed_size;
        // The declared sizes are judged before a byte is unpacked. An entry that declares no
        // packed bytes at all counts as one byte, which keeps the division from being by zero.
        if (size > limit ||
            (size > kRatioFloor && size / std::max<std::uint64_t>(packed, 1) > kMaxRatio)) {
            throw XlsxError("not read: its part " + name + " would unpack to " +
                            std::to_string(size) + " bytes from " + std::to_string(packed) +
                            ", which no workbook does (a zip bomb?)");
        }
        if (unzOpenCurrentFile(file_) != UNZ_OK)
            throw XlsxError("damaged workbook: " + name + " cannot be unpacked");
        std::array<char, 1 << 16> buffer{};
        std::uint64_t total = 0;
        bool stopped = false;
        int status = 0;
        try {
            while ((status = unzReadCurrentFile(file_, buffer.data(), buffer.size())) > 0) {
                total += static_cast<std::uint64_t>(status);
                if (total > size) break;  // more than declared: the checks above would not hold
                if (!sink(buffer.data(), static_cast<std::size_t>(status))) {
                    stopped = true;
                    break;
                }
            }
        } catch (...) {
            // The sink may throw, for it runs the parser and the handlers behind it. The entry is
            // closed first, so that the archive can still open another one afterwards.
            unzCloseCurrentFile(file_);
            throw;
        }
        // After a complete read, closing also compares the checksum, so its result is part of the
        // verdict below.
        const int closed = unzCloseCurrentFile(file_);
        // A sink that stopped early has seen the beginning of the part and no more, so neither the
        // total nor the result of closing says anything about damage.
        if (stopped) return;
        if (status < 0 || total != size || closed != UNZ_OK)
            throw XlsxError("damaged workbook: " + name + " does not unpack whole");
    }

    std::string readWhole(const std::string& name) {
        std::string bytes;
        read(name, kMaxWholePart, [&](const char* b, std::size_t n) {
            bytes.append(b, n);
            return true;
        });
        return bytes;
    }

  private:
    unzFile file_;
};

// ---------------------------------------------------------------------------------------------
// XML through expat, names without their namespaces ("sheetData", "id" for r:id)

std::string_view localName(std::string_view name) {
    // The last bar is the one expat put between namespace and name; searching from the end keeps a
    // bar inside the namespace itself from cutting in the wrong place.
    const std::size_t bar = name.rfind('|');
    return bar == std::string_view::npos ? name : name.substr(bar + 1);
}

// The attribute of that local name; with a namespace only when `qualified` (r:id, not id).
const char* attribute(const char** attrs, std::string_view local, bool qualified = false) {
    // expat passes names and values in turn, ended by a null name, hence steps of two. An
    // attribute without a prefix has no namespace in XML, so a bar in its name tells r:id from a
    // plain id.
    for (; attrs[0] != nullptr; attrs += 2) {
        const std::string_view name = attrs[0];
        const bool hasNamespace = name.find('|') != std::string_view::npos;
        if (hasNamespace == qualified && localName(name) == local) return attrs[1];
    }
    return nullptr;
}

// What parsePart drives: start and end come in document order with local names, and text may
// deliver one run of characters in several pieces, so a handler has to append. Calling finish does
// not stop the parser at once; the rest of the piece being parsed still arrives, and a handler
// must put up with calls after it.
class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void start(std::string_view name, const char** attrs) = 0;
    virtual void end(std::string_view) {}
    virtual void text(std::string_view) {}
    // Asked after each piece of the part: true once the handler needs no more of it.
    bool done() const { return done_; }

  protected:
    void finish() { done_ = true; }

  private:
    bool done_ = false;
};

// Lives on parsePart's stack for the length of one parse. The callbacks reach it through expat's
// user data pointer, and it carries an exception from them back to parsePart.
struct ParseContext {
    XmlHandler* handler;
    XML_Parser parser;
    std::exception_ptr error;
};

// Runs a handler call from one of expat's callbacks; an exception stops the parser and waits in
// the context (expat is C and must not be unwound through).
template <typename Call>
void guarded(void* data, Call&& call) {
    auto* c = static_cast<ParseContext*>(data);
    // expat may still make a few calls after it was told to stop. They are dropped, so that the
    // first exception is the one kept and the handler is not run again in a half-changed state.
    if (c->error) return;
    try {
        call(*c->handler);
    } catch (...) {
        c->error = std::current_exception();
        // XML_FALSE makes the stop final: XML_Parse then returns an error status, which leads
        // check to the waiting exception.
        XML_StopParser(c->parser, XML_FALSE);
    }
}

// Parses the part with the handler; an exception a handler throws comes out of here once the
// parser has stopped.
void parsePart(Zip& zip, const std::string& name, std::uint64_t limit, XmlHandler& handler,
               bool missingIsEmpty = false) {
    // Optional parts, such as relationships or shared strings, then leave the handler as it was
    // built, as if the part had no elements.
    if (missingIsEmpty && !zip.has(name)) return;
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(
        XML_ParserCreateNS(nullptr, '|'), XML_ParserFree);
    if (!parser) throw std::bad_alloc();
    // Must be in place before the first XML_Parse and outlive the last one, since the parser keeps
    // a plain pointer to it.
    ParseContext context{&handler, parser.get(), nullptr};
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
            guarded(data, [&](XmlHandler& h) { h.start(localName(name), attrs); });
        },
        [](void* data, const XML_Char* name) {
            guarded(data, [&](XmlHandler& h) { h.end(localName(name)); });
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
        guarded(data, [&](XmlHandler& h) {
            h.text(std::string_view(s, static_cast<std::size_t>(length)));
        });
    });
    // A workbook's XML never declares a document type; one that does is not read any further
    // (no entities to expand).
    XML_SetStartDoctypeDeclHandler(
        parser.get(), [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            guarded(data, [](XmlHandler&) -> void {
                throw XlsxError("damaged workbook: a part declares a document type");
            });
        });
    const auto check = [&](XML_Status status) {
        // The stored exception comes first. A stop from guarded also shows as XML_STATUS_ERROR,
        // and reporting that status would hide the real cause behind expat's message about an
        // aborted parse.
        if (context.error) std::rethrow_exception(context.error);
        if (status == XML_STATUS_ERROR) {
            throw XlsxError("damaged workbook: " + oneLine(name) + ", line " +
                            std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                            XML_ErrorString(XML_GetErrorCode(parser.get())));
        }
    };
    zip.read(name, limit, [&](const char* bytes, std::size_t size) {
        // A piece is at most the 65536 bytes of the buffer in Zip::read, so its size fits an int.
        // XML_FALSE says that more may follow, which lets an element or a character be split
        // between two pieces.
        check(XML_Parse(parser.get(), bytes, static_cast<int>(size), XML_FALSE));
        return !handler.done();
    });
    // The empty last call tells expat that the document is over, which is when elements left open
    // are reported. After an early finish the parser stands in the middle of the document, and the
    // same call would report damage that is not there.
    if (!handler.done()) check(XML_Parse(parser.get(), nullptr, 0, XML_TRUE));
}

// ---------------------------------------------------------------------------------------------
// Package structure: relationships between parts

struct Relationship {
    std::string id, type, target;
};

// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
std::string relationshipsPartOf(const std::string& part) {
    // The package itself has the empty name: no slash is found, both halves are empty, and the
    // result is "_rels/.rels", where the root relationships are kept.
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

// The part a relationship of `source` points to: relative to the source's folder, or from the
// package's root when it starts with '/'.
std::string resolveTarget(const std::string& source, const std::string& target) {
    // The path is rebuilt piece by piece, because zip entries are looked up by plain names without
    // dots. For the source "xl/workbook.xml" the target "../xl/./styles.xml" gives
    // "xl/styles.xml", and "/xl/styles.xml" gives the same from the root.
    std::vector<std::string> parts;
    std::string path = target;
    if (!target.empty() && target[0] == '/') {
        path = target.substr(1);
    } else {
        const std::size_t slash = source.rfind('/');
        if (slash != std::string::npos) path = source.substr(0, slash + 1) + target;
    }
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string piece = path.substr(at, end - at);
        if (piece == "..") {
            // Stepping above the root is ignored, so a target with too many ".." still ends up as
            // a name inside the package.
            if (!parts.empty()) parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// Relationship types differ between the two flavours of the format only in their prefix.
bool hasType(const Relationship& r, std::string_view kind) {
    // The slash belongs to the comparison: without it a type whose last word merely ends in the
    // kind asked for would match too.
    const std::string suffix = "/" + std::string(kind);
    return r.type.size() >= suffix.size() &&
           r.type.compare(r.type.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class RelationshipsHandler : public XmlHandler {
  public:
    std::vector<Relationship> found;
    void start(std::string_view name, const char** attrs) override {
        if (name != "Relationship") return;
        const char* mode = attribute(attrs, "TargetMode");
        // An external target is an address outside the package, not a part that could be opened
        // here.
        if (mode != nullptr && std::string_view(mode) == "External") return;
        const char* id = attribute(attrs, "Id");
        const char* type = attribute(attrs, "Type");
        const char* target = attribute(attrs, "Target");
        if (id && type && target) found.push_back({id, type, target});
    }
};

std::vector<Relationship> relationshipsOf(Zip& zip, const std::string& part) {
    RelationshipsHandler handler;
    // A part without relationships has no such file, so a missing one gives an empty list. Whether
    // something needed is absent is for the caller to decide.
    parsePart(zip, relationshipsPartOf(part), kMaxWholePart, handler, true);
    return std::move(handler.found);
}

struct SheetEntry {
    std::string name, relationship;
};

class WorkbookHandler : public XmlHandler {
  public:
    bool isWorkbook = false;
    std::vector<SheetEntry> sheets;
    void start(std::string_view name, const char** attrs) override {
        // The root element decides whether this is a workbook at all; depth_ is zero for it and
        // for no other element of the document.
        if (depth_++ == 0) isWorkbook = name == "workbook";
        if (name != "sheet" || !isWorkbook) return;
        const char* sheetName = attribute(attrs, "name");
        // The sheet's part is named by r:id, which is a key into the workbook's relationships, so
        // the qualified form is asked for. A sheet lacking it or its name is passed over.
        const char* id = attribute(attrs, "id", true);
        if (sheetName && id) sheets.push_back({sheetName, id});
    }
    void end(std::string_view name) override {
        --depth_;
        if (name == "sheets") finish();  // the rest (names, views, calculation) is not needed
    }

  private:
    int depth_ = 0;
};

// The number format of each cell format (a cell's "s" attribute is an index into them).
class StylesHandler : public XmlHandler {
  public:
    std::map<int, std::string> customFormats;  // numFmtId -> formatCode
    std::vector<int> cellFormats;              // cell format -> numFmtId

    void start(std::string_view name, const char** attrs) override {
        if (name == "numFmt") {
            const char* id = attribute(attrs, "numFmtId");
            const char* code = attribute(attrs, "formatCode");
            if (id && code) customFormats[number(id)] = code;
        } else if (name == "cellXfs") {
            // The styles part has xf elements in other lists as well, such as cellStyleXfs.
            // Counting those would shift the indices that cells use, so the flag limits them to
            // this list.
            inCellFormats_ = true;
        } else if (name == "xf" && inCellFormats_) {
            const char* id = attribute(attrs, "numFmtId");
            // An xf without a format id still takes its place in the list, as 0 for General,
            // because a cell names its format by position.
            cellFormats.push_back(id ? number(id) : 0);
        }
    }
    void end(std::string_view name) override {
        if (name == "cellXfs") inCellFormats_ = false;
    }

  private:
    static int number(std::string_view s) {
        s = trimmedAscii(s);
        // Text that is not entirely a whole number becomes -1, which is no built-in format, so a
        // cell using it is not silently shown with a wrong one.
        int n = -1;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        return ec == std::errc() && end == s.data() + s.size() ? n : -1;
    }
    bool inCellFormats_ = false;
};

// ---------------------------------------------------------------------------------------------
// Cell texts

// A string of a workbook as the program's text: "_xHHHH_" stands for the character of that code
// (how the format writes control characters), and a CR LF line break is one line break.
Text cellText(std::string_view utf8) {
    const Text raw = fromUtf8(utf8);
    // A string with neither an escape nor a CR needs no work and skips both passes below.
    if (raw.find(u"_x") == Text::npos && raw.find(u'\r') == Text::npos) return raw;
    const auto hex = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    };
    Text decoded;
    decoded.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // An escape is seven characters long, so the closing underscore at i + 6 must still lie
        // inside the string. "_x000A_" becomes a line feed. "_x005F_x000D_" becomes the text
        // "_x000D_": its first seven characters give the underscore, reading goes on after them,
        // and the underscore just produced is not looked at again.
        if (raw[i] == u'_' && i + 6 < raw.size() && raw[i + 1] == u'x' && raw[i + 6] == u'_') {
            int code = 0;
            bool ok = true;
            for (std::size_t k = i + 2; k < i + 6 && ok; ++k) {
                const int digit = hex(raw[k]);
                ok = digit >= 0;
                code = code * 16 + digit;
            }
            if (ok) {
                decoded += static_cast<char16_t>(code);
                i += 6;
                continue;
            }
        }
        decoded += raw[i];
    }
    Text out;
    out.reserve(decoded.size());
    // This pass comes after the decoding because "_x000D_" followed by a line feed is a CR LF pair
    // only once the escape is gone. A CR with no LF behind it stays.
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (!(decoded[i] == u'\r' && i + 1 < decoded.size() && decoded[i + 1] == u'\n'))
            out += decoded[i];
    return out;
}

// The text of a rich string (a shared string's <si>, an inline string's <is>): its <t>, or the
// <t> of each run, joined; the phonetic guides (<rPh>, the furigana over Japanese) are not text.
class RichText {
  public:
    void start(std::string_view name) {
        // The guide has a <t> of its own, so being inside a <t> is not enough for text to count;
        // it must also be outside any <rPh>.
        if (name == "rPh") ++phonetic_;
        if (name == "t") inText_ = true;
    }
    void end(std::string_view name) {
        if (name == "rPh") --phonetic_;
        if (name == "t") inText_ = false;
    }
    void text(std::string_view s) {
        if (inText_ && phonetic_ == 0) utf8_ += s;
    }
    std::string take() {
        // Hands the text over and makes the object ready for the next string. The clear is needed
        // because a moved-from string may hold anything, and the flags are reset so that nothing
        // carries over from one string to the next.
        std::string s = std::move(utf8_);
        utf8_.clear();
        inText_ = false;
        phonetic_ = 0;
        return s;
    }

  private:
    std::string utf8_;
    bool inText_ = false;
    int phonetic_ = 0;
};

// The shared strings that the cells read refer to, and only those: a workbook's table of strings
// can be far larger than the table read.
class SharedStringsHandler : public XmlHandler {
  public:
    // Keeps a reference to the wanted list, so the list must outlive the handler and stay
    // unchanged. It has to be sorted and free of duplicates, since end walks it with a single
    // position. With nothing wanted the handler is finished from the start.
    explicit SharedStringsHandler(const std::vector<std::uint64_t>& wanted)
        : texts(wanted.size()), wanted_(wanted) {
        if (wanted_.empty()) finish();
    }
    std::vector<Text> texts;  // of each wanted index
    std::uint64_t seen = 0;   // strings read up to where reading stopped

    void start(std::string_view name, const char**) override {
        if (name == "si") {
            inString_ = true;
            rich_.take();
        } else if (inString_) {
            rich_.start(name);
        }
    }
    void end(std::string_view name) override {
        if (name != "si") {
            if (inString_) rich_.end(name);
            return;
        }
        inString_ = false;
        const std::string utf8 = rich_.take();
        // seen is the index of the string that just ended. With 2 and 5 wanted, the strings 0 and
        // 1 are counted and dropped, 2 goes to texts[0] and 5 to texts[1], after which the rest of
        // the table is not needed. Comparing against one wanted index is enough because both sides
        // only rise.
        if (next_ < wanted_.size() && wanted_[next_] == seen) texts[next_++] = cellText(utf8);
        ++seen;
        if (next_ == wanted_.size()) finish();
    }
    void text(std::string_view s) override {
        if (inString_) rich_.text(s);
    }
    // How many wanted indices were found, counted from the front of the list. Those at or behind
    // this position are beyond the end of the workbook's table.
    std::size_t resolved() const { return next_; }

  private:
    const std::vector<std::uint64_t>& wanted_;  // sorted, no index twice
    std::size_t next_ = 0;
    bool inString_ = false;
    RichText rich_;
};

// A reference such as "B3": row and column from 0; none when it is not one, or lies outside an
// Excel sheet.
std::optional<std::pair<std::size_t, std::size_t>> parseAddress(std::string_view ref) {
    ref = trimmedAscii(ref);
    std::size_t col = 0, i = 0;
    // Column letters are a base 26 number with digits from 1 to 26: "AA" is 1 * 26 + 1 = 27, so
    // "AA10" gives row 9 and column 26, counted from 0. A "$" is not a letter, which makes "$B$3"
    // no address.
    for (; i < ref.size() && ((ref[i] | 0x20) >= 'a' && (ref[i] | 0x20) <= 'z'); ++i) {
        col = col * 26 + static_cast<std::size_t>((ref[i] | 0x20) - 'a' + 1);
        // Leaving inside the loop keeps a long run of letters from overflowing col.
        if (col > kSheetColumns) return std::nullopt;
    }
    std::size_t row = 0;
    const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), row);
    // Refuses a reference without letters, without digits, with anything behind the digits, or
    // with row 0, which would wrap around in the subtraction below.
    if (i == 0 || ec != std::errc() || end != ref.data() + ref.size() || row == 0 ||
        row > kSheetRows)
        return std::nullopt;
    return std::make_pair(row - 1, col - 1);
}

// Looked up in two steps: a cell's style index gives a format id in ofCellFormat, and the id gives
// a code in custom or, failing that, among the built-in formats.
struct NumberFormats {
    std::map<int, std::string> custom;
    std::vector<int> ofCellFormat;
};

// Stands in a cell for the shared string it will hold; no text of a workbook is a lone
// noncharacter.
const Text kPendingString = u"\uFFFF";

// One sheet's cells, streamed: the values kept are those within the shape asked for.
class SheetHandler : public XmlHandler {
  public:
    SheetHandler(std::string sheet, std::size_t maxRows, std::size_t maxCols,
                 const NumberFormats& formats)
        : sheet_(std::move(sheet)), maxRows_(maxRows), maxCols_(maxCols), formats_(formats) {}

    // A place in rows that holds kPendingString, and the index of the shared string that readSheet
    // puts there.
    struct SharedRef {
        std::size_t row, col;
        std::uint64_t index;
    };
    struct Merge {
        std::size_t top, left, bottom, right;
    };
    SheetRows rows;
    std::vector<SharedRef> sharedRefs;
    std::vector<Merge> merges;

    void start(std::string_view name, const char** attrs) override {
        // Inside a cell nothing but the cell's own elements matter, so this is asked first. A <v>
        // or <f> has a meaning of its own here, while the elements inside <is> go on to the rich
        // text.
        if (inCell_) {
            if (name == "v") {
                inValue_ = hasValue_ = true;
            } else if (name == "f") {
                // The formula's text is not collected, as neither flag that text looks at is set.
                // What counts is that there is one: it tells a formula without a stored result
                // from a cell that is merely formatted.
                hasFormula_ = true;
            } else if (name == "is") {
                inInline_ = true;
            } else if (inInline_) {
                inline_.start(name);
            }
        } else if (name == "row" && inData_) {
            const char* r = attribute(attrs, "r");
            std::size_t n = 0;
            if (r == nullptr) {
                // A row without a number follows the one before it. rowSeen_ is needed because
                // row_ is 0 both before the first row and during it.
                row_ = rowSeen_ ? row_ + 1 : 0;
            } else {
                const std::string_view s = trimmedAscii(r);
                const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
                if (ec != std::errc() || end != s.data() + s.size() || n == 0 || n > kSheetRows)
                    throw XlsxError(where() + "a row numbered " + inQuotes(r) + " (damaged sheet)");
                row_ = n - 1;
            }
            rowSeen_ = true;
            col_ = kSheetColumns;  // the first cell without a reference is in column A
        } else if (name == "c" && inData_) {
            startCell(attrs);
        } else if (name == "sheetData") {
            inData_ = true;
        } else if (name == "mergeCell") {
            addMerge(attribute(attrs, "ref"));
        }
    }

    void end(std::string_view name) override {
        if (inCell_) {
            if (name == "c") {
                endCell();
            } else if (name == "v") {
                inValue_ = false;
            } else if (name == "is") {
                inInline_ = false;
            } else if (inInline_) {
                inline_.end(name);
            }
        } else if (name == "sheetData") {
            inData_ = false;
        }
    }

    void text(std::string_view s) override {
        if (inValue_) {
            value_ += s;
        } else if (inInline_) {
            inline_.text(s);
        }
    }

  private:
    std::string where() const { return "sheet " + inQuotes(sheet_) + ": "; }
    std::string cellWhere() const {
        return "sheet " + inQuotes(sheet_) + ", cell " + cellAddress(row_, col_) + ": ";
    }

    void startCell(const char** attrs) {
        inCell_ = true;
        hasValue_ = hasFormula_ = inValue_ = inInline_ = false;
        value_.clear();
        inline_.take();
        if (const char* r = attribute(attrs, "r")) {
            const auto at = parseAddress(r);
            if (!at) throw XlsxError(where() + "a cell named " + inQuotes(r) + " (damaged sheet)");
            // The reference decides the place, even where it disagrees with the row element around
            // it. Cells and rows without a reference then count on from here.
            row_ = at->first;
            col_ = at->second;
        } else {
            // kSheetColumns stands for "no cell in this row yet" and leads to column 0. A cell
            // after the last column reaches the same number by counting, and is refused at once so
            // that it is not taken for a new row's start.
            col_ = col_ >= kSheetColumns ? 0 : col_ + 1;
            if (col_ >= kSheetColumns)
                throw XlsxError(where() + "a row of more cells than a sheet has (damaged sheet)");
        }
        const char* t = attribute(attrs, "t");
        // A cell without a type is a number in this format.
        type_ = t ? t : "n";
        const char* s = attribute(attrs, "s");
        style_ = 0;
        if (s != nullptr) {
            const std::string_view v = trimmedAscii(s);
            std::from_chars(v.data(), v.data() + v.size(), style_);
        }
    }

    [[noreturn]] void noStoredValue() const {
        throw XlsxError(cellWhere() +
                        "a formula whose value the workbook does not hold (the program that "
                        "saved it did not calculate it); open and save it in Excel");
    }

    void endCell() {
        inCell_ = inValue_ = inInline_ = false;
        const std::string_view v = trimmedAscii(value_);
        const std::string inlineUtf8 = inline_.take();
        // Decides whether the cell holds anything, so that cells with formatting alone are passed
        // over. For "str" the untrimmed value counts, because blanks are text there; for the other
        // kinds read from <v> blanks around the value mean nothing. A formula counts even without
        // a result, so that it is reported and not read as an empty cell. As a consequence, an
        // empty v in the branches below means a formula.
        const bool present = type_ == "inlineStr" ? !inlineUtf8.empty() || hasFormula_
                             : type_ == "str"     ? !value_.empty() || hasFormula_
                                                  : !v.empty() || hasFormula_;
        if (!present) return;
        // Checked after the test for presence: formatted but empty cells outside the shape do no
        // harm, whereas a value there would be lost without notice.
        if (row_ >= maxRows_ || col_ >= maxCols_) {
            throw XlsxBeyondShape(where() + "a value in " + cellAddress(row_, col_) +
                                  ", beyond the " + std::to_string(maxRows_) + " rows of " +
                                  std::to_string(maxCols_) + " cells it is read for");
        }
        if (type_ == "s") {
            if (v.empty()) noStoredValue();
            std::uint64_t index = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), index);
            if (ec != std::errc() || end != v.data() + v.size())
                throw XlsxError(cellWhere() + "a string numbered " + inQuotes(v) + " (damaged)");
            // The text is not known yet, as the shared strings are read after the sheet. The
            // marker also occupies the place, so that place refuses a second cell at the same
            // address.
            place() = kPendingString;
            sharedRefs.push_back({row_, col_, index});
            return;
        }
        Text text;
        if (type_ == "inlineStr") {
            text = cellText(inlineUtf8);
        } else if (type_ == "str") {
            // Asks for the <v> element and not for its text: a formula may well have the empty
            // string as its result, which is an empty cell and not a missing value.
            if (!hasValue_) noStoredValue();
            text = cellText(value_);
        } else if (type_ == "b") {
            if (v.empty()) noStoredValue();
            if (v == "1" || v == "true") {
                text = u"TRUE";
            } else if (v == "0" || v == "false") {
                text = u"FALSE";
            } else {
                throw XlsxError(cellWhere() + "a truth value " + inQuotes(v) + " (damaged)");
            }
        } else if (type_ == "e") {
            if (v.empty()) noStoredValue();
            throw XlsxError(cellWhere() + "the error value " + oneLine(v) +
                            "; correct it or type the text the cell should hold");
        } else if (type_ == "n") {
            if (v.empty()) noStoredValue();
            text = fromUtf8(numberText(v));
        } else if (type_ == "d") {
            // Cells of this type hold the date as ISO text, not as the spreadsheet would show it,
            // so it is refused like a number in a date format.
            throw XlsxError(cellWhere() + "a date (" + oneLine(v) +
                            "); give the cell the text format and type it as it should read");
        } else {
            throw XlsxError(cellWhere() + "a value of an unknown kind " + inQuotes(type_));
        }
        // Leaving before place is called keeps empty texts from growing rows, and from counting as
        // a first use of the cell.
        if (text.empty()) return;
        place() = std::move(text);
    }

    std::string numberText(std::string_view v) const {
        double number = 0;
        // The whole text must be a number. std::from_chars also accepts "inf" and "nan", which no
        // cell can hold, hence the test for a finite value; a number too large for a double fails
        // through ec.
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
        if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(number))
            throw XlsxError(cellWhere() + "a number " + inQuotes(v) + " (damaged)");
        const int id = style_ < formats_.ofCellFormat.size()
                           ? formats_.ofCellFormat[style_]
                           : 0;  // no such cell format: the default one
        const auto custom = formats_.custom.find(id);
        // The workbook's own code wins over a built-in one of the same id. For a cell whose style
        // leads to id 10, the code is "0.00%", and a stored 0.25 comes out as "25.00%". An id
        // known to neither gives an empty code.
        const std::string code =
            custom != formats_.custom.end() ? custom->second : std::string(builtinNumberFormat(id));
        if (!code.empty()) {
            if (auto shown = formattedNumberText(number, code)) return *shown;
        }
        // From here on the number is refused, and what is left is to name the format for the user.
        // These ids are built-in date and time formats without a code to quote; id 14 is one,
        // under which a stored 45000 is a day and not a quantity.
        const bool dateOrTime =
            custom == formats_.custom.end() && ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) ||
                                                (id >= 45 && id <= 47) || (id >= 50 && id <= 58));
        const std::string format = !code.empty() ? "the number format " + inQuotes(code)
                                   : dateOrTime
                                       ? "a date or time format"
                                       : "the built-in number format " + std::to_string(id);
        throw XlsxError(cellWhere() + "the number " + generalNumberText(number) + " shown in " +
                        format +
                        ", which is not read (General, 0, 0.00, #,##0 and 0% are); give the cell "
                        "the text format and type it as it should read");
    }

    // The cell's place, empty: a cell given twice (which no spreadsheet writes) is refused, so
    // that what is kept never outgrows the shape read for.
    Text& place() {
        // Rows and their cells grow just as far as the values reach, so the rows differ in length
        // until readSheet evens them out. The reference holds until the next call, which may move
        // the cells.
        if (rows.size() <= row_) rows.resize(row_ + 1);
        auto& row = rows[row_];
        if (row.size() <= col_) row.resize(col_ + 1);
        if (!row[col_].empty())
            throw XlsxError(cellWhere() + "the cell is given twice (damaged sheet)");
        return row[col_];
    }

    void addMerge(const char* ref) {
        if (ref == nullptr) return;
        const std::string_view s = ref;
        const std::size_t colon = s.find(':');
        const auto first = parseAddress(s.substr(0, colon));
        const auto last =
            colon == std::string_view::npos ? first : parseAddress(s.substr(colon + 1));
        if (!first || !last)
            throw XlsxError(where() + "a merged range " + inQuotes(s) + " (damaged)");
        // The corners are put in order, so "C3:A1" is the same range as "A1:C3". A reference
        // without a colon is a range of one cell.
        const Merge m{std::min(first->first, last->first), std::min(first->second, last->second),
                      std::max(first->first, last->first), std::max(first->second, last->second)};
        if (m.top >= maxRows_ || m.left >= maxCols_) return;  // shows nothing of the shape read
        // Ranges that do not overlap cover a cell of the shape each at least.
        if (merges.size() >= maxRows_ * maxCols_)
            throw XlsxError(where() + "merged ranges that overlap (damaged sheet)");
        merges.push_back(m);
    }

    std::string sheet_;
    std::size_t maxRows_, maxCols_;
    // Held by reference: the formats belong to the workbook, which must outlive the handler.
    const NumberFormats& formats_;
    bool inData_ = false, inCell_ = false, inValue_ = false, inInline_ = false;
    bool hasValue_ = false, hasFormula_ = false, rowSeen_ = false;
    std::size_t row_ = 0, col_ = 0;
    std::string type_;
    std::size_t style_ = 0;
    std::string value_;
    RichText inline_;
};

// Excel saves a workbook with a password as an OLE compound file holding the encrypted package;
// an Excel 97-2003 workbook is such a file too, without one.
bool isCompoundFile(const std::string& head) {
    // The length is tested first because a very short file gives fewer than eight bytes. The count
    // of 8 belongs with the signature and has to change along with it.
    return head.size() >= 8 && head.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") == 0;
}

// Whether the compound file holds a stream named EncryptedPackage: its directory names streams in
// UTF-16.
bool holdsEncryptedPackage(const ReadOnlyFile& file) {
    std::string needle;
    // The names are ASCII, so a zero byte after each letter gives their little-endian UTF-16 form,
    // 32 bytes in all.
    for (char c : std::string_view("EncryptedPackage")) {
        needle += c;
        needle += '\0';
    }
    std::string window;
    std::array<char, 1 << 16> buffer{};
    for (std::uint64_t at = 0; at < file.size();) {
        const auto n = file.readAt(at, buffer.data(), buffer.size());
        // A failed or empty read ends the search with "not found". The caller then reports an old
        // or foreign file, which it would have refused in either case.
        if (!n || *n == 0) return false;
        at += *n;
        window.append(buffer.data(), *n);
        if (window.find(needle) != std::string::npos) return true;
        // Keeps the last 32 bytes, so that a name split between two reads is found in the next
        // round, while the window stays at one buffer and this remainder.
        window.erase(0, window.size() - std::min(window.size(), needle.size()));
    }
    return false;
}

}  // namespace

// Makes text from a workbook fit for a message: control characters, line breaks among them, become
// "?", and long text is cut with "..." behind it. The cut waits for a byte that begins a
// character: after 79 ASCII bytes a character of three bytes is kept whole, giving 82 bytes before
// the dots.
std::string oneLine(std::string_view s) {
    constexpr std::size_t kLongest = 80;
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Cut before a character, never inside one.
        if (out.size() >= kLongest && (c & 0xC0) != 0x80) return out + "...";
        out += c < 0x20 || c == 0x7F ? '?' : s[i];
    }
    return out;
}

std::string cellAddress(std::size_t row, std::size_t col) {
    std::string letters;
    // The reverse of the sum in parseAddress; the digits run from 1 to 26, so 1 is taken off
    // before dividing. Column 27 starts with n = 28, which gives "B" and leaves 27 / 26 = 1, which
    // gives "A": the result is "AB".
    for (std::size_t n = col + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(row + 1);
}

// What the constructor learns once and readSheet uses on later calls. names and sheetParts run in
// parallel in the workbook's order of sheets, so an index from findSheet fits both.
struct XlsxWorkbook::Impl {
    std::unique_ptr<Zip> zip;
    std::string workbookPart;
    std::vector<std::string> names;
    std::vector<std::string> sheetParts;  // empty for a sheet that is no worksheet
    std::string sharedStringsPart;        // empty when there is none
    NumberFormats formats;
};

XlsxWorkbook::XlsxWorkbook(const std::string& path) : impl_(std::make_unique<Impl>()) {
    FileFailure failure;
    const std::unique_ptr<ReadOnlyFile> file = ReadOnlyFile::open(path, &failure);
    if (!file) throw XlsxError(failure.message());
    std::string head(8, '\0');
    const auto n = file->readAt(0, head.data(), head.size(), &failure);
    if (!n) throw XlsxError(failure.message());
    head.resize(*n);
    // Has to come before the archive is opened: Zip would refuse such a file as no zip archive,
    // and the user would not learn about the password or the old format.
    if (isCompoundFile(head)) {
        if (holdsEncryptedPackage(*file)) {
            throw XlsxError(
                "encrypted: Excel saved it with a password; save a copy without the password "
                "(ファイル > 情報 > ブックの保護 > パスワードを使用して暗号化, cleared)");
        }
        throw XlsxError(
            "an Excel 97-2003 workbook (.xls) or another non-xlsx file; save it as an Excel "
            "workbook (.xlsx)");
    }
    impl_->zip = std::make_unique<Zip>(path);
    Zip& zip = *impl_->zip;

    const auto notAWorkbook = [] {
        return XlsxError("a zip archive, but not an Excel workbook (no workbook in it)");
    };
    // The package's root relationships say where the workbook is; its usual place,
    // "xl/workbook.xml", is not assumed. A zip archive of another kind has no such relationship,
    // which leaves the path empty and leads to the refusal below.
    for (const Relationship& r : relationshipsOf(zip, ""))
        if (hasType(r, "officeDocument")) impl_->workbookPart = resolveTarget("", r.target);
    if (impl_->workbookPart.empty() || !zip.has(impl_->workbookPart)) throw notAWorkbook();
    WorkbookHandler workbook;
    parsePart(zip, impl_->workbookPart, kMaxWholePart, workbook);
    if (!workbook.isWorkbook) throw notAWorkbook();

    std::string stylesPart;
    std::map<std::string, std::string> worksheets;  // relationship id -> part
    for (const Relationship& r : relationshipsOf(zip, impl_->workbookPart)) {
        const std::string part = resolveTarget(impl_->workbookPart, r.target);
        if (hasType(r, "worksheet")) worksheets[r.id] = part;
        if (hasType(r, "sharedStrings")) impl_->sharedStringsPart = part;
        if (hasType(r, "styles")) stylesPart = part;
    }
    for (const SheetEntry& sheet : workbook.sheets) {
        impl_->names.push_back(sheet.name);
        const auto part = worksheets.find(sheet.relationship);
        // A chart sheet has a relationship of another type and is missing from the map. It keeps
        // its name and an empty part, so that the indices still match and readSheet can say why it
        // has no cells.
        impl_->sheetParts.push_back(part == worksheets.end() ? "" : part->second);
    }
    if (impl_->names.empty()) throw XlsxError("damaged workbook: it has no sheet");
    if (!stylesPart.empty()) {
        StylesHandler styles;
        parsePart(zip, stylesPart, kMaxWholePart, styles, true);
        impl_->formats.custom = std::move(styles.customFormats);
        impl_->formats.ofCellFormat = std::move(styles.cellFormats);
    }
}

XlsxWorkbook::~XlsxWorkbook() = default;
XlsxWorkbook::XlsxWorkbook(XlsxWorkbook&&) noexcept = default;
XlsxWorkbook& XlsxWorkbook::operator=(XlsxWorkbook&&) noexcept = default;

const std::vector<std::string>& XlsxWorkbook::sheetNames() const {
    return impl_->names;
}

std::optional<std::size_t> XlsxWorkbook::findSheet(std::string_view name) const {
    // An exact match anywhere in the workbook goes before one that differs in case, so the
    // spelling given decides when both exist.
    for (std::size_t i = 0; i < impl_->names.size(); ++i)
        if (impl_->names[i] == name) return i;
    for (std::size_t i = 0; i < impl_->names.size(); ++i)
        if (equalsIgnoringCase(impl_->names[i], name)) return i;
    return std::nullopt;
}

SheetRows XlsxWorkbook::readSheet(std::size_t index, std::size_t maxRows, std::size_t maxCols) {
    // at throws std::out_of_range for an index that is no sheet.
    const std::string& name = impl_->names.at(index);
    const std::string& part = impl_->sheetParts.at(index);
    if (part.empty())
        throw XlsxError("sheet " + inQuotes(name) + " is a chart or another sheet without cells");
    // The limits are cut to the size of a sheet, so a caller may pass a huge number to mean "as
    // much as there is".
    SheetHandler sheet(name, std::min(maxRows, kSheetRows), std::min(maxCols, kSheetColumns),
                       impl_->formats);
    parsePart(*impl_->zip, part, kMaxStreamedPart, sheet);
    SheetRows rows = std::move(sheet.rows);

    // The shared strings the cells name, read in one pass over the table of strings.
    std::vector<std::uint64_t> wanted;
    wanted.reserve(sheet.sharedRefs.size());
    for (const auto& ref : sheet.sharedRefs)
        wanted.push_back(ref.index);
    // Sorted and without duplicates, as SharedStringsHandler requires. Cells with the indices 5, 2
    // and 5 give the list 2, 5, and the binary search below leads each cell back to its string.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    SharedStringsHandler strings(wanted);
    if (!wanted.empty() && !impl_->sharedStringsPart.empty())
        parsePart(*impl_->zip, impl_->sharedStringsPart, kMaxStreamedPart, strings, true);
    for (const auto& ref : sheet.sharedRefs) {
        const auto at = std::lower_bound(wanted.begin(), wanted.end(), ref.index);
        const auto k = static_cast<std::size_t>(at - wanted.begin());
        // Also covers a workbook without a shared strings part, where nothing was parsed and
        // resolved is 0. For the list 2, 5 and a table of four strings, resolved is 1: index 2 is
        // found at k = 0, and index 5 at k = 1 is refused.
        if (k >= strings.resolved()) {
            throw XlsxError("sheet " + inQuotes(name) + ", cell " + cellAddress(ref.row, ref.col) +
                            ": string number " + std::to_string(ref.index) +
                            ", which the workbook does not have (damaged)");
        }
        // The place exists, since place created it when the reference was noted. This has to
        // happen before merged ranges are applied, or a string would come back into a cell that
        // was just cleared.
        rows[ref.row][ref.col] = strings.texts[k];
    }

    // A merged range shows its first cell's text across the range; the cells under it are empty.
    // Each cell is covered once at most (ranges that overlap are refused), so that this costs
    // the cells kept, however many ranges there are.
    std::vector<std::vector<bool>> covered(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        covered[r].resize(rows[r].size());
    for (const auto& m : sheet.merges) {
        // The loops end at the cells that are stored, so a range reaching far down the sheet costs
        // nothing beyond them.
        for (std::size_t r = m.top; r <= m.bottom && r < rows.size(); ++r) {
            for (std::size_t c = m.left; c <= m.right && c < rows[r].size(); ++c) {
                if (covered[r][c]) {
                    throw XlsxError("sheet " + inQuotes(name) +
                                    ": merged ranges that overlap (damaged sheet)");
                }
                covered[r][c] = true;
                if (r != m.top || c != m.left) rows[r][c].clear();
            }
        }
    }

    // Trims to the smallest rectangle from the first cell that holds every text. It comes last
    // because clearing under merged ranges may empty the outer rows and columns. With text in A1
    // and C2 the result is two rows of three cells; without any text it has no rows.
    std::size_t height = 0, width = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = rows[r].size(); c > 0; --c) {
            if (!rows[r][c - 1].empty()) {
                height = r + 1;
                width = std::max(width, c);
                break;
            }
        }
    }
    rows.resize(height);
    for (auto& row : rows)
        row.resize(width);
    return rows;
}

}  // namespace quernel::tablefile
