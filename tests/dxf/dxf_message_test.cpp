// The reader's and writer's messages in Japanese, made from real broken input so that a message
// whose wording changes shows up here.
#include "dxf/dxf_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cadsim/drawing.h"
#include "tests/common/test_folder.h"

namespace quernel::cadsim {
namespace {

namespace fs = std::filesystem;

// A read that succeeds gives "(no error)", so a case whose bytes come to be accepted fails on the
// comparison instead of passing unnoticed. Exceptions of other types are not caught and fail the
// test.
std::string errorOf(const std::string& bytes) {
    try {
        readDxfBytes(bytes, u"x.dxf");
    } catch (const dxf::Error& e) {
        return e.what();
    }
    return "(no error)";
}

// The fields are C strings, so the input bytes end at the first NUL.
struct MessageCase {
    const char* name;
    const char* bytes;
    const char* japanese;
};

class DxfMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DxfMessage, ReadsAsJapanese) {
    const std::string english = errorOf(GetParam().bytes);
    // The expected text holds the line number and the offending value, so the translation must
    // carry both over. The English original is printed on failure to show which side changed.
    EXPECT_EQ(toUtf8(dxf::messageInJapanese(english)), GetParam().japanese) << english;
}

// Lines are counted from 1, code and value lines alike: in NotANumber "abc" is the eighth line,
// hence 8.
INSTANTIATE_TEST_SUITE_P(
    Reader, DxfMessage,
    ::testing::Values(
        MessageCase{"Empty", " \n", "ファイルが空です（DXF 図面ではありません）"},
        MessageCase{"Binary", "AutoCAD Binary DXF\r\n\x1a", "バイナリ形式の DXF は読めません"},
        MessageCase{"NoGroupCode", "abc\nSECTION\n",
                    "1 行目: グループコードの行に「abc」とあります"},
        MessageCase{"InvalidGroupCode", "99999\nx\n",
                    "1 行目: グループコード 99999 は DXF にありません"},
        MessageCase{"ValueMissing", "0\n",
                    "2 行目: グループコード 0 の値の前でファイルが終わっています"},
        MessageCase{"NoSection", "5\nx\n",
                    "1 行目: セクション（0 SECTION）があるべき所にグループコード 5 があります"},
        MessageCase{"NotSection", "0\nLINE\n",
                    "1 行目: SECTION か EOF があるべき所に「LINE」があります"},
        MessageCase{"SectionInASection", "0\nSECTION\n2\nHEADER\n0\nSECTION\n",
                    "5 行目: 「SECTION」の前に ENDSEC がありません"},
        MessageCase{"NoSectionName", "0\nSECTION\n",
                    "3 行目: セクション名の前でファイルが終わっています"},
        MessageCase{
            "SectionNameCode", "0\nSECTION\n8\nx\n",
            "3 行目: セクション名（グループコード 2）があるべき所にグループコード 8 があります"},
        MessageCase{
            "UnendedSection", "0\nSECTION\n2\nHEADER\n",
            "5 行目: セクション HEADER の途中でファイルが終わっています（ENDSEC がありません）"},
        MessageCase{
            "UnendedEntities", "0\nSECTION\n2\nENTITIES\n",
            "5 行目: セクション ENTITIES の途中でファイルが終わっています（ENDSEC がありません）"},
        MessageCase{"NotANumber", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nabc\n",
                    "8 行目: グループコード 10 には数値が入るはずですが「abc」とあります"},
        MessageCase{"NumberOutOfRange", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1e999\n",
                    "8 行目: グループコード 10 の数値「1e999」が扱える範囲を超えています"},
        MessageCase{"NotAnInteger", "0\nSECTION\n2\nENTITIES\n0\nTEXT\n72\nx\n",
                    "8 行目: グループコード 72 には整数が入るはずですが「x」とあります"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DxfMessageFiles, OpenReadAndWriteFailuresNameTheFileAndTheReason) {
    const testing::TestFolder folder("quernel_dxf_message_");
    const fs::path& dir = folder.path();
    const std::string missing = (dir / "なし.dxf").string();
    // Shared by the three steps below. A step that fails to throw leaves the previous message
    // here, and the next comparison then fails because it names another path.
    std::string english;
    try {
        readDxf(missing);
    } catch (const dxf::Error& e) {
        english = e.what();
    }
    EXPECT_EQ(toUtf8(dxf::messageInJapanese(english)),
              "「" + missing + "」を開けません（ファイルまたはフォルダーがありません）")
        << english;
    try {
        readDxf(dir.string());
    } catch (const dxf::Error& e) {
        english = e.what();
    }
    EXPECT_EQ(toUtf8(dxf::messageInJapanese(english)),
              "「" + dir.string() + "」はフォルダーなので開けません");
    const std::string nowhere = (dir / "no-folder" / "x.dxf").string();
    try {
        // Reading this drawing without sections must succeed, so that the error caught comes from
        // writing into a folder that does not exist.
        writeDxf(readDxfBytes("0\nEOF\n", u"x.dxf"), nowhere);
    } catch (const dxf::Error& e) {
        english = e.what();
    }
    // Searching backwards from position 0 can match just at the start, so this is a prefix test.
    // The reason after the bracket is left open.
    EXPECT_EQ(
        toUtf8(dxf::messageInJapanese(english)).rfind("「" + nowhere + "」に書き込めません（", 0),
        0u)
        << english;
}

TEST(DxfMessageFiles, AMessageOfAnotherShapeIsShownAsItIs) {
    EXPECT_EQ(dxf::messageInJapanese("something else happened"), u"something else happened");
    // "x" is no line number, so the message does not fit the known shape although the rest of it
    // does.
    EXPECT_EQ(dxf::messageInJapanese("line x: group code expected, found 'a'"),
              u"line x: group code expected, found 'a'");
    // The frame is known and translated; the unknown reason is passed through inside it.
    EXPECT_EQ(dxf::messageInJapanese("cannot open 'a.dxf': Some new reason"),
              T("「a.dxf」を開けません（Some new reason）"));
}

}  // namespace
}  // namespace quernel::cadsim
