#include "dxf/dxf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dxf/dxf_pairs.h"
#include "dxf/dxf_text.h"
#include "common/file.h"

namespace quernel::cadsim {

namespace {

namespace fs = std::filesystem;
using dxf::fail;
using dxf::Lexer;
using dxf::Pair;
using dxf::shown;
using dxf::trim;

constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// How much of a source is read, or of the output held, at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;

std::string hexUpperString(std::uint64_t v) {
    char buf[20];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, p);
    for (char& c : s) {
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

int versionNumber(std::string_view acadver) {
    acadver = trim(acadver);
    if (acadver.size() < 3 || acadver.substr(0, 2) != "AC") return 0;
    return static_cast<int>(dxf::parseInt(acadver.substr(2)).value_or(0));
}

// The file a drawing was read from, read again where its bytes are needed. Two windows of it
// are held: reading on from a window makes it twice as large, up to a chunk, so that a pass
// through the file reads it in chunks, while an entity looked up out of order (a template for a
// new text) takes the other window and costs a page.
class FileSource : public DrawingSource {
  public:
    FileSource(std::unique_ptr<ReadOnlyFile> file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    std::uint64_t size() const override { return file_->size(); }

    std::string_view read(std::uint64_t begin, std::size_t count) const override {
        const std::uint64_t size = file_->size();
        if (begin >= size) return {};
        const std::uint64_t end = std::min<std::uint64_t>(size, begin + count);
        for (Window& w : windows_) {
            if (begin >= w.begin && end <= w.begin + w.size) {
                used_ = &w;
                return std::string_view(w.bytes.get() + (begin - w.begin),
                                        w.begin + w.size - begin);
            }
        }
        Window* w = nullptr;
        std::size_t wanted = kPage;
        for (Window& candidate : windows_) {
            if (candidate.size > 0 && begin >= candidate.begin &&
                begin <= candidate.begin + 2 * candidate.size) {
                w = &candidate;
                wanted = std::min(kChunk, 2 * candidate.size);
            }
        }
        if (w == nullptr) w = used_ == &windows_[0] ? &windows_[1] : &windows_[0];
        wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(size - begin, std::max<std::uint64_t>(end - begin, wanted)));
        if (wanted > w->capacity) {
            w->bytes.reset(new char[wanted]);
            w->capacity = wanted;
        }
        w->size = 0;
        FileFailure failure;
        const std::optional<std::size_t> got =
            file_->readAt(begin, w->bytes.get(), wanted, &failure);
        if (!got) throw DxfError("cannot read '" + path_ + "': " + failure.message());
        if (*got < wanted || !file_->unchanged()) throw changed();
        w->begin = begin;
        w->size = *got;
        used_ = w;
        return std::string_view(w->bytes.get(), w->size);
    }

    void checkUnchanged() const override {
        if (!file_->unchanged()) throw changed();
    }

  private:
    static constexpr std::size_t kPage = 4096;

    struct Window {
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::uint64_t begin = 0;
        std::size_t size = 0;
    };

    DxfError changed() const {
        return DxfError("'" + path_ + "' was changed while it was in use; read it again");
    }

    std::unique_ptr<ReadOnlyFile> file_;
    std::string path_;
    mutable std::array<Window, 2> windows_;
    mutable const Window* used_ = nullptr;  // the window read from last
};

// Where the first line ends, from `start` on; npos when no line ends.
std::uint64_t firstLineEnd(const DrawingSource& s, std::uint64_t start) {
    for (std::uint64_t at = start; at < s.size();) {
        const std::string_view chunk = s.read(at, kChunk);
        const std::size_t nl = chunk.find('\n');
        if (nl != std::string_view::npos) return at + nl;
        at += chunk.size();
    }
    return std::string_view::npos;
}

bool allBlank(const DrawingSource& s) {
    for (std::uint64_t at = 0; at < s.size();) {
        const std::string_view chunk = s.read(at, kChunk);
        if (chunk.find_first_not_of(" \t\r\n") != std::string_view::npos) return false;
        at += chunk.size();
    }
    return true;
}

std::string readRange(const DrawingSource& s, std::uint64_t begin, std::uint64_t end) {
    std::string r;
    while (begin < end) {
        const std::string_view chunk =
            s.read(begin, static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, kChunk)));
        if (chunk.empty()) break;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - begin));
        r.append(chunk.substr(0, take));
        begin += take;
    }
    return r;
}

}  // namespace

// Reads the pairs once, front to back, keeping of each entity only where its bytes are and what
// is needed to find and pick it; every number of a modelled field is checked on the way, so
// that decoding the entity later cannot fail. A friend of Drawing.
class DxfReader {
  public:
    Drawing read(std::shared_ptr<const DrawingSource> source, Text fileName) {
        const DrawingSource& s = *source;
        if (s.read(0, kBinarySentinel.size()).substr(0, kBinarySentinel.size()) ==
            kBinarySentinel) {
            throw DxfError("binary DXF is not supported");
        }
        if (allBlank(s)) throw DxfError("the file is empty, not a DXF drawing");
        Drawing d;
        d.fileName = std::move(fileName);
        d.source = source;
        const std::uint64_t start =
            s.read(0, kUtf8Bom.size()).substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
        const std::uint64_t firstNl = firstLineEnd(s, start);
        d.header.lineEnd = firstNl != std::string_view::npos && firstNl > 0 &&
                                   s.read(firstNl - 1, 1).front() == '\r'
                               ? "\r\n"
                               : "\n";
        d.header.byteOrderMark = start > 0;
        d.header.paddedCodes = start < s.size() && s.read(start, 1).front() == ' ';

        Lexer lex(s, start);
        std::vector<Group>* target = &d.before;
        auto keep = [&](const Pair& p) { target->push_back(group(p)); };
        Pair p;
        bool sawEof = false;
        while (lex.next(p)) {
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
            if (sectionName == "ENTITIES" && !sawEntities_) {
                sawEntities_ = true;
                readEntities(d, lex);
                target = &d.after;
            } else {
                readSection(d, lex, sectionName, *target);
            }
        }
        if (sawEof) d.trailer = readRange(s, lex.pos(), s.size());

        d.nextHandle_ = maxHandle_ ? *maxHandle_ + 1 : 0;
        if (d.header.handleSeed > d.nextHandle_) d.nextHandle_ = d.header.handleSeed;
        return d;
    }

  private:
    static Group group(const Pair& p) {
        return Group{p.code, std::string(p.value), static_cast<std::size_t>(p.offset)};
    }

    void readSection(Drawing& d, Lexer& lex, const std::string& name, std::vector<Group>& out) {
        const bool header = name == "HEADER";
        std::string variable;
        Pair p;
        while (true) {
            if (!lex.next(p)) {
                fail(lex.line() + 1,
                     "end of file inside section " + shown(name) + " (ENDSEC missing)");
            }
            out.push_back(group(p));
            if (p.code == 0) {
                const std::string_view v = trim(p.value);
                if (v == "ENDSEC") return;
                if (v == "SECTION" || v == "EOF") {
                    fail(p.line, "ENDSEC expected before '" + std::string(v) + "'");
                }
            }
            if (header) {
                if (p.code == 9) {
                    variable.assign(trim(p.value));
                } else if (variable == "$ACADVER" && p.code == 1) {
                    d.header.acadVersion.assign(trim(p.value));
                    d.header.utf8 = versionNumber(p.value) >= 1021;
                } else if (variable == "$DWGCODEPAGE" && p.code == 3) {
                    d.header.codePage.assign(trim(p.value));
                } else if (variable == "$HANDSEED" && p.code == 5) {
                    d.header.handleSeed = dxf::parseHex(p.value).value_or(0);
                }
            } else if (p.code == 5 || p.code == 105) {
                noteHandle(p.value);
            }
        }
    }

    // Whether the value is a handle.
    bool noteHandle(std::string_view value) {
        const auto h = dxf::parseHex(value);
        if (!h) return false;
        if (!maxHandle_ || *h > *maxHandle_) maxHandle_ = *h;
        return true;
    }

    void readEntities(Drawing& d, Lexer& lex) {
        dxf::FieldCheck check;      // numbers checked, values left for when the entity is used
        bool open = false;          // an entity is being read
        bool sequenceOpen = false;  // a POLYLINE or INSERT whose VERTEX/ATTRIB may follow
        bool inSub = false;         // reading a sub-entity of it
        bool handle = false;        // its handle is one
        std::uint32_t type = 0;
        Pair p;
        const std::uint64_t sectionBegin = lex.pos();
        std::uint64_t rawBegin = 0, lastEnd = lex.pos();
        auto finish = [&] {
            d.addRead(rawBegin, lastEnd, type, check.kind(), check.paperSpace());
            if (handle) d.handles_ = true;
        };
        while (true) {
            if (!lex.next(p)) {
                fail(lex.line() + 1, "end of file inside section ENTITIES (ENDSEC missing)");
            }
            if (p.code == 0) {
                const std::string_view v = trim(p.value);
                if (open && sequenceOpen && (v == "VERTEX" || v == "ATTRIB" || v == "SEQEND")) {
                    inSub = true;
                    if (v == "SEQEND") sequenceOpen = false;
                    lastEnd = lex.pos();
                    continue;
                }
                if (open) finish();
                open = false;
                if (v == "ENDSEC") {
                    d.after.push_back(group(p));
                    return;
                }
                if (v == "SECTION" || v == "EOF") {
                    fail(p.line, "ENDSEC expected before '" + std::string(v) + "'");
                }
                if (d.slots_.size() == kSampleEntities) reserveLike(d, lex.pos(), sectionBegin);
                type = d.typeIndex(v);
                check.begin(dxf::kindOf(v));
                handle = false;
                rawBegin = p.offset;
                sequenceOpen = v == "POLYLINE" || v == "INSERT";
                inSub = false;
                lastEnd = lex.pos();
                open = true;
                continue;
            }
            if (!open) {
                // Pairs between the section name and the first entity belong to no entity.
                d.before.push_back(group(p));
                continue;
            }
            lastEnd = lex.pos();
            if (p.code == 5 || p.code == 105) {
                const bool isHandle = noteHandle(p.value);
                if (p.code == 5 && !inSub) handle = isHandle;
            }
            if (inSub) continue;
            check.field(p);
        }
    }

    // Sizes the entity list once from the first entities' average size, so that a large drawing
    // is not moved around while it grows.
    void reserveLike(Drawing& d, std::uint64_t pos, std::uint64_t sectionBegin) {
        const std::uint64_t used = pos - sectionBegin;
        const std::uint64_t total = d.source->size() - sectionBegin;
        if (used == 0) return;
        const double estimate = static_cast<double>(total) / static_cast<double>(used) *
                                static_cast<double>(kSampleEntities) * 1.05;
        d.slots_.reserve(static_cast<std::size_t>(
            std::min(estimate, static_cast<double>(total / 8 + kSampleEntities))));
    }

    static constexpr std::size_t kSampleEntities = 256;

    std::optional<std::uint64_t> maxHandle_;
    bool sawEntities_ = false;
};

namespace {

// A pair of an entity written from its bytes in the source: those bytes while its value stays as
// read, the value of its own once changed, or when it is new (made as OutPair{code, value}).
struct OutPair {
    int code = 0;
    std::string own;
    bool changed = true;
    std::string_view read{};   // its value as read
    std::string_view bytes{};  // the pair as read, line ends included
};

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

// Writes the changed fields of an entity back into (a copy of) its pairs: Groups, or the OutPairs
// of its bytes.
template <typename P>
class FieldWriter {
  public:
    FieldWriter(DxfTextCodec& codec, std::vector<P>& g) : codec_(codec), g_(g) {
        mainEnd_ = g_.size();
        for (std::size_t i = 1; i < g_.size(); ++i) {
            if (g_[i].code == 0) {
                mainEnd_ = i;
                break;
            }
        }
    }

    void apply(const Entity& e) {
        if (g_.empty() || g_.front().code != 0) {
            g_.insert(g_.begin(), P{0, e.type});
            ++mainEnd_;
        }
        setString(8, e.layer, afterHandle(), !e.layer.empty());
        switch (e.kind) {
            case EntityKind::Line:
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

    // A text read from these pairs whose string alone changed: applyText would change nothing but
    // the string, unless the pairs lack one it adds (the string, a point's x or y, the height, or
    // half of the alignment point). Sets the string and returns true; false, with nothing changed,
    // when apply() must have the decoded entity.
    bool applyNewString(const Text& text) {
        const auto has = [&](int code) { return field(code) != kNoSource; };
        const bool alignment = has(11) || has(21) || has(31);
        if (!has(1) || !has(10) || !has(20) || !has(40) || (alignment && !(has(11) && has(21))))
            return false;
        setString(1, text, kNoSource, false);
        return true;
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
        g_.insert(g_.begin() + static_cast<std::ptrdiff_t>(at), P{code, std::move(value)});
        ++mainEnd_;
    }

    void erase(std::size_t at) {
        g_.erase(g_.begin() + static_cast<std::ptrdiff_t>(at));
        --mainEnd_;
    }

    std::string_view value(std::size_t i) const { return valueOf(g_[i]); }

    void setReal(std::size_t i, double v) {
        auto old = dxf::parseDouble(value(i));
        if (old && *old == v && std::signbit(*old) == std::signbit(v)) return;
        setValue(g_[i], dxf::formatDouble(v));
    }

    void setInt(std::size_t i, std::int64_t v) {
        auto old = dxf::parseInt(value(i));
        if (old && *old == v) return;
        setValue(g_[i], std::to_string(v));
    }

    // Sets the pair with the code, or adds it at `at` when `needed`.
    void setReal(int code, double v, std::size_t at, bool needed) {
        std::size_t i = field(code);
        if (i != kNoSource) {
            setReal(i, v);
        } else if (needed) {
            insert(at, code, dxf::formatDouble(v));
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
            insert(at, code, dxf::formatDouble(p[0]));
            insert(at + 1, code + 10, dxf::formatDouble(p[1]));
            if (p[2] != 0) insert(at + 2, code + 20, dxf::formatDouble(p[2]));
            return;
        }
        setReal(x, p[0]);
        std::size_t y = field(code + 10);
        if (y == kNoSource) {
            y = x + 1;
            insert(y, code + 10, dxf::formatDouble(p[1]));
        } else {
            setReal(y, p[1]);
        }
        std::size_t z = field(code + 20);
        if (z != kNoSource) {
            setReal(z, p[2]);
        } else if (p[2] != 0) {
            insert(y + 1, code + 20, dxf::formatDouble(p[2]));
        }
    }

    // Where the first AcDbText subclass ends: the second one holds the vertical justification
    // only, so the other text pairs that are missing go before it.
    std::size_t textMiddle() const {
        std::size_t first = find(100);
        while (first != kNoSource && trim(value(first)) != "AcDbText") {
            first = find(100, first + 1);
        }
        const std::size_t second = first == kNoSource ? kNoSource : find(100, first + 1);
        return second != kNoSource ? second : tail();
    }

    void applyText(const Entity& e) {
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
            auto old = dxf::parseInt(value(flags)).value_or(0);
            setInt(flags, e.closed ? (old | 1) : (old & ~std::int64_t{1}));
        } else if (e.closed) {
            insert(firstVertex == kNoSource ? tail() : firstVertex, 70, "1");
        }
        firstVertex = find(10);
        setReal(38, e.elevation, firstVertex == kNoSource ? tail() : firstVertex, e.elevation != 0);

        std::vector<std::size_t> xs;
        for (std::size_t i = find(10); i != kNoSource; i = find(10, i + 1))
            xs.push_back(i);
        if (xs.size() == e.vertices.size()) {
            for (std::size_t k = 0; k < xs.size(); ++k) {
                setReal(xs[k], e.vertices[k][0]);
                const std::size_t limit = k + 1 < xs.size() ? xs[k + 1] : mainEnd_;
                std::size_t y = find(20, xs[k] + 1);
                if (y != kNoSource && y < limit) {
                    setReal(y, e.vertices[k][1]);
                } else {
                    insert(xs[k] + 1, 20, dxf::formatDouble(e.vertices[k][1]));
                    for (std::size_t j = k + 1; j < xs.size(); ++j)
                        ++xs[j];
                }
            }
            return;
        }
        // A different number of vertices: the per-vertex pairs are replaced as a whole.
        std::size_t at = xs.empty() ? tail() : xs.front();
        if (!xs.empty()) {
            for (std::size_t i = mainEnd_; i-- > xs.front();) {
                const int c = g_[i].code;
                if (i < tail() &&
                    (c == 10 || c == 20 || c == 40 || c == 41 || c == 42 || c == 91)) {
                    erase(i);
                }
            }
        }
        for (const auto& v : e.vertices) {
            insert(at++, 10, dxf::formatDouble(v[0]));
            insert(at++, 20, dxf::formatDouble(v[1]));
        }
        const std::size_t count = find(90);
        if (count != kNoSource) {
            setInt(count, static_cast<std::int64_t>(e.vertices.size()));
        } else {
            std::size_t before = find(10);
            insert(before == kNoSource ? tail() : before, 90, std::to_string(e.vertices.size()));
        }
    }

    DxfTextCodec& codec_;
    std::vector<P>& g_;
    std::size_t mainEnd_ = 0;
};

// The bytes of a pair that starts at `offset` in `s`: where its value line starts and ends (line
// end excluded) and where the pair ends (line end included); `ok` false when `s` does not hold
// it whole.
struct PairSpan {
    int code = 0;
    std::size_t valueBegin = 0, valueEnd = 0, end = 0;
    bool ok = false;
};

PairSpan spanAt(std::string_view s, bool wholeRest) {
    PairSpan span;
    const std::size_t nl1 = s.find('\n');
    if (nl1 == std::string_view::npos) return span;
    std::string_view ct = trim(s.substr(0, nl1));
    if (!ct.empty() && ct.back() == '\r') ct.remove_suffix(1);
    ct = trim(ct);
    auto [p, ec] = std::from_chars(ct.data(), ct.data() + ct.size(), span.code);
    if (ec != std::errc{} || p != ct.data() + ct.size()) return span;
    span.valueBegin = nl1 + 1;
    const std::size_t nl2 = s.find('\n', span.valueBegin);
    if (nl2 == std::string_view::npos && !wholeRest) return span;
    span.end = nl2 == std::string_view::npos ? s.size() : nl2 + 1;
    span.valueEnd = nl2 == std::string_view::npos ? s.size() : nl2;
    if (span.valueEnd > span.valueBegin && s[span.valueEnd - 1] == '\r') --span.valueEnd;
    span.ok = true;
    return span;
}

}  // namespace

// A file being written that cannot take more.
struct WriteFailure {
    FileFailure failure;
};

// Sends the drawing out front to back, to a string or piece by piece to a file: unedited
// entities as the bytes they came from, runs of them in one go. A friend of Drawing.
class DxfWriter {
  public:
    DxfWriter(const Drawing& d, FileReplacement* file) : d_(d), file_(file) {}

    std::string write() {
        out_.reserve(file_ ? kChunk + 4096 : estimatedSize());
        if (d_.header.byteOrderMark) emit(kUtf8Bom);
        writeGroups(d_.before, handSeedIndex(), newHandSeed());
        // A run of unedited entities whose bytes follow one another in the source.
        std::uint64_t runBegin = 0, runEnd = 0;
        for (std::size_t i = 0; i < d_.slots_.size(); ++i) {
            const Drawing::Slot& slot = d_.slots_[i];
            const Entity* held = (slot.flags & Drawing::kHeld) ? d_.held_[slot.ref].get() : nullptr;
            if (held ? held->erased : (slot.flags & Drawing::kErased) != 0) continue;
            const bool raw = held ? !held->modified && held->rawBegin != kNoSource &&
                                        held->rawBegin < held->rawEnd
                                  : slot.rawBegin != kNoSource && slot.rawSize > 0 &&
                                        !(slot.flags & Drawing::kNewText);
            if (raw) {
                if (slot.rawBegin != runEnd) {
                    copySource(runBegin, runEnd);
                    runBegin = slot.rawBegin;
                }
                runEnd = slot.rawBegin + slot.rawSize;
                continue;
            }
            copySource(runBegin, runEnd);
            runBegin = runEnd = 0;
            writeChanged(i, slot, held);
        }
        copySource(runBegin, runEnd);
        writeGroups(d_.after, kNoSource, {});
        emit(d_.trailer);
        if (file_) flush();
        return std::move(out_);
    }

  private:
    // An entity that changed: its pairs with the changed fields written into them.
    void writeChanged(std::size_t i, const Drawing::Slot& slot, const Entity* held) {
        const bool fromBytes = (!held || held->groups.empty()) && slot.rawBegin != kNoSource &&
                               slot.rawSize > 0 && d_.source;
        if (!fromBytes) {
            const Entity& e = held ? *held : d_.view(i);
            std::vector<Group> groups = held ? held->groups : std::vector<Group>();
            if (groups.empty() && slot.rawBegin != kNoSource) groups = d_.groups(i);
            if (groups.empty() && !e.handle.empty()) {
                groups.push_back(Group{0, e.type});
                groups.push_back(Group{5, e.handle});
            }
            FieldWriter<Group>(codec(), groups).apply(e);
            writeGroups(groups, kNoSource, {});
            return;
        }
        // A text with nothing but a new string need not be decoded.
        if (!held && (slot.flags & Drawing::kNewText)) {
            lexSource(slot);
            if (FieldWriter<OutPair>(codec(), pairs_).applyNewString(d_.newTexts_[slot.ref].text)) {
                writePairs();
                return;
            }
        }
        const Entity& e = held ? *held : d_.view(i);
        lexSource(slot);  // after the decoding, which may read the source elsewhere
        FieldWriter<OutPair>(codec(), pairs_).apply(e);
        writePairs();
    }

    // The pairs of an entity's bytes, which stay valid while nothing else is read from the source.
    void lexSource(const Drawing::Slot& slot) {
        const std::string_view bytes =
            d_.source->read(slot.rawBegin, slot.rawSize).substr(0, slot.rawSize);
        pairs_.clear();
        dxf::Lexer lex(bytes, slot.rawBegin);
        Pair p;
        std::size_t at = 0;
        while (lex.next(p)) {
            const auto end = static_cast<std::size_t>(lex.pos() - slot.rawBegin);
            pairs_.push_back(OutPair{p.code, {}, false, p.value, bytes.substr(at, end - at)});
            at = end;
        }
    }

    void writePairs() {
        for (const OutPair& q : pairs_) {
            if (q.changed) {
                writePair(q.code, q.own);
            } else {
                emit(q.bytes);
            }
        }
    }

    // Room for the source and what the edits add, so that a large output is not moved as it
    // grows.
    std::size_t estimatedSize() const {
        std::size_t n = (d_.source ? static_cast<std::size_t>(d_.source->size()) : 0) + 4096;
        for (const Drawing::NewText& t : d_.newTexts_)
            n += 4 * t.text.size() * sizeof(char16_t);
        for (const auto& e : d_.held_) {
            n += 256 + 4 * e->text.size() * sizeof(char16_t) + 16 * e->vertices.size();
            if (e->rawBegin == kNoSource)
                for (const Group& g : e->groups)
                    n += g.value.size() + 8;
        }
        return n;
    }

    DxfTextCodec& codec() {
        if (!codec_) codec_ = std::make_unique<DxfTextCodec>(d_.header.utf8, d_.header.codePage);
        return *codec_;
    }

    void emit(std::string_view s) {
        if (s.empty()) return;
        out_.append(s);
        last_ = s.back();
        if (file_ && out_.size() >= kChunk) flush();
    }

    void flush() {
        FileFailure failure;
        if (!out_.empty() && !file_->write(out_, &failure)) throw WriteFailure{failure};
        out_.clear();
    }

    void copySource(std::uint64_t begin, std::uint64_t end) {
        while (begin < end) {
            const std::string_view chunk = d_.source->read(
                begin, static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, kChunk)));
            if (chunk.empty()) throw DxfError("the drawing's source ended early");
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - begin));
            if (file_ && take >= kChunk / 4) {
                flush();
                FileFailure failure;
                if (!file_->write(chunk.substr(0, take), &failure)) throw WriteFailure{failure};
                last_ = chunk[take - 1];
            } else {
                emit(chunk.substr(0, take));
            }
            begin += take;
        }
    }

    std::size_t handSeedIndex() const {
        for (std::size_t i = 0; i + 1 < d_.before.size(); ++i) {
            const Group& g = d_.before[i];
            if (g.code == 0 && trim(g.value) == "ENDSEC") break;
            if (g.code == 9 && trim(g.value) == "$HANDSEED") {
                return d_.before[i + 1].code == 5 ? i + 1 : kNoSource;
            }
        }
        return kNoSource;
    }

    // $HANDSEED moves only when the drawing gained handles it did not have when it was read.
    std::string newHandSeed() const {
        const bool added = std::any_of(d_.held_.begin(), d_.held_.end(), [](const auto& e) {
            return !e->erased && e->rawBegin == kNoSource && !e->handle.empty();
        });
        if (!added || d_.nextHandle() <= d_.header.handleSeed) return {};
        return hexUpperString(d_.nextHandle());
    }

    // The source's bytes of the pair at `offset`, when they still say `code` and `value`.
    std::optional<std::string_view> sourcePair(std::size_t offset, int code,
                                               const std::string& value) const {
        if (!d_.source || offset >= d_.source->size()) return std::nullopt;
        for (std::size_t want = value.size() + 64;; want *= 2) {
            const std::string_view s = d_.source->read(offset, want);
            const bool wholeRest = offset + s.size() >= d_.source->size();
            const std::size_t nl = s.find('\n');
            if (!wholeRest && (nl == s.npos || s.find('\n', nl + 1) == s.npos)) continue;
            const PairSpan span = spanAt(s, wholeRest);
            if (!span.ok || span.code != code ||
                s.substr(span.valueBegin, span.valueEnd - span.valueBegin) != value) {
                return std::nullopt;
            }
            return s.substr(0, span.end);
        }
    }

    void writeGroups(const std::vector<Group>& groups, std::size_t overrideAt,
                     const std::string& overrideValue) {
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const Group& g = groups[i];
            const std::string& value =
                (i == overrideAt && !overrideValue.empty()) ? overrideValue : g.value;
            if (g.source != kNoSource) {
                if (const auto bytes = sourcePair(g.source, g.code, value)) {
                    emit(*bytes);
                    continue;
                }
            }
            writePair(g.code, value);
        }
    }

    void writePair(int code, const std::string& value) {
        if (value.find_first_of("\r\n") != std::string::npos) {
            throw DxfError("a value of group code " + std::to_string(code) +
                           " holds a line break and cannot be written");
        }
        // A pair that follows the last line of a file without a final line end.
        if (last_ != 0 && last_ != '\n') emit(d_.header.lineEnd);
        std::string c = std::to_string(code);
        if (d_.header.paddedCodes && c.size() < 3) c.insert(0, 3 - c.size(), ' ');
        c += d_.header.lineEnd;
        c += value;
        c += d_.header.lineEnd;
        emit(c);
    }

    const Drawing& d_;
    FileReplacement* file_;
    std::string out_;
    char last_ = 0;  // the last byte written
    std::unique_ptr<DxfTextCodec> codec_;
    std::vector<OutPair> pairs_;  // of the changed entity being written
};

Drawing readDxfBytes(std::string_view bytes, Text fileName) {
    return DxfReader().read(std::make_shared<BytesSource>(std::string(bytes)), std::move(fileName));
}

Drawing readDxf(const std::string& path, SourceBytes keep) {
    std::error_code ec;
    if (fs::is_directory(pathFromUtf8(path), ec))
        throw DxfError("cannot open '" + path + "': is a folder");
    Text name;
    try {
        name = fs::absolute(pathFromUtf8(path)).lexically_normal().u16string();
    } catch (const std::exception&) {
        name = fromUtf8(path);
    }

    FileFailure failure;
    if (keep == SourceBytes::ReadAgain && ReadOnlyFile::kReplaceableWhileOpen) {
        std::unique_ptr<ReadOnlyFile> file = ReadOnlyFile::open(path, &failure);
        if (!file) throw DxfError("cannot open '" + path + "': " + failure.message());
        return DxfReader().read(std::make_shared<FileSource>(std::move(file), path),
                                std::move(name));
    }
    std::optional<std::string> bytes = readWholeFile(path, &failure);
    if (!bytes) {
        if (failure.step == FileFailure::Open)
            throw DxfError("cannot open '" + path + "': " + failure.message());
        throw DxfError("cannot read '" + path + "'");
    }
    return DxfReader().read(std::make_shared<BytesSource>(std::move(*bytes)), std::move(name));
}

std::string writeDxfBytes(const Drawing& drawing) {
    return DxfWriter(drawing, nullptr).write();
}

void writeDxf(const Drawing& drawing, const std::string& path) {
    // The new file takes the target's place only once it is complete: a drawing that cannot be
    // written leaves no trace.
    FileReplacement file(path);
    FileFailure failure;
    if (!file.open(&failure)) throw DxfError("cannot write '" + path + "': " + failure.message());
    try {
        DxfWriter(drawing, &file).write();
    } catch (const WriteFailure& e) {
        throw DxfError("cannot write '" + path + "': " + e.failure.message());
    }
    if (drawing.source) drawing.source->checkUnchanged();
    if (!file.commit(&failure)) throw DxfError("cannot write '" + path + "': " + failure.message());
}

}  // namespace quernel::cadsim
