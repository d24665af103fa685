#include "cadlink/drawing_tables.h"

#include <utility>

#include "cadlink/cad_commands.h"

namespace quernel {

DrawingTables::DrawingTables(CadDocument& document, const std::vector<std::int64_t>& ids,
                             double tolerance, bool mtext)
    : all_(readModel(document, ids, mtext, &skipped_)),
      found_(findTables(all_.lines, all_.texts, tolerance)),
      tolerance_(tolerance) {}

DrawingModel DrawingTables::model(std::size_t i) const {
    return tableModel(all_, found_.at(i), tolerance_);
}

DrawingModel DrawingTables::takeModel(std::size_t i) && {
    return tableModel(std::move(all_), found_.at(i), tolerance_);
}

}  // namespace quernel
