/*
 * Finds a type's registry row by its exact name, through a hash map that the first lookup builds
 * and later ones share.
 */
#include "dxf/entity_kinds.h"

#include <unordered_map>

namespace quernel::dxf {

const EntityType* findType(std::string_view dxfName) {
    static const std::unordered_map<std::string_view, const EntityType*> byName = [] {
        std::unordered_map<std::string_view, const EntityType*> m;
        // Keys and pointers refer into kEntityTypes, which lives as long as the program.
        for (const EntityType& t : kEntityTypes)
            m.emplace(t.dxfName, &t);
        return m;
    }();
    const auto it = byName.find(dxfName);
    return it == byName.end() ? nullptr : it->second;
}

EntityKind kindOf(std::string_view dxfName) {
    const EntityType* t = findType(dxfName);
    return t ? t->kind : EntityKind::Other;
}

}  // namespace quernel::dxf
