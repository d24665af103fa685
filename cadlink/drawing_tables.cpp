/*
 * Reads the chosen entities into one drawing model, finds the tables in it, and cuts out a
 * separate model per table on request.
 */
#include "cadlink/drawing_tables.h"

#include <utility>

#include "cadlink/cad_commands.h"

namespace quernel {

// The members are initialised in declaration order, which matters here: readModel fills skipped_,
// and findTables needs all_ complete.
DrawingTables::DrawingTables(CadDocument& document, const std::vector<std::int64_t>& ids,
                             double tolerance, bool mtext, bool textCodes)
    : all_(readModel(document, ids, mtext, textCodes, &skipped_)),
      found_(findTables(all_.lines, all_.texts, tolerance)),
      tolerance_(tolerance) {}

DrawingModel DrawingTables::model(std::size_t i) const {
    DrawingModel m = tableModel(all_, found_.at(i), tolerance_);
    m.textCodes = all_.textCodes;
    return m;
}

DrawingModel DrawingTables::takeModel(std::size_t i) && {
    // Read before all_ is moved from.
    const bool textCodes = all_.textCodes;
    DrawingModel m = tableModel(std::move(all_), found_.at(i), tolerance_);
    m.textCodes = textCodes;
    return m;
}

}  // namespace quernel
