/*
 * Tests the way of a drawing from bytes to entities and back, with the changes made in between.
 * Many tests build a small drawing with drawingWith and textEntity, read it with readDxfBytes,
 * edit, copy or erase entities, and check what writeDxfBytes gives or what a second read of it
 * shows. Fixture files are run through the same round trip. The rule behind most checks is that
 * what was not changed goes out byte for byte, while bad input ends in a dxf::Error. Numbers,
 * strings and the lexer are also tested alone, and tests that write files work in a TempDir.
 */
#include "dxf/dxf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "cadsim/drawing.h"
#include "common/file.h"
#include "dxf/dxf_pairs.h"
#include "dxf/dxf_text.h"
#include "dxf/entity_fields.h"
#include "dxf/layers.h"
#include "tests/common/file_bytes.h"
#include "tests/common/test_folder.h"

namespace quernel::cadsim {
namespace {

using dxf::EntityKind;
using dxf::Group;

namespace fs = std::filesystem;

// Names keep their subfolder, such as "dxf-real/small_r13.dxf". The generator of test names below
// cuts that part off again.
std::string fixture(const std::string& name) {
    return std::string(QUERNEL_FIXTURES_DIR) + "/" + name;
}

using testing::slurp;
using testing::spit;

// Entities in paper space and erased ones are left out, so the result can be smaller than the
// number of entities of this kind in d.size().
int countModel(const Drawing& d, EntityKind kind) {
    int n = 0;
    for (std::size_t i = 0; i < d.size(); ++i)
        n += d.kind(i) == kind && !d.paperSpace(i) && !d.erased(i);
    return n;
}

// The index of the first text with this string.
std::optional<std::size_t> firstText(const Drawing& d, std::u16string_view text) {
    // The kind is tested before the string, so an MTEXT with the same words is passed over. Erased
    // texts are not skipped, unlike in countModel.
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d.kind(i) == EntityKind::Text && d.view(i).text == text) return i;
    }
    return std::nullopt;
}

// Collects the parameters of EveryFixture. A DXF file dropped into the dxf-real folder is picked
// up here without a change to the code.
std::vector<std::string> realFixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fixture("dxf-real"))) {
        std::string ext = entry.path().extension().string();
        // The extension is compared in lower case, so that a file such as POLI-ALL210_12.DXF is
        // taken too.
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".dxf") names.push_back("dxf-real/" + entry.path().filename().string());
    }
    names.push_back("dxf/r13_dos932_text.dxf");
    // A directory iterator gives entries in no fixed order. Sorting keeps the order of the tests
    // the same from one machine to the next.
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of its own for each test that writes files; removed at the end.
class TempDir : public testing::TestFolder {
  public:
    TempDir() : TestFolder("quernel-dxf-") {}
    // Counts the entries directly in the folder, a subfolder as one entry, without going into it.
    // The tests use it to notice a temporary file left behind by a write.
    std::size_t fileCount() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path()), {}));
    }
};

// A drawing of one ENTITIES section, in the given version and code page.
std::string drawingWith(const std::string& entities, const std::string& version = "AC1027",
                        const std::string& codePage = "ANSI_1252") {
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + version + "\n9\n$DWGCODEPAGE\n3\n" +
           codePage + "\n9\n$HANDSEED\n5\n30\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + entities +
           "0\nENDSEC\n0\nEOF\n";
}

// Gives a TEXT on layer 0 at (1.5, 2.5) with height 2.5. The handle is written as it stands, so it
// should be hexadecimal, and a line break in the text would split the pair.
std::string textEntity(const std::string& handle, const std::string& text) {
    return "0\nTEXT\n5\n" + handle +
           "\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n10\n1.5\n20\n2.5\n30\n0.0\n40\n2.5\n1\n" +
           text + "\n100\nAcDbText\n";
}

// A read that succeeds gives "(no error)", which no expected message equals, so input that comes
// to be accepted is reported as a mismatch.
std::string errorOf(std::string_view bytes) {
    try {
        readDxfBytes(bytes, u"x.dxf");
    } catch (const dxf::Error& e) {
        return e.what();
    }
    return "(no error)";
}

// ---------------------------------------------------------------------------------------------
// Every fixture

class EveryFixture : public ::testing::TestWithParam<std::string> {};

// Checks the central promise of the writer on real files. The binary fixture is told by its name
// and must be refused instead, with exactly this message.
TEST_P(EveryFixture, ReadsAndWritesBackByteForByte) {
    const std::string path = fixture(GetParam());
    if (GetParam().find("bin_dxf") != std::string::npos) {
        try {
            readDxf(path);
            // Reached just when the read did not throw. FAIL also returns from the test, so the
            // early return below is for the refused case.
            FAIL() << "binary DXF was accepted";
        } catch (const dxf::Error& e) {
            EXPECT_STREQ(e.what(), "binary DXF is not supported");
        }
        return;
    }
    const Drawing d = readDxf(path);
    EXPECT_EQ(writeDxfBytes(d), slurp(path));

    // Also when every entity is marked as changed without a change: nothing moves.
    Drawing touched = d;
    // The result of edit is not used: asking for it is enough to mark the entity. The writer then
    // compares its fields with its pairs and must find nothing to replace.
    for (std::size_t i = 0; i < touched.size(); ++i)
        touched.edit(i);
    EXPECT_EQ(writeDxfBytes(touched), slurp(path));
}

INSTANTIATE_TEST_SUITE_P(Dxf, EveryFixture, ::testing::ValuesIn(realFixtures()),
                         [](const auto& info) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // and they must differ from one another.
                             // "dxf-real/text_alignments.dxf" becomes "text_alignments_dxf". Two
                             // fixtures that differ in their folder or in punctuation alone would
                             // clash.
                             std::string n = info.param.substr(info.param.find('/') + 1);
                             for (char& c : n) {
                                 // isalnum is defined for values of unsigned char and EOF. A byte
                                 // above 0x7F would be negative where char is signed, hence the
                                 // cast.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return n;
                         });

// The first three numbers are of entities in model space; the last is d.size(), which also counts
// paper space and the kinds not listed. That is why the parts need not add up: the Leica file has
// 10 lines and 11 texts among 32 entities.
struct Counts {
    const char* file;
    int lines, polylines, texts, all;
};

class FixtureCounts : public ::testing::TestWithParam<Counts> {};

// Counted with grep over the ENTITIES sections.
TEST_P(FixtureCounts, ModelSpaceEntities) {
    // The polyline count is of LWPOLYLINE alone. An old-style POLYLINE has a kind of its own and
    // shows up just in the total.
    const Counts& c = GetParam();
    const Drawing d = readDxf(fixture(c.file));
    EXPECT_EQ(countModel(d, EntityKind::Line), c.lines);
    EXPECT_EQ(countModel(d, EntityKind::LwPolyline), c.polylines);
    EXPECT_EQ(countModel(d, EntityKind::Text), c.texts);
    EXPECT_EQ(static_cast<int>(d.size()), c.all);
}

INSTANTIATE_TEST_SUITE_P(Dxf, FixtureCounts,
                         ::testing::Values(Counts{"dxf-real/Leica_Disto_S910.dxf", 10, 0, 11, 32},
                                           Counts{"dxf-real/duplicate_handles.dxf", 111, 0, 19,
                                                  145},
                                           Counts{"dxf-real/text_alignments.dxf", 10, 0, 16, 58},
                                           Counts{"dxf-real/empty_handles.dxf", 8, 0, 0, 8},
                                           // POLYLINE with VERTEX and SEQEND is one entity.
                                           Counts{"dxf-real/small_r13.dxf", 0, 0, 0, 16},
                                           Counts{"dxf-real/POLI-ALL210_12.DXF", 0, 0, 0, 31},
                                           Counts{"dxf-real/Minimal_DXF_AC1009.dxf", 0, 0, 0, 0}));

// Two files cover both ways strings are held: AC1012 uses its code page, AC1027 is UTF-8. The
// handle seed is hexadecimal in the file, so it is compared with 0xB3.
TEST(DxfRead, HeaderFacts) {
    const Drawing r13 = readDxf(fixture("dxf-real/small_r13.dxf"));
    EXPECT_EQ(r13.header.acadVersion, "AC1012");
    EXPECT_EQ(r13.header.codePage, "dos932");
    EXPECT_FALSE(r13.header.utf8);
    EXPECT_EQ(r13.header.handleSeed, 0xB3u);
    EXPECT_TRUE(r13.header.paddedCodes);
    EXPECT_EQ(r13.header.lineEnd, "\n");

    const Drawing r2013 = readDxf(fixture("dxf-real/acad_table_simple.dxf"));
    EXPECT_EQ(r2013.header.acadVersion, "AC1027");
    EXPECT_TRUE(r2013.header.utf8);
    // The folder of the fixtures differs between machines, so the name is checked by its last
    // letter and by being absolute rather than as a whole.
    EXPECT_EQ(r2013.fileName.back(), u'f');
    EXPECT_TRUE(fs::path(r2013.fileName).is_absolute());
}

TEST(DxfRead, LineAndTextFieldsOfARealFile) {
    Drawing d = readDxf(fixture("dxf-real/text_alignments.dxf"));
    const std::optional<std::size_t> at = firstText(d, u"CENTER");
    // Stops the test before the empty optional would be dereferenced below.
    ASSERT_TRUE(at);
    const Entity centerText = d.entity(*at);
    const Entity* center = &centerText;
    EXPECT_EQ(center->alignment(), 1);
    EXPECT_TRUE(center->hasAlignmentPoint);
    EXPECT_GT(center->height, 0);
    EXPECT_FALSE(center->layer.empty());
    EXPECT_FALSE(center->handle.empty());

    const Drawing leica = readDxf(fixture("dxf-real/Leica_Disto_S910.dxf"));
    std::optional<Entity> line;
    // The second condition ends the loop at the first LINE, so one entity is decoded instead of
    // the whole drawing.
    for (std::size_t i = 0; i < leica.size() && !line; ++i) {
        if (leica.kind(i) == EntityKind::Line) line = leica.entity(i);
    }
    ASSERT_TRUE(line);
    // Every LINE of that file starts or ends away from the origin; both points are read.
    EXPECT_NE(line->start, line->end);
}

// The strings of text_alignments.dxf name their justification.
TEST(DxfRead, AlignmentsOfTheAlignmentFixture) {
    Drawing d = readDxf(fixture("dxf-real/text_alignments.dxf"));
    // The numbers follow a pattern: the baseline texts have their horizontal justification, then
    // top, middle and bottom rows start at 6, 9 and 12 with left, center and right counted on from
    // there. TOP_CENTER is 6 + 1 = 7.
    const std::vector<std::pair<std::u16string, int>> expected = {
        {u"LEFT", 0},           {u"CENTER", 1},        {u"RIGHT", 2},        {u"MIDDLE", 4},
        {u"TOP_LEFT", 6},       {u"TOP_CENTER", 7},    {u"TOP_RIGHT", 8},    {u"MIDDLE_LEFT", 9},
        {u"MIDDLE_CENTER", 10}, {u"MIDDLE_RIGHT", 11}, {u"BOTTOM_LEFT", 12}, {u"BOTTOM_CENTER", 13},
        {u"BOTTOM_RIGHT", 14}};
    for (const auto& [name, value] : expected) {
        const std::optional<std::size_t> i = firstText(d, name);
        ASSERT_TRUE(i) << toUtf8(name);
        EXPECT_EQ(d.entity(*i).alignment(), value) << toUtf8(name);
    }
    for (std::size_t i = 0; i < d.size(); ++i) {
        const Entity e = d.entity(i);
        // These strings are matched by how they begin, since their text goes on after the word. 3
        // and 5 are the horizontal values for aligned and fit, taken over unchanged.
        if (e.text.rfind(u"ALIGNED", 0) == 0) {
            EXPECT_EQ(e.alignment(), 3);
        }
        if (e.text.rfind(u"FITTED", 0) == 0) {
            EXPECT_EQ(e.alignment(), 5);
        }
    }
}

// For horizontal values 0 to 2, a vertical value of 1 to 3 gives 15 - 3 * vertical + horizontal:
// (1, 3) gives 15 - 9 + 1 = 7, and (0, 1) gives 12. With vertical 0 the alignment is the
// horizontal value itself.
struct AlignmentCase {
    int horizontal, vertical, alignment;
};

class Alignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(Alignment, FromGroups72And73) {
    const AlignmentCase& c = GetParam();
    // Groups 72 and 73 are written even when they are 0, so zero is tested as a value given, not
    // as a pair left out.
    const std::string entity = "0\nTEXT\n10\n0\n20\n0\n40\n1\n1\nx\n72\n" +
                               std::to_string(c.horizontal) + "\n73\n" +
                               std::to_string(c.vertical) + "\n";
    const Drawing d = readDxfBytes(drawingWith(entity, "AC1009"), u"a.dxf");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.entity(0).alignment(), c.alignment);
}

// The last three cases hold values out of range. Horizontal 9 counts as 0; -1 counts as 0 and with
// vertical 2 gives 9; vertical 7 counts as the baseline, which leaves horizontal 1.
INSTANTIATE_TEST_SUITE_P(
    Dxf, Alignment,
    ::testing::Values(AlignmentCase{0, 0, 0}, AlignmentCase{1, 0, 1}, AlignmentCase{2, 0, 2},
                      AlignmentCase{3, 0, 3}, AlignmentCase{4, 0, 4}, AlignmentCase{5, 0, 5},
                      AlignmentCase{0, 3, 6}, AlignmentCase{1, 3, 7}, AlignmentCase{2, 3, 8},
                      AlignmentCase{0, 2, 9}, AlignmentCase{1, 2, 10}, AlignmentCase{2, 2, 11},
                      AlignmentCase{0, 1, 12}, AlignmentCase{1, 1, 13}, AlignmentCase{2, 1, 14},
                      // Aligned, middle and fit have no vertical justification of their own.
                      AlignmentCase{5, 1, 5}, AlignmentCase{3, 3, 3},
                      // Values AutoCAD does not write fall back to the baseline and the left.
                      AlignmentCase{9, 0, 0}, AlignmentCase{-1, 2, 9}, AlignmentCase{1, 7, 1}));

TEST(DxfRead, PolylinesPaperSpaceAndOutlines) {
    // Five entities: a closed LWPOLYLINE, a LINE in paper space (67 is 1), a CIRCLE, an old-style
    // POLYLINE and an INSERT. The three VERTEX records and the SEQEND belong to the POLYLINE, so
    // indexes 3 and 4 are the POLYLINE and the INSERT.
    const std::string entities =
        "0\nLWPOLYLINE\n5\n10\n8\n0\n90\n3\n70\n1\n38\n2.5\n10\n0\n20\n0\n10\n10\n20\n0\n10\n10\n"
        "20\n5\n"
        "0\nLINE\n5\n11\n67\n1\n8\n0\n10\n1\n20\n2\n30\n3\n11\n4\n21\n5\n31\n6\n"
        "0\nCIRCLE\n5\n12\n8\n0\n10\n5\n20\n5\n40\n2\n"
        "0\nPOLYLINE\n5\n13\n8\n0\n66\n1\n70\n1\n"
        "0\nVERTEX\n5\n14\n330\n13\n8\n0\n10\n0\n20\n0\n"
        "0\nVERTEX\n5\n15\n330\n13\n8\n0\n10\n1\n20\n0\n"
        "0\nVERTEX\n5\n16\n330\n13\n8\n0\n10\n1\n20\n1\n"
        "0\nSEQEND\n5\n17\n330\n13\n8\n0\n"
        "0\nINSERT\n5\n18\n8\n0\n2\nB\n10\n7\n20\n8\n";
    const Drawing d = readDxfBytes(drawingWith(entities), u"p.dxf");
    ASSERT_EQ(d.size(), 5u);

    const Entity poly = d.entity(0);
    EXPECT_EQ(poly.kind, EntityKind::LwPolyline);
    EXPECT_TRUE(poly.closed);
    EXPECT_EQ(poly.elevation, 2.5);
    const std::vector<std::array<double, 2>> vertices{{0, 0}, {10, 0}, {10, 5}};
    // A group 10 starts a vertex and the following 20 completes it, so three such pairs of groups
    // give three points.
    EXPECT_EQ(poly.vertices, vertices);

    const Entity line = d.entity(1);
    EXPECT_TRUE(line.paperSpace);
    EXPECT_EQ(line.start, (Point3{1, 2, 3}));
    EXPECT_EQ(line.end, (Point3{4, 5, 6}));
    // The drawing does hold a LINE, but in paper space, and countModel must pass over it.
    EXPECT_EQ(countModel(d, EntityKind::Line), 0);

    ASSERT_EQ(d.entity(2).outline.size(), 1u);
    const Entity circle = d.entity(2);
    // The number of points is not fixed here; each of them must lie at distance 2 from the center
    // (5, 5).
    for (const auto& p : circle.outline[0]) {
        EXPECT_NEAR(std::hypot(p[0] - 5, p[1] - 5), 2, 1e-9);
    }
    EXPECT_EQ(d.entity(3).type, "POLYLINE");
    EXPECT_EQ(d.entity(3).kind, EntityKind::Polyline);
    EXPECT_EQ(d.entity(3).vertices, (std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_TRUE(d.entity(3).closed);
    ASSERT_EQ(d.entity(4).outline.size(), 1u);
    // An INSERT is represented by its insertion point alone; the block it names is not drawn out.
    EXPECT_EQ(d.entity(4).outline[0], (std::vector<std::array<double, 2>>{{7, 8}}));
}

// What an old-style POLYLINE and an extrusion direction give, and that none of it changes a
// byte of the drawing when it goes out unedited.
struct PolylineCase {
    // Used as the name of the test, so it must be made of letters, digits and underscores and be
    // different in each case.
    const char* name;
    std::string entity;
    std::vector<std::array<double, 2>> vertices;
    bool closed;
    // The whole value of group 70. Closed is just its lowest bit: a value of 4 gives an open
    // polyline with its flags kept.
    std::int32_t flags;
    // The plane's normal as the file gives it, neither normalized nor corrected. Where the pairs
    // are missing it is (0, 0, 1).
    Point3 extrusion;
};

class OldPolylines : public ::testing::TestWithParam<PolylineCase> {};

TEST_P(OldPolylines, ReadAndWrittenBackUnchanged) {
    const std::string in = drawingWith(GetParam().entity, "AC1009");
    const Drawing d = readDxfBytes(in, u"r12.dxf");
    ASSERT_EQ(d.size(), 1u);
    const Entity& e = d.entity(0);
    EXPECT_EQ(e.vertices, GetParam().vertices);
    EXPECT_EQ(e.closed, GetParam().closed);
    EXPECT_EQ(e.polylineFlags, GetParam().flags);
    EXPECT_EQ(e.extrusion, GetParam().extrusion);
    // Reading must not tidy anything up: odd numbers, a missing SEQEND and the vertices left out
    // of the path go back as they came.
    EXPECT_EQ(writeDxfBytes(d), in);
}

// Three points, the second with a bulge (42). The bulge adds no point to the path but must survive
// the writing.
const std::string kSquareVertices =
    "0\nVERTEX\n8\n0\n10\n0\n20\n0\n0\nVERTEX\n8\n0\n10\n4\n20\n0\n42\n0.5\n"
    "0\nVERTEX\n8\n0\n10\n4\n20\n3\n0\nSEQEND\n8\n0\n";
const std::vector<std::array<double, 2>> kSquare{{0, 0}, {4, 0}, {4, 3}};

// An old-style POLYLINE tolerates what a LINE or LWPOLYLINE is refused for: in garbled_numbers the
// 70 counts as 0 and the 230 as 1 instead of raising an error. A zero extrusion is kept as zero
// and not replaced by the default. A POLYLINE that the section ends before any SEQEND is still
// read. In the last case the three vertices carry flags 16, 8 and 128, so the path keeps the
// middle one, (1, 1).
INSTANTIATE_TEST_SUITE_P(
    Dxf, OldPolylines,
    ::testing::Values(
        PolylineCase{"open_2d", "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n0\n" + kSquareVertices,
                     kSquare, false, 0, Point3{0, 0, 1}},
        PolylineCase{"closed_mirrored",
                     "0\nPOLYLINE\n8\n0\n66\n1\n10\n0\n20\n0\n30\n2\n70\n1\n210\n0\n220\n0\n230\n"
                     "-1\n" +
                         kSquareVertices,
                     kSquare, true, 1, Point3{0, 0, -1}},
        PolylineCase{"no_vertices",
                     "0\nPOLYLINE\n8\n0\n66\n1\n70\n1\n0\nSEQEND\n8\n0\n",
                     {},
                     true,
                     1,
                     Point3{0, 0, 1}},
        PolylineCase{"no_seqend_at_the_end",
                     "0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n",
                     {},
                     false,
                     0,
                     Point3{0, 0, 1}},
        PolylineCase{"zero_extrusion",
                     "0\nPOLYLINE\n8\n0\n66\n1\n210\n0\n220\n0\n230\n0\n" + kSquareVertices,
                     kSquare, false, 0, Point3{0, 0, 0}},
        PolylineCase{"garbled_numbers",
                     "0\nPOLYLINE\n8\n0\n66\n1\n70\nx\n30\nnan\n230\ny\n" + kSquareVertices,
                     kSquare, false, 0, Point3{0, 0, 1}},
        // Spline frame points (16) and polyface face records (128) are no vertices of the path.
        PolylineCase{
            "spline_frame_and_faces",
            "0\nPOLYLINE\n8\n0\n66\n1\n70\n4\n0\nVERTEX\n8\n0\n10\n0\n20\n0\n70\n16\n"
            "0\nVERTEX\n8\n0\n10\n1\n20\n1\n70\n8\n0\nVERTEX\n8\n0\n10\n2\n20\n2\n70\n128\n"
            "0\nSEQEND\n8\n0\n",
            {{1, 1}},
            false,
            4,
            Point3{0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DxfRead, ExtrusionOfTextsAndLightweightPolylines) {
    // The second entity gives just the z of its direction, so x and y stay 0 and the length of 2.5
    // is kept. The LINE gives none and gets (0, 0, 1).
    const Drawing d = readDxfBytes(
        drawingWith("0\nTEXT\n8\n0\n10\n-5\n20\n1\n30\n0\n40\n2\n1\nA\n210\n0\n220\n0\n230\n-1\n"
                    "0\nLWPOLYLINE\n8\n0\n90\n2\n10\n1\n20\n2\n10\n3\n20\n4\n230\n-2.5\n"
                    "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n"),
        u"e.dxf");
    EXPECT_EQ(d.entity(0).extrusion, (Point3{0, 0, -1}));
    EXPECT_EQ(d.entity(0).insertion, (Point3{-5, 1, 0}));  // as held: in its own plane
    EXPECT_EQ(d.entity(1).extrusion, (Point3{0, 0, -2.5}));
    EXPECT_EQ(d.entity(2).extrusion, (Point3{0, 0, 1}));
}

TEST(DxfRead, LayerTableSaysWhichLayersAreHidden) {
    // Frozen is the lowest bit of group 70, and off is a negative color in group 62. So 64 is not
    // frozen, 65 is, and -3 is off. The linetype with flag 1 must not turn up as a frozen layer,
    // and the table's own 70 (5) must not be taken for a layer's. Numbers that cannot be read
    // leave the layer visible.
    const std::vector<Group> before = dxf::lexGroups(
        "0\nSECTION\n2\nTABLES\n"
        "0\nTABLE\n2\nLTYPE\n0\nLTYPE\n2\nFROZENLOOKING\n70\n1\n0\nENDTAB\n"
        "0\nTABLE\n2\nLAYER\n70\n5\n"
        "0\nLAYER\n2\n0\n70\n0\n62\n7\n"
        "0\nLAYER\n2\nOLD\n70\n    1\n62\n7\n"
        "0\nLAYER\n2\n Memo \n70\n64\n62\n-3\n"
        "0\nLAYER\n2\nBOTH\n70\n65\n62\n-1\n"
        "0\nLAYER\n2\nGARBLED\n70\nx\n62\n-\n"
        "0\nENDTAB\n0\nENDSEC\n",
        0);
    const std::vector<dxf::Layer> layers = dxf::layerTable(before);
    // Must be fatal: the loop below runs over the layers found and uses the same index in an array
    // of five.
    ASSERT_EQ(layers.size(), 5u);
    const struct {
        const char* name;
        bool frozen, off;
    } expected[] = {{"0", false, false},
                    {"OLD", true, false},
                    {"Memo", false, true},
                    {"BOTH", true, true},
                    {"GARBLED", false, false}};
    for (std::size_t i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        // The blanks around " Memo " in the table are cut off.
        EXPECT_EQ(layers[i].name, expected[i].name);
        EXPECT_EQ(layers[i].frozen, expected[i].frozen);
        EXPECT_EQ(layers[i].off, expected[i].off);
    }
}

// Object ids cannot simply be the handles, because these files repeat handles or leave them empty.
// Reading the same file twice must give the same ids, so that an id noted from one read still
// finds its entity in the next.
TEST(DxfRead, ObjectIdsAreUniqueDeterministicAndAbove2To32) {
    for (const char* name : {"dxf-real/duplicate_handles.dxf", "dxf-real/empty_handles.dxf",
                             "dxf-real/ASCII_R12.dxf"}) {
        Drawing a = readDxf(fixture(name));
        const Drawing b = readDxf(fixture(name));
        std::set<std::int64_t> ids;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::int64_t id = a.entity(i).objectId;
            EXPECT_GE(id, Drawing::kFirstObjectId);
            EXPECT_GT(id, std::int64_t{1} << 32);
            EXPECT_EQ(id, b.entity(i).objectId);
            // indexOf is the inverse of objectId over the whole drawing. It takes an id outside
            // the range as not found instead of turning it into an index.
            EXPECT_EQ(a.indexOf(id), i);
            ids.insert(id);
        }
        EXPECT_EQ(ids.size(), a.size()) << name;
        EXPECT_EQ(a.indexOf(0), std::nullopt);
        EXPECT_EQ(a.indexOf(Drawing::kFirstObjectId - 1), std::nullopt);
    }
}

TEST(DxfRead, AnEntityIsReadWhereItIsAndChangedWhereItIsHeld) {
    const std::string in =
        drawingWith(textEntity("20", "a") + textEntity("21", "b") + textEntity("22", "c"));
    Drawing d = readDxfBytes(in, u"v.dxf");
    const Entity& first = d.view(0);
    EXPECT_EQ(first.text, u"a");
    EXPECT_FALSE(d.modified(0));
    // edit takes the entity out of the source bytes and holds it in memory; from then on view,
    // entity and shape show the held one. Its neighbors are still read from the bytes.
    d.edit(1).text = u"B";
    EXPECT_TRUE(d.modified(1));
    EXPECT_EQ(d.view(1).text, u"B");
    EXPECT_EQ(d.entity(1).text, u"B");
    EXPECT_EQ(d.view(2).text, u"c");
    // Where an entity lies comes without its strings, unless it is held.
    const Entity& shape = d.shape(2);
    // shape gives positions and sizes without the cost of decoding strings, so its text and layer
    // are empty for an entity that is not held. Code that needs strings has to use view or entity.
    EXPECT_EQ(shape.insertion, d.view(2).insertion);
    EXPECT_EQ(shape.height, 2.5);
    EXPECT_TRUE(shape.text.empty());
    EXPECT_TRUE(shape.layer.empty());
    // Entity 1 is held since the edit, and then shape hands out the held entity with its strings.
    EXPECT_EQ(d.shape(1).text, u"B");
    // Erasing marks the entity and keeps its place. The indexes of the others do not move, which
    // is why the entity added below gets index 3.
    d.erase(2);
    EXPECT_TRUE(d.erased(2));
    EXPECT_TRUE(d.view(2).erased);
    EXPECT_EQ(d.view(0).text, u"a");

    // A copy of the drawing is a drawing of its own.
    Drawing copy = d;
    // Covers both states: entity 0 is still unread in d, entity 1 is already held there. Neither
    // change in the copy may reach d, nor mark entity 0 as modified.
    copy.edit(0).text = u"other";
    copy.edit(1).text = u"other";
    EXPECT_EQ(d.entity(0).text, u"a");
    EXPECT_EQ(d.entity(1).text, u"B");
    EXPECT_FALSE(d.modified(0));
    EXPECT_EQ(readDxfBytes(writeDxfBytes(d), u"v.dxf").entity(1).text, u"B");

    // Ids given in code are found as well as the ones the drawing gives.
    Entity made;
    made.type = "LINE";
    made.kind = EntityKind::Line;
    // Far above the ids this small drawing gave out itself, so lookup cannot rely on ids that
    // follow one another without gaps.
    made.objectId = std::int64_t{1} << 40;
    d.add(made);
    EXPECT_EQ(d.indexOf(std::int64_t{1} << 40), 3u);
    // The next id goes above the largest one known, including those given from outside; otherwise
    // it could later meet one already in use.
    const std::int64_t next = d.add(Entity{}).objectId;
    EXPECT_GT(next, std::int64_t{1} << 40);
    EXPECT_EQ(d.indexOf(next), 4u);
    // The lowest value of the type is the edge where arithmetic on the id could overflow; it must
    // just come back as not found.
    EXPECT_EQ(d.indexOf(std::numeric_limits<std::int64_t>::min()), std::nullopt);
}

// A text given a new string by setText is read and written exactly as one given it through
// edit(), in every fixture, whatever pairs its texts lack or repeat.
TEST_P(EveryFixture, NewStringsAreWrittenAsEditsWriteThem) {
    // The binary fixture is refused by the reader, so there is no drawing to edit.
    if (GetParam().find("bin_dxf") != std::string::npos) return;
    const Drawing read = readDxf(fixture(GetParam()));
    Drawing set = read, edited = read;
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read.kind(i) != EntityKind::Text) continue;
        // The added characters need different treatment by code page, from plain bytes to escapes.
        // Each third entity gets 20 of the last letter, the others one, so the strings grow by
        // different lengths.
        const Text now = read.view(i).text + u" 改¥" + Text(i % 3 == 0 ? 20 : 1, u'表');
        set.setText(i, now);
        edited.edit(i).text = now;
        EXPECT_EQ(set.view(i).text, now);
        EXPECT_TRUE(set.modified(i));
        EXPECT_EQ(set.type(i), "TEXT");
    }
    // setText is a short way that avoids holding the whole entity. Whatever it writes must match
    // the longer way through edit to the byte.
    EXPECT_EQ(writeDxfBytes(set), writeDxfBytes(edited));
}

// Texts that lack pairs a written text has: setText adds them as an edit does.
TEST(DxfWrite, ANewStringOfATextLackingPairsIsWrittenAsAnEdit) {
    // The start shared by the cases, up to the subclass marker. Each case adds the rest of the
    // TEXT, with pairs missing, repeated or out of their usual order.
    const std::string head = "0\nTEXT\n5\n20\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n";
    const struct {
        const char* what;
        std::string pairs;
    } cases[] = {
        {"every pair", "10\n1.5\n20\n2.5\n30\n0.0\n40\n2.5\n1\nold\n"},
        {"justified", "10\n1\n20\n2\n40\n2.5\n1\nold\n72\n1\n11\n3\n21\n4\n100\nAcDbText\n73\n2\n"},
        {"no height", "10\n1.5\n20\n2.5\n1\nold\n"},
        {"no y", "10\n1.5\n40\n2.5\n1\nold\n"},
        {"no first point", "40\n2.5\n1\nold\n100\nAcDbText\n"},
        {"alignment point without x", "10\n1\n20\n2\n40\n2.5\n1\nold\n72\n2\n21\n4\n31\n1\n"},
        {"alignment point without y", "10\n1\n20\n2\n40\n2.5\n1\nold\n72\n2\n11\n3\n"},
        {"only an alignment z", "10\n1\n20\n2\n40\n2.5\n1\nold\n31\n5\n"},
        {"no string", "10\n1\n20\n2\n40\n2.5\n100\nAcDbText\n"},
        {"two strings", "10\n1\n20\n2\n40\n2.5\n1\nfirst\n1\nold\n"},
        {"extended data", "10\n1\n20\n2\n1\nold\n1001\nAPP\n1000\nx\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawing read = readDxfBytes(drawingWith(head + c.pairs), u"t.dxf");
        ASSERT_EQ(read.size(), 1u);
        // Run with a new string and with the one the text already has. The second matters because
        // a text marked as changed still gets its missing pairs, even if the string is the same.
        for (const Text& now : {Text(u"新しい"), read.view(0).text}) {
            Drawing set = read, edited = read;
            set.setText(0, now);
            edited.edit(0).text = now;
            const std::string written = writeDxfBytes(set);
            EXPECT_EQ(written, writeDxfBytes(edited));
            // In "two strings" the reader shows the last one, so this also proves that the last
            // pair is the one replaced.
            EXPECT_EQ(readDxfBytes(written, u"t.dxf").view(0).text, now);
        }
    }
    // A string set to what it was leaves a complete text as it was read.
    const std::string whole = drawingWith(head + cases[1].pairs);
    Drawing same = readDxfBytes(whole, u"t.dxf");
    // The justified case lacks nothing, so setting the same string adds no pair and the bytes
    // stay. That is not promised for the incomplete cases above.
    same.setText(0, u"old");
    EXPECT_EQ(writeDxfBytes(same), whole);
}

TEST(DxfWrite, ANewStringIsKeptThroughLaterEditsCopiesAndErasing) {
    const std::string in =
        drawingWith(textEntity("20", "a") + textEntity("21", "b") + textEntity("22", "c"));
    Drawing d = readDxfBytes(in, u"v.dxf");
    EXPECT_EQ(d.view(0).text, u"a");
    // The entity was just looked at, so a stale decoded version could be shown here if setText did
    // not renew it.
    d.setText(0, u"新しい");  // while it is the entity in view
    EXPECT_EQ(d.view(0).text, u"新しい");
    EXPECT_EQ(d.entity(0).text, u"新しい");
    d.setText(0, u"二度目");
    d.setText(1, u"B");
    // edit comes after setText: the entity it takes into memory must already have "B" and not the
    // "b" of the source bytes.
    d.edit(1).insertion = {5, 6, 0};
    EXPECT_EQ(d.view(1).text, u"B");
    // Now the entity is held, so the string has to go into the held one. Kept apart from it, "B"
    // could win when written.
    d.setText(1, u"BB");  // held now
    d.setText(2, u"C");
    // An erased entity stays erased although it was given a new string before; the written drawing
    // below has three entities, the copy being one.
    d.erase(2);
    EXPECT_TRUE(d.erased(2));
    EXPECT_TRUE(d.modified(2));

    // The copy takes the latest string of entity 0, not the one in the source bytes.
    const Entity& copy = d.copyEntity(d.objectId(0));
    EXPECT_EQ(copy.text, u"二度目");
    Drawing other = d;
    other.setText(0, u"other");
    EXPECT_EQ(d.view(0).text, u"二度目");

    const Drawing back = readDxfBytes(writeDxfBytes(d), u"v.dxf");
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.view(0).text, u"二度目");
    EXPECT_EQ(back.view(1).text, u"BB");
    EXPECT_EQ(back.view(1).insertion, (Point3{5, 6, 0}));
    // Entity 2 was erased, so the copy moves up from index 3 to index 2 when the drawing is read
    // again. Its handle 30 is the seed from drawingWith.
    EXPECT_EQ(back.view(2).text, u"二度目");  // the copy
    EXPECT_EQ(back.view(2).handle, "30");
}

// ---------------------------------------------------------------------------------------------
// Strings

TEST(DxfText, CodePageNames) {
    // The prefix and its case do not matter, and the number after it is the page. An empty name
    // and one without a number give 1252; big5 is known by name.
    EXPECT_EQ(dxf::codePageNumber("ANSI_932"), 932);
    EXPECT_EQ(dxf::codePageNumber("dos932"), 932);
    EXPECT_EQ(dxf::codePageNumber("ansi_1252"), 1252);
    EXPECT_EQ(dxf::codePageNumber("dos850"), 850);
    EXPECT_EQ(dxf::codePageNumber(""), 1252);
    EXPECT_EQ(dxf::codePageNumber("ANSI_x"), 1252);
    EXPECT_EQ(dxf::codePageNumber("big5"), 950);
}

struct DecodeCase {
    bool utf8;
    const char* codePage;
    // The bytes of the value as they stand in the file, before escapes and carets are resolved.
    std::string raw;
    std::u16string text;
};

#ifdef _WIN32
const std::u16string kCutOffShiftJis = u"a\u30FB";
#else
const std::u16string kCutOffShiftJis = u"a\uFFFD";
#endif

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, BytesToText) {
    const DecodeCase& c = GetParam();
    dxf::TextCodec codec(c.utf8, c.codePage);
    EXPECT_EQ(codec.decode(c.raw), c.text);
}

// In "表ソ" the second byte of each character is 0x5C, the code of the backslash: it must be read as
// half of a character and not as the start of an escape. In \M+18341 the first digit selects the
// code page and the other four are the bytes 83 41, ア in Shift-JIS. A caret stands for a control
// character, the letter minus 0x40, so ^J is a line feed; a caret and a blank is a caret itself.
// An escape that is cut off or has wrong digits stays as plain text.
INSTANTIATE_TEST_SUITE_P(
    Dxf, Decode,
    ::testing::Values(
        DecodeCase{true, "", "plain", u"plain"}, DecodeCase{true, "", "", u""},
        DecodeCase{true, "", "\xE8\xA1\xA8", u"表"}, DecodeCase{true, "", "caf\\U+00E9", u"café"},
        DecodeCase{false, "ANSI_932", "\x95\x5C\x83\x5C", u"表ソ"},
        DecodeCase{false, "dos932", "\\M+18341", u"ア"},
        DecodeCase{false, "ANSI_1252", "\xE9\x80", u"é€"},
        DecodeCase{false, "ANSI_1252", "\x81", u"\u0081"},
        DecodeCase{false, "", "a^Jb^Ic^Md^ e", u"a\nb\tc\rd^e"},
        DecodeCase{false, "", "^@^_", std::u16string{u'\0', u'\x1F'}},
        // Not an escape: kept as it stands.
        DecodeCase{false, "", "abc^adef", u"abc^adef"}, DecodeCase{false, "", "x^", u"x^"},
        DecodeCase{false, "", "\\U+12", u"\\U+12"}, DecodeCase{false, "", "\\U+zzzz", u"\\U+zzzz"},
        DecodeCase{false, "", "\\M+9ABCD", u"\\M+9ABCD"},
        // Bytes that are not valid in the encoding are replaced, the rest is kept.
        DecodeCase{true, "",
                   "a\xFF"
                   "b",
                   u"a\uFFFDb"},
        // A cut-off double-byte character: Windows' own conversion gives the code page's
        // default character (the middle dot) where iconv's gives U+FFFD.
        DecodeCase{false, "ANSI_932", "a\x81", kCutOffShiftJis},
        // The last letter, which a combining mark could still have followed.
        DecodeCase{false, "ANSI_1258", "H\xE0 Nam", u"Hà Nam"},
        DecodeCase{false, "ANSI_1255", "\xF9\xEC\xE5\xED", u"שלום"},
        // Johab's 0x5C is the backslash that starts an escape.
        DecodeCase{false, "johab", "a\\U+0041\\b", u"aA\\b"},
        DecodeCase{false, "ANSI_932", "\x95\x5C\\100~", u"表\\100~"}));

#ifndef _WIN32
// A letter held back for a combining mark comes before the replacement of a bad byte after it.
// Layer names are decoded through a memo of the last one: it must never hand out a stale name.
TEST(DxfText, RecurringValuesDecodeAsEachTimeAfresh) {
    // One codec takes the whole list, so what it remembers carries over from value to value. The
    // list repeats a value at once and after others, has an empty one in between, and gives 表 both
    // as bytes and as an escape.
    dxf::TextCodec codec(false, "ANSI_932");
    for (const char* raw : {"\x95\x5C", "\x95\x5C", "A", "\x95\x5C", "", "\\U+8868", "A", "A", "B",
                            "C", "D", "E", "\x95\x5C", "A", "E", "B"})
        EXPECT_EQ(codec.decodeRecurring(raw), codec.decode(raw)) << raw;
}

TEST(DxfText, HeldBackLetterBeforeABadByte) {
    dxf::TextCodec codec(false, "ANSI_1255");
    // The letter 0xF9 is still waiting for a possible mark when 0xFF turns out to be invalid. It
    // has to be put out first, or the replacement would come before it.
    EXPECT_EQ(codec.decode("\xF9\xFF\xEC"), u"ש\uFFFDל");
}
#endif

struct EncodeCase {
    bool utf8;
    const char* codePage;
    std::u16string text;
    // The exact bytes expected in the file. Reading them must give the text again, so a case fails
    // if either direction changes alone.
    std::string raw;
};

#ifdef _WIN32
const std::string kLetterAndToneMark = "a\xCC";
#else
// 0xCC is the combining grave accent of code page 1258. Written as a byte after "a" it would be
// read back here as the single letter à, so the mark is escaped and the two characters stay two.
const std::string kLetterAndToneMark = "a\\U+0300";
#endif

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, TextToBytesAndBack) {
    const EncodeCase& c = GetParam();
    dxf::TextCodec codec(c.utf8, c.codePage);
    const std::string raw = codec.encode(c.text);
    EXPECT_EQ(raw, c.raw);
    // Values end at the line end. A line break inside one would make the rest of the value read as
    // a group code, so breaks must leave the encoder as ^J and ^M.
    EXPECT_EQ(raw.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(codec.decode(raw), c.text);
}

// A character outside the basic plane is escaped as its two surrogates where the code page lacks
// it. A lone surrogate is escaped even in UTF-8, which has no valid form for it. Before "U+0041"
// the backslash is written as \U+005C, while the one before "x" stays, because it starts no
// escape. A caret goes out as a caret and a blank.
INSTANTIATE_TEST_SUITE_P(
    Dxf, Encode,
    ::testing::Values(EncodeCase{true, "", u"表ソ", "\xE8\xA1\xA8\xE3\x82\xBD"},
                      EncodeCase{false, "ANSI_932", u"表ソ", "\x95\x5C\x83\x5C"},
                      // Not in the code page: escaped.
                      EncodeCase{false, "ANSI_932", u"é", "\\U+00E9"},
                      EncodeCase{false, "ANSI_1252", u"表é", "\\U+8868\xE9"},
                      EncodeCase{false, "ANSI_1252", u"\U0001F600", "\\U+D83D\\U+DE00"},
                      EncodeCase{true, "", u"\U0001F600", "\xF0\x9F\x98\x80"},
                      EncodeCase{true, "", std::u16string(1, u'\xD800'), "\\U+D800"},
                      EncodeCase{false, "ANSI_1252", u"\u0081", "\x81"},
                      // Carets and control characters; a line break can never reach the file.
                      EncodeCase{true, "", u"a^b\nc\r\td", "a^ b^Jc^M^Id"},
                      // A backslash that would read back as an escape is escaped itself.
                      EncodeCase{true, "", u"\\U+0041 \\x", "\\U+005CU+0041 \\x"},
                      EncodeCase{false, "ANSI_932", u"\\M+18341", "\\U+005CM+18341"},
                      // What the code page would only carry one way goes out escaped.
                      EncodeCase{false, "ANSI_932", u"¥100 ‾", "\\U+00A5100 \\U+203E"},
                      EncodeCase{false, "johab", u"\\₩1", "\\\\U+20A91"},
                      EncodeCase{false, "ANSI_1258", u"Hà Nam", "H\xE0 Nam"},
                      EncodeCase{false, "ANSI_1255", u"שלום", "\xF9\xEC\xE5\xED"},
                      // A letter and a tone mark that iconv would read back as one.
                      EncodeCase{false, "ANSI_1258", u"a\u0300", kLetterAndToneMark}));

// Every code page a drawing can be read in gives back every text it writes.
TEST(DxfText, EveryCodePageGivesTheTextBack) {
    // Checked first against a list of pages that must be there. If the pages came out empty or
    // short, the loops below would pass while testing little.
    const std::vector<int> pages = dxf::codePages();
    for (int cp : {437, 850, 874, 932, 936, 949, 950, 1250, 1252, 1255, 1256, 1258, 1361}) {
        EXPECT_NE(std::find(pages.begin(), pages.end(), cp), pages.end()) << cp;
    }
    // Chosen to hit what tends to be lost: signs that share the backslash's byte in some pages,
    // text that looks like an escape, letters with combining marks, lone surrogates, and control
    // characters with line breaks.
    const std::vector<std::u16string> texts{u"¥100 ‾ ₩ \\ ~ %",
                                            u"\\U+0041 \\M+18341 \\U+12 ^ ^J\t",
                                            u"表ソ能 ｱｲｳ 한국어 中文 繁體",
                                            u"Hà Nam Tiếng Việt a\u0300\u0301 e\u0323",
                                            u"שָׁלוֹם בּ שלום مرحبا Ελληνικά Привет",
                                            u"\U0001F600 \xD800 x\xDC00",
                                            u"€ \u0081 \u008D ß ÿ",
                                            std::u16string{u'\0', u'\x1F', u'\x7F', u'\r', u'\n'}};
    for (bool utf8 : {true, false}) {
        // UTF-8 has no pages, so it runs once, with 0 filling in the name. Otherwise each page
        // found gets each text, and a character it lacks has to come back through an escape.
        for (int cp : utf8 ? std::vector<int>{0} : pages) {
            dxf::TextCodec codec(utf8, "ANSI_" + std::to_string(cp));
            for (const auto& text : texts) {
                const std::string raw = codec.encode(text);
                EXPECT_EQ(codec.decode(raw), text) << "code page " << cp << ": " << toUtf8(text);
                EXPECT_EQ(raw.find_first_of("\r\n"), std::string::npos) << cp;
            }
        }
    }
}

TEST(DxfText, UnusableCodePageFallsBackTo1252) {
    // In EBCDIC the letters, digits and signs sit on other bytes than in ASCII, so escapes could
    // not be found in the strings. codePage() tells the page really used, not the one named.
    EXPECT_EQ(dxf::TextCodec(false, "ANSI_500").codePage(), 1252);    // EBCDIC
    EXPECT_EQ(dxf::TextCodec(false, "ANSI_12345").codePage(), 1252);  // no such code page
    EXPECT_EQ(dxf::TextCodec(false, "johab").codePage(), 1361);
}

// A ¥ typed into a cell of a Japanese drawing is still a ¥ when the drawing is read again.
TEST(DxfWrite, YenSignInAJapaneseDrawingComesBack) {
    // AC1015 is older than the versions with UTF-8 strings, so here the code page decides.
    const std::string in = drawingWith(textEntity("20", "old"), "AC1015", "ANSI_932");
    Drawing d = readDxfBytes(in, u"t.dxf");
    d.edit(0).text = u"¥100 ‾ \\ 表";
    const std::string out = writeDxfBytes(d);
    // Code page 932 has no byte of its own for ¥ and ‾ that would be read back as the same sign,
    // so both are escaped. The backslash before the blank stays as it is, and 表 is written as its
    // two bytes.
    EXPECT_NE(out.find("\n1\n\\U+00A5100 \\U+203E \\ \x95\x5C\n"), std::string::npos);
    EXPECT_EQ(readDxfBytes(out, u"t.dxf").entity(0).text, u"¥100 ‾ \\ 表");
}

TEST(DxfText, FixtureStringsDecode) {
    // dxf_unicode.dxf (AC1027, UTF-8) names a layer in UTF-8 and with an escape.
    const Drawing uni = readDxf(fixture("dxf-real/dxf_unicode.dxf"));
    dxf::TextCodec utf8(uni.header.utf8, uni.header.codePage);
    bool found = false;
    // The layer's name lies in the groups before the ENTITIES section, which the drawing keeps
    // undecoded. That is why the test decodes them with a codec made from the header.
    for (const Group& g : uni.before) {
        if (g.code == 2 && g.value.rfind("Tsch", 0) == 0) {
            EXPECT_EQ(utf8.decode(g.value), u"Tschüss mit ü");
            found = true;
        }
    }
    // Without the flag the loop would pass if no group matched at all.
    EXPECT_TRUE(found);

    // caret_encoding.dxf: one MTEXT per caret sequence.
    const Drawing caret = readDxf(fixture("dxf-real/caret_encoding.dxf"));
    dxf::TextCodec codec(caret.header.utf8, caret.header.codePage);
    std::map<std::string, std::u16string> decoded;
    for (std::size_t i = 0; i < caret.size(); ++i) {
        for (const Group& g : caret.groups(i)) {
            // Keyed by the raw string, so each check below can name the sequence it is about. A
            // sequence missing from the file makes at() throw and the test fail.
            if (g.code == 1) decoded[g.value] = codec.decode(g.value);
        }
    }
    EXPECT_EQ(decoded.at("J: abc^Jdef"), u"J: abc\ndef");
    EXPECT_EQ(decoded.at("I: abc^Idef"), u"I: abc\tdef");
    // Two rules in one string: "^ " is a caret, and "^^" is the control character 0x5E - 0x40 =
    // 0x1E. The literal is split because "d" would otherwise be read as a further hex digit.
    EXPECT_EQ(decoded.at("^ : abc^^def"),
              u"^: abc\x1E"
              u"def");
    EXPECT_EQ(decoded.at(" : abc^ def"), u" : abc^def");
    EXPECT_EQ(decoded.at("a: abc^adef"), u"a: abc^adef");
}

TEST(DxfText, JapaneseInADos932Drawing) {
    Drawing d = readDxf(fixture("dxf/r13_dos932_text.dxf"));
    ASSERT_EQ(d.size(), 18u);
    // The last two of the 18 entities hold the Japanese strings, whose characters include some
    // with 0x5C as second byte.
    const Entity jp = d.entity(16);
    EXPECT_EQ(jp.text, u"表ソ能　テーブル");
    EXPECT_EQ(jp.layer, u"TABLE");
    EXPECT_EQ(jp.alignment(), 10);
    EXPECT_EQ(jp.alignmentPoint, (Point3{12.5, 21.25, 0}));
    EXPECT_EQ(d.entity(17).text, u"café ア ^1");
    EXPECT_EQ(d.entity(17).alignment(), 0);
    EXPECT_FALSE(d.entity(17).hasAlignmentPoint);

    // An edit goes back in the drawing's code page; what it cannot hold is escaped.
    d.edit(16).text = u"変更後の表";
    d.edit(17).text = u"日本語と€と한";
    const std::string out = writeDxfBytes(d);
    const std::string cp932 = "\x95\xCF\x8D\x58\x8C\xE3\x82\xCC\x95\x5C";
    // The group code keeps its padding, "  1": just the value line is replaced.
    EXPECT_NE(out.find("\n  1\n" + cp932 + "\n"), std::string::npos);
    // Escapes and code page bytes are mixed within one string: € and 한 are not in code page 932,
    // the characters around them are.
    EXPECT_NE(out.find("\x93\xFA\x96\x7B\x8C\xEA\x82\xC6\\U+20AC\x82\xC6\\U+D55C\n"),
              std::string::npos);

    const Drawing back = readDxfBytes(out, u"back.dxf");
    EXPECT_EQ(back.entity(16).text, u"変更後の表");
    EXPECT_EQ(back.entity(17).text, u"日本語と€と한");
    EXPECT_EQ(back.entity(16).alignmentPoint, (Point3{12.5, 21.25, 0}));
}

// ---------------------------------------------------------------------------------------------
// Writing changes back

// The output is the input with exactly these value lines replaced.
void expectOnlyChanged(const std::string& in, const std::string& out,
                       const std::vector<std::pair<std::string, std::string>>& changes) {
    // The changes are applied one after the other to the same copy, each at the first match. So
    // each pattern needs enough of its surroundings to hit the right place, such as the line ends
    // in "\n1\nold\n", and an earlier change must not create a match for a later one.
    std::string expected = in;
    for (const auto& [from, to] : changes) {
        const auto at = expected.find(from);
        // Fatal, but it leaves just this helper: the calling test goes on.
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(out, expected);
}

TEST(DxfWrite, EditedJapaneseTextChangesOnlyItsString) {
    const std::string in = drawingWith(textEntity("20", "old") + textEntity("21", "keep"));
    Drawing d = readDxfBytes(in, u"t.dxf");
    // The drawing is UTF-8, so the new string appears in the file as typed, without escapes.
    d.edit(0).text = u"新しい表";
    const std::string out = writeDxfBytes(d);
    expectOnlyChanged(in, out, {{"\n1\nold\n", "\n1\n新しい表\n"}});
    const Drawing back = readDxfBytes(out, u"t.dxf");
    EXPECT_EQ(back.entity(0).text, u"新しい表");
    EXPECT_EQ(back.entity(1).text, u"keep");
}

TEST(DxfWrite, JapaneseEditInAnOldCp1252DrawingIsEscaped) {
    const std::string path = fixture("dxf-real/text_alignments.dxf");
    const std::string in = slurp(path);
    Drawing d = readDxf(path);
    const std::optional<std::size_t> right = firstText(d, u"RIGHT");
    ASSERT_TRUE(right);
    d.edit(*right).text = u"表";
    const std::string out = writeDxfBytes(d);
    // This file is not UTF-8 and its code page has no 表, so it goes out as \U+8868, and the padded
    // group code stays.
    expectOnlyChanged(in, out, {{"\n  1\nRIGHT\n", "\n  1\n\\U+8868\n"}});
    Drawing back = readDxfBytes(out, u"t.dxf");
    EXPECT_TRUE(firstText(back, u"表"));
}

// A pair given twice: the reader shows the last one, so an edit must change that one.
TEST(DxfWrite, RepeatedPairsReadAndWrittenAreTheSame) {
    const std::string in = drawingWith(
        "0\nTEXT\n5\n20\n8\nL1\n10\n1\n20\n2\n40\n2.5\n1\nfirst\n1\nsecond\n8\nL2\n10\n3\n"
        "20\n4\n0\nLINE\n5\n21\n8\n0\n10\n0\n20\n0\n11\n5\n21\n0\n11\n6\n");
    // The fields must show the last of the repeated pairs: L2, (3, 4) and, for the LINE, an end at
    // x = 6, from a second 11 that comes after the 21.
    Drawing d = readDxfBytes(in, u"t.dxf");
    EXPECT_EQ(d.entity(0).text, u"second");
    EXPECT_EQ(d.entity(0).layer, u"L2");
    EXPECT_EQ(d.entity(0).insertion, (Point3{3, 4, 0}));
    EXPECT_EQ(d.entity(1).end, (Point3{6, 0, 0}));

    d.edit(0).text = u"edited";
    d.edit(0).layer = u"L3";
    d.edit(0).insertion = {7, 8, 0};
    d.edit(1).end = {9, 0, 0};
    const std::string out = writeDxfBytes(d);
    // The first pairs, "first", "L1", 1 and 2, stay in the file. If an edit changed those instead,
    // reading the result would still show the old values.
    expectOnlyChanged(in, out,
                      {{"\n1\nsecond\n", "\n1\nedited\n"},
                       {"\n8\nL2\n", "\n8\nL3\n"},
                       {"\n10\n3\n20\n4\n", "\n10\n7\n20\n8\n"},
                       {"\n11\n6\n", "\n11\n9\n"}});
    const Drawing back = readDxfBytes(out, u"t.dxf");
    EXPECT_EQ(back.entity(0).text, u"edited");
    EXPECT_EQ(back.entity(0).layer, u"L3");
    EXPECT_EQ(back.entity(0).insertion, (Point3{7, 8, 0}));
    EXPECT_EQ(back.entity(1).end, (Point3{9, 0, 0}));
}

TEST(DxfWrite, ChangedPointsAreWrittenShortestAndPointsAreAdded) {
    const std::string line = "0\nLINE\n5\n22\n8\n0\n10\n1.000\n20\n2.000\n30\n0.0\n11\n3\n21\n4\n";
    const std::string text = "0\nTEXT\n5\n23\n8\n0\n10\n1\n20\n2\n40\n2.5\n1\nA\n";
    const std::string in = drawingWith(line + text, "AC1009");
    Drawing d = readDxfBytes(in, u"p.dxf");

    // Numbers are compared by value, so the x of 1 leaves "1.000" alone while y goes from "2.000"
    // to "0.1". Rewriting the unchanged ones would alter lines nobody edited.
    d.edit(0).start = {1, 0.1, 0};  // x unchanged: its spelling stays
    // The LINE has no z for its end. A z other than 0 needs the pair, so a 31 is added right after
    // the 21.
    d.edit(0).end = {3, 4, 1e300};
    Entity& t = d.edit(1);
    t.insertion = {-0.5, 2, 0};
    t.horizontal = 1;
    // Horizontal 1 with vertical 3 is alignment 7, top center. The TEXT had none of these pairs,
    // so 72, 11, 21 and 73 are added after the string; the alignment point's z is 0 and gets no
    // pair.
    t.vertical = 3;
    t.alignmentPoint = {5, 6, 0};
    t.hasAlignmentPoint = true;
    t.modified = true;
    const std::string out = writeDxfBytes(d);
    expectOnlyChanged(in, out,
                      {{"20\n2.000\n", "20\n0.1\n"},
                       {"21\n4\n", "21\n4\n31\n1e+300\n"},
                       {"10\n1\n20\n2\n40", "10\n-0.5\n20\n2\n40"},
                       {"1\nA\n", "1\nA\n72\n1\n11\n5\n21\n6\n73\n3\n"}});
    const Drawing back = readDxfBytes(out, u"p.dxf");
    EXPECT_EQ(back.entity(0).start, (Point3{1, 0.1, 0}));
    EXPECT_EQ(back.entity(0).end, (Point3{3, 4, 1e300}));
    EXPECT_EQ(back.entity(1).alignment(), 7);
    EXPECT_EQ(back.entity(1).alignmentPoint, (Point3{5, 6, 0}));
    EXPECT_EQ(back.entity(1).insertion, (Point3{-0.5, 2, 0}));
}

TEST(DxfWrite, PolylineVerticesAndFlags) {
    // The 40 is a width belonging to the first vertex, and the groups from 1001 on are extended
    // data of an application.
    const std::string poly =
        "0\nLWPOLYLINE\n5\n22\n8\n0\n90\n2\n70\n128\n10\n0\n20\n0\n40\n1\n10\n5\n20\n0\n"
        "1001\nAPP\n1000\nx\n";
    Drawing d = readDxfBytes(drawingWith(poly), u"p.dxf");
    Entity& e = d.edit(0);
    // 128 does not contain the lowest bit. Closing the polyline adds it, which gives 129, and the
    // 128 must not be lost on the way.
    EXPECT_FALSE(e.closed);
    e.closed = true;
    e.elevation = 3;
    e.vertices = {{0, 0}, {5, 0}, {5, 5}};
    e.modified = true;
    const std::string out = writeDxfBytes(d);
    // Other flag bits and the extended data stay; the vertex pairs are replaced as a whole.
    EXPECT_NE(out.find("90\n3\n70\n129\n38\n3\n10\n0\n20\n0\n10\n5\n20\n0\n10\n5\n20\n5\n1001\n"
                       "APP\n1000\nx\n"),
              std::string::npos)
        << out;
    const Drawing back = readDxfBytes(out, u"p.dxf");
    EXPECT_EQ(back.entity(0).vertices, e.vertices);
    EXPECT_TRUE(back.entity(0).closed);
    EXPECT_EQ(back.entity(0).elevation, 3);
}

TEST(DxfWrite, ErasedEntityIsLeftOut) {
    const std::string path = fixture("dxf-real/text_alignments.dxf");
    Drawing d = readDxf(path);
    const std::optional<std::size_t> center = firstText(d, u"CENTER");
    ASSERT_TRUE(center);
    // Taken before erasing, to look for it in the drawing read back.
    const std::string handle = d.entity(*center).handle;
    d.erase(*center);
    const Drawing back = readDxfBytes(writeDxfBytes(d), u"t.dxf");
    // d.size() still counts the erased entity, which keeps its index; the written file does not
    // have it. Of the 16 texts that FixtureCounts finds in this file 15 are left.
    EXPECT_EQ(back.size(), d.size() - 1);
    EXPECT_EQ(countModel(back, EntityKind::Text), 15);
    for (std::size_t i = 0; i < back.size(); ++i)
        EXPECT_NE(back.entity(i).handle, handle);
    // No handle was given out, so the seed has no reason to change.
    EXPECT_EQ(back.header.handleSeed, d.header.handleSeed);
}

TEST(DxfWrite, CopyGetsANewHandleAndRaisesHandseed) {
    Drawing d = readDxf(fixture("dxf-real/text_alignments.dxf"));
    ASSERT_EQ(d.header.handleSeed, 0x6Du);
    const std::size_t count = d.size();
    const std::int64_t id = d.objectId(firstText(d, u"LEFT").value());
    Entity& copy = d.copyEntity(id);
    // The seed is the next free handle: the copy takes 6D, and the file is written with 6E. If the
    // seed stayed behind, the next copy would get a handle already in use.
    EXPECT_EQ(copy.handle, "6D");
    EXPECT_GT(copy.objectId, d.entity(count - 1).objectId);
    copy.text = u"写し";
    copy.insertion = {100, 200, 0};
    copy.modified = true;
    EXPECT_EQ(d.indexOf(copy.objectId), d.size() - 1);

    const std::string out = writeDxfBytes(d);
    const Drawing back = readDxfBytes(out, u"t.dxf");
    ASSERT_EQ(back.size(), count + 1);
    const Entity& b = back.entity(back.size() - 1);  // at the end of ENTITIES
    EXPECT_EQ(b.text, u"写し");
    EXPECT_EQ(b.handle, "6D");
    EXPECT_EQ(b.insertion, (Point3{100, 200, 0}));
    // The copy differs from its source just in what was set afterwards; the layer was not, so it
    // must be the same.
    EXPECT_EQ(b.layer, d.entity(firstText(d, u"LEFT").value()).layer);
    EXPECT_EQ(back.header.handleSeed, 0x6Eu);
    EXPECT_NE(out.find("$HANDSEED\n  5\n6E\n"), std::string::npos);
    // The original is still there, unchanged.
    Drawing again = back;
    EXPECT_TRUE(firstText(again, u"LEFT"));

    // A second copy continues the numbering.
    Drawing more = back;
    // Reads the seed back from the written file and goes on from it.
    EXPECT_EQ(more.copyEntity(more.entity(more.size() - 1).objectId).handle, "6E");
}

// duplicate_handles.dxf repeats handles; a copy's handle must still be new to the whole file.
TEST(DxfWrite, CopyHandleIsNewInADrawingWithDuplicateHandles) {
    const std::string path = fixture("dxf-real/duplicate_handles.dxf");
    Drawing d = readDxf(path);
    // The handles are gathered by a plain scan of the file, apart from the reader, so that a
    // mistake in the reader's own bookkeeping would show. Tables and other sections are included.
    std::set<std::uint64_t> used;
    std::istringstream lines(slurp(path));
    std::string code, value;
    while (std::getline(lines, code) && std::getline(lines, value)) {
        const auto c = code.find_first_not_of(' ');
        // Codes may be padded with blanks, so these are skipped before the comparison. 5 and 105
        // are the groups in which an object gives its own handle.
        const bool handle =
            c != std::string::npos && (code.substr(c) == "5" || code.substr(c) == "105");
        // stoull throws on an empty string, which would end the test with an unrelated exception.
        if (handle && !value.empty()) {  // the file also has an empty handle
            used.insert(std::stoull(value, nullptr, 16));
        }
    }
    ASSERT_FALSE(used.empty());
    std::optional<std::size_t> text;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d.kind(i) == EntityKind::Text) text = i;
    }
    ASSERT_TRUE(text);
    const std::string h1 = d.copyEntity(d.objectId(*text)).handle;
    // The last entity is now the copy made one line above, so this copies a copy.
    const std::string h2 = d.copyEntity(d.objectId(d.size() - 1)).handle;
    EXPECT_NE(h1, h2);
    for (const std::string& h : {h1, h2}) {
        EXPECT_EQ(used.count(std::stoull(h, nullptr, 16)), 0u) << h;
    }
    const Drawing back = readDxfBytes(writeDxfBytes(d), u"dup.dxf");
    // The seed must lie above the highest handle given out, or the next program to add an entity
    // would repeat it.
    EXPECT_GT(back.header.handleSeed, std::stoull(h2, nullptr, 16));
}

TEST(DxfWrite, CopyOfAnOldPolylineRenumbersItsVertices) {
    Drawing d = readDxf(fixture("dxf-real/small_r13.dxf"));
    // Kept as an entity of its own, because the drawing grows by the copy below while source and
    // copy are compared.
    const Entity src = d.entity(0);
    const std::string oldHandle = src.handle;
    const Entity& copy = d.copyEntity(src.objectId);
    std::set<std::string> handles;
    // The vertices and the SEQEND are part of the polyline's groups, each with a handle (5) and
    // the handle of its owner (330). Both kinds of reference must be renewed together, or the new
    // vertices would point to the old polyline.
    for (const Group& g : copy.groups) {
        if (g.code == 5) handles.insert(g.value);
        if (g.code == 330) {
            EXPECT_NE(g.value, oldHandle);  // the vertices' owner is the copy
        }
    }
    // POLYLINE, its vertices and SEQEND: all new, all different.
    EXPECT_EQ(handles.size(),
              static_cast<std::size_t>(std::count_if(copy.groups.begin(), copy.groups.end(),
                                                     [](const Group& g) { return g.code == 5; })));
    // 0xB3 is this file's seed, so handles from there on are new to it.
    for (const std::string& h : handles)
        EXPECT_GE(std::stoull(h, nullptr, 16), 0xB3u) << h;
    const Drawing back = readDxfBytes(writeDxfBytes(d), u"r13.dxf");
    // The 16 entities of the file and the copy, vertices not counted.
    EXPECT_EQ(back.size(), 17u);
    EXPECT_EQ(back.entity(back.size() - 1).outline, back.entity(0).outline);
    EXPECT_GT(back.header.handleSeed, 0xB3u);
}

TEST(DxfWrite, CopyInADrawingWithoutHandlesHasNone) {
    Drawing d = readDxf(fixture("dxf-real/empty_handles.dxf"));
    // Where a drawing has no handles, the copy must not be the first to bring one in.
    EXPECT_FALSE(d.hasHandles());
    Entity& copy = d.copyEntity(d.entity(0).objectId);
    EXPECT_TRUE(copy.handle.empty());
    const Drawing back = readDxfBytes(writeDxfBytes(d), u"e.dxf");
    // The file has 8 lines, and the copy makes 9.
    EXPECT_EQ(countModel(back, EntityKind::Line), 9);
    EXPECT_EQ(back.entity(back.size() - 1).start, d.entity(0).start);

    Drawing r12 = readDxf(fixture("dxf-real/Minimal_DXF_AC1009.dxf"));
    // This drawing has no entities, so even the first id there can be belongs to none and is
    // refused.
    EXPECT_THROW(r12.copyEntity(Drawing::kFirstObjectId), std::invalid_argument);
}

TEST(DxfWrite, CopyOfAnErasedEntityIsRefused) {
    Drawing d = readDxf(fixture("dxf-real/empty_handles.dxf"));
    d.erase(0);
    // The erased entity can still be found by index and id, so the refusal has to come from its
    // being erased.
    EXPECT_THROW(d.copyEntity(d.objectId(0)), std::invalid_argument);
}

// Entities made in code have no pairs yet: the writer makes them from the fields.
TEST(DxfWrite, EntitiesMadeInCode) {
    Drawing d = readDxfBytes(drawingWith(""), u"m.dxf");
    Entity line;
    line.type = "LINE";
    line.kind = EntityKind::Line;
    line.objectId = Drawing::kFirstObjectId + 7;
    // Given by hand and below the drawing's seed of 30. The text further down gets no handle at
    // all, and both must still be written.
    line.handle = "2A";
    line.layer = u"枠";
    line.start = {1, 2, 0};
    line.end = {3, 4, 5};
    Entity text;
    text.type = "TEXT";
    text.kind = EntityKind::Text;
    text.objectId = Drawing::kFirstObjectId + 8;
    // The caret must be escaped on writing and come back as it is, also for an entity that has no
    // pairs to start from.
    text.text = u"表^1";
    text.height = 2.5;
    text.horizontal = 2;
    text.alignmentPoint = {9, 8, 0};
    text.hasAlignmentPoint = true;
    d.add(line);
    d.add(text);
    EXPECT_EQ(d.indexOf(Drawing::kFirstObjectId + 8), 1u);
    // takeHandle starts from the seed: 2A is lower, so it does not push the number up.
    EXPECT_EQ(d.takeHandle(), "30");  // $HANDSEED of the drawing is above 2A

    const Drawing back = readDxfBytes(writeDxfBytes(d), u"m.dxf");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.entity(0).handle, "2A");
    EXPECT_EQ(back.entity(0).layer, u"枠");
    EXPECT_EQ(back.entity(0).end, (Point3{3, 4, 5}));
    // The entities are compared after a round trip instead of by their bytes, so the order in
    // which the writer sets out new pairs is left open here.
    EXPECT_EQ(back.entity(1).text, u"表^1");
    EXPECT_EQ(back.entity(1).alignment(), 2);
    EXPECT_EQ(back.entity(1).alignmentPoint, (Point3{9, 8, 0}));
    EXPECT_EQ(back.entity(1).height, 2.5);
}

TEST(DxfWrite, CrLfDrawingKeepsItsLineEnds) {
    std::string in = drawingWith(textEntity("20", "a"));
    std::string crlf;
    for (char c : in) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    Drawing d = readDxfBytes(crlf, u"c.dxf");
    EXPECT_EQ(d.header.lineEnd, "\r\n");
    EXPECT_EQ(writeDxfBytes(d), crlf);
    d.edit(0).text = u"b";
    // An edited value and a whole new entity are both written with new lines, which must end like
    // the rest of the file.
    d.copyEntity(d.entity(0).objectId);
    const std::string out = writeDxfBytes(d);
    // The first line feed is the one of the first CR LF, so no bare one comes before it. The equal
    // counts in the next check extend this to the rest of the file.
    EXPECT_EQ(out.find_first_of('\n'), out.find("\r\n") + 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(out.begin(), out.end(), '\r'));
    EXPECT_EQ(readDxfBytes(out, u"c.dxf").size(), 2u);
}

TEST(DxfWrite, BomAndJunkAfterEofAreKept) {
    // Neither the byte order mark before the first group code nor what follows the EOF pair is
    // part of the drawing, but both have to be there again when it is written.
    const std::string in = "\xEF\xBB\xBF" + drawingWith(textEntity("20", "a")) + "junk\x01\n";
    Drawing d = readDxfBytes(in, u"b.dxf");
    EXPECT_EQ(d.size(), 1u);
    EXPECT_EQ(d.trailer, "junk\x01\n");
    EXPECT_EQ(writeDxfBytes(d), in);

    const Drawing trash = readDxf(fixture("dxf-real/R12_with_trash_beyond_EOF.dxf"));
    EXPECT_FALSE(trash.trailer.empty());
}

TEST(DxfWrite, EmptyAndVeryLongStrings) {
    const std::string longAscii(10000, 'x');
    const std::string in = drawingWith(textEntity("20", "") + textEntity("21", longAscii));
    Drawing d = readDxfBytes(in, u"l.dxf");
    EXPECT_EQ(d.entity(0).text, u"");
    EXPECT_EQ(d.entity(1).text.size(), 10000u);

    // In UTF-8 this is 30000 bytes in a single value, which must be neither cut nor split. The
    // other text goes the opposite way, from 10000 characters to none.
    d.edit(0).text = std::u16string(10000, u'表');
    d.edit(1).text.clear();
    const Drawing back = readDxfBytes(writeDxfBytes(d), u"l.dxf");
    EXPECT_EQ(back.entity(0).text, std::u16string(10000, u'表'));
    EXPECT_EQ(back.entity(1).text, u"");
}

TEST(DxfWrite, AValueWithALineBreakIsRefused) {
    Drawing d = readDxfBytes(drawingWith(textEntity("20", "a")), u"v.dxf");
    Entity& e = d.edit(0);
    // The pairs are copied into the held entity so that one can be added by hand. Such pairs do
    // not go through the encoder that turns a line break into ^J.
    e.groups = d.groups(0);
    e.groups.push_back(Group{1000, "two\nlines"});
    // Written as it is, "lines" would stand where the next group code belongs and spoil the rest
    // of the file, so the writer gives up instead.
    EXPECT_THROW(writeDxfBytes(d), dxf::Error);
}

// ---------------------------------------------------------------------------------------------
// Files

TEST(DxfFile, WritingNeverTouchesTheInputUnlessItIsTheTarget) {
    TempDir dir;
    const fs::path input = dir / "in.dxf";
    fs::copy_file(fixture("dxf-real/text_alignments.dxf"), input);
    const std::string original = slurp(input);

    Drawing d = readDxf(input.string());
    // Reading alone must leave the file as it was; the edit below is made in memory.
    EXPECT_EQ(slurp(input), original);
    const std::optional<std::size_t> left = firstText(d, u"LEFT");
    ASSERT_TRUE(left);
    d.edit(*left).text = u"変更";

    writeDxf(d, (dir / "out.dxf").string());
    EXPECT_EQ(slurp(input), original);
    Drawing written = readDxf((dir / "out.dxf").string());
    EXPECT_TRUE(firstText(written, u"変更"));

    // A failing write leaves the target and the folder as they were.
    fs::create_directory(dir / "sub");
    // The folder does not exist, and the writer must report that instead of creating it.
    EXPECT_THROW(writeDxf(d, (dir / "missing" / "x.dxf").string()), dxf::Error);
    fs::path target = dir / "target.dxf";
    spit(target, "precious");
    // A copy, so that the broken pair does not spoil d, which is written again at the end.
    Drawing bad = d;
    Entity& broken = bad.edit(0);
    broken.groups = bad.groups(0);
    broken.groups.push_back(Group{1000, "a\nb"});
    EXPECT_THROW(writeDxf(bad, target.string()), dxf::Error);
    // The error comes up while the drawing is being put together, so the old content must still be
    // there: the target may not be emptied before the new bytes are complete.
    EXPECT_EQ(slurp(target), "precious");
    EXPECT_EQ(dir.fileCount(), 4u);  // in, out, sub, target: no temporary file left

    // Asked to: written over, in one piece.
    writeDxf(d, input.string());
    EXPECT_EQ(slurp(input), slurp(dir / "out.dxf"));
    EXPECT_EQ(dir.fileCount(), 4u);
}

// A drawing of several megabytes in CR LF, with one value longer than what is read at a time:
// pairs and lines fall across every boundary of the reading.
std::string largeDrawing() {
    // Even numbers give a LINE, odd ones a TEXT. After number 20000 comes one more text of 3 MiB,
    // which therefore has index 20001 and makes the total 40001. The tests below rely on these
    // numbers.
    std::string entities;
    for (int i = 0; i < 40000; ++i) {
        const std::string n = std::to_string(i);
        entities += i % 2 ? textEntity(std::to_string(100 + i), "表 " + n)
                          : "0\nLINE\n5\n" + std::to_string(100 + i) + "\n8\n0\n10\n" + n +
                                "\n20\n-" + n + "\n11\n" + n + ".5\n21\n-" + n + "\n";
        if (i == 20000) entities += textEntity("FFFF0", std::string(3 << 20, 'L'));
    }
    std::string lf = drawingWith(entities), crlf;
    for (char c : lf) {
        // Each line feed gets a carriage return before it, which also lets a line end fall apart
        // between two blocks that are read.
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

TEST(DxfFile, ReadAgainReadsWhatMemoryReads) {
    TempDir dir;
    const fs::path input = dir / "large.dxf";
    const std::string bytes = largeDrawing();
    spit(input, bytes);
    const Drawing held = readDxf(input.string());
    // In this mode the drawing keeps the file open and reads an entity's bytes when they are
    // needed. The default mode, used for held, keeps the bytes in memory.
    Drawing again = readDxf(input.string(), dxf::SourceBytes::ReadAgain);
    ASSERT_EQ(again.size(), held.size());
    ASSERT_EQ(again.size(), 40001u);
    // Samples from the whole length of the file. The step is odd, so lines and texts take turns.
    for (std::size_t i = 0; i < again.size(); i += 997) {
        const Entity a = again.entity(i), h = held.entity(i);
        EXPECT_EQ(a.text, h.text) << i;
        EXPECT_EQ(a.start, h.start) << i;
        EXPECT_EQ(a.end, h.end) << i;
        EXPECT_EQ(a.handle, h.handle) << i;
    }
    EXPECT_EQ(again.view(20001).text.size(), std::size_t{3} << 20);
    EXPECT_EQ(writeDxfBytes(again), bytes);

    // Edited and written to a file: the same bytes as from memory, over its own input too.
    Drawing edited = held;
    // The same changes are made to both drawings: a text edited, a line erased and a text copied,
    // so that their output can be compared.
    for (Drawing* d : {&edited, &again}) {
        d->edit(1).text = u"変更";
        d->erase(2);
        d->copyEntity(d->objectId(3));
    }
    writeDxf(edited, (dir / "from-memory.dxf").string());
    // The target is the very file this drawing still reads its entities from. It must stay
    // readable until the last of them has been copied into the new one.
    writeDxf(again, input.string());
    EXPECT_EQ(slurp(input), slurp(dir / "from-memory.dxf"));
    EXPECT_EQ(dir.fileCount(), 2u);
}

TEST(DxfFile, AFileChangedUnderTheDrawingIsRefused) {
    TempDir dir;
    const fs::path input = dir / "in.dxf";
    const std::string bytes = largeDrawing();
    spit(input, bytes);
    const fs::path target = dir / "out.dxf";
    spit(target, "precious");

    // Two drawings, because two kinds of change are tried on the same file. Both are read while it
    // is still whole.
    Drawing shrunk = readDxf(input.string(), dxf::SourceBytes::ReadAgain);
    Drawing rewritten = readDxf(input.string(), dxf::SourceBytes::ReadAgain);
    // False on platforms where an open file cannot be replaced. There ReadAgain keeps the bytes in
    // memory, and the change to the file must then go unnoticed.
    if (!ReadOnlyFile::kReplaceableWhileOpen) {
        // Where an open file cannot be replaced, the bytes are held instead: the drawing stays
        // whole whatever becomes of the file.
        spit(input, "gone");
        writeDxf(shrunk, target.string());
        EXPECT_EQ(slurp(target), bytes);
        return;
    }
    spit(input, bytes.substr(0, bytes.size() / 2));  // made shorter in place
    // Decoding a single entity has to check the file as well, not just the writing of the whole
    // drawing.
    EXPECT_THROW(shrunk.entity(1), dxf::Error);
    EXPECT_THROW(writeDxf(shrunk, target.string()), dxf::Error);
    spit(input, bytes);  // the same length again, but written anew
    // The length is as before, so the time of the last change is what gives the rewriting away.
    // Five seconds are added so that it differs even where file times are coarse.
    fs::last_write_time(input, fs::last_write_time(input) + std::chrono::seconds(5));
    EXPECT_THROW(writeDxf(rewritten, target.string()), dxf::Error);
    // Both refused writes left the target alone, although much of the drawing could have been
    // written before the change was noticed.
    EXPECT_EQ(slurp(target), "precious");
    EXPECT_EQ(dir.fileCount(), 2u);

    // A drawing whose bytes are held does not depend on the file.
    Drawing held = readDxf(input.string());
    spit(input, "gone");
    writeDxf(held, target.string());
    EXPECT_EQ(slurp(target), bytes);
}

TEST(DxfFile, UnreadableFiles) {
    TempDir dir;
    // Three ways a file may give no drawing: it does not exist, it is a folder, or it has no
    // bytes. Each must end in a dxf::Error.
    EXPECT_THROW(readDxf((dir / "none.dxf").string()), dxf::Error);
    EXPECT_THROW(readDxf(dir.path().string()), dxf::Error);
    spit(dir / "empty.dxf", "");
    try {
        readDxf((dir / "empty.dxf").string());
        FAIL();
    } catch (const dxf::Error& e) {
        // Looks for a single word, as the full wording is already fixed by the "empty" case of
        // BadInput.
        EXPECT_NE(std::string(e.what()).find("empty"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------------------------
// Bad input

struct BadCase {
    const char* name;
    std::string bytes;
    // Compared as a whole, so changing a message means changing it here too, and in the table of
    // Japanese messages where it is listed.
    const char* message;
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, ClearErrorNamingTheLine) {
    EXPECT_EQ(errorOf(GetParam().bytes), GetParam().message);
}

const std::string kHead = "0\nSECTION\n2\nENTITIES\n";  // lines 1-4

INSTANTIATE_TEST_SUITE_P(
    Dxf, BadInput,
    ::testing::Values(
        BadCase{"binary", "AutoCAD Binary DXF\r\n\x1A\0rest", "binary DXF is not supported"},
        BadCase{"code_not_a_number", kHead + "abc\nLINE\n",
                "line 5: group code expected, found 'abc'"},
        BadCase{"blank_code", kHead + "\nLINE\n", "line 5: group code expected, found ''"},
        // Characters just below the digits are no digits either (with enough bytes after them
        // for the lexer's short path).
        BadCase{"code_punctuation", kHead + "  ,\nx\n0\nENDSEC\n0\nEOF\n",
                "line 5: group code expected, found '  ,'"},
        BadCase{"code_slash", kHead + "1/\nx\n0\nENDSEC\n0\nEOF\n",
                "line 5: group code expected, found '1/'"},
        BadCase{"code_out_of_range", kHead + "5000\nx\n", "line 5: invalid group code 5000"},
        BadCase{"garbage_bytes", kHead + "\x01\xFF\n",
                "line 5: group code expected, found '\\x01\\xFF'"},
        BadCase{"value_missing", kHead + "0\nLINE\n10",
                "line 8: value of group code 10 expected, found end of file"},
        BadCase{"truncated_section", kHead + "0\nLINE\n10\n1\n",
                "line 9: end of file inside section ENTITIES (ENDSEC missing)"},
        BadCase{"truncated_header", "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n",
                "line 7: end of file inside section HEADER (ENDSEC missing)"},
        BadCase{"no_section_name", "0\nSECTION\n",
                "line 3: section name expected, found end of file"},
        BadCase{"stray_group", "10\n1.0\n",
                "line 1: a section (0 SECTION) expected, found group code 10"},
        BadCase{"stray_entity", "0\nLINE\n", "line 1: SECTION or EOF expected, found 'LINE'"},
        BadCase{"section_in_section", kHead + "0\nSECTION\n",
                "line 5: ENDSEC expected before 'SECTION'"},
        BadCase{"coordinate_text", kHead + "0\nLINE\n10\nabc\n",
                "line 8: number expected for group code 10, found 'abc'"},
        BadCase{"coordinate_nan", kHead + "0\nTEXT\n40\nnan\n",
                "line 8: not a finite number for group code 40: 'nan'"},
        BadCase{"coordinate_inf", kHead + "0\nLINE\n11\n-inf\n",
                "line 8: not a finite number for group code 11: '-inf'"},
        BadCase{"coordinate_huge", kHead + "0\nLINE\n20\n1e400\n",
                "line 8: number out of range for group code 20: '1e400'"},
        BadCase{"flags_real", kHead + "0\nLWPOLYLINE\n70\n1.5\n",
                "line 8: integer expected for group code 70, found '1.5'"},
        BadCase{"justification_huge", kHead + "0\nTEXT\n72\n99999999999\n",
                "line 8: integer expected for group code 72, found '99999999999'"},
        BadCase{"empty", " \n", "the file is empty, not a DXF drawing"}),
    [](const auto& info) { return std::string(info.param.name); });

// A number as std::from_chars reads it once the blanks around it and a leading '+' are off: what
// the reader must make of it, to the last bit.
template <typename T>
std::optional<T> fromCharsReading(std::string_view s) {
    s = dxf::trim(s);
    // from_chars takes no leading plus, so one is removed. This also means that "+-5" reads as -5
    // while "-+5" is refused, and the reader has to agree in both cases.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    T v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole string must be used up: "1.2.3" stops early and is refused. A number out of range
    // has an error code and is refused too.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Plain decimals take a short way; every number must still read as std::from_chars reads it,
// to the last bit, and what the short way leaves alone must still be read or refused.
TEST(DxfNumbers, ReadAsFromCharsReadsThem) {
    // Includes the places where a short way goes wrong: 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, and digit strings of 18 to 20 figures are beyond exact arithmetic in
    // doubles. The last value is the largest finite double.
    std::vector<std::string> cases{"0",
                                   "-0",
                                   "-0.0",
                                   "5.",
                                   "0.5",
                                   "+2.5",
                                   " 7 ",
                                   "\t-1.25\t",
                                   "123456789012345678",
                                   "9007199254740992",
                                   "9007199254740993",
                                   "0.1234567890123456789",
                                   "12345678901234567890",
                                   "1e5",
                                   "-2.5E-3",
                                   "0.0000000000000000000000001",
                                   "1.7976931348623157e308"};
    // A fixed seed, so a failing number comes up again in the next run.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string s = rng() % 3 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(rng() % 20);
        // The point may fall on 0 or on the number of digits. In both cases none is written, so
        // whole numbers are among the strings as well.
        const int point = static_cast<int>(rng() % static_cast<unsigned>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) s += '.';
            s += static_cast<char>('0' + rng() % 10);
        }
        cases.push_back(s);
    }
    for (const std::string& s : cases) {
        const std::optional<double> expected = fromCharsReading<double>(s);
        ASSERT_TRUE(expected) << s;
        const std::optional<double> got = dxf::parseDouble(s);
        ASSERT_TRUE(got) << s;
        // Compared as bits, because == would take -0.0 and 0.0 for equal and so miss a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*got), std::bit_cast<std::uint64_t>(*expected)) << s;
    }
    // The last one is a full-width digit one, which is three bytes in UTF-8 and no digit to the
    // parser.
    for (const char* bad : {"", "-", ".", "1.2.3", "1-", "--1", "0x10", "1 2", "１"})
        EXPECT_FALSE(dxf::parseDouble(bad)) << bad;
}

// Integers take a short way too; every one must read as std::from_chars reads it.
TEST(DxfNumbers, IntegersReadAsFromCharsReadsThem) {
    // Covers the limits of 32 and 64 bits, with one value just beyond each, and leading zeros that
    // make a small number long. Signs, blanks and unfinished numbers are there to be refused or
    // accepted just as from_chars would.
    std::vector<std::string> cases{"0",
                                   "-0",
                                   "+5",
                                   "     1",
                                   "    -1",
                                   "\t7",
                                   "7 ",
                                   " +7",
                                   "+-5",
                                   "-+5",
                                   "--5",
                                   "",
                                   " ",
                                   "-",
                                   "+",
                                   "1.0",
                                   "1e3",
                                   "0x10",
                                   "123456789",
                                   "-123456789",
                                   "1234567890",
                                   "-2147483648",
                                   "2147483648",
                                   "9223372036854775807",
                                   "9223372036854775808",
                                   "000000000042",
                                   "1 2"};
    std::mt19937_64 rng(13);
    for (int i = 0; i < 2000; ++i) {
        // Up to six blanks, a sign in about a third of the strings and 1 to 12 digits, so the
        // lengths go past what 32 bits can hold.
        std::string s(rng() % 7, ' ');
        if (rng() % 3 == 0) s += rng() % 2 ? '-' : '+';
        const int digits = 1 + static_cast<int>(rng() % 12);
        for (int d = 0; d < digits; ++d)
            s += static_cast<char>('0' + rng() % 10);
        cases.push_back(s);
    }
    for (const std::string& s : cases)
        EXPECT_EQ(dxf::parseInt(s), fromCharsReading<std::int64_t>(s)) << "'" << s << "'";
}

// The reader checks an entity's numbers as it passes and decodes the entity only when it is
// used: the check must refuse exactly what the decoding would, with the same message.
TEST(DxfNumbers, FirstPassRefusesWhatDecodingRefuses) {
    // Good numbers, bad ones and borderline ones are mixed on purpose: which is which depends on
    // whether a field wants a real or an integer, and the decoding itself is the measure.
    const std::vector<std::string> values{"1",
                                          "-2.5",
                                          "+3.",
                                          "  42  ",
                                          "\t7",
                                          "007",
                                          "-0",
                                          "1e5",
                                          "-2.5E-3",
                                          ".5",
                                          "+-5",
                                          "--5",
                                          "-",
                                          "+",
                                          "",
                                          " ",
                                          "1.2.3",
                                          "5-",
                                          "abc",
                                          "nan",
                                          "-inf",
                                          "1e400",
                                          "1e-400",
                                          "0x1A",
                                          "123456789",
                                          "-123456789",
                                          "1234567890",
                                          "-2147483648",
                                          "2147483648",
                                          "99999999999",
                                          std::string(99, '9') + ".",
                                          std::string(101, '9'),
                                          std::string(400, '9'),
                                          "0." + std::string(400, '0') + "1",
                                          "1 2",
                                          "\xEF\xBC\x91"};
    const std::vector<std::pair<EntityKind, std::string>> kinds{
        {EntityKind::Line, "LINE"},
        {EntityKind::LwPolyline, "LWPOLYLINE"},
        {EntityKind::Text, "TEXT"},
        {EntityKind::MText, "MTEXT"},
        {EntityKind::Other, "CIRCLE"}};
    // An empty string stands for a value that was accepted. Comparing the results thus checks the
    // refusal and the wording in one go.
    auto messageOf = [](auto&& read) -> std::string {
        try {
            read();
        } catch (const dxf::Error& e) {
            return e.what();
        }
        return "";
    };
    int refused = 0;
    for (const auto& [kind, type] : kinds) {
        // A polyline's y counts only once a vertex began.
        for (const bool vertexFirst : {false, true}) {
            for (int code = 0; code <= 80; ++code) {
                for (const std::string& value : values) {
                    // Both objects are made anew for each pair, so that a value read before cannot
                    // influence the next one.
                    Entity e;
                    dxf::EntityFields fields(nullptr);
                    fields.begin(e, kind, type);
                    dxf::FieldCheck check;
                    check.begin(kind);
                    if (vertexFirst) {
                        // The same group 10 is given to both, since the two must also agree on
                        // what depends on an earlier pair.
                        const dxf::Pair vertex{10, "0", 0, 5};
                        fields.field(e, vertex);
                        check.field(vertex);
                    }
                    const dxf::Pair p{code, value, 0, 7};
                    const std::string expected = messageOf([&] { fields.field(e, p); });
                    EXPECT_EQ(messageOf([&] { check.field(p); }), expected)
                        << type << " " << code << " '" << value << "'";
                    // Group 67 is read by the first pass too, because the drawing answers
                    // questions about paper space without decoding the entity. After a refusal
                    // there is nothing to compare.
                    if (expected.empty()) {
                        EXPECT_EQ(check.paperSpace(), e.paperSpace) << code << " " << value;
                    }
                    refused += !expected.empty();
                }
            }
        }
    }
    // If neither side refused anything, the comparisons above would hold without proving much.
    EXPECT_GT(refused, 500);  // most bad values, for each numeric field of each kind
}

TEST(DxfNumbers, Handles) {
    // Handles are plain hexadecimal of up to 64 bits: sixteen F's fit, a 1 with sixteen zeros does
    // not. Signs and 0x are refused although library functions such as stoull take them. ':' and
    // '@' are the characters just after '9' and just before 'A'.
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases{
        {"1F", 31},
        {"ff", 255},
        {" 2a\t", 42},
        {"0", 0},
        {"FFFFFFFFFFFFFFFF", ~std::uint64_t{0}},
        {"", {}},
        {"0x1F", {}},
        {"G", {}},
        {"-1", {}},
        {"+1", {}},
        {"1 2", {}},
        {"10000000000000000", {}},
        {"1:", {}},
        {"@", {}},
        {"\xEF\xBC\x91", {}}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(dxf::parseHex(text), value) << text;
}

// A value of any length is read to its line end, whether the bytes go on long after it, end
// just after it, or end with it.
TEST(DxfLexer, ValuesOfEveryLength) {
    for (const std::string eol : {"\n", "\r\n"}) {
        // Lengths from 0 to 40 bring the line end to each position within a block, should the
        // lexer look at several bytes at a time.
        for (std::size_t n = 0; n <= 40; ++n) {
            std::string value;
            for (std::size_t i = 0; i < n; ++i)
                value += static_cast<char>(i % 3 == 2 ? ' ' : 'a' + i % 26);
            // Many bytes, few bytes or none after the value: looking ahead for the line end must
            // stop at the end of the input in the last two cases.
            for (const std::string& after : {"  2" + eol + "x" + eol + std::string(40, '-'),
                                             "  2" + eol + "x" + eol, std::string()}) {
                if (after.empty() && n == 0) continue;  // no value line at all: refused
                // With nothing after it the value also loses its line end, so the input stops with
                // the value itself.
                const std::string bytes = "  1" + eol + value + (after.empty() ? "" : eol) + after;
                dxf::Lexer lex(bytes, 100, 0);
                dxf::Pair p;
                ASSERT_TRUE(lex.next(p)) << n;
                EXPECT_EQ(p.code, 1);
                EXPECT_EQ(p.value, value) << n;
                EXPECT_EQ(p.offset, 100u);
                EXPECT_EQ(p.line, 1u);
                if (after.empty()) {
                    EXPECT_FALSE(lex.next(p));
                    continue;
                }
                ASSERT_TRUE(lex.next(p)) << n;
                EXPECT_EQ(p.code, 2);
                EXPECT_EQ(p.value, "x");
                // The second pair starts after "  1", the value and two line ends: with five
                // characters and CR LF that is 100 + 3 + 5 + 4 = 112.
                EXPECT_EQ(p.offset, 100 + 3 + value.size() + 2 * eol.size());
                EXPECT_EQ(p.line, 3u);
            }
        }
    }
}

// Group codes written in every way a file may write them read alike.
TEST(DxfNumbers, GroupCodesOfEveryShape) {
    // Padding by blanks or a tab, a blank after the code, leading zeros, a negative code, and both
    // line ends within one file.
    const Drawing d = readDxfBytes(
        drawingWith("  0\r\nLINE\r\n10 \n1.5\n\t20\n2.5\n011\n3.5\n 21\r\n4.5\n1001\nAPP\n"
                    "1071\n7\n01071\n8\n   -5\n{\n"),
        u"c.dxf");
    EXPECT_EQ(d.entity(0).start, (Point3{1.5, 2.5, 0}));
    EXPECT_EQ(d.entity(0).end, (Point3{3.5, 4.5, 0}));
    std::vector<int> codes;
    for (const Group& g : d.groups(0))
        codes.push_back(g.code);
    // The list starts with the 0 of the LINE itself. 01071 has five characters but is the same
    // code as 1071.
    EXPECT_EQ(codes, (std::vector<int>{0, 10, 20, 11, 21, 1001, 1071, 1071, -5}));
    EXPECT_EQ(errorOf(drawingWith("0\nLINE\n10710\n7\n")), "line 25: invalid group code 10710");
}

TEST(DxfBadInput, HugeButFiniteCoordinatesRead) {
    // A very large or very small number is still a number. The limit is what a double can hold,
    // unlike the 1e400 refused in BadInput.
    const Drawing d = readDxfBytes(
        drawingWith("0\nLINE\n10\n1e300\n20\n-1e300\n30\n+0.5\n11\n  2.5  \n21\n1E-300\n"),
        u"h.dxf");
    EXPECT_EQ(d.entity(0).start, (Point3{1e300, -1e300, 0.5}));
    EXPECT_EQ(d.entity(0).end, (Point3{2.5, 1e-300, 0}));
}

struct OutlineCase {
    const char* name;
    std::string entity;
    // How many paths are expected, counting the vertices of a POLYLINE as one. 0 means that
    // nothing can be drawn.
    std::size_t outlines;
};

class HugeNumbers : public ::testing::TestWithParam<OutlineCase> {};

// Any angle, radius, flag or coordinate a file holds gives an outline of a few points or none;
// an arc whose angles are far apart once made the reader count to them in steps of 360.
TEST_P(HugeNumbers, GiveABoundedOutline) {
    const Drawing d = readDxfBytes(drawingWith(GetParam().entity), u"h.dxf");
    ASSERT_EQ(d.size(), 1u);
    // A copy, because the vertices may be added to it below.
    auto outline = d.entity(0).outline;
    // A POLYLINE is drawn and picked by its vertices.
    if (!d.entity(0).vertices.empty()) outline.push_back(d.entity(0).vertices);
    ASSERT_EQ(outline.size(), GetParam().outlines);
    for (const auto& points : outline) {
        // The bound holds however far apart the angles are, which shows that the number of points
        // does not grow with them.
        EXPECT_LE(points.size(), 73u);
        for (const auto& p : points)
            EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
    }
}

// In circle_radius_1e308 center and radius add up to 2e308, more than a double can hold, so there
// is no outline. In circle_far_away the radius vanishes beside the center, yet the points are
// finite and the outline is kept. The flags of 1e300 fit no integer, and still both vertices are
// read.
INSTANTIATE_TEST_SUITE_P(
    Dxf, HugeNumbers,
    ::testing::Values(
        OutlineCase{"arc_start_1e20", "0\nARC\n10\n0\n20\n0\n40\n1\n50\n1e20\n51\n0\n", 1},
        OutlineCase{"arc_end_minus_1e300", "0\nARC\n10\n0\n20\n0\n40\n1\n51\n-1e300\n", 1},
        OutlineCase{"arc_both_huge", "0\nARC\n10\n0\n20\n0\n40\n1\n50\n-1.7e308\n51\n1.7e308\n", 1},
        OutlineCase{"arc_of_720", "0\nARC\n10\n0\n20\n0\n40\n1\n50\n-360\n51\n360\n", 1},
        OutlineCase{"circle_radius_1e308", "0\nCIRCLE\n10\n1e308\n20\n0\n40\n1e308\n", 0},
        OutlineCase{"circle_far_away", "0\nCIRCLE\n10\n-1e300\n20\n1e300\n40\n1e-300\n", 1},
        OutlineCase{"polyline_flags_1e300",
                    "0\nPOLYLINE\n66\n1\n70\n1e300\n0\nVERTEX\n10\n0\n20\n0\n70\n-1e300\n"
                    "0\nVERTEX\n10\n1\n20\n1\n0\nSEQEND\n",
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DxfRead, ArcAnglesAreTakenModulo360) {
    // -270 + 360 is 90 and 900 - 2 * 360 is 180. With radius 2 the arc runs from (0, 2) to (-2,
    // 0), which also fixes its direction: the other way round it would be three quarters of a
    // circle.
    const Drawing d =
        readDxfBytes(drawingWith("0\nARC\n10\n0\n20\n0\n40\n2\n50\n-270\n51\n900\n"), u"a.dxf");
    ASSERT_EQ(d.entity(0).outline.size(), 1u);
    const auto points = d.entity(0).outline[0];
    // From 90 degrees a quarter turn counterclockwise to 180 degrees.
    EXPECT_NEAR(points.front()[0], 0, 1e-9);
    EXPECT_NEAR(points.front()[1], 2, 1e-9);
    EXPECT_NEAR(points.back()[0], -2, 1e-9);
    EXPECT_NEAR(points.back()[1], 0, 1e-9);
}

TEST(DxfBadInput, UnmodelledEntitiesMayHoldAnything) {
    // Kept as read and written back, whatever their numbers say.
    const std::string in = drawingWith("0\nCIRCLE\n10\nnan\n20\nx\n40\n-1\n0\nARC\n40\n1e400\n");
    // A LINE with these values would be refused. CIRCLE and ARC are not checked on reading, so one
    // odd entity does not make the whole drawing unreadable.
    const Drawing d = readDxfBytes(in, u"o.dxf");
    EXPECT_EQ(d.size(), 2u);
    // With a center that is no number there are no points to give, and that is not an error.
    EXPECT_TRUE(d.entity(0).outline.empty());
    EXPECT_EQ(writeDxfBytes(d), in);
}

// Every cut of a real file either reads or fails with a dxf::Error; none crashes.
TEST(DxfBadInput, TruncatedAndGarbledFixtures) {
    for (const char* name :
         {"dxf-real/ASCII_R12.dxf", "dxf-real/text_alignments.dxf", "dxf/r13_dos932_text.dxf"}) {
        const std::string bytes = slurp(fixture(name));
        std::size_t errors = 0, reads = 0;
        // The step of 97 bytes puts the cuts at varying places: within codes, values and line
        // ends. The first cut is at 0 and gives an empty input.
        for (std::size_t cut = 0; cut < bytes.size(); cut += 97) {
            try {
                const Drawing d = readDxfBytes(bytes.substr(0, cut), u"cut.dxf");
                // A cut that can be read at all must be written back as it was cut, without a
                // completed ending.
                EXPECT_EQ(writeDxfBytes(d), bytes.substr(0, cut));
                ++reads;
            } catch (const dxf::Error&) {
                ++errors;
            }
        }
        EXPECT_GT(errors, 0u) << name;

        // A fixed seed, so the same bytes are spoiled in each run and a failure can be repeated.
        std::mt19937 rng(42);
        for (int round = 0; round < 200; ++round) {
            std::string garbled = bytes;
            for (int k = 0; k < 8; ++k) {
                // Eight bytes anywhere in the file get any value, line ends and NUL included, so
                // pairs can shift against each other.
                garbled[rng() % garbled.size()] = static_cast<char>(rng() % 256);
            }
            try {
                Drawing d = readDxfBytes(garbled, u"g.dxf");
                EXPECT_EQ(writeDxfBytes(d), garbled);
                // Marks each entity as changed, so the second writing builds the output from the
                // fields and not just from the bytes read. The result must read again or fail with
                // a dxf::Error.
                for (std::size_t i = 0; i < d.size(); ++i)
                    d.edit(i);
                readDxfBytes(writeDxfBytes(d), u"g2.dxf");
                ++reads;
            } catch (const dxf::Error&) {
                ++errors;
            }
        }
        // Counts the cuts and the garbled rounds together. At least one must have been read, or
        // the checks on writing were not reached.
        EXPECT_GT(reads, 0u) << name;
    }
}

}  // namespace
}  // namespace quernel::cadsim
