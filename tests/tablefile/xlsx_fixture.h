// Workbooks made part by part for the reader's tests, through minizip's writer: any XML in any
// part, a part declared larger than it is, a part streamed from a generator (a sheet of a million
// rows without holding it).
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quernel::testing {

struct ZipPart {
    std::string name;
    std::string content;
    // Streams the content instead: called until it returns an empty piece.
    std::function<std::string()> pieces = {};
    // Declared unpacked size and no real data behind it (a zip bomb's entry); 0: the real size.
    std::uint64_t claimedSize = 0;
    const char* password = nullptr;  // an encrypted entry
    int level = 1;                   // of deflate: 1 is fast, 9 packs a zip bomb's runs tightest
};

inline void writeZip(const std::filesystem::path& path, const std::vector<ZipPart>& parts) {
    zipFile zip = zipOpen64(path.string().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr) << path;
    for (const ZipPart& p : parts) {
        const zip_fileinfo info{};
        if (p.claimedSize > 0) {
            // Raw deflate data of one byte, with the sizes the entry claims.
            ASSERT_EQ(zipOpenNewFileInZip2_64(zip, p.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                              nullptr, Z_DEFLATED, 9, 1, 1),
                      ZIP_OK);
            const unsigned char deflated[] = {0x4b, 0x04, 0x00};  // "a"
            ASSERT_EQ(zipWriteInFileInZip(zip, deflated, sizeof deflated), ZIP_OK);
            ASSERT_EQ(zipCloseFileInZipRaw64(zip, p.claimedSize, 0xE8B7BE43u), ZIP_OK);
            continue;
        }
        const unsigned long crc = p.password
                                      ? crc32(0, reinterpret_cast<const Bytef*>(p.content.data()),
                                              static_cast<uInt>(p.content.size()))
                                      : 0;
        ASSERT_EQ(zipOpenNewFileInZip3_64(zip, p.name.c_str(), &info, nullptr, 0, nullptr, 0,
                                          nullptr, Z_DEFLATED, p.level, 0, -MAX_WBITS, 8,
                                          Z_DEFAULT_STRATEGY, p.password, crc, 1),
                  ZIP_OK);
        const auto write = [&](const std::string& piece) {
            ASSERT_EQ(zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(piece.size())),
                      ZIP_OK);
        };
        if (p.pieces) {
            for (std::string piece = p.pieces(); !piece.empty(); piece = p.pieces())
                write(piece);
        } else {
            write(p.content);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

inline std::string xmlDeclaration() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
}

inline std::string sheetXml(const std::string& sheetData, const std::string& after = "") {
    return xmlDeclaration() +
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheetData>" +
           sheetData + "</sheetData>" + after + "</worksheet>";
}

inline std::string sharedStringsXml(const std::vector<std::string>& items) {
    std::string xml = xmlDeclaration() +
                      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const std::string& item : items)
        xml += "<si>" + item + "</si>";
    return xml + "</sst>";
}

// Cell formats 0.. with these number formats (numFmtId, or a code given a custom id).
inline std::string stylesXml(const std::vector<std::string>& formats) {
    std::string custom, cells;
    int next = 164;
    for (const std::string& f : formats) {
        if (!f.empty() &&
            (f[0] < '0' || f[0] > '9' || f.find_first_not_of("0123456789") != std::string::npos)) {
            custom +=
                "<numFmt numFmtId=\"" + std::to_string(next) + "\" formatCode=\"" + f + "\"/>";
            cells += "<xf numFmtId=\"" + std::to_string(next++) + "\" applyNumberFormat=\"1\"/>";
        } else {
            cells += "<xf numFmtId=\"" + f + "\"/>";
        }
    }
    return xmlDeclaration() +
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
           "<numFmts>" +
           custom + "</numFmts><cellStyleXfs><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>" +
           cells + "</cellXfs></styleSheet>";
}

// The parts of a workbook of these sheets (name, worksheet XML), with shared strings and styles
// when given; the sheet parts are named sheet1.xml, ... as Excel names them.
inline std::vector<ZipPart> workbookParts(
    const std::vector<std::pair<std::string, std::string>>& sheets,
    const std::string& sharedStrings = "", const std::string& styles = "") {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<ZipPart> parts;
    parts.push_back({"[Content_Types].xml", xmlDeclaration() + "<Types/>"});
    parts.push_back({"_rels/.rels",
                     xmlDeclaration() +
                         "<Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"" +
                         rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    std::string book = xmlDeclaration() +
                       "<workbook "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"" +
                       rel + "\"><sheets>";
    std::string rels = xmlDeclaration() +
                       "<Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        book +=
            "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel +
                "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.push_back({"xl/worksheets/sheet" + n + ".xml", sheets[i].second});
    }
    if (!sharedStrings.empty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"" + rel +
                "/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
        parts.push_back({"xl/sharedStrings.xml", sharedStrings});
    }
    if (!styles.empty()) {
        rels += "<Relationship Id=\"rIdY\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
        parts.push_back({"xl/styles.xml", styles});
    }
    parts.push_back({"xl/workbook.xml", book + "</sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
    return parts;
}

}  // namespace quernel::testing
