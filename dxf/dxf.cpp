#include "dxf/dxf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "common/file.h"
#include "dxf/dxf_pairs.h"
#include "dxf/dxf_text.h"
#include "dxf/entity_fields.h"

namespace quernel::dxf {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBinarySentinel = "AutoCAD Binary DXF";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// How much of a source is read, or of the output held, at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;

int versionNumber(std::string_view acadver) {
    acadver = trim(acadver);
    if (acadver.size() < 3 || acadver.substr(0, 2) != "AC") return 0;
    return static_cast<int>(parseInt(acadver.substr(2)).value_or(0));
}

// The file a drawing was read from, read again where its bytes are needed. Two windows of it
// are held: reading on from a window makes it twice as large, up to a chunk, so that a pass
// through the file reads it in chunks, while an entity looked up out of order (a template for a
// new text) takes the other window and costs a page.
class FileSource : public Source {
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
        if (!got) throw Error("cannot read '" + path_ + "': " + failure.message());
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

    Error changed() const {
        return Error("'" + path_ + "' was changed while it was in use; read it again");
    }

    std::unique_ptr<ReadOnlyFile> file_;
    std::string path_;
    mutable std::array<Window, 2> windows_;
    mutable const Window* used_ = nullptr;  // the window read from last
};

// Where the first line ends, from `start` on; npos when no line ends.
std::uint64_t firstLineEnd(const Source& s, std::uint64_t start) {
    for (std::uint64_t at = start; at < s.size();) {
        const std::string_view chunk = s.read(at, kChunk);
        const std::size_t nl = chunk.find('\n');
        if (nl != std::string_view::npos) return at + nl;
        at += chunk.size();
    }
    return std::string_view::npos;
}

bool allBlank(const Source& s) {
    for (std::uint64_t at = 0; at < s.size();) {
        const std::string_view chunk = s.read(at, kChunk);
        if (chunk.find_first_not_of(" \t\r\n") != std::string_view::npos) return false;
        at += chunk.size();
    }
    return true;
}

std::string readRange(const Source& s, std::uint64_t begin, std::uint64_t end) {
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

// Reads the pairs once, front to back, handing each entity over as where its bytes are and what
// is needed to find and pick it; every number of a modelled field is checked on the way, so
// that decoding the entity later cannot fail.
class Reader {
  public:
    explicit Reader(EntitySink& entities) : entities_(entities) {}

    ReadResult read(std::shared_ptr<const Source> source, Text fileName) {
        const Source& s = *source;
        if (s.read(0, kBinarySentinel.size()).substr(0, kBinarySentinel.size()) ==
            kBinarySentinel) {
            throw Error("binary DXF is not supported");
        }
        if (allBlank(s)) throw Error("the file is empty, not a DXF drawing");
        r_.fileName = std::move(fileName);
        FileFrame& f = r_.frame;
        f.source = source;
        const std::uint64_t start =
            s.read(0, kUtf8Bom.size()).substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
        const std::uint64_t firstNl = firstLineEnd(s, start);
        f.header.lineEnd = firstNl != std::string_view::npos && firstNl > 0 &&
                                   s.read(firstNl - 1, 1).front() == '\r'
                               ? "\r\n"
                               : "\n";
        f.header.byteOrderMark = start > 0;
        f.header.paddedCodes = start < s.size() && s.read(start, 1).front() == ' ';

        Lexer lex(s, start);
        std::vector<Group>* target = &f.before;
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
                readEntities(lex);
                target = &f.after;
            } else {
                readSection(lex, sectionName, *target);
            }
        }
        if (sawEof) f.trailer = readRange(s, lex.pos(), s.size());

        r_.nextHandle = maxHandle_ ? *maxHandle_ + 1 : 0;
        if (f.header.handleSeed > r_.nextHandle) r_.nextHandle = f.header.handleSeed;
        return std::move(r_);
    }

  private:
    static Group group(const Pair& p) {
        return Group{p.code, std::string(p.value), static_cast<std::size_t>(p.offset)};
    }

    void readSection(Lexer& lex, const std::string& name, std::vector<Group>& out) {
        const bool header = name == "HEADER";
        Header& h = r_.frame.header;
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
                    h.acadVersion.assign(trim(p.value));
                    h.utf8 = versionNumber(p.value) >= 1021;
                } else if (variable == "$DWGCODEPAGE" && p.code == 3) {
                    h.codePage.assign(trim(p.value));
                } else if (variable == "$HANDSEED" && p.code == 5) {
                    h.handleSeed = parseHex(p.value).value_or(0);
                }
            } else if (p.code == 5 || p.code == 105) {
                noteHandle(p.value);
            }
        }
    }

    // Whether the value is a handle.
    bool noteHandle(std::string_view value) {
        const auto h = parseHex(value);
        if (!h) return false;
        if (!maxHandle_ || *h > *maxHandle_) maxHandle_ = *h;
        return true;
    }

    // The number of the type in r_.types, which the registry is asked about once.
    std::uint32_t typeIndex(std::string_view type) {
        std::vector<std::string>& types = r_.types;
        // A drawing has a handful of entity types: looking through them beats hashing.
        if (types.size() <= 16) {
            for (std::size_t t = 0; t < types.size(); ++t)
                if (types[t] == type) return static_cast<std::uint32_t>(t);
        }
        const auto [it, added] =
            typeIds_.try_emplace(std::string(type), static_cast<std::uint32_t>(types.size()));
        if (added) {
            if (types.size() >= UINT32_MAX) throw Error("too many entity types");
            types.emplace_back(type);
            const EntityType* known = findType(type);
            typeFacts_.push_back(known ? *known : EntityType{});
        }
        return it->second;
    }

    void readEntities(Lexer& lex) {
        FieldCheck check;           // numbers checked, values left for when the entity is used
        bool open = false;          // an entity is being read
        bool sequenceOpen = false;  // a POLYLINE or INSERT whose VERTEX/ATTRIB may follow
        bool inSub = false;         // reading a sub-entity of it
        bool handle = false;        // its handle is one
        std::size_t count = 0;      // entities handed over
        EntityBytes e;
        Pair p;
        const std::uint64_t sectionBegin = lex.pos();
        std::uint64_t lastEnd = lex.pos();
        auto finish = [&] {
            e.end = lastEnd;
            e.kind = check.kind();
            e.paperSpace = check.paperSpace();
            entities_.entityRead(e);
            ++count;
            if (handle) r_.handles = true;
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
                    r_.frame.after.push_back(group(p));
                    return;
                }
                if (v == "SECTION" || v == "EOF") {
                    fail(p.line, "ENDSEC expected before '" + std::string(v) + "'");
                }
                if (count == kSampleEntities) expectLike(lex.pos(), sectionBegin);
                e.type = typeIndex(v);
                const EntityType& facts = typeFacts_[e.type];
                check.begin(facts.kind);
                handle = false;
                e.begin = p.offset;
                sequenceOpen = facts.subEntities;
                inSub = false;
                lastEnd = lex.pos();
                open = true;
                continue;
            }
            if (!open) {
                // Pairs between the section name and the first entity belong to no entity.
                r_.frame.before.push_back(group(p));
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

    // Tells how many entities to expect from the first entities' average size, so that a large
    // drawing is not moved around while it grows.
    void expectLike(std::uint64_t pos, std::uint64_t sectionBegin) {
        const std::uint64_t used = pos - sectionBegin;
        const std::uint64_t total = r_.frame.source->size() - sectionBegin;
        if (used == 0) return;
        const double estimate = static_cast<double>(total) / static_cast<double>(used) *
                                static_cast<double>(kSampleEntities) * 1.05;
        entities_.expectEntities(static_cast<std::size_t>(
            std::min(estimate, static_cast<double>(total / 8 + kSampleEntities))));
    }

    static constexpr std::size_t kSampleEntities = 256;

    EntitySink& entities_;
    ReadResult r_;
    std::unordered_map<std::string, std::uint32_t> typeIds_;
    std::vector<EntityType> typeFacts_;  // what the registry says of each of r_.types
    std::optional<std::uint64_t> maxHandle_;
    bool sawEntities_ = false;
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

// A file being written that cannot take more.
struct WriteFailure {
    FileFailure failure;
};

// Sends the file out front to back, to a string or piece by piece to a file: unedited entities
// as the bytes they came from, runs of them in one go.
class Writer {
  public:
    Writer(const FileFrame& f, const EntityPieces& entities, FileReplacement* file)
        : f_(f), entities_(entities), file_(file) {}

    std::string write() {
        out_.reserve(file_ ? kChunk + 4096 : estimatedSize());
        if (f_.header.byteOrderMark) emit(kUtf8Bom);
        const std::uint64_t seed = entities_.handleSeed();
        writeGroups(f_.before, handSeedIndex(), seed ? formatHandle(seed) : std::string());
        EntityPiece piece;
        for (std::size_t i = 0; entities_.nextPiece(i, piece);) {
            copySource(piece.runBegin, piece.runEnd);
            if (piece.form != EntityPiece::Form::None) writeChanged(piece);
        }
        writeGroups(f_.after, kNoSource, {});
        emit(f_.trailer);
        if (file_) flush();
        return std::move(out_);
    }

  private:
    // An entity that changed: its pairs with the changed fields written into them.
    void writeChanged(const EntityPiece& piece) {
        const bool hasBytes = piece.begin != kNoSource && piece.end > piece.begin && f_.source;
        // A text with nothing but a new string need not be decoded.
        if (piece.form == EntityPiece::Form::NewString) {
            lexSource(piece);
            if (writeNewString(pairs_, *piece.newString, codec())) {
                writePairs();
                return;
            }
            const Entity& e = entities_.decoded(piece.index);
            lexSource(piece);  // after the decoding, which may read the source elsewhere
            writeFields(pairs_, e, codec());
            writePairs();
            return;
        }
        const Entity& e = *piece.entity;
        if (!e.groups.empty() || !hasBytes) {
            std::vector<Group> groups = e.groups;
            if (groups.empty() && !e.handle.empty()) {
                groups.push_back(Group{0, e.type});
                groups.push_back(Group{5, e.handle});
            }
            writeFields(groups, e, codec());
            writeGroups(groups, kNoSource, {});
            return;
        }
        lexSource(piece);
        writeFields(pairs_, e, codec());
        writePairs();
    }

    // The pairs of an entity's bytes, which stay valid while nothing else is read from the source.
    void lexSource(const EntityPiece& piece) {
        const auto size = static_cast<std::size_t>(piece.end - piece.begin);
        const std::string_view bytes = f_.source->read(piece.begin, size).substr(0, size);
        pairs_.clear();
        Lexer lex(bytes, piece.begin);
        Pair p;
        std::size_t at = 0;
        while (lex.next(p)) {
            const auto end = static_cast<std::size_t>(lex.pos() - piece.begin);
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
        return (f_.source ? static_cast<std::size_t>(f_.source->size()) : 0) + 4096 +
               entities_.changedSize();
    }

    TextCodec& codec() {
        if (!codec_) codec_ = std::make_unique<TextCodec>(f_.header.utf8, f_.header.codePage);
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
            const std::string_view chunk = f_.source->read(
                begin, static_cast<std::size_t>(std::min<std::uint64_t>(end - begin, kChunk)));
            if (chunk.empty()) throw Error("the drawing's source ended early");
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
        for (std::size_t i = 0; i + 1 < f_.before.size(); ++i) {
            const Group& g = f_.before[i];
            if (g.code == 0 && trim(g.value) == "ENDSEC") break;
            if (g.code == 9 && trim(g.value) == "$HANDSEED") {
                return f_.before[i + 1].code == 5 ? i + 1 : kNoSource;
            }
        }
        return kNoSource;
    }

    // The source's bytes of the pair at `offset`, when they still say `code` and `value`.
    std::optional<std::string_view> sourcePair(std::size_t offset, int code,
                                               const std::string& value) const {
        if (!f_.source || offset >= f_.source->size()) return std::nullopt;
        for (std::size_t want = value.size() + 64;; want *= 2) {
            const std::string_view s = f_.source->read(offset, want);
            const bool wholeRest = offset + s.size() >= f_.source->size();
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
            throw Error("a value of group code " + std::to_string(code) +
                        " holds a line break and cannot be written");
        }
        // A pair that follows the last line of a file without a final line end.
        if (last_ != 0 && last_ != '\n') emit(f_.header.lineEnd);
        std::string c = std::to_string(code);
        if (f_.header.paddedCodes && c.size() < 3) c.insert(0, 3 - c.size(), ' ');
        c += f_.header.lineEnd;
        c += value;
        c += f_.header.lineEnd;
        emit(c);
    }

    const FileFrame& f_;
    const EntityPieces& entities_;
    FileReplacement* file_;
    std::string out_;
    char last_ = 0;  // the last byte written
    std::unique_ptr<TextCodec> codec_;
    std::vector<OutPair> pairs_;  // of the changed entity being written
};

}  // namespace

ReadResult readBytes(std::string_view bytes, Text fileName, EntitySink& entities) {
    return Reader(entities).read(std::make_shared<BytesSource>(std::string(bytes)),
                                 std::move(fileName));
}

ReadResult read(const std::string& path, EntitySink& entities, SourceBytes keep) {
    std::error_code ec;
    if (fs::is_directory(pathFromUtf8(path), ec))
        throw Error("cannot open '" + path + "': is a folder");
    Text name;
    try {
        name = fs::absolute(pathFromUtf8(path)).lexically_normal().u16string();
    } catch (const std::exception&) {
        name = fromUtf8(path);
    }

    FileFailure failure;
    if (keep == SourceBytes::ReadAgain && ReadOnlyFile::kReplaceableWhileOpen) {
        std::unique_ptr<ReadOnlyFile> file = ReadOnlyFile::open(path, &failure);
        if (!file) throw Error("cannot open '" + path + "': " + failure.message());
        return Reader(entities).read(std::make_shared<FileSource>(std::move(file), path),
                                     std::move(name));
    }
    std::optional<std::string> bytes = readWholeFile(path, &failure);
    if (!bytes) {
        if (failure.step == FileFailure::Open)
            throw Error("cannot open '" + path + "': " + failure.message());
        throw Error("cannot read '" + path + "'");
    }
    return Reader(entities).read(std::make_shared<BytesSource>(std::move(*bytes)), std::move(name));
}

std::string writeBytes(const FileFrame& frame, const EntityPieces& entities) {
    return Writer(frame, entities, nullptr).write();
}

void write(const FileFrame& frame, const EntityPieces& entities, const std::string& path) {
    // The new file takes the target's place only once it is complete: a drawing that cannot be
    // written leaves no trace.
    FileReplacement file(path);
    FileFailure failure;
    if (!file.open(&failure)) throw Error("cannot write '" + path + "': " + failure.message());
    try {
        Writer(frame, entities, &file).write();
    } catch (const WriteFailure& e) {
        throw Error("cannot write '" + path + "': " + e.failure.message());
    }
    if (frame.source) frame.source->checkUnchanged();
    if (!file.commit(&failure)) throw Error("cannot write '" + path + "': " + failure.message());
}

}  // namespace quernel::dxf
