/*
 * Collects the layers in one pass over the pairs: each 0 pair settles whether an entry is open,
 * and the pairs after it fill the layer added last.
 */
#include "dxf/layers.h"

#include "dxf/dxf_pairs.h"

namespace quernel::dxf {

std::vector<Layer> layerTable(const std::vector<Group>& before) {
    std::vector<Layer> layers;
    bool inTable = false;   // between "0 TABLE" and "0 ENDTAB"
    bool isLayers = false;  // that table is the LAYER table ("2 LAYER" after "0 TABLE")
    bool inEntry = false;   // in one of its "0 LAYER" entries
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Group& g = before[i];
        const std::string_view v = trim(g.value);
        if (g.code == 0) {
            inEntry = false;
            if (v == "TABLE") {
                inTable = true;
                // The table's name is looked for only in the very next pair; a TABLE at the end of
                // the list has none.
                isLayers = i + 1 < before.size() && before[i + 1].code == 2 &&
                           trim(before[i + 1].value) == "LAYER";
            } else if (v == "ENDTAB" || v == "ENDSEC") {
                // ENDSEC also closes a table that lacks its ENDTAB.
                inTable = isLayers = false;
            } else if (inTable && isLayers && v == "LAYER") {
                inEntry = true;
                layers.emplace_back();
            }
            continue;
        }
        if (!inEntry) continue;
        // Never empty here: inEntry is set only along with a new layer.
        Layer& layer = layers.back();
        if (g.code == 2) {
            layer.name = std::string(v);
        } else if (g.code == 70) {
            // Flags 5 (4 + 1) mean frozen, 4 alone does not.
            const auto flags = parseInt(v);
            layer.frozen = flags && (*flags & 1) != 0;
        } else if (g.code == 62) {
            // -7 is off, 7 and 0 are not.
            const auto colour = parseInt(v);
            layer.off = colour && *colour < 0;
        }
    }
    return layers;
}

}  // namespace quernel::dxf
