// Every table of a drawing: the lines and texts of some of its entities (all of them, as a pick
// of the whole drawing would give), the tables found among them, and each table's own model,
// ready to be opened (OpenTable::open) as an acquisition would show it. quernel-cli's tables,
// --table and --all work through it, and so can the main window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cadlink/automation.h"
#include "cadlink/cad_commands.h"
#include "table/find_tables.h"
#include "table/model.h"

namespace quernel {

class DrawingTables {
  public:
    // Reads the entities with these ids (as the acquisition reads a pick; MTEXT as cell text or
    // not; TEXT codes shown as what they draw or not) and finds the tables among them with the
    // tolerance. Raises CadError as the calls do.
    DrawingTables(CadDocument& document, const std::vector<std::int64_t>& ids, double tolerance,
                  bool mtext, bool textCodes = false);

    std::size_t size() const { return found_.size(); }
    bool empty() const { return found_.empty(); }
    // Table i (from 0), as found: its outline, window, lines and texts.
    const FoundTable& operator[](std::size_t i) const { return found_.at(i); }
    double tolerance() const { return tolerance_; }
    // The texts the read left out because the switches do (MTEXT without `mtext`).
    const SkippedTexts& skipped() const { return skipped_; }

    // The model of table i: its lines and texts, boundaries classified and merged.
    DrawingModel model(std::size_t i) const;
    // The same, taking the texts out of the drawing's: for a caller that opens one table only
    // and needs no other afterwards (a table of a million texts is not held twice).
    DrawingModel takeModel(std::size_t i) &&;

  private:
    SkippedTexts skipped_;
    DrawingModel all_;
    std::vector<FoundTable> found_;
    double tolerance_;
};

}  // namespace quernel
