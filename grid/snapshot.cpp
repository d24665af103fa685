#include "grid/snapshot.h"

namespace quernel {

void copyGrid(const StringGrid& source, StringGrid& target) {
    if (&source == &target) return;
    // Ends the update on every way out, so that a failed copy never leaves the target unpainted.
    const StringGrid::UpdateHold hold(target);
    target.setRowCount(source.rowCount());
    target.setColCount(source.colCount());
    target.setMergedAreas(source.mergedAreas());
    for (std::int32_t r = 0; r < source.rowCount(); ++r) {
        for (std::int32_t c = 0; c < source.colCount(); ++c) {
            target.setCell(c, r, source.cell(c, r));
            target.setObject(c, r, source.object(c, r));
        }
    }
}

}  // namespace quernel
