/*
 * Writes a set of grids as one xlsx workbook, with the cells going in as strings, and puts it at
 * the target path once it is complete. writeXlsx builds the workbook in a temporary file through
 * libxlsxwriter, one writeSheet call per sheet in the given order, then closes it, reads the bytes
 * back and replaces the target with them. Library error codes pass through check, which turns them
 * into exceptions, so a failure before the last step leaves the target as it was.
 */
#include "tablefile/xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "common/file.h"

namespace quernel::tablefile {

namespace {

// libxlsxwriter writes only to a named file: a fresh one in the temporary folder, removed
// whatever happens.
class TempFile {
  public:
    TempFile() {
        std::random_device random;
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec) throw std::runtime_error("no temporary folder: " + ec.message());
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = folder / ("quernel-" + std::to_string(random()) +
                                             std::to_string(random()) + ".xlsx");
            if (!std::filesystem::exists(candidate, ec)) path_ = candidate.string();
        }
        if (path_.empty()) throw std::runtime_error("no free temporary file name");
    }
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program during unwinding. A file that was not created is no error here.
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    // A copy would remove the file while the other object still uses its path.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) throw std::runtime_error(what + ": " + lxw_strerror(error));
}

void writeSheet(lxw_workbook* book, const XlsxSheet& sheet) {
    lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.c_str());
    if (ws == nullptr) throw std::runtime_error("sheet \"" + sheet.name + "\" cannot be added");
    // The sheet is already added at this point, so a null grid leaves an empty sheet under its
    // name.
    if (sheet.grid == nullptr) return;
    const StringGrid& g = *sheet.grid;
    if (g.rowCount() > LXW_ROW_MAX || g.colCount() > LXW_COL_MAX) {
        throw std::runtime_error(sheet.name + ": " + std::to_string(g.rowCount()) + " rows of " +
                                 std::to_string(g.colCount()) +
                                 " cells do not fit an Excel sheet (1048576 rows of 16384)");
    }
    if (sheet.columnWidths) {
        // A spreadsheet's width is in characters of its default font, about 7 pixels each, and
        // its cells have 5 pixels of margin.
        for (std::int32_t c = 0; c < g.colCount(); ++c) {
            // A column of 75 pixels becomes (75 - 5) / 7 = 10 characters; one of 12 pixels or less
            // is held at 1, so that the width does not reach zero or turn negative.
            const double width = std::max(1.0, (g.colWidth(c) - 5) / 7.0);
            check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                       width, nullptr),
                  sheet.name + ", column " + std::to_string(c));
        }
    }
    // A merged cell as a spreadsheet merges it, its text in its top-left cell.
    for (const GridRect& a : g.mergedAreas()) {
        check(
            worksheet_merge_range(ws, static_cast<lxw_row_t>(a.Top), static_cast<lxw_col_t>(a.Left),
                                  static_cast<lxw_row_t>(a.Bottom), static_cast<lxw_col_t>(a.Right),
                                  toUtf8(g.cell(a.Left, a.Top)).c_str(), nullptr),
            sheet.name + ", merged cells from row " + std::to_string(a.Top) + ", column " +
                std::to_string(a.Left));
    }
    for (std::int32_t r = 0; r < g.rowCount(); ++r) {
        for (std::int32_t c = 0; c < g.colCount(); ++c) {
            const Text& text = g.cell(c, r);
            // A plain cell is one whose area is just itself. The others are skipped, since
            // worksheet_merge_range has already written their area and a second write would
            // replace its contents.
            if (text.empty() || g.areaOf(c, r) != GridRect{c, r, c, r}) continue;
            check(worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                         toUtf8(text).c_str(), nullptr),
                  sheet.name + ", row " + std::to_string(r) + ", column " + std::to_string(c));
        }
    }
}

}  // namespace

void writeXlsx(const std::string& path, const std::vector<XlsxSheet>& sheets) {
    const TempFile temp;
    lxw_workbook_options options{};
    options.use_zip64 = LXW_TRUE;  // tables of any size
    lxw_workbook* book = workbook_new_opt(temp.path().c_str(), &options);
    if (book == nullptr) throw std::runtime_error("cannot start a workbook in " + temp.path());
    try {
        for (const XlsxSheet& sheet : sheets)
            writeSheet(book, sheet);
    } catch (...) {
        workbook_close(book);  // frees it; the half-made file goes with the temporary one
        throw;
    }
    // libxlsxwriter puts the file together while closing, so a full disk shows up here. The call
    // frees the book even when it fails, which is why it stands outside the try: the handler would
    // close it a second time.
    check(workbook_close(book), "cannot write the workbook");
    FileFailure failure;
    const std::optional<std::string> bytes = readWholeFile(temp.path(), &failure);
    if (!bytes) throw std::runtime_error("cannot read back the workbook: " + failure.message());
    if (!replaceWholeFile(path, *bytes, &failure)) throw std::runtime_error(failure.message());
}

}  // namespace quernel::tablefile
