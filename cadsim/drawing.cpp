#include "cadsim/drawing.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <stdexcept>

#include "dxf/dxf_pairs.h"
#include "dxf/dxf_text.h"
#include "dxf/entity_fields.h"
#include "dxf/layers.h"

namespace quernel::cadsim {

using dxf::kNoSource;

std::int32_t Entity::alignment() const {
    // A middle, aligned or fit text has no vertical justification of its own: AutoCAD ignores
    // 73 for them, so a stray 73 must not turn "Fit" into one of the nine box positions.
    const bool validH = horizontal >= 0 && horizontal <= 5;
    const int h = validH ? horizontal : 0;
    if (h >= acAlignmentAligned) return h;
    switch (vertical) {
        case 3:
            return acAlignmentTopLeft + h;
        case 2:
            return acAlignmentMiddleLeft + h;
        case 1:
            return acAlignmentBottomLeft + h;
        default:
            return h;  // baseline (0) or a value AutoCAD does not know
    }
}

namespace {

// Handles are hexadecimal without prefix or blanks; anything else counts as no handle.
std::optional<std::uint64_t> parseHandle(std::string_view s) {
    if (s.empty() || s.size() > 16) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

Drawing::Drawing() = default;
Drawing::~Drawing() = default;
Drawing::Drawing(Drawing&&) noexcept = default;
Drawing& Drawing::operator=(Drawing&&) noexcept = default;

Drawing::Drawing(const Drawing& other)
    : dxf::FileFrame(other),
      dxf::EntitySink(),
      dxf::EntityPieces(),
      fileName(other.fileName),
      slots_(other.slots_),
      newTexts_(other.newTexts_),
      types_(other.types_),
      strayIds_(other.strayIds_),
      layers_(other.layers_),
      hiddenLayers_(other.hiddenLayers_),
      nextHandle_(other.nextHandle_),
      nextId_(other.nextId_),
      handles_(other.handles_) {
    held_.reserve(other.held_.size());
    for (const auto& e : other.held_)
        held_.push_back(std::make_unique<Entity>(*e));
}

Drawing& Drawing::operator=(const Drawing& other) {
    if (this != &other) *this = Drawing(other);
    return *this;
}

dxf::TextCodec& Drawing::codec() const {
    if (!codec_) codec_ = std::make_unique<dxf::TextCodec>(header.utf8, header.codePage);
    return *codec_;
}

bool Drawing::erased(std::size_t i) const {
    const Slot& s = slots_[i];
    return (s.flags & kHeld) ? held_[s.ref]->erased : (s.flags & kErased) != 0;
}

bool Drawing::paperSpace(std::size_t i) const {
    const Slot& s = slots_[i];
    return (s.flags & kHeld) ? held_[s.ref]->paperSpace : (s.flags & kPaperSpace) != 0;
}

bool Drawing::modified(std::size_t i) const {
    const Slot& s = slots_[i];
    return (s.flags & kHeld) ? held_[s.ref]->modified : (s.flags & (kErased | kNewText)) != 0;
}

const std::string& Drawing::type(std::size_t i) const {
    const Slot& s = slots_[i];
    if (s.flags & kHeld) return held_[s.ref]->type;
    return types_[(s.flags & kNewText) ? newTexts_[s.ref].type : s.ref];
}

void Drawing::decodeInto(std::size_t i, Entity& out, bool strings) const {
    const Slot& s = slots_[i];
    if (s.flags & kHeld) {
        out = *held_[s.ref];
        return;
    }
    const std::string_view bytes = source->read(s.rawBegin, s.rawSize).substr(0, s.rawSize);
    dxf::decodeEntity(bytes, s.rawBegin, s.kind, strings ? &codec() : nullptr, out, true);
    out.objectId = s.objectId;
    out.erased = (s.flags & kErased) != 0;
    out.paperSpace = (s.flags & kPaperSpace) != 0;
    out.modified = out.erased;
    if (s.flags & kNewText) {
        out.text = newTexts_[s.ref].text;
        out.modified = true;
    }
    out.rawBegin = static_cast<std::size_t>(s.rawBegin);
    out.rawEnd = static_cast<std::size_t>(s.rawBegin + s.rawSize);
}

Entity Drawing::entity(std::size_t i) const {
    Entity e;
    decodeInto(i, e);
    return e;
}

const Entity& Drawing::view(std::size_t i) const {
    const Slot& s = slots_[i];
    if (s.flags & kHeld) return *held_[s.ref];
    if (viewIndex_ != i) {
        viewIndex_ = kNoSource;  // a decoding that throws leaves no half entity behind
        decodeInto(i, view_);
        viewIndex_ = i;
    }
    return view_;
}

const Entity& Drawing::shape(std::size_t i) const {
    const Slot& s = slots_[i];
    if (s.flags & kHeld) return *held_[s.ref];
    decodeInto(i, shape_, false);
    return shape_;
}

Entity& Drawing::edit(std::size_t i) {
    Slot& s = slots_.at(i);
    if (!(s.flags & kHeld)) {
        auto e = std::make_unique<Entity>();
        decodeInto(i, *e);
        if (held_.size() >= UINT32_MAX) throw std::length_error("too many entities edited");
        if (s.flags & kNewText) newTexts_[s.ref].text = Text();  // the held entity has it now
        s.ref = static_cast<std::uint32_t>(held_.size());
        s.flags = static_cast<std::uint8_t>((s.flags & ~kNewText) | kHeld);
        held_.push_back(std::move(e));
        if (viewIndex_ == i) viewIndex_ = kNoSource;
    }
    Entity& e = *held_[s.ref];
    e.modified = true;
    return e;
}

void Drawing::setText(std::size_t i, Text text) {
    Slot& s = slots_.at(i);
    if ((s.flags & kHeld) || s.kind != dxf::EntityKind::Text) {
        edit(i).text = std::move(text);
        return;
    }
    if (s.flags & kNewText) {
        newTexts_[s.ref].text = std::move(text);
    } else {
        if (newTexts_.size() >= UINT32_MAX) throw std::length_error("too many entities edited");
        newTexts_.push_back(NewText{s.ref, std::move(text)});
        s.ref = static_cast<std::uint32_t>(newTexts_.size() - 1);
        s.flags |= kNewText;
    }
    if (viewIndex_ == i) {
        view_.text = newTexts_[s.ref].text;
        view_.modified = true;
    }
}

void Drawing::erase(std::size_t i) {
    Slot& s = slots_.at(i);
    if (s.flags & kHeld) {
        held_[s.ref]->erased = true;
        held_[s.ref]->modified = true;
        return;
    }
    s.flags |= kErased;
    if (viewIndex_ == i) view_.erased = view_.modified = true;
}

std::vector<dxf::Group> Drawing::groups(std::size_t i) const {
    const Slot& s = slots_[i];
    if ((s.flags & kHeld) && !held_[s.ref]->groups.empty()) return held_[s.ref]->groups;
    if (s.rawBegin == kNoSource || !source) return {};
    return dxf::lexGroups(source->read(s.rawBegin, s.rawSize).substr(0, s.rawSize), s.rawBegin);
}

std::optional<std::size_t> Drawing::indexOf(std::int64_t id) const {
    const std::uint64_t k =
        static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(kFirstObjectId);
    if (k < slots_.size() && slots_[k].objectId == id) return static_cast<std::size_t>(k);
    const auto it = strayIds_.find(id);
    if (it == strayIds_.end() || it->second >= slots_.size()) return std::nullopt;
    return it->second;
}

void Drawing::noteId(std::int64_t id, std::size_t index) {
    const std::uint64_t k =
        static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(kFirstObjectId);
    if (k != index) strayIds_[id] = index;
    if (id >= nextId_) nextId_ = id + 1;
}

void Drawing::noteHandle(std::string_view handle) {
    if (header.handleSeed > nextHandle_) nextHandle_ = header.handleSeed;
    if (auto h = parseHandle(handle)) {
        handles_ = true;
        if (*h >= nextHandle_) nextHandle_ = *h + 1;
    }
}

void Drawing::expectEntities(std::size_t count) {
    slots_.reserve(count);
}

void Drawing::entityRead(const dxf::EntityBytes& e) {
    if (e.end - e.begin > UINT32_MAX) throw dxf::Error("an entity of more than 4 GB");
    Slot s;
    s.objectId = nextId_;
    s.rawBegin = e.begin;
    s.rawSize = static_cast<std::uint32_t>(e.end - e.begin);
    s.ref = e.type;
    s.kind = e.kind;
    s.flags = e.paperSpace ? kPaperSpace : 0;
    slots_.push_back(s);
    noteId(s.objectId, slots_.size() - 1);
}

void Drawing::readFrom(dxf::ReadResult read) {
    static_cast<dxf::FileFrame&>(*this) = std::move(read.frame);
    fileName = std::move(read.fileName);
    types_ = std::move(read.types);
    handles_ = read.handles;
    nextHandle_ = read.nextHandle;
    layers_.clear();
    hiddenLayers_.clear();
    for (const dxf::Layer& l : dxf::layerTable(before)) {
        layers_.push_back({codec().decode(l.name), l.frozen, l.off});
        if (l.frozen || l.off) hiddenLayers_.push_back(asciiUpper(layers_.back().name));
    }
}

bool Drawing::onHiddenLayer(std::size_t i) const {
    if (hiddenLayers_.empty()) return false;
    const Text& name = view(i).layer;
    const Text layer = name.empty() ? Text(u"0") : asciiUpper(name);
    return std::find(hiddenLayers_.begin(), hiddenLayers_.end(), layer) != hiddenLayers_.end();
}

Entity& Drawing::add(Entity e) {
    if (e.objectId == 0) e.objectId = nextId_;
    if (e.kind == dxf::EntityKind::Other) e.kind = dxf::kindOf(e.type);
    noteHandle(e.handle);
    if (held_.size() >= UINT32_MAX) throw std::length_error("too many entities");
    Slot s;
    s.objectId = e.objectId;
    if (e.rawBegin != kNoSource && e.rawEnd > e.rawBegin) {
        s.rawBegin = e.rawBegin;
        s.rawSize = static_cast<std::uint32_t>(e.rawEnd - e.rawBegin);
    }
    s.ref = static_cast<std::uint32_t>(held_.size());
    s.kind = e.kind;
    s.flags = kHeld;
    held_.push_back(std::make_unique<Entity>(std::move(e)));
    slots_.push_back(s);
    noteId(s.objectId, slots_.size() - 1);
    return *held_.back();
}

std::string Drawing::takeHandle() {
    if (!handles_) return {};
    if (nextHandle_ == 0) nextHandle_ = 1;
    return dxf::formatHandle(nextHandle_++);
}

Entity& Drawing::copyEntity(std::int64_t id) {
    const std::optional<std::size_t> index = indexOf(id);
    if (!index || erased(*index)) {
        throw std::invalid_argument("no entity with object id " + std::to_string(id));
    }
    Entity copy = entity(*index);
    const std::vector<dxf::Group> original = groups(*index);
    copy.objectId = nextId_;
    copy.erased = false;
    copy.modified = false;
    copy.rawBegin = copy.rawEnd = kNoSource;
    const std::string handle = takeHandle();
    copy.groups = dxf::copyPairs(original, copy.handle, handle, [this] { return takeHandle(); });
    copy.handle = handle;
    return add(std::move(copy));
}

// ---- reading and writing ---------------------------------------------------------------------

bool Drawing::nextPiece(std::size_t& i, dxf::EntityPiece& out) const {
    using Form = dxf::EntityPiece::Form;
    out = dxf::EntityPiece{};
    bool run = false;  // unchanged entities whose bytes follow one another
    for (; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        const Entity* held = (s.flags & kHeld) ? held_[s.ref].get() : nullptr;
        if (held ? held->erased : (s.flags & kErased) != 0) continue;
        const bool unchanged =
            held ? !held->modified && held->rawBegin != kNoSource && held->rawBegin < held->rawEnd
                 : s.rawBegin != kNoSource && s.rawSize > 0 && !(s.flags & kNewText);
        if (unchanged) {
            if (run && s.rawBegin != out.runEnd) return true;  // the run ends before this one
            if (!run) out.runBegin = s.rawBegin;
            out.runEnd = s.rawBegin + s.rawSize;
            run = true;
            continue;
        }
        out.begin = s.rawBegin;
        out.end = s.rawBegin == kNoSource ? kNoSource : s.rawBegin + s.rawSize;
        out.index = i;
        if (!held && (s.flags & kNewText)) {
            out.form = Form::NewString;
            out.newString = &newTexts_[s.ref].text;
        } else {
            out.form = Form::Changed;
            out.entity = held ? held : &view(i);
        }
        ++i;
        return true;
    }
    return run;
}

const dxf::Entity& Drawing::decoded(std::size_t i) const {
    return view(i);
}

std::size_t Drawing::changedSize() const {
    std::size_t n = 0;
    for (const NewText& t : newTexts_)
        n += 4 * t.text.size() * sizeof(char16_t);
    for (const auto& e : held_) {
        n += 256 + 4 * e->text.size() * sizeof(char16_t) + 16 * e->vertices.size();
        if (e->rawBegin == kNoSource)
            for (const dxf::Group& g : e->groups)
                n += g.value.size() + 8;
    }
    return n;
}

// $HANDSEED moves only when the drawing gained handles it did not have when it was read.
std::uint64_t Drawing::handleSeed() const {
    const bool added = std::any_of(held_.begin(), held_.end(), [](const auto& e) {
        return !e->erased && e->rawBegin == kNoSource && !e->handle.empty();
    });
    if (!added || nextHandle() <= header.handleSeed) return 0;
    return nextHandle();
}

Drawing readDxf(const std::string& path, dxf::SourceBytes keep) {
    Drawing d;
    d.readFrom(dxf::read(path, d, keep));
    return d;
}

Drawing readDxfBytes(std::string_view bytes, Text fileName) {
    Drawing d;
    d.readFrom(dxf::readBytes(bytes, std::move(fileName), d));
    return d;
}

void writeDxf(const Drawing& drawing, const std::string& path) {
    dxf::write(drawing, drawing, path);
}

std::string writeDxfBytes(const Drawing& drawing) {
    return dxf::writeBytes(drawing, drawing);
}

}  // namespace quernel::cadsim
