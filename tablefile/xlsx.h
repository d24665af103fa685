// Excel workbooks (xlsx) through libxlsxwriter: one sheet per table, every cell written as text,
// so that a spreadsheet shows "001" or "1/2" as drawn and not as a number or a date.
#pragma once

#include <string>
#include <vector>

#include "grid/string_grid.h"

namespace quernel::tablefile {

struct XlsxSheet {
    std::string name;                  // up to 31 characters, none of []:*?/\ .
    const StringGrid* grid = nullptr;  // every cell, header row and column included; null: empty
    // The grid's own column widths carried over (its pixels in the spreadsheet's units); else
    // the spreadsheet's standard width.
    bool columnWidths = false;
};

// Writes the workbook as the whole file at path: nothing is left there unless all of it was
// written. A cell or a table too large for Excel, or a file that cannot be written: an exception
// naming the cell or the step.
void writeXlsx(const std::string& path, const std::vector<XlsxSheet>& sheets);

}  // namespace quernel::tablefile
