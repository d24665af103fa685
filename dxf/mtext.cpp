#include "dxf/mtext.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dxf/dxf_pairs.h"

namespace quernel::dxf {

namespace {

// A value the drawing's own reader would take, and finite, so that no outline grows without end.
std::optional<double> number(const std::string& value) {
    const std::optional<double> v = parseDouble(value);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// The end of the entity's own pairs: the next entity, embedded object data or extended data.
std::size_t ownPairsEnd(const std::vector<Group>& groups) {
    for (std::size_t k = 1; k < groups.size(); ++k) {
        const int code = groups[k].code;
        if (code == 0 || code == 101 || code >= 1000) return k;
    }
    return groups.size();
}

// The place of the entity's own pair of that code (the last, which the reader takes), outside
// application data; npos when there is none.
std::size_t ownPair(const std::vector<Group>& groups, int code) {
    std::size_t found = std::string::npos;
    bool inDictionary = false;
    const std::size_t end = ownPairsEnd(groups);
    for (std::size_t k = 1; k < end; ++k) {
        const Group& g = groups[k];
        if (g.code == 102) {
            inDictionary = !g.value.empty() && g.value[0] == '{';
        } else if (!inDictionary && g.code == code) {
            found = k;
        }
    }
    return found;
}

}  // namespace

void writeMTextContents(std::vector<Group>& groups, TextView contents, TextCodec& codec) {
    constexpr std::size_t kChunk = 250;
    std::vector<Group> chunks;
    std::size_t from = 0;
    do {
        std::size_t size = std::min(kChunk, contents.size() - from);
        // A chunk never ends between the two halves of a surrogate pair.
        if (from + size < contents.size() && size > 1 && contents[from + size - 1] >= 0xD800 &&
            contents[from + size - 1] <= 0xDBFF)
            --size;
        chunks.push_back(Group{3, codec.encode(contents.substr(from, size))});
        from += size;
    } while (from < contents.size());
    chunks.back().code = 1;

    std::size_t at = std::string::npos;
    bool inDictionary = false;
    std::size_t end = ownPairsEnd(groups);
    for (std::size_t k = 1; k < end;) {
        const Group& g = groups[k];
        if (g.code == 102) inDictionary = !g.value.empty() && g.value[0] == '{';
        if (!inDictionary && (g.code == 1 || g.code == 3)) {
            if (at == std::string::npos) at = k;
            groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(k));
            --end;
        } else {
            ++k;
        }
    }
    if (at == std::string::npos) at = end;
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(at), chunks.begin(), chunks.end());
}

void writeMTextInsertion(std::vector<Group>& groups, const Point3& p) {
    for (int axis = 0; axis < 3; ++axis) {
        const int code = 10 * (axis + 1);
        const std::string value = formatDouble(p[static_cast<std::size_t>(axis)]);
        const std::size_t k = ownPair(groups, code);
        if (k != std::string::npos) {
            if (groups[k].value != value) groups[k] = Group{code, value};
        } else {
            groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(ownPairsEnd(groups)),
                          Group{code, value});
        }
    }
}

bool isMText(const Entity& e) {
    return kindOf(e.type) == EntityKind::MText;
}

MTextProperties readMTextProperties(const std::vector<Group>& groups, TextCodec& codec) {
    MTextProperties m;
    Text last;  // group 1 ends the string, after any number of groups 3
    bool columns = false;
    double dirX = 0, dirY = 0;
    bool inDictionary = false;
    for (std::size_t k = 1; k < groups.size(); ++k) {
        const Group& g = groups[k];
        if (g.code == 0 || g.code == 101) break;  // the next entity, or embedded object data
        if (g.code == 102) {
            // "{ACAD_XDICTIONARY" ... "}": application data with codes of its own
            inDictionary = !g.value.empty() && g.value[0] == '{';
            continue;
        }
        if (inDictionary || g.code >= 1000) continue;
        if (g.code == 1 || g.code == 3) {
            const Text part = codec.decode(g.value);
            if (g.code == 3) {
                m.contents += part;
            } else {
                last = part;
            }
            continue;
        }
        if (g.code == 75) columns = true;  // from here group 50 is a column height
        const std::optional<double> v = number(g.value);
        if (!v) continue;
        switch (g.code) {
            case 10:
            case 20:
            case 30:
                m.insertion[static_cast<std::size_t>(g.code / 10 - 1)] = *v;
                break;
            case 40:
                m.height = *v;
                break;
            case 41:
                m.width = *v > 0 ? *v : 0;
                break;
            case 44:
                if (*v > 0) m.lineSpacing = *v;
                break;
            case 71:
                if (*v >= 1 && *v <= 9 && *v == std::floor(*v))
                    m.attachment = static_cast<std::int32_t>(*v);
                break;
            case 11:
                dirX = *v;
                break;
            case 21:
                dirY = *v;
                if (dirX != 0 || dirY != 0) m.rotation = std::atan2(dirY, dirX);
                break;
            case 50:
                if (!columns) m.rotation = *v;
                break;
            default:
                break;
        }
    }
    m.contents += last;
    return m;
}

}  // namespace quernel::dxf
