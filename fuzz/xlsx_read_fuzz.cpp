// The workbook reader of quernel-cli apply. The first byte chooses what the rest is: 0, a whole
// file (any bytes: a zip archive or not); anything else, the XML of a sheet, packed into a
// workbook with shared strings and number formats, so that the sheet's cells are reached at
// all. Either the workbook is refused with a message of one line, or the sheet's rows are a
// rectangle within the shape asked for whose last row and last column hold a value.
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tablefile/xlsx_read.h"

using namespace quernel;

namespace {

void writePart(zipFile zip, const char* name, std::string_view content) {
    const zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0);
    zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
    zipCloseFileInZip(zip);
}

void writeWorkbook(const std::string& path, std::string_view sheet) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
        "2006/relationships\">";
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (zip == nullptr) std::abort();
    writePart(zip, "_rels/.rels",
              rels + "<Relationship Id=\"a\" Type=\"" + rel +
                  "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    writePart(zip, "xl/workbook.xml",
              "<workbook xmlns:r=\"" + rel +
                  "\"><sheets><sheet name=\"s\" r:id=\"w\"/></sheets></workbook>");
    writePart(zip, "xl/_rels/workbook.xml.rels",
              rels + "<Relationship Id=\"w\" Type=\"" + rel +
                  "/worksheet\" Target=\"sheet.xml\"/><Relationship Id=\"s\" Type=\"" + rel +
                  "/sharedStrings\" Target=\"strings.xml\"/><Relationship Id=\"y\" Type=\"" + rel +
                  "/styles\" Target=\"styles.xml\"/></Relationships>");
    writePart(zip, "xl/strings.xml",
              "<sst><si><t>a</t></si><si><r><t>b</t></r><rPh><t>c</t></rPh></si><si><t/></si>"
              "</sst>");
    writePart(zip, "xl/styles.xml",
              "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0%\"/></numFmts>"
              "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/>"
              "<xf numFmtId=\"49\"/></cellXfs></styleSheet>");
    writePart(zip, "xl/sheet.xml", sheet);
    zipClose(zip, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::string path = "/tmp/quernel-xlsx-fuzz-" + std::to_string(::getpid());
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) std::abort();
        std::fwrite(rest.data(), 1, rest.size(), f);
        std::fclose(f);
    } else {
        std::remove(path.c_str());
        writeWorkbook(path, rest);
    }
    const std::size_t maxRows = 1 + data[0] % 8, maxCols = 1 + data[0] / 32;
    try {
        tablefile::XlsxWorkbook workbook(path);
        for (std::size_t s = 0; s < workbook.sheetNames().size(); ++s) {
            const tablefile::SheetRows rows = workbook.readSheet(s, maxRows, maxCols);
            FUZZ_CHECK(rows.size() <= maxRows);
            if (rows.empty()) continue;
            const std::size_t width = rows[0].size();
            FUZZ_CHECK(width >= 1 && width <= maxCols);
            bool lastRow = false, lastColumn = false;
            for (const auto& row : rows)
                FUZZ_CHECK(row.size() == width);
            for (const Text& cell : rows.back())
                lastRow = lastRow || !cell.empty();
            for (const auto& row : rows)
                lastColumn = lastColumn || !row.back().empty();
            FUZZ_CHECK(lastRow && lastColumn);
        }
    } catch (const tablefile::XlsxError& e) {
        const std::string message = e.what();
        FUZZ_CHECK(!message.empty() && message.find('\n') == std::string::npos);
    }
    return 0;
}
