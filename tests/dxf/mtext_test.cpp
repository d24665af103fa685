// The properties that place an MTEXT and its string, read from DXF group pairs.
#include "dxf/mtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cadsim/drawing.h"
#include "textconv/mtext_string.h"

namespace quernel::dxf {
namespace {

using cadsim::Drawing;
using cadsim::readDxfBytes;
using cadsim::writeDxfBytes;

// `entities` is group pairs with a newline after each code and value, the last one included,
// because the closing 0/ENDSEC pair is appended straight behind it.
std::string drawingWith(const std::string& entities, const std::string& version = "AC1027",
                        const std::string& codePage = "ANSI_1252") {
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version + "\n9\n$DWGCODEPAGE\n3\n" +
           codePage + "\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

// The codec is built from the header just read, so strings decode by the version and code page the
// drawing itself declares. It takes exactly one entity, an MTEXT.
MTextProperties propertiesOf(const std::string& bytes) {
    const Drawing d = readDxfBytes(bytes, u"m.dxf");
    EXPECT_EQ(d.size(), 1u);
    EXPECT_TRUE(isMText(d.entity(0)));
    TextCodec codec(d.header.utf8, d.header.codePage);
    return readMTextProperties(d.groups(0), codec);
}

TEST(MTextProperties, ReadFromTheGroups) {
    // The string arrives as a group 3 chunk followed by the closing group 1, and the two are
    // joined in that order with no separator.
    const MTextProperties m = propertiesOf(drawingWith(
        "0\nMTEXT\n5\n2A\n100\nAcDbEntity\n8\n0\n100\nAcDbMText\n10\n12.5\n20\n-3\n30\n0\n"
        "40\n2.5\n41\n40\n71\n5\n72\n5\n3\n{\\H3;部品}\\P\n1\n一覧\n73\n1\n44\n1.5\n50\n0.5\n"));
    EXPECT_EQ(m.contents, T("{\\H3;部品}\\P一覧"));
    // The plain text loses the braces and the \H3; height code, and \P becomes a line break.
    EXPECT_EQ(mtextPlainText(m.contents), T("部品\n一覧"));
    EXPECT_EQ(m.insertion, (Point3{12.5, -3, 0}));
    EXPECT_DOUBLE_EQ(m.height, 2.5);
    EXPECT_DOUBLE_EQ(m.width, 40);
    EXPECT_EQ(m.attachment, MTextMiddleCenter);
    EXPECT_DOUBLE_EQ(m.lineSpacing, 1.5);
    EXPECT_DOUBLE_EQ(m.rotation, 0.5);
}

TEST(MTextProperties, DirectionOrRotationWhicheverComesLast) {
    const std::string head = "0\nMTEXT\n10\n0\n20\n0\n40\n1\n1\nx\n";
    // The direction (0, 1) points straight up, a quarter turn, and replaces the 0.3 read before
    // it.
    EXPECT_NEAR(propertiesOf(drawingWith(head + "50\n0.3\n11\n0\n21\n1\n31\n0\n")).rotation,
                std::numbers::pi / 2, 1e-12);
    EXPECT_DOUBLE_EQ(propertiesOf(drawingWith(head + "11\n0\n21\n1\n31\n0\n50\n0.3\n")).rotation,
                     0.3);
    // Column data after group 75 uses 50 for column heights: not a rotation.
    EXPECT_DOUBLE_EQ(
        propertiesOf(drawingWith(head + "75\n2\n76\n2\n50\n2\n50\n9\n50\n9\n")).rotation, 0);
}

TEST(MTextProperties, DefaultsWhereTheFileSaysNothingUsable) {
    // A width of -5 reads as 0, attachment 12 as top left and a line spacing of 0 as 1. The string
    // after group 1001 is extended data and must stay out of the contents.
    const MTextProperties m = propertiesOf(drawingWith(
        "0\nMTEXT\n102\n{ACAD_XDICTIONARY\n360\n1F\n102\n}\n10\n1\n20\n2\n40\n2\n1\nabc\n"
        "41\n-5\n71\n12\n44\n0\n1001\nACAD\n1000\nnot the text\n"));
    EXPECT_EQ(m.contents, u"abc");
    EXPECT_DOUBLE_EQ(m.width, 0);
    EXPECT_EQ(m.attachment, MTextTopLeft);
    EXPECT_DOUBLE_EQ(m.lineSpacing, 1);
}

TEST(MTextProperties, StringsInTheDrawingsCodePage) {
    // 部 in Shift-JIS, in a drawing from before UTF-8.
    const MTextProperties m = propertiesOf(drawingWith(
        "0\nMTEXT\n10\n0\n20\n0\n40\n1\n1\n\x95\x94\\P\\U+3042\n", "AC1015", "ANSI_932"));
    EXPECT_EQ(mtextPlainText(m.contents), T("部\nあ"));
}

// A new string goes where the old one stood, in 250-character chunks, and the drawing written
// reads back with it; the pairs around it, extended data included, stay as they were.
TEST(MTextWriting, NewStringAndPointGoIntoTheEntitysOwnPairs) {
    Drawing d = readDxfBytes(
        drawingWith("0\nMTEXT\n5\n2A\n10\n1\n20\n2\n30\n0\n40\n2.5\n3\nold \n1\nstring\n"
                    "71\n1\n1001\nACAD\n1000\nnot the text\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n",
                    "AC1015", "ANSI_932"),
        u"m.dxf");
    // A separate vector: the drawing sees the edits only once they are assigned back through
    // edit(0).
    std::vector<Group> pairs = d.groups(0);
    TextCodec codec(d.header.utf8, d.header.codePage);
    // 2 + 600 + 3 = 605 characters, which split into chunks of 250, 250 and 105.
    const Text contents = T("部品") + Text(600, u'x') + T("\\P終");
    writeMTextContents(pairs, contents, codec);
    writeMTextInsertion(pairs, {7.5, -2, 0});
    std::vector<int> codes;
    for (const Group& g : pairs)
        codes.push_back(g.code);
    // The two full chunks take code 3 and the last takes code 1, standing between 40 and 71 where
    // the old pairs were.
    EXPECT_EQ(codes, (std::vector<int>{0, 5, 10, 20, 30, 40, 3, 3, 1, 71, 1001, 1000}));
    EXPECT_EQ(pairs[6].value.size(), 2 * 2 + 248u);  // two Shift-JIS characters of 2 bytes
    d.edit(0).groups = pairs;

    const Drawing back = readDxfBytes(writeDxfBytes(d), u"m.dxf");
    TextCodec backCodec(back.header.utf8, back.header.codePage);
    const MTextProperties m = readMTextProperties(back.groups(0), backCodec);
    EXPECT_EQ(m.contents, contents);
    EXPECT_EQ(m.insertion, (Point3{7.5, -2, 0}));
    EXPECT_EQ(back.type(1), "LINE");

    // The empty string is one empty group 1.
    writeMTextContents(pairs, Text(), codec);
    // The pairs still hold three string groups from the long string here, so all of them have to
    // give way to the single empty one.
    EXPECT_EQ(readMTextProperties(pairs, codec).contents, Text());
    EXPECT_EQ(std::count_if(pairs.begin(), pairs.end(),
                            [](const Group& g) { return g.code == 1 || g.code == 3; }),
              1);
}

}  // namespace
}  // namespace quernel::dxf
