// What a drawing file that could not be opened is, told in the operator's words rather than the
// DXF reader's.
#include "cadsim/drawing_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/file_bytes.h"
#include "tests/common/test_folder.h"

namespace quernel::cadsim {
namespace {

namespace fs = std::filesystem;

// One refused file. The name becomes both the file name and the test's suffix, so it must be
// unique among the cases and fit for both uses.
struct FileCase {
    const char* name;
    // A std::string and not a C string, since some cases hold zero bytes. Those are built with an
    // explicit length (6 for Workbook); without it the text would end at the first zero.
    std::string bytes;
    RefusedDrawing kind;
    const char* reason;  // a part of the message
};

class RefusedDrawingFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(RefusedDrawingFile, IsToldForWhatItIs) {
    const FileCase& c = GetParam();
    const testing::TestFolder dir("quernel_refused_");
    const std::string path = (dir / (std::string(c.name) + ".dxf")).string();
    testing::spit(path, c.bytes);
    EXPECT_EQ(judgeRefusedDrawing(path), c.kind);
    const std::string message = toUtf8(refusedDrawingMessage(path, c.kind, u"READER"));
    // rfind with position 0 can match at the start alone, so this checks that the message begins
    // with the headline, the path and a blank line.
    EXPECT_EQ(message.rfind("図面を開けませんでした。\n" + path + "\n\n", 0), 0u) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    // The reader's words only for a file that is a DXF drawing, however damaged.
    EXPECT_EQ(message.find("READER") != std::string::npos, c.kind == RefusedDrawing::Dxf);
    const std::string line = toUtf8(refusedDrawingLogLine(path, c.kind, u"READER"));
    // A log entry must stay on one line, so the path follows the headline after a colon here and
    // not after a line break as in the message.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.rfind("図面を開けませんでした: " + path + ": ", 0), 0u) << line;
}

// DamagedDxf has "abc" where group 10 needs a number and still counts as Dxf, so the reader's
// words are shown. The byte order mark is a literal of its own because \xBF followed directly by
// 999 would be read as one long hex escape.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedDrawingFile,
    ::testing::Values(
        FileCase{"Png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), RefusedDrawing::NotDxf,
                 "DXF 図面ではありません（PNG 画像のようです）"},
        FileCase{"Pdf", "%PDF-1.7\n", RefusedDrawing::NotDxf, "PDF 文書のようです"},
        FileCase{"Workbook", std::string("PK\x03\x04\x14\0", 6), RefusedDrawing::NotDxf,
                 "ZIP 形式のファイル"},
        FileCase{"Text", "部品表\n番号,品名\n", RefusedDrawing::NotDxf,
                 "DXF 図面のファイル（.dxf）を開いてください"},
        FileCase{"Empty", "", RefusedDrawing::NotDxf, "空のファイルです"},
        FileCase{"Dwg2018", std::string("AC1032\0\0\0\0\0\x1f", 12), RefusedDrawing::Dwg, "DXFOUT"},
        FileCase{"Dwg2000", "AC1015 rest of it", RefusedDrawing::Dwg,
                 "この環境の Quernel は DXF 図面を読みます"},
        FileCase{"DamagedDxf", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n 10\r\nabc\r\n",
                 RefusedDrawing::Dxf, "READER"},
        FileCase{"DxfWithBomAndComment",
                 "\xEF\xBB\xBF"
                 "999\nmade by hand\n0\nSECTION\n",
                 RefusedDrawing::Dxf, "READER"},
        FileCase{"BinaryDxf", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), RefusedDrawing::Dxf,
                 "READER"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST: it shares the fixture's name but not its parameters, because these two paths have
// no bytes to write.
TEST(RefusedDrawingFile, AMissingFileAndAFolderAreNamedSo) {
    const testing::TestFolder dir("quernel_refused_");
    const std::string missing = (dir / "missing.dxf").string();
    EXPECT_EQ(judgeRefusedDrawing(missing), RefusedDrawing::Missing);
    EXPECT_NE(toUtf8(refusedDrawingMessage(missing, RefusedDrawing::Missing, u"x"))
                  .find("このファイルはありません。"),
              std::string::npos);
    EXPECT_EQ(judgeRefusedDrawing(dir.path().string()), RefusedDrawing::Folder);
    EXPECT_NE(toUtf8(refusedDrawingMessage(dir.path().string(), RefusedDrawing::Folder, u"x"))
                  .find("これはフォルダーです。"),
              std::string::npos);
}

}  // namespace
}  // namespace quernel::cadsim
