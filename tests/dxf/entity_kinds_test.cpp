// The registry of entity kinds: each modelled kind found by its own type name, every name once.
#include "dxf/entity_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quernel::dxf {
namespace {

TEST(EntityKinds, EachModelledKindByItsOwnTypeName) {
    for (std::size_t k = 0; k + 1 < kEntityKindCount; ++k) {
        const auto kind = static_cast<EntityKind>(k);
        EXPECT_EQ(kindOf(typeOf(kind).dxfName), kind) << typeOf(kind).dxfName;
    }
    // Type names are matched as files write them.
    EXPECT_EQ(kindOf("TEXT"), EntityKind::Text);
    EXPECT_EQ(kindOf("text"), EntityKind::Other);
    EXPECT_EQ(kindOf("CIRCLE"), EntityKind::Other);
    EXPECT_EQ(kindOf("WHATEVER"), EntityKind::Other);
    EXPECT_EQ(findType("WHATEVER"), nullptr);
}

TEST(EntityKinds, EveryTypeNameOnceAndOnlyOldStylePolylinesAndInsertsHaveSubEntities) {
    std::set<std::string_view> names;
    std::set<std::string_view> withSubEntities;
    for (const EntityType& t : kEntityTypes) {
        EXPECT_TRUE(names.insert(t.dxfName).second) << t.dxfName;
        EXPECT_EQ(findType(t.dxfName), &t) << t.dxfName;
        if (t.subEntities) withSubEntities.insert(t.dxfName);
    }
    EXPECT_EQ(withSubEntities, (std::set<std::string_view>{"INSERT", "POLYLINE"}));
}

}  // namespace
}  // namespace quernel::dxf
