// The drawing's layers as its LAYER table lists them: which are frozen or turned off. AutoCAD
// neither shows nor picks what lies on such a layer.
#pragma once

#include <string>
#include <vector>

#include "dxf/file.h"

namespace quernel::dxf {

struct Layer {
    std::string name;     // as the file holds it (its code page's bytes)
    bool frozen = false;  // flags (70) bit 1
    bool off = false;     // a negative colour number (62)
};

// The LAYER entries of the TABLES section among the pairs before the entities, in file order.
// An entry whose numbers cannot be read counts as shown: nothing is hidden on a guess.
std::vector<Layer> layerTable(const std::vector<Group>& before);

}  // namespace quernel::dxf
