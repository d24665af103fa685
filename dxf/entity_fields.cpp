#include "dxf/entity_fields.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "dxf/dxf_text.h"

namespace quernel::dxf {

namespace {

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

// ---- the numbers of modelled fields: read, or refused with the line they stand on -------------

bool isDigit(char c) {
    return static_cast<unsigned>(static_cast<unsigned char>(c) - '0') < 10;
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

// ---- writing fields back ---------------------------------------------------------------------

std::string_view valueOf(const Group& g) {
    return g.value;
}

std::string_view valueOf(const OutPair& p) {
    return p.changed ? std::string_view(p.own) : p.read;
}

void setValue(Group& g, std::string v) {
    g.value = std::move(v);
}

// A value set back to what was read goes out as the bytes it was read as, as a Group's does.
void setValue(OutPair& p, std::string v) {
    p.changed = p.bytes.empty() || v != p.read;
    if (p.changed) p.own = std::move(v);
}

// Changes the pairs of one entity (Groups, or the OutPairs of its bytes) field by field: what
// each kind's write() is made of.
template <typename P>
class FieldWriter {
  public:
    FieldWriter(TextCodec& codec, std::vector<P>& g) : codec_(codec), g_(g) {
        mainEnd_ = g_.size();
        for (std::size_t i = 1; i < g_.size(); ++i) {
            if (g_[i].code == 0) {
                mainEnd_ = i;
                break;
            }
        }
    }

    // Every field of the entity written into the pairs.
    void apply(const Entity& e);

    // The first of the entity's own pairs with the code, from `from` on; kNoSource for none.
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

    // Where the entity's own pairs end: at its first sub-entity, or at the end.
    std::size_t mainEnd() const { return mainEnd_; }
    int code(std::size_t i) const { return g_[i].code; }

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
        g_.insert(g_.begin() + static_cast<std::ptrdiff_t>(at), P{code, std::move(value)});
        ++mainEnd_;
    }

    void erase(std::size_t at) {
        g_.erase(g_.begin() + static_cast<std::ptrdiff_t>(at));
        --mainEnd_;
    }

    std::string_view value(std::size_t i) const { return valueOf(g_[i]); }

    void setReal(std::size_t i, double v) {
        auto old = parseDouble(value(i));
        if (old && *old == v && std::signbit(*old) == std::signbit(v)) return;
        setValue(g_[i], formatDouble(v));
    }

    void setInt(std::size_t i, std::int64_t v) {
        auto old = parseInt(value(i));
        if (old && *old == v) return;
        setValue(g_[i], std::to_string(v));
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
            if (codec_.decode(value(i)) != v) setValue(g_[i], codec_.encode(v));
        } else if (needed) {
            insert(at, code, codec_.encode(v));
        }
    }

    // x, y and z of a point; z is added only when it is not 0.
    void setPoint(int code, const Point3& p, std::size_t at) {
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

  private:
    TextCodec& codec_;
    std::vector<P>& g_;
    std::size_t mainEnd_ = 0;
};

// ---- one entry per kind ----------------------------------------------------------------------
//
// What the pairs of each kind of entity hold, as one struct per kind on KindFieldsList:
// - decode(e, p, codec): a pair of the entity's own into its fields (codec null: strings left
//   undecoded);
// - check(p, state): the numbers the reader checks, refused as decode refuses them;
// - write(w, e): its fields written back into its pairs through a FieldWriter;
// - or `outline` true: the entity is kept by its outline (EntityFields), and has no fields to
//   check or write.
// The pairs every entity has (handle 5, layer 8, paper space 67) are EntityFields' own.

// LINE: start and end point.
struct LineFields {
    static constexpr EntityKind kind = EntityKind::Line;
    static constexpr bool outline = false;

    static bool isPoint(int code) { return code >= 10 && code <= 31 && code % 10 <= 1; }

    static void decode(Entity& e, const Pair& p, TextCodec*) {
        if (isPoint(p.code)) {
            Point3& pt = p.code % 10 == 0 ? e.start : e.end;
            pt[static_cast<std::size_t>(p.code / 10 - 1)] = real(p);
        }
    }

    static void check(const Pair& p, FieldCheck::State&) {
        if (isPoint(p.code)) checkReal(p);
    }

    template <class W>
    static void write(W& w, const Entity& e) {
        w.setPoint(10, e.start, w.tail());
        w.setPoint(11, e.end, w.tail());
    }
};

// LWPOLYLINE: vertices, closed flag, elevation.
struct LwPolylineFields {
    static constexpr EntityKind kind = EntityKind::LwPolyline;
    static constexpr bool outline = false;

    static void decode(Entity& e, const Pair& p, TextCodec*) {
        if (p.code == 10) {
            e.vertices.push_back({real(p), 0});
        } else if (p.code == 20 && !e.vertices.empty()) {
            e.vertices.back()[1] = real(p);
        } else if (p.code == 70) {
            e.closed = (integer(p) & 1) != 0;
        } else if (p.code == 38) {
            e.elevation = real(p);
        }
    }

    static void check(const Pair& p, FieldCheck::State& state) {
        if (p.code == 10) {
            checkReal(p);
            state.vertex = true;
        } else if (p.code == 20 && state.vertex) {
            checkReal(p);
        } else if (p.code == 70) {
            checkInteger(p);
        } else if (p.code == 38) {
            checkReal(p);
        }
    }

    template <class W>
    static void write(W& w, const Entity& e) {
        std::size_t firstVertex = w.find(10);
        const std::size_t flags = w.field(70);
        if (flags != kNoSource) {
            auto old = parseInt(w.value(flags)).value_or(0);
            w.setInt(flags, e.closed ? (old | 1) : (old & ~std::int64_t{1}));
        } else if (e.closed) {
            w.insert(firstVertex == kNoSource ? w.tail() : firstVertex, 70, "1");
        }
        firstVertex = w.find(10);
        w.setReal(38, e.elevation, firstVertex == kNoSource ? w.tail() : firstVertex,
                  e.elevation != 0);

        std::vector<std::size_t> xs;
        for (std::size_t i = w.find(10); i != kNoSource; i = w.find(10, i + 1))
            xs.push_back(i);
        if (xs.size() == e.vertices.size()) {
            for (std::size_t k = 0; k < xs.size(); ++k) {
                w.setReal(xs[k], e.vertices[k][0]);
                const std::size_t limit = k + 1 < xs.size() ? xs[k + 1] : w.mainEnd();
                std::size_t y = w.find(20, xs[k] + 1);
                if (y != kNoSource && y < limit) {
                    w.setReal(y, e.vertices[k][1]);
                } else {
                    w.insert(xs[k] + 1, 20, formatDouble(e.vertices[k][1]));
                    for (std::size_t j = k + 1; j < xs.size(); ++j)
                        ++xs[j];
                }
            }
            return;
        }
        // A different number of vertices: the per-vertex pairs are replaced as a whole.
        std::size_t at = xs.empty() ? w.tail() : xs.front();
        if (!xs.empty()) {
            for (std::size_t i = w.mainEnd(); i-- > xs.front();) {
                const int c = w.code(i);
                if (i < w.tail() &&
                    (c == 10 || c == 20 || c == 40 || c == 41 || c == 42 || c == 91)) {
                    w.erase(i);
                }
            }
        }
        for (const auto& v : e.vertices) {
            w.insert(at++, 10, formatDouble(v[0]));
            w.insert(at++, 20, formatDouble(v[1]));
        }
        const std::size_t count = w.find(90);
        if (count != kNoSource) {
            w.setInt(count, static_cast<std::int64_t>(e.vertices.size()));
        } else {
            std::size_t before = w.find(10);
            w.insert(before == kNoSource ? w.tail() : before, 90,
                     std::to_string(e.vertices.size()));
        }
    }
};

// TEXT: string, points, height, rotation, justification; the width factor for drawing only.
struct TextFields {
    static constexpr EntityKind kind = EntityKind::Text;
    static constexpr bool outline = false;

    static void decode(Entity& e, const Pair& p, TextCodec* codec) {
        switch (p.code) {
            case 1:
                if (codec) e.text = codec->decode(p.value);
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
    }

    static void check(const Pair& p, FieldCheck::State&) {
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
    }

    template <class W>
    static void write(W& w, const Entity& e) {
        w.setString(1, e.text, middle(w), true);
        w.setPoint(10, e.insertion, middle(w));
        w.setReal(40, e.height, middle(w), true);
        w.setReal(50, e.rotation, middle(w), e.rotation != 0);
        w.setInt(72, e.horizontal, middle(w), e.horizontal != 0);
        if (e.hasAlignmentPoint) w.setPoint(11, e.alignmentPoint, middle(w));
        w.setInt(73, e.vertical, w.tail(), e.vertical != 0);
    }

    // write() would change nothing but the string, unless the pairs lack one it adds (the
    // string, a point's x or y, the height, or half of the alignment point).
    template <class W>
    static bool writeNewString(W& w, const Text& text) {
        const auto has = [&](int code) { return w.field(code) != kNoSource; };
        const bool alignment = has(11) || has(21) || has(31);
        if (!has(1) || !has(10) || !has(20) || !has(40) || (alignment && !(has(11) && has(21))))
            return false;
        w.setString(1, text, kNoSource, false);
        return true;
    }

    // Where the first AcDbText subclass ends: the second one holds the vertical justification
    // only, so the other text pairs that are missing go before it.
    template <class W>
    static std::size_t middle(const W& w) {
        std::size_t first = w.find(100);
        while (first != kNoSource && trim(w.value(first)) != "AcDbText") {
            first = w.find(100, first + 1);
        }
        const std::size_t second = first == kNoSource ? kNoSource : w.find(100, first + 1);
        return second != kNoSource ? second : w.tail();
    }
};

// POLYLINE: its flags, elevation and vertices (read from its VERTEX sub-entities by
// EntityFields); never written back, as nothing of it is edited. Its numbers were never refused
// (it used to be kept by its outline): one that is no number leaves the field as it was.
struct PolylineFields {
    static constexpr EntityKind kind = EntityKind::Polyline;
    static constexpr bool outline = false;

    static void decode(Entity& e, const Pair& p, TextCodec*) {
        const auto v = p.code == 70 || p.code == 30 ? parseDouble(p.value) : std::nullopt;
        if (!v || !std::isfinite(*v)) return;
        if (p.code == 70) {
            e.polylineFlags = static_cast<std::int32_t>(flagsOf(*v) & 0x7FFF);
            e.closed = (e.polylineFlags & 1) != 0;
        } else {
            e.elevation = *v;
        }
    }

    static void check(const Pair&, FieldCheck::State&) {}

    template <class W>
    static void write(W&, const Entity&) {}
};

// Entities kept by their outline: nothing of theirs is checked or written back.
struct OutlineFields {
    static constexpr bool outline = true;

    static void check(const Pair&, FieldCheck::State&) {}

    template <class W>
    static void write(W&, const Entity&) {}
};

// MTEXT: placed and edited through its pairs (dxf/mtext.h); drawn by its outline where it cannot
// be drawn as text.
struct MTextFields : OutlineFields {
    static constexpr EntityKind kind = EntityKind::MText;
};

struct OtherFields : OutlineFields {
    static constexpr EntityKind kind = EntityKind::Other;
};

template <class... K>
struct KindList {
    // Calls f with the entry of the kind.
    template <class F>
    static void with(EntityKind kind, F&& f) {
        static_cast<void>(((K::kind == kind ? (f(K{}), true) : false) || ...));
    }

    static constexpr bool everyKindOnce() {
        for (std::size_t k = 0; k < kEntityKindCount; ++k) {
            if (((K::kind == static_cast<EntityKind>(k) ? 1 : 0) + ...) != 1) return false;
        }
        return true;
    }
};

using KindFieldsList =
    KindList<LineFields, LwPolylineFields, TextFields, MTextFields, PolylineFields, OtherFields>;
static_assert(KindFieldsList::everyKindOnce(), "one entry of KindFieldsList per EntityKind");

bool keptByOutline(EntityKind kind) {
    bool outline = false;
    KindFieldsList::with(kind, [&](auto k) { outline = decltype(k)::outline; });
    return outline;
}

template <typename P>
void FieldWriter<P>::apply(const Entity& e) {
    if (g_.empty() || g_.front().code != 0) {
        g_.insert(g_.begin(), P{0, e.type});
        ++mainEnd_;
    }
    setString(8, e.layer, afterHandle(), !e.layer.empty());
    KindFieldsList::with(e.kind, [&](auto k) { decltype(k)::write(*this, e); });
}

}  // namespace

// ---- EntityFields ----------------------------------------------------------------------------

void EntityFields::begin(Entity& e, EntityKind kind, std::string_view type) {
    e.type.assign(type);
    e.kind = kind;
    e.handle.clear();
    e.start = e.end = Point3{};
    e.vertices.clear();
    e.closed = false;
    e.elevation = 0;
    e.polylineFlags = 0;
    e.extrusion = Point3{0, 0, 1};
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
    if (keptByOutline(kind)) {
        const EntityType* t = findType(type);
        o_.shape = t ? t->outline : OutlineShape::None;
    }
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
        case 210:
        case 220:
        case 230: {
            // Only where the entity lies depends on it, and a direction that is no number is
            // taken as +Z (as one of zero length is): no reason to refuse the drawing.
            const auto v = parseDouble(p.value);
            if (v && std::isfinite(*v))
                e.extrusion[static_cast<std::size_t>(p.code / 10 - 21)] = *v;
            return;
        }
        default:
            break;
    }
    KindFieldsList::with(e.kind, [&](auto k) {
        using K = decltype(k);
        if constexpr (K::outline) {
            outlineField(p);
        } else {
            K::decode(e, p, codec_);
        }
    });
}

// The same choice of fields as EntityFields::field, and the same refusals.
void FieldCheck::numberField(const Pair& p) {
    if (p.code == 67) {
        paperSpace_ = integer(p) == 1;
        return;
    }
    KindFieldsList::with(kind_, [&](auto k) { decltype(k)::check(p, state_); });
}

// The outline only draws what it can; a value it cannot read is the file's business, not a
// reason to refuse the drawing.
void EntityFields::outlineField(const Pair& p) {
    auto v = parseDouble(p.value);
    if (!v || !std::isfinite(*v)) {
        if ((p.code >= 10 && p.code <= 51)) o_.bad = true;
        return;
    }
    Outline& o = o_;
    switch (o.shape) {
        case OutlineShape::Circle:
        case OutlineShape::Arc:
        case OutlineShape::Dot:
            if (p.code == 10) o.x = *v, o.hasCenter = true;
            if (p.code == 20) o.y = *v;
            if (p.code == 40) o.r = *v, o.hasRadius = true;
            if (p.code == 50) o.a0 = *v;
            if (p.code == 51) o.a1 = *v;
            return;
        case OutlineShape::ControlPoints:
            if (p.code == 10) o.points.push_back({*v, 0});
            if (p.code == 20 && !o.points.empty()) o.points.back()[1] = *v;
            return;
        case OutlineShape::Vertices:
            if (p.code == 70) o.closed = (flagsOf(*v) & 1) != 0;
            return;
        case OutlineShape::BowTie:
        case OutlineShape::Corners:
            if (p.code >= 10 && p.code <= 23 && p.code % 10 <= 3) {
                const int k = p.code % 10;
                o.corners[static_cast<std::size_t>(k)][p.code < 20 ? 0 : 1] = *v;
                o.cornerMask |= 1 << k;
            }
            return;
        case OutlineShape::None:
            return;
    }
}

void EntityFields::subEntity(Entity& e, std::string_view type) {
    flushVertex(e);
    o_.inVertex = type == "VERTEX";
}

void EntityFields::finishSubEntities(Entity& e) {
    flushVertex(e);
}

void EntityFields::subField(Entity&, const Pair& p) {
    Outline& o = o_;
    if (!o.inVertex) return;
    auto v = parseDouble(p.value);
    if (!v || !std::isfinite(*v)) return;
    if (p.code == 10) o.vertex[0] = *v, o.vertexHasPoint = true;
    if (p.code == 20) o.vertex[1] = *v;
    if (p.code == 70) o.vertexFlags = flagsOf(*v);
}

void EntityFields::flushVertex(Entity& e) {
    Outline& o = o_;
    // Spline frame points (16) and polyface face records (128) are not on the outline.
    if (o.inVertex && o.vertexHasPoint && (o.vertexFlags & (16 | 128)) == 0) {
        (e.kind == EntityKind::Polyline ? e.vertices : o.points).push_back(o.vertex);
    }
    o.inVertex = false;
    o.vertexHasPoint = false;
    o.vertexFlags = 0;
    o.vertex = {};
}

void EntityFields::finishOutline(Entity& e) {
    if (!keptByOutline(e.kind)) return;
    flushVertex(e);
    Outline& o = o_;
    if (o.bad) return;
    switch (o.shape) {
        case OutlineShape::Circle:
        case OutlineShape::Arc:
            if (o.hasCenter && o.hasRadius && o.r > 0) {
                auto points = o.shape == OutlineShape::Circle
                                  ? arcPoints(o.x, o.y, o.r, 0, 360)
                                  : arcPoints(o.x, o.y, o.r, o.a0, o.a1);
                if (!points.empty()) e.outline.push_back(std::move(points));
            }
            return;
        case OutlineShape::Dot:
            if (o.hasCenter) e.outline.push_back({{o.x, o.y}});
            return;
        case OutlineShape::Vertices:
        case OutlineShape::ControlPoints:
            if (!o.points.empty()) {
                if (o.closed && o.points.size() > 2) o.points.push_back(o.points.front());
                e.outline.push_back(std::move(o.points));
            }
            return;
        case OutlineShape::BowTie:
        case OutlineShape::Corners:
            if ((o.cornerMask & 0x7) == 0x7) {
                std::vector<std::array<double, 2>> pts{o.corners[0], o.corners[1]};
                const bool four = (o.cornerMask & 0x8) != 0;
                if (o.shape == OutlineShape::Corners) {
                    pts.push_back(o.corners[2]);
                    if (four) pts.push_back(o.corners[3]);
                } else {
                    if (four) pts.push_back(o.corners[3]);
                    pts.push_back(o.corners[2]);
                }
                pts.push_back(o.corners[0]);
                e.outline.push_back(std::move(pts));
            }
            return;
        case OutlineShape::None:
            return;
    }
}

// ---- whole entities --------------------------------------------------------------------------

void decodeEntity(std::string_view bytes, std::uint64_t offset, EntityKind kind, TextCodec* codec,
                  Entity& e, bool outline) {
    Lexer lex(bytes, offset);
    EntityFields fields(codec);
    Pair p;
    if (!lex.next(p)) return;
    const std::string_view type = trim(p.value);
    fields.begin(e, kind, type);
    // An entity kept by its outline has no fields of its own but for it.
    const bool allFields = outline || !keptByOutline(kind);
    bool inSub = false;
    while (lex.next(p)) {
        if (p.code == 0) {
            inSub = true;
            fields.subEntity(e, trim(p.value));
        } else if (inSub) {
            fields.subField(e, p);
        } else if (allFields) {
            fields.field(e, p);
        } else if (p.code == 5 || p.code == 8 || p.code == 67) {
            fields.field(e, p);
        }
    }
    fields.finishSubEntities(e);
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

void writeFields(std::vector<Group>& pairs, const Entity& e, TextCodec& codec) {
    FieldWriter<Group>(codec, pairs).apply(e);
}

void writeFields(std::vector<OutPair>& pairs, const Entity& e, TextCodec& codec) {
    FieldWriter<OutPair>(codec, pairs).apply(e);
}

bool writeNewString(std::vector<OutPair>& pairs, const Text& text, TextCodec& codec) {
    FieldWriter<OutPair> w(codec, pairs);
    return TextFields::writeNewString(w, text);
}

std::vector<Group> copyPairs(const std::vector<Group>& original, std::string_view oldHandle,
                             const std::string& handle,
                             const std::function<std::string()>& nextHandle) {
    std::vector<Group> groups;
    groups.reserve(original.size() + 1);
    bool inBlock = false;
    for (const Group& g : original) {
        if (g.code == 102) {
            inBlock = !g.value.empty() && g.value.front() == '{';
            continue;
        }
        if (!inBlock) groups.push_back(g);
    }
    if (handle.empty()) return groups;

    // Every sub-entity (VERTEX, SEQEND of an old-style polyline) gets a handle of its own, and
    // their owner references follow the new main handle.
    bool hasMain = false;
    bool first = true;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Group& g = groups[i];
        if (g.code == 0) {
            if (i > 0) first = false;
        } else if (g.code == 5) {
            g.value = first ? handle : nextHandle();
            hasMain = hasMain || first;
        } else if (g.code == 330 && !first && !oldHandle.empty() && g.value == oldHandle) {
            g.value = handle;
        }
    }
    // The template had no handle group although the drawing numbers its entities.
    if (!hasMain) groups.insert(groups.begin() + (groups.empty() ? 0 : 1), Group{5, handle});
    return groups;
}

}  // namespace quernel::dxf
