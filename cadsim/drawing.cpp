#include "cadsim/drawing.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <stdexcept>

#include "dxf/dxf_pairs.h"
#include "dxf/dxf_text.h"

namespace quernel::cadsim {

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

// Handles are hexadecimal without prefix; anything else counts as no handle.
std::optional<std::uint64_t> parseHandle(std::string_view s) {
    if (s.empty() || s.size() > 16) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string hexHandle(std::uint64_t v) {
    char buf[20];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string s(buf, p);
    std::transform(s.begin(), s.end(), s.begin(), [](char c) {
        return static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    });
    return s;
}

}  // namespace

Drawing::Drawing() = default;
Drawing::~Drawing() = default;
Drawing::Drawing(Drawing&&) noexcept = default;
Drawing& Drawing::operator=(Drawing&&) noexcept = default;

Drawing::Drawing(const Drawing& other)
    : header(other.header),
      fileName(other.fileName),
      source(other.source),
      before(other.before),
      after(other.after),
      trailer(other.trailer),
      slots_(other.slots_),
      newTexts_(other.newTexts_),
      types_(other.types_),
      typeIds_(other.typeIds_),
      strayIds_(other.strayIds_),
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

DxfTextCodec& Drawing::codec() const {
    if (!codec_) codec_ = std::make_unique<DxfTextCodec>(header.utf8, header.codePage);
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
    dxf::decodeEntity(bytes, s.rawBegin, strings ? &codec() : nullptr, out, true);
    out.kind = s.kind;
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
    if ((s.flags & kHeld) || s.kind != EntityKind::Text) {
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

std::vector<Group> Drawing::groups(std::size_t i) const {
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

std::uint32_t Drawing::typeIndex(std::string_view type) {
    // A drawing has a handful of entity types: looking through them beats hashing.
    if (types_.size() <= 16) {
        for (std::size_t t = 0; t < types_.size(); ++t)
            if (types_[t] == type) return static_cast<std::uint32_t>(t);
    }
    const auto [it, added] =
        typeIds_.try_emplace(std::string(type), static_cast<std::uint32_t>(types_.size()));
    if (added) {
        if (types_.size() >= UINT32_MAX) throw DxfError("too many entity types");
        types_.emplace_back(type);
    }
    return it->second;
}

void Drawing::addRead(std::uint64_t rawBegin, std::uint64_t rawEnd, std::uint32_t type,
                      EntityKind kind, bool paperSpace) {
    if (rawEnd - rawBegin > UINT32_MAX) throw DxfError("an entity of more than 4 GB");
    Slot s;
    s.objectId = nextId_;
    s.rawBegin = rawBegin;
    s.rawSize = static_cast<std::uint32_t>(rawEnd - rawBegin);
    s.ref = type;
    s.kind = kind;
    s.flags = paperSpace ? kPaperSpace : 0;
    slots_.push_back(s);
    noteId(s.objectId, slots_.size() - 1);
}

Entity& Drawing::add(Entity e) {
    if (e.objectId == 0) e.objectId = nextId_;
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
    return hexHandle(nextHandle_++);
}

Entity& Drawing::copyEntity(std::int64_t id) {
    const std::optional<std::size_t> index = indexOf(id);
    if (!index || erased(*index)) {
        throw std::invalid_argument("no entity with object id " + std::to_string(id));
    }
    Entity copy = entity(*index);
    const std::vector<Group> original = groups(*index);
    copy.objectId = nextId_;
    copy.erased = false;
    copy.modified = false;
    copy.rawBegin = copy.rawEnd = kNoSource;
    const std::string oldHandle = copy.handle;

    // The copy belongs to nobody's reactor list and has no extension dictionary of its own, so
    // the {ACAD_REACTORS} and {ACAD_XDICTIONARY} blocks of its template are not carried over.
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

    // Every sub-entity (VERTEX, SEQEND of an old-style polyline) gets a handle of its own, and
    // their owner references follow the new main handle.
    std::string newMain = takeHandle();
    bool hasMain = false;
    bool first = true;
    for (std::size_t i = 0; handles_ && i < groups.size(); ++i) {
        Group& g = groups[i];
        if (g.code == 0) {
            if (i > 0) first = false;
        } else if (g.code == 5) {
            g.value = first ? newMain : takeHandle();
            hasMain = hasMain || first;
        } else if (g.code == 330 && !first && !oldHandle.empty() && g.value == oldHandle) {
            g.value = newMain;
        }
    }
    if (handles_ && !hasMain) {
        // The template had no handle group although the drawing numbers its entities.
        groups.insert(groups.begin() + (groups.empty() ? 0 : 1), Group{5, newMain});
    }
    copy.handle = newMain;
    copy.groups = std::move(groups);
    return add(std::move(copy));
}

}  // namespace quernel::cadsim
