/*
 * Reads an ASCII DXF file into a Drawing and writes a Drawing back so that whatever was not edited
 * keeps its original bytes. The reader splits the bytes into pairs of a code line and a value
 * line, keeps the pairs around the first ENTITIES section as plain groups, and turns that section
 * into entities that remember their byte range in a shared copy of the file. The header has to
 * come before the entities, because its version and code page choose the text codec. On writing,
 * untouched entities are copied by range, while changed or new ones pass through FieldWriter,
 * which edits a copy of their pairs. Input that breaks the pair or section structure ends in a
 * DxfError.
 */
#include "cadsim/dxf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "cadsim/dxf_text.h"
#include "common/file.h"

namespace quernel::cadsim {

namespace {

namespace fs = std::filesystem;

// A file that starts with this text is turned away before the lexer runs, since the lexer
// understands nothing but lines of text.
constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Codes outside this range stop the lexer. A code far out of range usually means that code lines
// and value lines have changed places, so it is better to stop there than to read on.
constexpr int kMinGroupCode = -5;
constexpr int kMaxGroupCode = 1071;

// Strips blanks and tabs but not '\r'. Lexer::readLine has already removed that from its lines,
// while spanAt, which works on the raw bytes, has to remove it itself.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A value as it may appear in a message: short, and with no bytes that would garble a log.
std::string shown(std::string_view s) {
    constexpr std::size_t kMax = 40;
    std::string r;
    for (std::size_t i = 0; i < s.size() && i < kMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F) {
            r.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            r += buf;
        }
    }
    if (s.size() > kMax) r += "...";
    return r;
}

// Each caller passes a line counted from 1. For a bad value that is the code line plus one, and
// for input that ends too early it is the line where the missing text would have stood.
[[noreturn]] void fail(std::size_t line, const std::string& what) {
    throw DxfError("line " + std::to_string(line) + ": " + what);
}

std::optional<std::uint64_t> parseHex(std::string_view s) {
    s = trim(s);
    // Sixteen hex digits fill 64 bits exactly. Longer text is refused even when its extra digits
    // are zeros.
    if (s.empty() || s.size() > 16) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// A number the way DXF writes them: optional blanks around, optional sign, '.' as separator.
std::optional<double> parseDouble(std::string_view s, std::errc* error = nullptr) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error) *error = ec;
    if (s.empty() || ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// The whole text must be an integer: "  70" gives 70, but "70.0" gives nothing because the parse
// stops at the point.
std::optional<std::int64_t> parseInt(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Shortest decimal text that reads back as the same double.
std::string formatDouble(double v) {
    // The shortest form of any finite double takes at most 24 characters, so 32 are enough and the
    // error code needs no test. 10.0 becomes "10" and 0.1 stays "0.1".
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

// std::to_chars writes lower-case digits, so they are raised afterwards: 255 gives "ff", then
// "FF". A 64-bit value has at most 16 digits and fits the buffer.
std::string hexUpperString(std::uint64_t v) {
    char buf[20];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, p);
    for (char& c : s) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// One group pair as the lexer finds it.
struct Pair {
    int code = 0;
    // A view into the bytes given to the Lexer, without the line end and untrimmed. It is valid as
    // long as those bytes live, which is why the reader copies it into a string for each Group it
    // keeps.
    std::string_view value;
    std::size_t offset = 0;  // start of the code line
    std::size_t line = 0;    // number of the code line, from 1
};

// Walks the bytes as alternating code and value lines. Starting after a byte order mark leaves
// offsets counted from the start of the whole text, so they can later be used directly on
// Drawing::source.
class Lexer {
  public:
    Lexer(std::string_view bytes, std::size_t start) : s_(bytes), pos_(start) {}

    // False at the end of the bytes; throws for a pair that is not one.
    bool next(Pair& p) {
        // Taken before the code line is read, so the offset covers the code's leading blanks as
        // well. Copying from here reproduces the pair byte for byte.
        p.offset = pos_;
        std::string_view codeLine;
        if (!readLine(codeLine)) return false;
        p.line = line_;
        const std::string_view t = trim(codeLine);
        int code = 0;
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), code);
        if (t.empty() || ec != std::errc{} || ptr != t.data() + t.size()) {
            fail(line_, "group code expected, found '" + shown(codeLine) + "'");
        }
        if (code < kMinGroupCode || code > kMaxGroupCode) {
            fail(line_, "invalid group code " + std::string(t));
        }
        p.code = code;
        // An empty value line is a valid value; the pair fails here when no bytes follow the code
        // line. A last value without a final line end is still read.
        if (!readLine(p.value)) {
            fail(line_ + 1,
                 "value of group code " + std::to_string(code) + " expected, found end of file");
        }
        return true;
    }

    // Just past the last pair read. After next() has returned the pair that opens a new entity,
    // this is already beyond the end of the previous one, so readEntities keeps its own `lastEnd`.
    std::size_t pos() const { return pos_; }
    std::size_t line() const { return line_; }

  private:
    // Accepts both "\n" and "\r\n" line ends, even mixed in one file, because the '\r' is dropped
    // line by line. Without any newline the rest of the bytes is the line, and the next call
    // returns false.
    bool readLine(std::string_view& out) {
        if (pos_ >= s_.size()) return false;
        const char* begin = s_.data() + pos_;
        const void* nl = std::memchr(begin, '\n', s_.size() - pos_);
        std::size_t end =
            nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s_.data()) : s_.size();
        out = s_.substr(pos_, end - pos_);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        pos_ = nl ? end + 1 : end;
        ++line_;
        return true;
    }

    std::string_view s_;
    std::size_t pos_;
    std::size_t line_ = 0;
};

// The bytes of a pair that starts at `offset` in `s`: where its value line starts and ends (line
// end excluded) and where the pair ends (line end included).
struct PairSpan {
    int code = 0;
    std::size_t valueBegin = 0, valueEnd = 0, end = 0;
    // Stays false when the offset lies past the end, the code line has no line end or its code is
    // not a number. writeGroups then writes the pair anew instead of copying it.
    bool ok = false;
};

// Finds a pair again from its offset alone, so that a Group needs to store one number and not a
// range. For "  8\r\nWALL\r\n" at offset 0 the value runs from 5 to 9 and the pair ends at 11.
PairSpan spanAt(std::string_view s, std::size_t offset) {
    PairSpan span;
    if (offset >= s.size()) return span;
    const std::size_t nl1 = s.find('\n', offset);
    if (nl1 == std::string_view::npos) return span;
    const std::string_view codeText = trim(s.substr(offset, nl1 - offset));
    std::string_view ct = codeText;
    // The first trim stops at a trailing '\r', so blanks in front of it are removed by the second
    // trim once the '\r' is gone.
    if (!ct.empty() && ct.back() == '\r') ct.remove_suffix(1);
    ct = trim(ct);
    auto [p, ec] = std::from_chars(ct.data(), ct.data() + ct.size(), span.code);
    if (ec != std::errc{} || p != ct.data() + ct.size()) return span;
    span.valueBegin = nl1 + 1;
    const std::size_t nl2 = s.find('\n', span.valueBegin);
    span.end = nl2 == std::string_view::npos ? s.size() : nl2 + 1;
    span.valueEnd = nl2 == std::string_view::npos ? s.size() : nl2;
    if (span.valueEnd > span.valueBegin && s[span.valueEnd - 1] == '\r') --span.valueEnd;
    span.ok = true;
    return span;
}

// "AC1015" gives 1015 and "AC1021" gives 1021. Text without the prefix, or with something other
// than digits after it, gives 0, which readSection treats like an old version that is not UTF-8.
int versionNumber(std::string_view acadver) {
    acadver = trim(acadver);
    if (acadver.size() < 3 || acadver.substr(0, 2) != "AC") return 0;
    return static_cast<int>(parseInt(acadver.substr(2)).value_or(0));
}

// Geometry of an entity that is kept but not modelled, gathered while its pairs go by.
struct OutlineScratch {
    // The default angles 0 and 360 make an ARC without any angle pairs a full turn.
    double x = 0, y = 0, r = 0, a0 = 0, a1 = 360;
    std::array<std::array<double, 2>, 4> corners{};
    // Bit k is set once a coordinate of corner k has been read, so 0x7 means the first three
    // corners are there and 0x8 adds the fourth.
    int cornerMask = 0;
    // `bad` suppresses the whole outline: one unreadable coordinate would otherwise leave a
    // default 0 in place and draw a wrong shape.
    bool hasCenter = false, hasRadius = false, closed = false, bad = false;
    std::vector<std::array<double, 2>> points;
    // The vertex of an old-style polyline being read.
    bool inVertex = false, vertexHasPoint = false;
    std::int64_t vertexFlags = 0;
    std::array<double, 2> vertex{};
};

// The outline of a circle or arc, or none when its numbers give no drawable one. Angles are
// taken modulo 360 first: a file may hold any angle, and a sweep built up by adding 360 to a
// huge difference would never get there.
std::vector<std::array<double, 2>> arcPoints(double cx, double cy, double r, double a0Deg,
                                             double a1Deg) {
    a0Deg = std::fmod(a0Deg, 360.0);
    // The sweep runs counter-clockwise from the start angle. From 350 to 10 the difference is
    // -340, which becomes 20. Equal angles give 0, which becomes 360, and a circle passed as 0 to
    // 360 takes the same path.
    double sweep = std::fmod(std::fmod(a1Deg, 360.0) - a0Deg, 360.0);
    if (sweep <= 0) sweep += 360;
    if (!(sweep > 0 && sweep <= 360)) return {};  // NaN as well
    // Steps of at most 5 degrees, both ends included. A sweep of 20 gives 4 steps and 5 points, a
    // full circle 72 steps and 73 points, the last one closing it. The minimum of 2 keeps a middle
    // point in very short arcs.
    const int n = std::max(2, static_cast<int>(std::ceil(sweep / 5.0)));
    std::vector<std::array<double, 2>> pts;
    pts.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = (a0Deg + sweep * i / n) * std::numbers::pi / 180.0;
        const std::array<double, 2> p{cx + r * std::cos(a), cy + r * std::sin(a)};
        // Large but finite centres and radii can still overflow when added. One such point
        // discards the outline, so no infinite coordinate reaches the caller.
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return {};
        pts.push_back(p);
    }
    return pts;
}

// Flags as an integer; a value no integer holds sets none.
std::int64_t flagsOf(double v) {
    // Converting a double outside the integer's range is undefined in C++, so the limit lies a
    // little below 2^63. NaN fails the comparison as well and gives 0.
    return std::fabs(v) < 9.0e18 ? static_cast<std::int64_t>(v) : 0;
}

}  // namespace

// Reads the pairs once, front to back; a friend of Drawing so that it can set the id and handle
// counters that the file implies.
class DxfReader {
  public:
    Drawing read(std::string_view bytes, Text fileName) {
        if (bytes.substr(0, kBinarySentinel.size()) == kBinarySentinel) {
            throw DxfError("binary DXF is not supported");
        }
        if (bytes.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            throw DxfError("the file is empty, not a DXF drawing");
        }
        Drawing d;
        d.fileName = std::move(fileName);
        // The drawing owns a copy of the bytes, and everything from here on reads that copy.
        // Entity ranges and group offsets refer to it when the drawing is written.
        auto source = std::make_shared<std::string>(bytes);
        d.source = source;
        const std::string_view s = *source;
        const std::size_t start = s.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
        const std::size_t firstNl = s.find('\n', start);
        // The first line decides the line end for pairs that are written anew. Copied pairs keep
        // their own, even where the file mixes both kinds.
        d.header.lineEnd =
            (firstNl != std::string_view::npos && firstNl > 0 && s[firstNl - 1] == '\r') ? "\r\n"
                                                                                         : "\n";
        d.header.byteOrderMark = start > 0;
        d.header.paddedCodes = start < s.size() && s[start] == ' ';

        Lexer lex(s, start);
        // Pairs outside the entities go to `before` until the first ENTITIES section has been read
        // and to `after` from then on. `keep` captures the pointer by reference, so switching it
        // redirects later pairs.
        std::vector<Group>* target = &d.before;
        auto keep = [&](const Pair& p) {
            target->push_back(Group{p.code, std::string(p.value), p.offset});
        };
        Pair p;
        bool sawEof = false;
        while (lex.next(p)) {
            // Comment pairs may stand between sections, where any other pair must have code 0.
            // They are kept so that writing gives them back.
            if (p.code == 999) {
                keep(p);
                continue;
            }
            const std::string_view v = trim(p.value);
            if (p.code != 0) {
                fail(p.line,
                     "a section (0 SECTION) expected, found group code " + std::to_string(p.code));
            }
            if (v == "EOF") {
                keep(p);
                sawEof = true;
                break;
            }
            if (v != "SECTION") fail(p.line, "SECTION or EOF expected, found '" + shown(v) + "'");
            keep(p);
            Pair name;
            if (!lex.next(name)) fail(lex.line() + 1, "section name expected, found end of file");
            if (name.code != 2) {
                fail(name.line, "section name (group code 2) expected, found group code " +
                                    std::to_string(name.code));
            }
            keep(name);
            const std::string sectionName(trim(name.value));
            // The first ENTITIES section alone becomes entities. A second one is kept as plain
            // pairs, since a Drawing has one place for entities between `before` and `after`.
            if (sectionName == "ENTITIES" && !sawEntities_) {
                sawEntities_ = true;
                readEntities(d, lex);
                target = &d.after;
            } else {
                readSection(d, lex, sectionName, *target);
            }
        }
        // Bytes after the EOF pair are kept as they are. A file that ends cleanly after a section
        // but has no EOF pair is accepted too and leaves nothing to assign here.
        if (sawEof) d.trailer.assign(s.substr(lex.pos()));

        // One above the highest handle found in entities and the other sections: with 2F as the
        // highest, the next is 30. 0 means that the file has no handles at all.
        d.nextHandle_ = maxHandle_ ? *maxHandle_ + 1 : 0;
        d.reindex();
        return d;
    }

  private:
    // Keeps every pair up to and including ENDSEC in `out` and interprets just a few of them.
    // Tables, blocks and objects therefore survive a round trip without being understood.
    void readSection(Drawing& d, Lexer& lex, const std::string& name, std::vector<Group>& out) {
        const bool header = name == "HEADER";
        std::string variable;
        Pair p;
        while (true) {
            if (!lex.next(p)) {
                fail(lex.line() + 1,
                     "end of file inside section " + shown(name) + " (ENDSEC missing)");
            }
            out.push_back(Group{p.code, std::string(p.value), p.offset});
            if (p.code == 0) {
                const std::string_view v = trim(p.value);
                if (v == "ENDSEC") return;
                // A new section or EOF here means that ENDSEC was lost. Reading on would swallow
                // the following sections into this one.
                if (v == "SECTION" || v == "EOF") {
                    fail(p.line, "ENDSEC expected before '" + std::string(v) + "'");
                }
            }
            // A header variable is a code 9 pair with its name, followed by its value pairs, so
            // the name is remembered until the next code 9. Code 5 in the header is the value of
            // $HANDSEED and not the handle of an object, so it does not go to noteHandle.
            if (header) {
                if (p.code == 9) {
                    variable.assign(trim(p.value));
                } else if (variable == "$ACADVER" && p.code == 1) {
                    d.header.acadVersion.assign(trim(p.value));
                    // Set from the file's own version. readEntities passes it to the codec, and so
                    // does the writer, so text is encoded again the way it was decoded.
                    d.header.utf8 = versionNumber(p.value) >= 1021;
                } else if (variable == "$DWGCODEPAGE" && p.code == 3) {
                    d.header.codePage.assign(trim(p.value));
                } else if (variable == "$HANDSEED" && p.code == 5) {
                    d.header.handleSeed = parseHex(p.value).value_or(0);
                }
            } else if (p.code == 5 || p.code == 105) {
                // Handles of tables, blocks and objects count as well: a new entity must not
                // receive a handle that anything else in the file already uses.
                noteHandle(p.value);
            }
        }
    }

    void noteHandle(std::string_view value) {
        if (auto h = parseHex(value)) {
            if (!maxHandle_ || *h > *maxHandle_) maxHandle_ = *h;
        }
    }

    // Each 0 pair ends the current entity and starts the next, except for the sub-entities of a
    // POLYLINE or INSERT, which stay inside their owner. All pairs of an entity collect in
    // `pending_`, and finish() hands them over once the next 0 pair shows where the entity ends.
    void readEntities(Drawing& d, Lexer& lex) {
        codec_ = std::make_unique<DxfTextCodec>(d.header.utf8, d.header.codePage);
        Entity* cur = nullptr;
        bool sequenceOpen = false;  // a POLYLINE or INSERT whose VERTEX/ATTRIB may follow
        bool inSub = false;         // reading a sub-entity of `cur`
        Pair p;
        const std::size_t sectionBegin = lex.pos();
        std::size_t lastEnd = lex.pos();
        while (true) {
            if (!lex.next(p)) {
                fail(lex.line() + 1, "end of file inside section ENTITIES (ENDSEC missing)");
            }
            if (p.code == 0) {
                const std::string_view v = trim(p.value);
                // Outside an open sequence these names start an entity of their own. Inside one,
                // their pairs and bytes belong to the owner, so a polyline is copied or erased
                // together with its vertices.
                if (cur && sequenceOpen && (v == "VERTEX" || v == "ATTRIB" || v == "SEQEND")) {
                    // The previous vertex is complete once the next sub-entity begins, so it has
                    // to be stored before `inVertex` is set for the new one.
                    flushVertex();
                    inSub = true;
                    scratch_.inVertex = v == "VERTEX";
                    if (v == "SEQEND") sequenceOpen = false;
                    pending_.push_back(Group{p.code, std::string(p.value), p.offset});
                    lastEnd = lex.pos();
                    continue;
                }
                // This must come before the list grows: `cur` points into d.entities, and both
                // reserveLike and emplace_back may move the elements.
                if (cur) finish(*cur, lastEnd);
                cur = nullptr;
                if (v == "ENDSEC") {
                    // ENDSEC opens `after`, while the section's opening pairs are in `before`. The
                    // writer can therefore put the entities between the two lists without adding
                    // any pair.
                    d.after.push_back(Group{p.code, std::string(p.value), p.offset});
                    return;
                }
                if (v == "SECTION" || v == "EOF") {
                    fail(p.line, "ENDSEC expected before '" + std::string(v) + "'");
                }
                // Done once, when entity 257 begins, because by then 256 entities have been
                // measured.
                if (d.entities.size() == kSampleEntities) reserveLike(d, lex.pos(), sectionBegin);
                d.entities.emplace_back();
                cur = &d.entities.back();
                cur->type.assign(v);
                cur->kind = v == "LINE"         ? EntityKind::Line
                            : v == "LWPOLYLINE" ? EntityKind::LwPolyline
                            : v == "TEXT"       ? EntityKind::Text
                                                : EntityKind::Other;
                cur->objectId = d.nextId_++;
                cur->rawBegin = p.offset;
                pending_.push_back(Group{p.code, std::string(p.value), p.offset});
                sequenceOpen = v == "POLYLINE" || v == "INSERT";
                inSub = false;
                // Outline values must not leak from one entity to the next: a CIRCLE without a
                // radius would otherwise take that of the circle before it.
                scratch_ = OutlineScratch{};
                lastEnd = lex.pos();
                continue;
            }
            if (!cur) {
                // Pairs between the section name and the first entity belong to no entity.
                d.before.push_back(Group{p.code, std::string(p.value), p.offset});
                continue;
            }
            pending_.push_back(Group{p.code, std::string(p.value), p.offset});
            lastEnd = lex.pos();
            if (p.code == 5 || p.code == 105) noteHandle(p.value);
            if (inSub) {
                subField(p);
            } else {
                field(*cur, p);
            }
        }
    }

    // Used for modelled fields, where a wrong number would change the drawing, so it refuses the
    // file. outlineField and subField instead pass over values they cannot read.
    double real(const Pair& p) {
        std::errc ec{};
        auto v = parseDouble(p.value, &ec);
        if (!v) {
            if (ec == std::errc::result_out_of_range) {
                fail(p.line + 1, "number out of range for group code " + std::to_string(p.code) +
                                     ": '" + shown(p.value) + "'");
            }
            fail(p.line + 1, "number expected for group code " + std::to_string(p.code) +
                                 ", found '" + shown(p.value) + "'");
        }
        if (!std::isfinite(*v)) {
            fail(p.line + 1, "not a finite number for group code " + std::to_string(p.code) +
                                 ": '" + shown(p.value) + "'");
        }
        return *v;
    }

    std::int32_t integer(const Pair& p) {
        auto v = parseInt(p.value);
        if (!v || *v < INT32_MIN || *v > INT32_MAX) {
            fail(p.line + 1, "integer expected for group code " + std::to_string(p.code) +
                                 ", found '" + shown(p.value) + "'");
        }
        return static_cast<std::int32_t>(*v);
    }

    // A pair of the main entity: the modelled fields, or the outline of the others.
    void field(Entity& e, const Pair& p) {
        switch (p.code) {
            case 5:
                e.handle.assign(trim(p.value));
                return;
            case 8:
                e.layer = codec_->decode(p.value);
                return;
            case 67:
                e.paperSpace = integer(p) == 1;
                return;
            default:
                break;
        }
        switch (e.kind) {
            case EntityKind::Line:
                // Accepts 10, 11, 20, 21, 30 and 31. The last digit picks the end of the line and
                // the tens digit the axis: 21 is digit 1, so `end`, and 21 / 10 - 1 = 1, so y.
                if (p.code >= 10 && p.code <= 31 && p.code % 10 <= 1) {
                    Point3& pt = p.code % 10 == 0 ? e.start : e.end;
                    pt[static_cast<std::size_t>(p.code / 10 - 1)] = real(p);
                }
                return;
            case EntityKind::LwPolyline:
                if (p.code == 10) {
                    // A code 10 pair starts a new vertex with y = 0, and the following code 20
                    // pair fills in the y of the latest one. A code 20 before any vertex has
                    // nothing to belong to and is skipped.
                    e.vertices.push_back({real(p), 0});
                } else if (p.code == 20 && !e.vertices.empty()) {
                    e.vertices.back()[1] = real(p);
                } else if (p.code == 70) {
                    e.closed = (integer(p) & 1) != 0;
                } else if (p.code == 38) {
                    e.elevation = real(p);
                }
                return;
            case EntityKind::Text:
                switch (p.code) {
                    case 1:
                        e.text = codec_->decode(p.value);
                        return;
                    case 10:
                    case 20:
                    case 30:
                        e.insertion[static_cast<std::size_t>(p.code / 10 - 1)] = real(p);
                        return;
                    case 11:
                    case 21:
                    case 31:
                        e.alignmentPoint[static_cast<std::size_t>(p.code / 10 - 1)] = real(p);
                        e.hasAlignmentPoint = true;
                        return;
                    case 40:
                        e.height = real(p);
                        return;
                    case 50:
                        e.rotation = real(p);
                        return;
                    case 72:
                        e.horizontal = integer(p);
                        return;
                    case 73:
                        e.vertical = integer(p);
                        return;
                    default:
                        return;
                }
            case EntityKind::Other:
                outlineField(e, p);
                return;
        }
    }

    // The outline only draws what it can; a value it cannot read is the file's business, not a
    // reason to refuse the drawing.
    void outlineField(const Entity& e, const Pair& p) {
        auto v = parseDouble(p.value);
        if (!v || !std::isfinite(*v)) {
            // Codes 10 to 51 cover the coordinates, radius and angles used below. Unreadable
            // values of other codes, such as names and layers, are normal here and leave the
            // outline alone.
            if ((p.code >= 10 && p.code <= 51)) scratch_.bad = true;
            return;
        }
        OutlineScratch& o = scratch_;
        const std::string& t = e.type;
        if (t == "CIRCLE" || t == "ARC" || t == "INSERT" || t == "MTEXT") {
            if (p.code == 10) o.x = *v, o.hasCenter = true;
            if (p.code == 20) o.y = *v;
            if (p.code == 40) o.r = *v, o.hasRadius = true;
            if (p.code == 50) o.a0 = *v;
            if (p.code == 51) o.a1 = *v;
        } else if (t == "SPLINE") {
            if (p.code == 10) o.points.push_back({*v, 0});
            if (p.code == 20 && !o.points.empty()) o.points.back()[1] = *v;
        } else if (t == "POLYLINE") {
            // The positions of an old-style polyline come from its VERTEX records by way of
            // subField and flushVertex; its own pairs supply just the closed flag.
            if (p.code == 70) o.closed = (flagsOf(*v) & 1) != 0;
        } else if (t == "SOLID" || t == "TRACE" || t == "3DFACE") {
            if (p.code >= 10 && p.code <= 23 && p.code % 10 <= 3) {
                // The last digit is the corner and the tens digit the axis, so 12 is the x and 22
                // the y of corner 2.
                const int k = p.code % 10;
                o.corners[static_cast<std::size_t>(k)][p.code < 20 ? 0 : 1] = *v;
                o.cornerMask |= 1 << k;
            }
        }
    }

    // A pair of a VERTEX, ATTRIB or SEQEND that belongs to the entity before it.
    void subField(const Pair& p) {
        OutlineScratch& o = scratch_;
        if (!o.inVertex) return;
        auto v = parseDouble(p.value);
        if (!v || !std::isfinite(*v)) return;
        if (p.code == 10) o.vertex[0] = *v, o.vertexHasPoint = true;
        if (p.code == 20) o.vertex[1] = *v;
        if (p.code == 70) o.vertexFlags = flagsOf(*v);
    }

    // Stores the vertex being read, if there is one, and clears it. Calling it with no open vertex
    // changes no points, so finish() can call it whether or not a SEQEND came.
    void flushVertex() {
        OutlineScratch& o = scratch_;
        // Spline frame points (16) and polyface face records (128) are not on the outline.
        if (o.inVertex && o.vertexHasPoint && (o.vertexFlags & (16 | 128)) == 0) {
            o.points.push_back(o.vertex);
        }
        o.inVertex = false;
        o.vertexHasPoint = false;
        o.vertexFlags = 0;
        o.vertex = {};
    }

    // Sizes the entity list once from the first entities' average size, so that a large drawing
    // is not moved around while it grows.
    void reserveLike(Drawing& d, std::size_t pos, std::size_t sectionBegin) {
        const std::size_t used = pos - sectionBegin;
        const std::size_t total = d.source->size() - sectionBegin;
        if (used == 0) return;
        // Scales the sample up to the rest of the file, with a tenth on top. If 256 entities took
        // 25,600 of 1,000,000 bytes, this gives about 11,000. The cap at one entity per 8 bytes
        // bounds the memory when the sample was unusually small, and a low estimate merely costs a
        // later reallocation.
        const double estimate = static_cast<double>(total) / static_cast<double>(used) *
                                static_cast<double>(kSampleEntities) * 1.1;
        d.entities.reserve(static_cast<std::size_t>(
            std::min(estimate, static_cast<double>(total / 8 + kSampleEntities))));
    }

    void finish(Entity& e, std::size_t end) {
        e.rawEnd = end;
        // Exactly as many pairs as the entity has: the list of a large drawing stays compact.
        e.groups.assign(std::make_move_iterator(pending_.begin()),
                        std::make_move_iterator(pending_.end()));
        // clear() keeps the vector's capacity, so the next entity reuses the buffer. It also
        // removes the moved-from groups, which must not appear in the next entity.
        pending_.clear();
        if (e.kind != EntityKind::Other) return;
        // A polyline that ends without SEQEND still has its last vertex open at this point.
        flushVertex();
        OutlineScratch& o = scratch_;
        if (o.bad) return;
        const std::string& t = e.type;
        if ((t == "CIRCLE" || t == "ARC") && o.hasCenter && o.hasRadius && o.r > 0) {
            auto points = t == "CIRCLE" ? arcPoints(o.x, o.y, o.r, 0, 360)
                                        : arcPoints(o.x, o.y, o.r, o.a0, o.a1);
            if (!points.empty()) e.outline.push_back(std::move(points));
        } else if ((t == "INSERT" || t == "MTEXT") && o.hasCenter) {
            e.outline.push_back({{o.x, o.y}});
        } else if ((t == "POLYLINE" || t == "SPLINE") && !o.points.empty()) {
            // The outline is a plain list of points, so a closed shape repeats its first one. With
            // two points that would just draw the same line back.
            if (o.closed && o.points.size() > 2) o.points.push_back(o.points.front());
            e.outline.push_back(std::move(o.points));
        } else if ((o.cornerMask & 0x7) == 0x7) {
            // SOLID and TRACE store their fourth corner before the third (a "bow tie" order).
            std::vector<std::array<double, 2>> pts{o.corners[0], o.corners[1]};
            const bool four = (o.cornerMask & 0x8) != 0;
            if (t == "3DFACE") {
                pts.push_back(o.corners[2]);
                if (four) pts.push_back(o.corners[3]);
            } else {
                if (four) pts.push_back(o.corners[3]);
                pts.push_back(o.corners[2]);
            }
            pts.push_back(o.corners[0]);
            e.outline.push_back(std::move(pts));
        }
    }

    static constexpr std::size_t kSampleEntities = 256;

    std::unique_ptr<DxfTextCodec> codec_;
    std::vector<Group> pending_;  // the pairs of the entity being read
    std::optional<std::uint64_t> maxHandle_;
    OutlineScratch scratch_;
    bool sawEntities_ = false;
};

namespace {

// Writes the changed fields of an entity back into (a copy of) its pairs.
class FieldWriter {
  public:
    FieldWriter(DxfTextCodec& codec, std::vector<Group>& g) : codec_(codec), g_(g) {
        // Index 0 is the entity's own 0 pair. The next 0 pair starts a sub-entity, and searches
        // stop there, so an edit cannot hit the layer or the coordinates of a VERTEX or ATTRIB.
        mainEnd_ = g_.size();
        for (std::size_t i = 1; i < g_.size(); ++i) {
            if (g_[i].code == 0) {
                mainEnd_ = i;
                break;
            }
        }
    }

    void apply(const Entity& e) {
        // A new entity may come without any pairs. The 0 pair has to exist first, because the
        // searches start at index 1 and later pairs are placed behind it.
        if (g_.empty() || g_.front().code != 0) {
            g_.insert(g_.begin(), Group{0, e.type});
            ++mainEnd_;
        }
        setString(8, e.layer, afterHandle(), !e.layer.empty());
        switch (e.kind) {
            case EntityKind::Line:
                // tail() is evaluated anew for the second point, so the end lands after the start
                // pairs that the first call may have inserted.
                setPoint(10, e.start, tail());
                setPoint(11, e.end, tail());
                break;
            case EntityKind::LwPolyline:
                applyPolyline(e);
                break;
            case EntityKind::Text:
                applyText(e);
                break;
            case EntityKind::Other:
                break;
        }
    }

  private:
    std::size_t find(int code, std::size_t from = 1) const {
        for (std::size_t i = from; i < mainEnd_; ++i) {
            if (g_[i].code == code) return i;
        }
        return kNoSource;
    }

    // The pair of a field: the reader takes the last of repeated pairs, so that is the one an
    // edit must change.
    std::size_t field(int code) const {
        for (std::size_t i = mainEnd_; i-- > 1;) {
            if (g_[i].code == code) return i;
        }
        return kNoSource;
    }

    // Where new pairs go: before the extended data, which must stay last.
    std::size_t tail() const {
        std::size_t x = find(1001);
        return x == kNoSource ? mainEnd_ : x;
    }

    std::size_t afterHandle() const {
        std::size_t h = find(5);
        return h == kNoSource ? 1 : h + 1;
    }

    void insert(std::size_t at, int code, std::string value) {
        g_.insert(g_.begin() + static_cast<std::ptrdiff_t>(at), Group{code, std::move(value)});
        ++mainEnd_;
    }

    void erase(std::size_t at) {
        g_.erase(g_.begin() + static_cast<std::ptrdiff_t>(at));
        --mainEnd_;
    }

    void setReal(std::size_t i, double v) {
        auto old = parseDouble(g_[i].value);
        // An equal value keeps its old text, so "10.000000" is not turned into "10" and
        // writeGroups can copy the original bytes. The sign test is needed because -0.0 == 0.0 is
        // true.
        if (old && *old == v && std::signbit(*old) == std::signbit(v)) return;
        g_[i].value = formatDouble(v);
    }

    void setInt(std::size_t i, std::int64_t v) {
        auto old = parseInt(g_[i].value);
        if (old && *old == v) return;
        g_[i].value = std::to_string(v);
    }

    // Sets the pair with the code, or adds it at `at` when `needed`.
    void setReal(int code, double v, std::size_t at, bool needed) {
        std::size_t i = field(code);
        if (i != kNoSource) {
            setReal(i, v);
        } else if (needed) {
            insert(at, code, formatDouble(v));
        }
    }

    void setInt(int code, std::int64_t v, std::size_t at, bool needed) {
        std::size_t i = field(code);
        if (i != kNoSource) {
            setInt(i, v);
        } else if (needed) {
            insert(at, code, std::to_string(v));
        }
    }

    void setString(int code, const Text& v, std::size_t at, bool needed) {
        std::size_t i = field(code);
        if (i != kNoSource) {
            // The decoded texts are compared, not the stored bytes. The same text can be stored in
            // different ways, and one that did not change keeps the file's own form.
            if (codec_.decode(g_[i].value) != v) g_[i].value = codec_.encode(v);
        } else if (needed) {
            insert(at, code, codec_.encode(v));
        }
    }

    // x, y and z of a point; z is added only when it is not 0.
    void setPoint(int code, const Point3& p, std::size_t at) {
        // Present coordinates change in place. Missing ones are inserted right behind their
        // predecessor, which keeps the order x, y, z even if the file had just the x.
        std::size_t x = field(code);
        if (x == kNoSource) {
            insert(at, code, formatDouble(p[0]));
            insert(at + 1, code + 10, formatDouble(p[1]));
            if (p[2] != 0) insert(at + 2, code + 20, formatDouble(p[2]));
            return;
        }
        setReal(x, p[0]);
        std::size_t y = field(code + 10);
        if (y == kNoSource) {
            y = x + 1;
            insert(y, code + 10, formatDouble(p[1]));
        } else {
            setReal(y, p[1]);
        }
        std::size_t z = field(code + 20);
        if (z != kNoSource) {
            setReal(z, p[2]);
        } else if (p[2] != 0) {
            insert(y + 1, code + 20, formatDouble(p[2]));
        }
    }

    // Where the first AcDbText subclass ends: the second one holds the vertical justification
    // only, so the other text pairs that are missing go before it.
    std::size_t textMiddle() const {
        // Skips other subclass markers such as AcDbEntity. Without a second AcDbText marker, as in
        // files that have no subclasses, the position falls back to tail().
        std::size_t first = find(100);
        while (first != kNoSource && trim(g_[first].value) != "AcDbText") {
            first = find(100, first + 1);
        }
        const std::size_t second = first == kNoSource ? kNoSource : find(100, first + 1);
        return second != kNoSource ? second : tail();
    }

    void applyText(const Entity& e) {
        // textMiddle() is called again for every field, because each pair added before the second
        // subclass moves that boundary.
        setString(1, e.text, textMiddle(), true);
        setPoint(10, e.insertion, textMiddle());
        setReal(40, e.height, textMiddle(), true);
        setReal(50, e.rotation, textMiddle(), e.rotation != 0);
        setInt(72, e.horizontal, textMiddle(), e.horizontal != 0);
        if (e.hasAlignmentPoint) setPoint(11, e.alignmentPoint, textMiddle());
        setInt(73, e.vertical, tail(), e.vertical != 0);
    }

    void applyPolyline(const Entity& e) {
        std::size_t firstVertex = find(10);
        const std::size_t flags = field(70);
        if (flags != kNoSource) {
            auto old = parseInt(g_[flags].value).value_or(0);
            // Changes bit 1 alone and keeps the others: 129 becomes 128 when the polyline is
            // opened, and 128 becomes 129 when it is closed.
            setInt(flags, e.closed ? (old | 1) : (old & ~std::int64_t{1}));
        } else if (e.closed) {
            insert(firstVertex == kNoSource ? tail() : firstVertex, 70, "1");
        }
        // Looked up again because inserting the flags pair may have moved the vertices. The
        // elevation goes in front of them so that it does not split the vertex list.
        firstVertex = find(10);
        setReal(38, e.elevation, firstVertex == kNoSource ? tail() : firstVertex, e.elevation != 0);

        std::vector<std::size_t> xs;
        for (std::size_t i = find(10); i != kNoSource; i = find(10, i + 1))
            xs.push_back(i);
        // With the same number of vertices each one is changed in place, so the widths and bulges
        // between the coordinates stay with their vertex.
        if (xs.size() == e.vertices.size()) {
            for (std::size_t k = 0; k < xs.size(); ++k) {
                setReal(xs[k], e.vertices[k][0]);
                // The y must come before the next vertex's x. Without this limit a vertex that
                // lacks its y would take that of the following one.
                const std::size_t limit = k + 1 < xs.size() ? xs[k + 1] : mainEnd_;
                std::size_t y = find(20, xs[k] + 1);
                if (y != kNoSource && y < limit) {
                    setReal(y, e.vertices[k][1]);
                } else {
                    insert(xs[k] + 1, 20, formatDouble(e.vertices[k][1]));
                    // The inserted pair moves all later pairs by one, so the remembered positions
                    // of the later vertices move too.
                    for (std::size_t j = k + 1; j < xs.size(); ++j)
                        ++xs[j];
                }
            }
            return;
        }
        // A different number of vertices: the per-vertex pairs are replaced as a whole.
        std::size_t at = xs.empty() ? tail() : xs.front();
        if (!xs.empty()) {
            // Runs backwards so that an erase does not disturb the indexes still to be visited. It
            // starts at the first vertex, so earlier pairs stay, and the test against tail()
            // spares the extended data. Old widths and bulges go too, as they can no longer be
            // matched to the new vertices.
            for (std::size_t i = mainEnd_; i-- > xs.front();) {
                const int c = g_[i].code;
                if (i < tail() &&
                    (c == 10 || c == 20 || c == 40 || c == 41 || c == 42 || c == 91)) {
                    erase(i);
                }
            }
        }
        for (const auto& v : e.vertices) {
            insert(at++, 10, formatDouble(v[0]));
            insert(at++, 20, formatDouble(v[1]));
        }
        // The stored count must agree with the vertices just written, because programs that read
        // the file may rely on it. If the pair is missing, it is placed before the first vertex.
        const std::size_t count = find(90);
        if (count != kNoSource) {
            setInt(count, static_cast<std::int64_t>(e.vertices.size()));
        } else {
            std::size_t before = find(10);
            insert(before == kNoSource ? tail() : before, 90, std::to_string(e.vertices.size()));
        }
    }

    DxfTextCodec& codec_;
    std::vector<Group>& g_;
    std::size_t mainEnd_ = 0;
};

// Serves one write, since write() moves its buffer out. Without source bytes `src_` is empty, so
// no range fits and everything is built from the groups.
class DxfWriter {
  public:
    explicit DxfWriter(const Drawing& d)
        : d_(d), src_(d.source ? std::string_view(*d.source) : std::string_view()) {}

    std::string write() {
        out_.reserve(src_.size() + 4096);
        if (d_.header.byteOrderMark) out_ += kUtf8Bom;
        writeGroups(d_.before, handSeedIndex(), newHandSeed());
        for (const Entity& e : d_.entities) {
            if (e.erased) continue;
            // The original bytes are copied when the entity came from the source, is unmodified
            // and its range lies within it. This keeps number formats, blanks and line ends
            // exactly as they were.
            if (!e.modified && e.rawBegin != kNoSource && e.rawEnd <= src_.size() &&
                e.rawBegin < e.rawEnd) {
                out_.append(src_.substr(e.rawBegin, e.rawEnd - e.rawBegin));
                continue;
            }
            // A copy, because the drawing is const and writing must not alter it.
            std::vector<Group> groups = e.groups;
            // Gives a new entity its opening pairs, with the handle directly after the type. A new
            // LINE with handle 2F on a layer then comes out as 0, 5, 8, 10, 20, 11, 21, plus 30
            // and 31 where z is not 0.
            if (groups.empty() && !e.handle.empty()) {
                groups.push_back(Group{0, e.type});
                groups.push_back(Group{5, e.handle});
            }
            FieldWriter(codec(), groups).apply(e);
            writeGroups(groups, kNoSource, {});
        }
        writeGroups(d_.after, kNoSource, {});
        out_ += d_.trailer;
        return std::move(out_);
    }

  private:
    DxfTextCodec& codec() {
        // Created on first use, so a drawing whose entities are all copied or erased needs no
        // codec.
        if (!codec_) codec_ = std::make_unique<DxfTextCodec>(d_.header.utf8, d_.header.codePage);
        return *codec_;
    }

    std::size_t handSeedIndex() const {
        for (std::size_t i = 0; i + 1 < d_.before.size(); ++i) {
            const Group& g = d_.before[i];
            // The search ends with the first section, so a $HANDSEED after that is not found and
            // stays as it is.
            if (g.code == 0 && trim(g.value) == "ENDSEC") break;
            if (g.code == 9 && trim(g.value) == "$HANDSEED") {
                return d_.before[i + 1].code == 5 ? i + 1 : kNoSource;
            }
        }
        return kNoSource;
    }

    // $HANDSEED moves only when the drawing gained handles it did not have when it was read.
    std::string newHandSeed() const {
        const bool added = std::any_of(d_.entities.begin(), d_.entities.end(), [](const Entity& e) {
            return !e.erased && e.rawBegin == kNoSource && !e.handle.empty();
        });
        // An empty result leaves the stored seed alone. A seed already above the next free handle
        // is kept too: lowering it could hand out a handle twice.
        if (!added || d_.nextHandle() <= d_.header.handleSeed) return {};
        return hexUpperString(d_.nextHandle());
    }

    void writeGroups(const std::vector<Group>& groups, std::size_t overrideAt,
                     const std::string& overrideValue) {
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const Group& g = groups[i];
            const std::string& value =
                (i == overrideAt && !overrideValue.empty()) ? overrideValue : g.value;
            if (g.source != kNoSource) {
                const PairSpan span = spanAt(src_, g.source);
                // A pair is copied from the source when its code and value still match the bytes
                // there, which keeps padding and line ends. An edited value or the replaced
                // $HANDSEED differs and falls through to writePair.
                if (span.ok && span.code == g.code &&
                    src_.substr(span.valueBegin, span.valueEnd - span.valueBegin) == value) {
                    out_.append(src_.substr(g.source, span.end - g.source));
                    continue;
                }
            }
            writePair(g.code, value);
        }
    }

    void writePair(int code, const std::string& value) {
        // DXF gives each value exactly one line. A line break inside it would add a line, and
        // every following code and value would change places.
        if (value.find_first_of("\r\n") != std::string::npos) {
            throw DxfError("a value of group code " + std::to_string(code) +
                           " holds a line break and cannot be written");
        }
        // A pair that follows the last line of a file without a final line end.
        if (!out_.empty() && out_.back() != '\n') out_ += d_.header.lineEnd;
        std::string c = std::to_string(code);
        // Pads to three columns as the file did: "  0", " 10", "100". Longer codes are written as
        // they are.
        if (d_.header.paddedCodes && c.size() < 3) c.insert(0, 3 - c.size(), ' ');
        out_ += c;
        out_ += d_.header.lineEnd;
        out_ += value;
        out_ += d_.header.lineEnd;
    }

    const Drawing& d_;
    std::string_view src_;
    std::string out_;
    std::unique_ptr<DxfTextCodec> codec_;
};

}  // namespace

Drawing readDxfBytes(std::string_view bytes, Text fileName) {
    return DxfReader().read(bytes, std::move(fileName));
}

Drawing readDxf(const std::string& path) {
    std::error_code ec;
    // The error code overload does not throw. If the check itself fails, it yields false and
    // readWholeFile below reports the problem.
    if (fs::is_directory(pathFromUtf8(path), ec))
        throw DxfError("cannot open '" + path + "': is a folder");
    FileFailure failure;
    const std::optional<std::string> bytes = readWholeFile(path, &failure);
    if (!bytes) {
        if (failure.step == FileFailure::Open)
            throw DxfError("cannot open '" + path + "': " + failure.message());
        throw DxfError("cannot read '" + path + "'");
    }

    Text name;
    try {
        // fs::absolute can throw, for instance when the current folder cannot be determined. The
        // name is no reason to refuse a file that was read, so the path as given takes its place.
        name = fs::absolute(pathFromUtf8(path)).lexically_normal().u16string();
    } catch (const std::exception&) {
        name = fromUtf8(path);
    }
    return readDxfBytes(*bytes, std::move(name));
}

std::string writeDxfBytes(const Drawing& drawing) {
    return DxfWriter(drawing).write();
}

void writeDxf(const Drawing& drawing, const std::string& path) {
    // The bytes are complete before the file system is touched: a drawing that cannot be
    // written leaves no trace.
    const std::string bytes = writeDxfBytes(drawing);
    // The result of replaceWholeFile decides: on false the failure it filled in becomes the
    // message of the DxfError.
    FileFailure failure;
    if (!replaceWholeFile(path, bytes, &failure))
        throw DxfError("cannot write '" + path + "': " + failure.message());
}

}  // namespace quernel::cadsim
