#include "cadsim/drawing.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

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

Entity* Drawing::findById(std::int64_t id) {
    auto it = byId_.find(id);
    if (it == byId_.end() || it->second >= entities.size()) return nullptr;
    Entity& e = entities[it->second];
    return e.objectId == id ? &e : nullptr;
}

std::string Drawing::takeHandle() {
    if (!handles_) return {};
    if (nextHandle_ == 0) nextHandle_ = 1;
    return hexHandle(nextHandle_++);
}

Entity& Drawing::copyEntity(std::int64_t id) {
    const Entity* src = findById(id);
    if (src == nullptr || src->erased) {
        throw std::invalid_argument("no entity with object id " + std::to_string(id));
    }
    Entity copy = *src;
    copy.objectId = nextId_++;
    copy.erased = false;
    copy.rawBegin = copy.rawEnd = kNoSource;
    const std::string oldHandle = src->handle;

    // The copy belongs to nobody's reactor list and has no extension dictionary of its own, so
    // the {ACAD_REACTORS} and {ACAD_XDICTIONARY} blocks of its template are not carried over.
    std::vector<Group> groups;
    groups.reserve(copy.groups.size() + 1);
    bool inBlock = false;
    for (const Group& g : copy.groups) {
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

    entities.push_back(std::move(copy));
    byId_[entities.back().objectId] = entities.size() - 1;
    return entities.back();
}

void Drawing::reindex() {
    if (header.handleSeed > nextHandle_) nextHandle_ = header.handleSeed;
    byId_.clear();
    byId_.reserve(entities.size());
    for (std::size_t i = 0; i < entities.size(); ++i) {
        const Entity& e = entities[i];
        byId_[e.objectId] = i;
        if (e.objectId >= nextId_) nextId_ = e.objectId + 1;
        if (auto h = parseHandle(e.handle)) {
            handles_ = true;
            if (*h >= nextHandle_) nextHandle_ = *h + 1;
        }
    }
}

}  // namespace quernel::cadsim
