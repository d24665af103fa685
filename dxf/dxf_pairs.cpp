#include "dxf/dxf_pairs.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "dxf/dxf_text.h"

namespace quernel::cadsim::dxf {

namespace {

// How much of a source the lexer reads at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// The outline of a circle or arc, or none when its numbers give no drawable one. Angles are
// taken modulo 360 first: a file may hold any angle, and a sweep built up by adding 360 to a
// huge difference would never get there.
std::vector<std::array<double, 2>> arcPoints(double cx, double cy, double r, double a0Deg,
                                             double a1Deg) {
    a0Deg = std::fmod(a0Deg, 360.0);
    double sweep = std::fmod(std::fmod(a1Deg, 360.0) - a0Deg, 360.0);
    if (sweep <= 0) sweep += 360;
    if (!(sweep > 0 && sweep <= 360)) return {};  // NaN as well
    const int n = std::max(2, static_cast<int>(std::ceil(sweep / 5.0)));
    std::vector<std::array<double, 2>> pts;
    pts.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double a = (a0Deg + sweep * i / n) * std::numbers::pi / 180.0;
        const std::array<double, 2> p{cx + r * std::cos(a), cy + r * std::sin(a)};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return {};
        pts.push_back(p);
    }
    return pts;
}

// Flags as an integer; a value no integer holds sets none.
std::int64_t flagsOf(double v) {
    return std::fabs(v) < 9.0e18 ? static_cast<std::int64_t>(v) : 0;
}

bool isDigit(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') < 10;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal ("-12.3456", "7", "0.5"): nearly every number of a drawing. Its digits as an
// integer and that integer divided by an exact power of ten is one correctly rounded division,
// the same double std::from_chars gives, while both are exact. Anything else (an exponent, more
// digits, "inf", blanks) is left to std::from_chars.
bool plainDecimal(std::string_view s, double& out) {
    // Nineteen characters at most: the digits fit the integer with no check on the way, and
    // the fraction's power of ten is exact.
    if (s.empty() || s.size() > 19) return false;
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t digits = 0;
    unsigned d = 0;
    const char* const first = p;
    while (p < end && (d = static_cast<unsigned>(*p - '0')) < 10)
        digits = digits * 10 + d, ++p;
    if (p == first) return false;
    std::ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        const char* const point = ++p;
        while (p < end && (d = static_cast<unsigned>(*p - '0')) < 10)
            digits = digits * 10 + d, ++p;
        fraction = p - point;
    }
    if (p != end || digits > (std::uint64_t{1} << 53)) return false;
    const double v = static_cast<double>(digits) / kExactPowersOfTen[fraction];
    out = negative ? -v : v;
    return true;
}

// Up to nine digits, after blanks and an optional sign: an integer that parseInt reads and an
// int32 holds.
bool plainInt(std::string_view s, std::int32_t& out) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end && *p == ' ')
        ++p;
    if (p == end) return false;
    const bool negative = *p == '-';
    p += negative || *p == '+' ? 1 : 0;
    if (end - p < 1 || end - p > 9) return false;
    std::int32_t v = 0;
    for (; p < end; ++p) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0');
        if (d > 9) return false;
        v = v * 10 + static_cast<std::int32_t>(d);
    }
    out = negative ? -v : v;
    return true;
}

double realInFull(const Pair& p) {
    std::errc ec{};
    auto v = parseDouble(p.value, &ec);
    if (!v) {
        if (ec == std::errc::result_out_of_range) {
            fail(p.line + 1, "number out of range for group code " + std::to_string(p.code) +
                                 ": '" + shown(p.value) + "'");
        }
        fail(p.line + 1, "number expected for group code " + std::to_string(p.code) + ", found '" +
                             shown(p.value) + "'");
    }
    if (!std::isfinite(*v)) {
        fail(p.line + 1, "not a finite number for group code " + std::to_string(p.code) + ": '" +
                             shown(p.value) + "'");
    }
    return *v;
}

double real(const Pair& p) {
    double v = 0;
    return plainDecimal(p.value, v) ? v : realInFull(p);
}

std::int32_t integer(const Pair& p) {
    std::int32_t plain = 0;
    if (plainInt(p.value, plain)) return plain;
    auto v = parseInt(p.value);
    if (!v || *v < INT32_MIN || *v > INT32_MAX) {
        fail(p.line + 1, "integer expected for group code " + std::to_string(p.code) + ", found '" +
                             shown(p.value) + "'");
    }
    return static_cast<std::int32_t>(*v);
}

// A decimal that parseDouble reads as a finite number, told by its characters alone: an
// optional sign, digits, and a point with or without digits after it. So few characters that
// no double misses it: under 1e100, and 0 or above 1e-99.
bool plainNumber(std::string_view s) {
    constexpr std::size_t kLongest = 100;
    if (s.empty() || s.size() > kLongest) return false;
    const char* p = s.data();
    const char* const end = p + s.size();
    p += *p == '-' || *p == '+' ? 1 : 0;
    const char* const first = p;
    while (p < end && isDigit(*p))
        ++p;
    if (p == first) return false;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p))
            ++p;
    }
    return p == end;
}

// The checks of real() and integer(), converting only what the characters leave open (as
// blanks around a number do).
void checkReal(const Pair& p) {
    if (!plainNumber(p.value)) real(p);
}

void checkInteger(const Pair& p) {
    std::int32_t v = 0;
    if (!plainInt(p.value, v)) integer(p);
}

}  // namespace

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

void fail(std::size_t line, const std::string& what) {
    throw DxfError("line " + std::to_string(line) + ": " + what);
}

std::optional<std::uint64_t> parseHex(std::string_view s) {
    s = trim(s);
    if (s.empty() || s.size() > 16) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        unsigned d = static_cast<unsigned>(c - '0');
        if (d > 9) {
            d = static_cast<unsigned>((c | 0x20) - 'a');  // either case
            if (d > 5) return std::nullopt;
            d += 10;
        }
        v = v << 4 | d;
    }
    return v;
}

std::optional<double> parseDouble(std::string_view s, std::errc* error) {
    double v = 0;
    if (plainDecimal(s, v)) {
        if (error) *error = std::errc{};
        return v;
    }
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (plainDecimal(s, v)) {
        if (error) *error = std::errc{};
        return v;
    }
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (error) *error = ec;
    if (s.empty() || ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parseInt(std::string_view s) {
    std::int32_t plain = 0;
    if (plainInt(s, plain)) return plain;
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string formatDouble(double v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, p);
}

// ---- Lexer -----------------------------------------------------------------------------------

Lexer::Lexer(std::string_view bytes, std::uint64_t base, std::size_t firstLine)
    : s_(bytes), base_(base), line_(firstLine) {}

Lexer::Lexer(const DrawingSource& source, std::uint64_t start) : source_(&source), base_(start) {
    s_ = source.read(start, kChunk);
}

bool Lexer::nextGeneral(Pair& p) {
    p.offset = pos();
    std::string_view codeLine;
    if (!readLine(codeLine)) return false;
    p.line = line_;
    const std::string_view t = trim(codeLine);
    int code = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), code);
    if (t.empty() || ec != std::errc{} || ptr != t.data() + t.size()) {
        fail(line_, "group code expected, found '" + shown(codeLine) + "'");
    }
    if (code < kMinCode || code > kMaxCode) {
        fail(line_, "invalid group code " + std::string(t));
    }
    p.code = code;
    if (!readLine(p.value)) {
        fail(line_ + 1,
             "value of group code " + std::to_string(code) + " expected, found end of file");
    }
    return true;
}

bool Lexer::readLine(std::string_view& out) {
    const void* nl = nullptr;
    while (true) {
        if (pos_ < s_.size()) nl = std::memchr(s_.data() + pos_, '\n', s_.size() - pos_);
        if (nl != nullptr || !refill()) break;
    }
    if (pos_ >= s_.size()) return false;
    const std::size_t end =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - s_.data()) : s_.size();
    out = s_.substr(pos_, end - pos_);
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    pos_ = nl ? end + 1 : end;
    ++line_;
    return true;
}

// Moves the window on to what is not read yet, at least twice as much of it as before (a line
// longer than a chunk); false when the source has no more.
bool Lexer::refill() {
    if (source_ == nullptr) return false;
    const std::uint64_t at = pos();
    if (at >= source_->size()) return false;
    const std::size_t left = s_.size() - pos_;
    if (at + left >= source_->size()) return false;
    s_ = source_->read(at, std::max(kChunk, 2 * left + 1));
    base_ = at;
    pos_ = 0;
    return true;
}

// ---- EntityFields ----------------------------------------------------------------------------

EntityKind kindOf(std::string_view type) {
    return type == "LINE"         ? EntityKind::Line
           : type == "LWPOLYLINE" ? EntityKind::LwPolyline
           : type == "TEXT"       ? EntityKind::Text
                                  : EntityKind::Other;
}

void EntityFields::begin(Entity& e, EntityKind kind, std::string_view type) {
    e.type.assign(type);
    e.kind = kind;
    e.handle.clear();
    e.start = e.end = Point3{};
    e.vertices.clear();
    e.closed = false;
    e.elevation = 0;
    e.text.clear();
    e.height = e.rotation = 0;
    e.widthFactor = 1;
    e.horizontal = e.vertical = 0;
    e.hasAlignmentPoint = false;
    e.insertion = e.alignmentPoint = Point3{};
    e.layer.clear();
    e.outline.clear();
    e.groups.clear();
    o_ = Outline{};
}

void EntityFields::field(Entity& e, const Pair& p) {
    switch (p.code) {
        case 5:
            e.handle.assign(trim(p.value));
            return;
        case 8:
            if (codec_) e.layer = codec_->decodeRecurring(p.value);
            return;
        case 67:
            e.paperSpace = integer(p) == 1;
            return;
        default:
            break;
    }
    switch (e.kind) {
        case EntityKind::Line:
            if (p.code >= 10 && p.code <= 31 && p.code % 10 <= 1) {
                Point3& pt = p.code % 10 == 0 ? e.start : e.end;
                pt[static_cast<std::size_t>(p.code / 10 - 1)] = real(p);
            }
            return;
        case EntityKind::LwPolyline:
            if (p.code == 10) {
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
                    if (codec_) e.text = codec_->decode(p.value);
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
                case 41: {
                    // Only the viewer uses it, and it draws what it can: no reason to refuse.
                    auto v = parseDouble(p.value);
                    e.widthFactor = v && std::isfinite(*v) && *v > 0 && *v < 1e6 ? *v : 1;
                    return;
                }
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

// The same choice of fields as EntityFields::field, and the same refusals.
void FieldCheck::numberField(const Pair& p) {
    switch (p.code) {
        case 67:
            paperSpace_ = integer(p) == 1;
            return;
        default:
            break;
    }
    switch (kind_) {
        case EntityKind::Line:
            if (p.code >= 10 && p.code <= 31 && p.code % 10 <= 1) checkReal(p);
            return;
        case EntityKind::LwPolyline:
            if (p.code == 10) {
                checkReal(p);
                vertex_ = true;
            } else if (p.code == 20 && vertex_) {
                checkReal(p);
            } else if (p.code == 70) {
                checkInteger(p);
            } else if (p.code == 38) {
                checkReal(p);
            }
            return;
        case EntityKind::Text:
            switch (p.code) {
                case 10:
                case 20:
                case 30:
                case 11:
                case 21:
                case 31:
                case 40:
                case 50:
                    checkReal(p);
                    return;
                case 72:
                case 73:
                    checkInteger(p);
                    return;
                default:
                    return;
            }
        case EntityKind::Other:
            return;
    }
}

// The outline only draws what it can; a value it cannot read is the file's business, not a
// reason to refuse the drawing.
void EntityFields::outlineField(const Entity& e, const Pair& p) {
    auto v = parseDouble(p.value);
    if (!v || !std::isfinite(*v)) {
        if ((p.code >= 10 && p.code <= 51)) o_.bad = true;
        return;
    }
    Outline& o = o_;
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
        if (p.code == 70) o.closed = (flagsOf(*v) & 1) != 0;
    } else if (t == "SOLID" || t == "TRACE" || t == "3DFACE") {
        if (p.code >= 10 && p.code <= 23 && p.code % 10 <= 3) {
            const int k = p.code % 10;
            o.corners[static_cast<std::size_t>(k)][p.code < 20 ? 0 : 1] = *v;
            o.cornerMask |= 1 << k;
        }
    }
}

void EntityFields::subEntity(std::string_view type) {
    flushVertex();
    o_.inVertex = type == "VERTEX";
}

void EntityFields::subField(const Pair& p) {
    Outline& o = o_;
    if (!o.inVertex) return;
    auto v = parseDouble(p.value);
    if (!v || !std::isfinite(*v)) return;
    if (p.code == 10) o.vertex[0] = *v, o.vertexHasPoint = true;
    if (p.code == 20) o.vertex[1] = *v;
    if (p.code == 70) o.vertexFlags = flagsOf(*v);
}

void EntityFields::flushVertex() {
    Outline& o = o_;
    // Spline frame points (16) and polyface face records (128) are not on the outline.
    if (o.inVertex && o.vertexHasPoint && (o.vertexFlags & (16 | 128)) == 0) {
        o.points.push_back(o.vertex);
    }
    o.inVertex = false;
    o.vertexHasPoint = false;
    o.vertexFlags = 0;
    o.vertex = {};
}

void EntityFields::finishOutline(Entity& e) {
    if (e.kind != EntityKind::Other) return;
    flushVertex();
    Outline& o = o_;
    if (o.bad) return;
    const std::string& t = e.type;
    if ((t == "CIRCLE" || t == "ARC") && o.hasCenter && o.hasRadius && o.r > 0) {
        auto points =
            t == "CIRCLE" ? arcPoints(o.x, o.y, o.r, 0, 360) : arcPoints(o.x, o.y, o.r, o.a0, o.a1);
        if (!points.empty()) e.outline.push_back(std::move(points));
    } else if ((t == "INSERT" || t == "MTEXT") && o.hasCenter) {
        e.outline.push_back({{o.x, o.y}});
    } else if ((t == "POLYLINE" || t == "SPLINE") && !o.points.empty()) {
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

// ---- whole entities --------------------------------------------------------------------------

void decodeEntity(std::string_view bytes, std::uint64_t offset, DxfTextCodec* codec, Entity& e,
                  bool outline) {
    Lexer lex(bytes, offset);
    EntityFields fields(codec);
    Pair p;
    if (!lex.next(p)) return;
    const std::string_view type = trim(p.value);
    fields.begin(e, kindOf(type), type);
    bool inSub = false;
    while (lex.next(p)) {
        if (p.code == 0) {
            inSub = true;
            fields.subEntity(trim(p.value));
        } else if (inSub) {
            fields.subField(p);
        } else if (e.kind != EntityKind::Other || outline) {
            fields.field(e, p);
        } else if (p.code == 5 || p.code == 8 || p.code == 67) {
            fields.field(e, p);
        }
    }
    if (outline) fields.finishOutline(e);
}

std::vector<Group> lexGroups(std::string_view bytes, std::uint64_t offset) {
    std::vector<Group> groups;
    Lexer lex(bytes, offset);
    Pair p;
    while (lex.next(p))
        groups.push_back(Group{p.code, std::string(p.value), static_cast<std::size_t>(p.offset)});
    return groups;
}

}  // namespace quernel::cadsim::dxf
