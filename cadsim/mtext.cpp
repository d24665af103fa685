#include "cadsim/mtext.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace quernel::cadsim {

namespace {

std::optional<double> number(const std::string& value) {
    const char* begin = value.data();
    const char* end = begin + value.size();
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r'))
        --end;
    if (begin < end && *begin == '+') ++begin;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

bool isMText(const Entity& e) {
    return e.type == "MTEXT";
}

MTextProperties readMTextProperties(const Entity& e, DxfTextCodec& codec) {
    MTextProperties m;
    Text last;  // group 1 ends the string, after any number of groups 3
    bool columns = false;
    double dirX = 0, dirY = 0;
    bool inDictionary = false;
    for (std::size_t k = 1; k < e.groups.size(); ++k) {
        const Group& g = e.groups[k];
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

}  // namespace quernel::cadsim
