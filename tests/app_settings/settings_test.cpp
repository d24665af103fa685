/*
 * Exercises the settings code from the text of a single integer up to whole INI files on disk and
 * the placing of the window. The file tests share a fixture that gives each one its own folder and
 * path; they put bytes there, call readSettings, or call writeSettings and read the result back,
 * so reader and writer are checked against each other as well as against fixed text. Tables of
 * parameters cover the reading rules, values that are hard to quote, and window positions. The
 * failure tests expect a false return with a reason, and where a file already stood, its old
 * values still in it.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "tests/common/file_bytes.h"
#include "tests/common/test_folder.h"

namespace quernel {
namespace {

using testing::removeTestFolder;
using testing::slurp;
using testing::spit;

namespace fs = std::filesystem;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A fresh folder per test, removed afterwards.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Names the path but creates no file, so a test that writes nothing first really runs
        // without one; MissingFileGivesDefaults depends on that.
        dir_ = testing::freshTestFolder("quernel_settings_");
        path_ = (dir_ / "quernel.ini").string();
    }
    void TearDown() override { removeTestFolder(dir_); }
    void writeFile(const std::string& bytes) { spit(path_, bytes); }
    std::string fileText() const { return slurp(path_); }

    fs::path dir_;
    std::string path_;
};

// The file's lines end as the system's own INI files do: CR LF on Windows.
std::string systemLines(const std::string& text) {
#ifdef _WIN32
    // Puts a CR before each LF, so the text passed in must use bare LF; a CR LF in it would come
    // out as CR CR LF and match nothing.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

// The one statement of what a file that says nothing means, shared by the missing, empty,
// foreign-section, junk and folder cases. Position and size must be absent, not 0, since 0 is a
// real coordinate and placeWindow centres only what is absent. The chk flags default to off but
// mtext and textCodes to on. A changed default has to be changed here too.
void expectDefaults(const StoredSettings& s) {
    EXPECT_FALSE(s.left.has_value());
    EXPECT_FALSE(s.top.has_value());
    EXPECT_FALSE(s.chk2);
    EXPECT_FALSE(s.chk3);
    EXPECT_FALSE(s.chk4);
    EXPECT_EQ(s.edt1, u"0.1");
    EXPECT_EQ(s.logShare, kDefaultLogShare);
    EXPECT_TRUE(s.mtext);
    EXPECT_FALSE(s.width.has_value());
    EXPECT_FALSE(s.height.has_value());
    EXPECT_TRUE(s.textCodes);
    EXPECT_EQ(s.busyWait, 30);
    EXPECT_EQ(s.progId, u"AutoCAD.Application.24");
}

// ---- integers ---------------------------------------------------------------------------

struct IntCase {
    const char* text;
    // nullopt means the text is refused, which callers must be able to tell from a valid 0: a
    // refused value falls back to its key's default, while 0 is taken as given.
    std::optional<std::int32_t> expected;
};

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as the struct;
// without it a failing case would be listed as raw bytes.
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseInteger : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseInteger, FollowsTheReadingRules) {
    EXPECT_EQ(parseIniInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

// The sign counts before the range is judged: -0x80000000 is exactly kMin and accepted, while
// 0x80000000 is 2147483648, one past kMax, and refused instead of wrapping to a negative number.
// Hex follows the same limit, so 0xFFFFFFFF is not -1. The whole text must be used up, which is
// why 5a, 1.5 and 5 5 give nothing instead of 5, and a sign may stand only once, ahead of the 0x.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseInteger,
    ::testing::Values(
        IntCase{"5", 5}, IntCase{"0", 0}, IntCase{"-12", -12}, IntCase{"+7", 7}, IntCase{"007", 7},
        IntCase{"0x1F", 31}, IntCase{"0X1f", 31}, IntCase{"-0x10", -16},
        IntCase{"2147483647", kMax}, IntCase{"-2147483648", kMin}, IntCase{"0x7FFFFFFF", kMax},
        IntCase{"-0x80000000", kMin},
        // outside 32 bits
        IntCase{"2147483648", std::nullopt}, IntCase{"-2147483649", std::nullopt},
        IntCase{"0x80000000", std::nullopt}, IntCase{"0xFFFFFFFF", std::nullopt},
        IntCase{"99999999999999999999999999", std::nullopt},
        // junk
        IntCase{"yes", std::nullopt}, IntCase{"", std::nullopt}, IntCase{"-", std::nullopt},
        IntCase{"0x", std::nullopt}, IntCase{"0xG", std::nullopt}, IntCase{"5a", std::nullopt},
        IntCase{"1.5", std::nullopt}, IntCase{"1e3", std::nullopt}, IntCase{"--5", std::nullopt},
        IntCase{"+-5", std::nullopt}, IntCase{"0x-5", std::nullopt}, IntCase{"0x+5", std::nullopt},
        IntCase{"5 5", std::nullopt}, IntCase{"\xEF\xBC\x95", std::nullopt}));

// ---- reading a file ----------------------------------------------------------------------

TEST_F(SettingsFile, MissingFileGivesDefaults) {
    expectDefaults(readSettings(path_));
}

TEST_F(SettingsFile, EmptyFileAndOtherSectionGiveDefaults) {
    writeFile("");
    expectDefaults(readSettings(path_));
    // The keys are real ones with valid values, so the defaults can only come back if the
    // section's name is respected.
    writeFile("[Other]\nLeft=10\nTop=20\nchk2=1\nedt1=5\n");
    expectDefaults(readSettings(path_));
}

TEST_F(SettingsFile, ReadsEveryKey) {
    writeFile("[MorvQRN]\nLeft=-40\nTop=0x20\nchk2=0\nchk3=1\nchk4=1\nedt1=0.25\n");
    const auto s = readSettings(path_);
    EXPECT_EQ(s.left, -40);
    EXPECT_EQ(s.top, 32);
    EXPECT_FALSE(s.chk2);
    EXPECT_TRUE(s.chk3);
    EXPECT_TRUE(s.chk4);
    EXPECT_EQ(s.edt1, u"0.25");
}

// The keys an administrator writes by hand: read with their limits, and left as they are when
// the window saves its own keys.
TEST_F(SettingsFile, BusyWaitAndProgIdAreReadAndKept) {
    struct Case {
        const char* lines;
        std::int32_t busyWait;
        const char16_t* progId;
    };
    // A number out of range is pulled to the nearer limit (-5 to 0, 99999 to 3600), but one that
    // does not parse gives the default of 30. An empty ProgID also gives its default, unlike an
    // empty edt1, which stays empty. Quotes around the value are taken off.
    const Case cases[] = {
        {"BusyWait=90\nProgID=AutoCAD.Application.24.2\n", 90, u"AutoCAD.Application.24.2"},
        {"BusyWait=0\nProgID=\n", 0, u"AutoCAD.Application.24"},
        {"BusyWait=-5\n", 0, u"AutoCAD.Application.24"},
        {"BusyWait=99999\n", 3600, u"AutoCAD.Application.24"},
        {"BusyWait=soon\nProgID=\"AutoCAD.Application.25\"\n", 30, u"AutoCAD.Application.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        writeFile(std::string("[MorvQRN]\nLeft=5\n") + c.lines);
        const auto s = readSettings(path_);
        EXPECT_EQ(s.busyWait, c.busyWait);
        EXPECT_EQ(s.progId, c.progId);
    }
    writeFile("[MorvQRN]\nBusyWait=90\nProgID=AutoCAD.Application.24.2\n");
    // SettingsToSave{} sets neither of the two values, so they can only be read back if the writer
    // carried their lines over from the old file.
    ASSERT_TRUE(writeSettings(path_, SettingsToSave{}));
    const auto back = readSettings(path_);
    EXPECT_EQ(back.busyWait, 90);
    EXPECT_EQ(back.progId, u"AutoCAD.Application.24.2");
}

struct ValueCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only characters
    // GoogleTest accepts there.
    const char* name;
    const char* file;
    StoredSettings expected;
};

// Builds an expected result from the defaults. Fields without a parameter here, such as top and
// chk3, keep their default, so a case also shows that its key left those alone. Passing {} for
// left means no stored position.
StoredSettings with(std::optional<std::int32_t> left, bool chk2, bool chk4, Text edt1 = u"0.1",
                    std::int32_t logShare = kDefaultLogShare, bool mtext = true,
                    bool textCodes = true) {
    StoredSettings s;
    s.mtext = mtext;
    s.textCodes = textCodes;
    s.left = left;
    s.chk2 = chk2;
    s.chk4 = chk4;
    s.edt1 = std::move(edt1);
    s.logShare = logShare;
    return s;
}

void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReadValues, ApplyDefaultsWhereAValueDoesNotParse) {
    const testing::TestFolder dir("quernel_settings_read_");
    spit(dir / "quernel.ini", GetParam().file);
    const auto s = readSettings((dir / "quernel.ini").string());
    const auto& e = GetParam().expected;
    EXPECT_EQ(s.left, e.left);
    EXPECT_EQ(s.top, e.top);
    EXPECT_EQ(s.chk2, e.chk2);
    EXPECT_EQ(s.chk3, e.chk3);
    EXPECT_EQ(s.chk4, e.chk4);
    EXPECT_EQ(toUtf8(s.edt1), toUtf8(e.edt1));
    EXPECT_EQ(s.logShare, e.logShare);
    EXPECT_EQ(s.mtext, e.mtext);
    EXPECT_EQ(s.textCodes, e.textCodes);
}

// A flag is on for any number but 0, so -1 and 0x10 switch it on and 0x0 does not. Junk gives the
// key's own default: chk4=yes is off, MText=no is on. LogShare is clamped to 0..100, so 250
// becomes 100 and -3 becomes 0. Blanks around a value go first and quotes after them, so the
// blanks inside ' x ' survive. A semicolon starts a comment only at the start of a line; inside
// edt1 it is part of the value. Of two equal keys the first counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadValues,
    ::testing::Values(
        ValueCase{"FiveIsOn_YesIsOff", "[MorvQRN]\nchk2=5\nchk4=yes\n", with({}, true, false)},
        ValueCase{"NegativeAndHexAreOn", "[MorvQRN]\nchk2=-1\nchk4=0x10\n", with({}, true, true)},
        ValueCase{"ZeroHexIsOff", "[MorvQRN]\nchk2=0x0\n", with({}, false, false)},
        ValueCase{"HugeLeftIsDefault", "[MorvQRN]\nLeft=99999999999\n", with({}, false, false)},
        ValueCase{"EmptyValuesAreDefaults", "[MorvQRN]\nLeft=\nchk2=\n", with({}, false, false)},
        ValueCase{"EmptyEdt1StaysEmpty", "[MorvQRN]\nedt1=\n", with({}, false, false, u"")},
        ValueCase{"Edt1AsItStands", "[MorvQRN]\nedt1=abc\n", with({}, false, false, u"abc")},
        ValueCase{"Edt1WithCommaAndSemicolon", "[MorvQRN]\nedt1=1,5;x\n",
                  with({}, false, false, u"1,5;x")},
        ValueCase{"Edt1Japanese", "[MorvQRN]\nedt1=\xE8\xA8\xB1\xE5\xAE\xB9\n",
                  with({}, false, false, u"\u8A31\u5BB9")},
        ValueCase{"BlanksAroundAreTrimmed", "[MorvQRN]\n  Left =  12 \t\nedt1=  a b  \n",
                  with(12, false, false, u"a b")},
        ValueCase{"QuotedValues", "[MorvQRN]\nLeft=\"7\"\nedt1=' x '\n",
                  with(7, false, false, u" x ")},
        ValueCase{"KeysIgnoreCase", "[morvqrn]\nLEFT=3\nCHK2=1\n", with(3, true, false)},
        ValueCase{"FirstOfTwoKeysCounts", "[MorvQRN]\nLeft=1\nLeft=2\n", with(1, false, false)},
        ValueCase{"WindowsLineEndsAndBom", "\xEF\xBB\xBF[MorvQRN]\r\nLeft=4\r\nchk4=1\r\n",
                  with(4, false, true)},
        ValueCase{"CommentLinesIgnored", "; note\n[MorvQRN]\n;Left=9\nLeft=8\n",
                  with(8, false, false)},
        ValueCase{"InvalidUtf8DoesNotThrow", "[MorvQRN]\nedt1=\xFF\xFE\n",
                  with({}, false, false, u"\uFFFD\uFFFD")},
        ValueCase{"LogShare", "[MorvQRN]\nLogShare=60\n", with({}, false, false, u"0.1", 60)},
        ValueCase{"LogSharePulledIntoRange", "[MorvQRN]\nLogShare=250\n",
                  with({}, false, false, u"0.1", 100)},
        ValueCase{"NegativeLogShareIsNone", "[MorvQRN]\nLogShare=-3\n",
                  with({}, false, false, u"0.1", 0)},
        ValueCase{"JunkLogShareIsDefault", "[MorvQRN]\nLogShare=half\n",
                  with({}, false, false, u"0.1", kDefaultLogShare)},
        ValueCase{"MTextOff", "[MorvQRN]\nMText=0\n",
                  with({}, false, false, u"0.1", kDefaultLogShare, false)},
        ValueCase{"MTextOn", "[MorvQRN]\nMText=1\n", with({}, false, false)},
        ValueCase{"JunkMTextIsOn", "[MorvQRN]\nMText=no\n", with({}, false, false)},
        ValueCase{"TextCodesOff", "[MorvQRN]\nTextCodes=0\n",
                  with({}, false, false, u"0.1", kDefaultLogShare, true, false)},
        ValueCase{"JunkTextCodesIsOn", "[MorvQRN]\nTextCodes=no\n", with({}, false, false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, BinaryJunkGivesDefaults) {
    std::string junk;
    // 7919 is odd, so the sequence runs through all 256 byte values before it repeats, line breaks
    // and invalid UTF-8 included, and it is the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk.push_back(static_cast<char>((i * 7919 + 13) % 256));
    junk[0] = '\0';  // also a NUL up front, where a C string would end
    writeFile(junk);
    expectDefaults(readSettings(path_));
}

TEST_F(SettingsFile, RandomJunkNeverCrashesAndSurvivesAWrite) {
    // The fixed seed makes each run produce the same files, so the round number in a failure
    // message is enough to find the bytes again.
    std::mt19937 rng(12345);
    // Mostly the characters INI syntax is made of, so that sections, keys, quotes and comments
    // really form by chance. The NUL is added as a string of length 1 because a literal would be
    // cut off at it.
    const std::string alphabet = std::string("[]=;#\"' \t\r\nMorvQRNLeftchk0x1-\xEF\xBB\xBF") +
                                 std::string(1, '\0') + "\xFF";
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int n = static_cast<int>(rng() % 200);
        for (int i = 0; i < n; ++i)
            bytes.push_back(alphabet[rng() % alphabet.size()]);
        writeFile(bytes);
        (void)readSettings(path_);
        SettingsToSave s;
        // The cast spreads the values over the whole 32-bit range, negative ones included.
        // Whatever Left or edt1 lines the junk happened to hold, the values just written must be
        // the ones read.
        s.left = static_cast<std::int32_t>(rng());
        s.edt1 = u"x";
        ASSERT_TRUE(writeSettings(path_, s)) << "round " << round;
        const auto back = readSettings(path_);
        ASSERT_EQ(back.left, s.left) << "round " << round;
        ASSERT_EQ(back.edt1, u"x") << "round " << round;
    }
}

// ---- writing -------------------------------------------------------------------------------

TEST_F(SettingsFile, WritesEveryKeyInOrder) {
    SettingsToSave s;
    s.left = 100;
    s.top = -20;
    s.chk2 = false;
    s.chk3 = true;
    s.chk4 = true;
    s.edt1 = u"0.1";
    s.logShare = 40;
    s.mtext = false;
    s.textCodes = false;
    s.width = 800;
    s.height = 450;
    std::string reason;
    ASSERT_TRUE(writeSettings(path_, s, &reason)) << reason;
    // Compares the whole file, so the order of the keys, flags written as 0 or 1 and the line ends
    // are all fixed here; a new key in the writer has to be added to this text.
    EXPECT_EQ(fileText(),
              systemLines("[MorvQRN]\nLeft=100\nTop=-20\nchk2=0\nchk3=1\nchk4=1\nedt1=0.1\n"
                          "LogShare=40\nMText=0\nTextCodes=0\nWidth=800\nHeight=450\n"));
    const StoredSettings back = readSettings(path_);
    EXPECT_FALSE(back.mtext);
    EXPECT_EQ(back.width, 800);
    EXPECT_EQ(back.height, 450);
    EXPECT_FALSE(back.textCodes);
    // Nothing left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SettingsFile, WritingKeepsTheRestOfTheFile) {
    // Holds what a rewrite could lose: a comment ahead of the first section, a foreign section,
    // and an unknown key inside the program's own section, placed before the key that gets
    // replaced.
    writeFile("; mine\n[Other]\nx=1\n\n[MorvQRN]\nextra=keep\nLeft=5\n");
    SettingsToSave s;
    s.left = 6;
    s.edt1 = u"abc";
    ASSERT_TRUE(writeSettings(path_, s));
    const std::string text = fileText();
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the file still begins with the comment.
    EXPECT_EQ(text.rfind(systemLines("; mine\n"), 0), 0u) << text;
    EXPECT_NE(text.find(systemLines("[Other]\nx=1\n")), std::string::npos) << text;
    EXPECT_NE(text.find(systemLines("extra=keep\n")), std::string::npos) << text;
    EXPECT_EQ(text.find("Left=5"), std::string::npos) << text;
    const auto back = readSettings(path_);
    EXPECT_EQ(back.left, 6);
    EXPECT_EQ(back.edt1, u"abc");
    // Saving the same values again gives the same file: nothing piles up from run to run.
    ASSERT_TRUE(writeSettings(path_, s));
    EXPECT_EQ(fileText(), text);
}

// Users' folders are often named in Japanese: the file is found there on every system.
TEST_F(SettingsFile, FolderNamedInJapanese) {
    const fs::path folder = dir_ / u8"設定 テスト";
    fs::create_directories(folder);
    // The path is handed over as UTF-8 bytes. path::string() would convert to the system's code
    // page on Windows, which may not hold these characters, and a u8string does not convert to
    // std::string, so the bytes are copied.
    const std::u8string name = (folder / u8"quernel.ini").u8string();
    const std::string path(name.begin(), name.end());
    SettingsToSave s;
    s.left = 12;
    s.edt1 = u"1,5";
    std::string reason;
    ASSERT_TRUE(writeSettings(path, s, &reason)) << reason;
    EXPECT_TRUE(fs::exists(folder / u8"quernel.ini"));
    const auto back = readSettings(path);
    EXPECT_EQ(back.left, 12);
    EXPECT_EQ(back.edt1, u"1,5");
}

// Takes WithParamInterface instead of TestWithParam because SettingsFile already derives from
// Test; a second Test base would make the class ambiguous.
class Edt1RoundTrip : public SettingsFile, public ::testing::WithParamInterface<const char*> {};

TEST_P(Edt1RoundTrip, ComesBackExactly) {
    SettingsToSave s;
    s.edt1 = fromUtf8(GetParam());
    std::string reason;
    ASSERT_TRUE(writeSettings(path_, s, &reason)) << reason;
    EXPECT_EQ(toUtf8(readSettings(path_).edt1), GetParam()) << fileText();
    // The line must stay one line that no other key can be read out of.
    const auto back = readSettings(path_);
    // The default SettingsToSave writes Left as 0, so 0 is expected here and not an absent value.
    // Another number would mean that part of edt1 had been read as a key.
    EXPECT_EQ(back.left, 0);
    EXPECT_FALSE(back.chk2);
}

// Many of these would change if written bare, given how the reader trims and unquotes: " lead"
// would lose its blank and 'q' its quotes. Others look like syntax, such as ;x, =x= and [MorvQRN],
// or hold lone and doubled quotes that a careless quoting would pair wrongly.
INSTANTIATE_TEST_SUITE_P(NastyValues, Edt1RoundTrip,
                         ::testing::Values("", "0.1", "abc", "1,5", "a;b", ";x", "#x", "\"q\"",
                                           "'q'", "\"", "\"\"", "\"a", "a\"", "'a\"", " lead",
                                           "trail ", "  ", "\t1\t", "=x=", "[MorvQRN]",
                                           "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "a\\b", "<<<END",
                                           "%TEMP%", "\"\" x \"\"", "\xF0\x9F\x98\x80",
                                           "\xE3\x80\x80\xE5\x85\xA8\xE3\x80\x80"));

TEST_F(SettingsFile, LineBreaksCannotInjectKeys) {
    SettingsToSave s;
    s.edt1 = u"1\nchk2=1\r\nLeft=999";
    ASSERT_TRUE(writeSettings(path_, s));
    const auto back = readSettings(path_);
    EXPECT_FALSE(back.chk2);
    EXPECT_EQ(back.left, 0);
    // Each CR and each LF becomes one space, so the LF leaves one and the CR LF leaves two. The
    // text stays on the edt1 line, and chk2 and Left keep the values that were saved.
    EXPECT_EQ(back.edt1, u"1 chk2=1  Left=999");
}

TEST_F(SettingsFile, FolderThatDoesNotExistFailsWithAReason) {
    const std::string path = (dir_ / "missing" / "quernel.ini").string();
    std::string reason;
    // Starts as true so that the check below fails unless the call really returned false. The
    // writer does not create the missing folder.
    bool ok = true;
    EXPECT_NO_THROW(ok = writeSettings(path, SettingsToSave{}, &reason));
    EXPECT_FALSE(ok);
    EXPECT_NE(reason.find("quernel.ini"), std::string::npos) << reason;
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_FALSE(writeSettings(path, SettingsToSave{}));  // no reason wanted: still no throw
}

TEST_F(SettingsFile, ParentThatIsAFileFails) {
    writeFile("[MorvQRN]\nLeft=1\n");
    std::string reason;
    // Uses the settings file itself as if it were a folder, so the path can never be opened.
    EXPECT_FALSE(writeSettings(path_ + "/x.ini", SettingsToSave{}, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(readSettings(path_).left, 1);  // untouched
}

TEST_F(SettingsFile, ReadOnlyFolderFailsAndKeepsTheFile) {
    writeFile("[MorvQRN]\nLeft=1\n");
    // Both are locked: with a writable file the save would succeed in place, as
    // ReadOnlyFolderWithWritableFileRewritesTheFile shows.
    fs::permissions(path_, fs::perms::owner_read, fs::perm_options::replace);
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    // Permission bits do not hold back root, for whom the save would succeed and the test fail for
    // no fault of the writer.
    if (::access(dir_.string().c_str(), W_OK) == 0 || ::access(path_.c_str(), W_OK) == 0)
        GTEST_SKIP() << "this user may write anywhere (root)";
    std::string reason;
    EXPECT_FALSE(writeSettings(path_, SettingsToSave{}, &reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(readSettings(path_).left, 1);
}

TEST(SettingsWrite, FolderNotEvenRootMayWriteFails) {
    // On Linux the kernel refuses new files here even to root, so this covers the failing write
    // where the permission test has to skip itself.
    const fs::path sys = "/sys";
    if (!fs::is_directory(sys)) GTEST_SKIP() << "no /sys here";
    std::string reason;
    bool ok = true;
    EXPECT_NO_THROW(ok = writeSettings((sys / "quernel-settings-test.ini").string(),
                                       SettingsToSave{}, &reason));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(reason.empty());
}

TEST_F(SettingsFile, ReadOnlyFolderWithWritableFileRewritesTheFile) {
    writeFile("[MorvQRN]\nLeft=1\n");
    // No new file can be created in the folder now, so a save that only knew how to write a
    // temporary file and rename it would fail; the existing file has to be rewritten in place.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    SettingsToSave s;
    s.left = 2;
    std::string reason;
    EXPECT_TRUE(writeSettings(path_, s, &reason)) << reason;
    EXPECT_EQ(readSettings(path_).left, 2);
}

// Width and Height are read as the window's size; an older file without them reads as it did.
TEST_F(SettingsFile, WindowSizeIsReadWhenGivenAndSensible) {
    // A size of 0 or less counts as not given instead of being clamped as LogShare is. The two are
    // judged separately: an unreadable Width still leaves Height at 300. 0x190 is 400.
    const struct {
        const char* file;
        std::optional<std::int32_t> width, height;
    } cases[] = {
        {"[MorvQRN]\nLeft=1\nTop=2\n", std::nullopt, std::nullopt},
        {"[MorvQRN]\nWidth=700\nHeight=0x190\n", 700, 400},
        {"[MorvQRN]\nWidth=0\nHeight=-5\n", std::nullopt, std::nullopt},
        {"[MorvQRN]\nWidth=wide\nHeight=300\n", std::nullopt, 300},
    };
    for (const auto& c : cases) {
        writeFile(c.file);
        const StoredSettings s = readSettings(path_);
        EXPECT_EQ(s.width, c.width) << c.file;
        EXPECT_EQ(s.height, c.height) << c.file;
    }
    writeFile("[MorvQRN]\nLeft=1\nTop=2\n");
    EXPECT_EQ(readSettings(path_).left, 1);
    EXPECT_EQ(readSettings(path_).top, 2);
}

// A settings file kept elsewhere and linked beside the program stays linked, and the linked
// file gets the values.
TEST_F(SettingsFile, ALinkedFileStaysALinkAndGetsTheValues) {
    const fs::path real = dir_ / "kept" / "quernel.ini";
    fs::create_directories(real.parent_path());
    spit(real, "[MorvQRN]\nLeft=1\n");
    std::error_code ec;
    // A link cannot be created where a file exists. Having nothing to remove is no error, and ec
    // is set afresh by the next call.
    fs::remove(path_, ec);
    fs::create_symlink(real, path_, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    SettingsToSave s;
    s.left = 77;
    std::string reason;
    ASSERT_TRUE(writeSettings(path_, s, &reason)) << reason;
    // Renaming a new file over path_ would replace the link with a plain file and leave the linked
    // one stale. Hence both checks, the second reading the target by its own path.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(readSettings(real.string()).left, 77);
}

TEST_F(SettingsFile, TheUserIsToldInJapaneseWhatWasNotSaved) {
    const std::string path = (dir_ / "missing" / "quernel.ini").string();
    std::error_code error;
    // Passes no reason but asks for the error code, so either can be had without the other.
    ASSERT_FALSE(writeSettings(path, SettingsToSave{}, nullptr, &error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    const std::string message = toUtf8(settingsNotSavedMessage(path, error));
    // The message must begin with the headline, then the path, then the cause in words chosen from
    // the error code, each on its own line.
    EXPECT_EQ(
        message.rfind("設定を保存できませんでした。\n" + path + "\nフォルダーがありません。", 0),
        0u)
        << message;
    EXPECT_NE(message.find("次に起動したときには元に戻ります"), std::string::npos);
    // A made-up code reaches the wording for denied permission without needing a write that fails
    // that way.
    EXPECT_NE(toUtf8(settingsNotSavedMessage(path, make_error_code(std::errc::permission_denied)))
                  .find("書き込みが許可されていません"),
              std::string::npos);
}

TEST_F(SettingsFile, PathThatIsAFolderFails) {
    std::string reason;
    EXPECT_FALSE(writeSettings(dir_.string(), SettingsToSave{}, &reason));
    EXPECT_FALSE(reason.empty());
    expectDefaults(readSettings(dir_.string()));
}

// ---- path and placement ------------------------------------------------------------------

TEST(SettingsPath, ReplacesOrAppendsTheExtension) {
    // Only a dot in the last part of the path counts, so my.app keeps its name, and only the last
    // extension is replaced: q.tar.gz becomes q.tar.ini.
    EXPECT_EQ(settingsPathFor("/usr/bin/quernel"), "/usr/bin/quernel.ini");
    EXPECT_EQ(settingsPathFor("/opt/my.app/quernel"), "/opt/my.app/quernel.ini");
    EXPECT_EQ(settingsPathFor("/opt/app/Quernel.exe"), "/opt/app/Quernel.ini");
    EXPECT_EQ(settingsPathFor("/x/q.tar.gz"), "/x/q.tar.ini");
    EXPECT_EQ(settingsPathFor("quernel"), "quernel.ini");
}

struct PlaceCase {
    const char* name;
    // Each may be absent on its own; the absent one is centred while the other is kept, as
    // OnlyLeftSaved shows.
    std::optional<std::int32_t> left, top;
    std::int32_t screenW, screenH, winW, winH;
    WindowPosition expected;
};

void PrintTo(const PlaceCase& c, std::ostream* os) {
    *os << c.name;
}

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, CentresAndPullsBack) {
    const auto& c = GetParam();
    EXPECT_EQ(placeWindow(c.left, c.top, c.screenW, c.screenH, c.winW, c.winH), c.expected);
}

// The largest left is screen minus window, 1920 - 651 = 1269, and centring halves that to 634; for
// the top, 1080 - 388 = 692 gives 346. Saved values are limited only on the right and bottom, so
// -300 stays. For the wide window 800 - 803 = -3 is the limit, and the halved value is pulled down
// to it. kMax must come out as 1269, which adding the window's width to it first would spoil by
// overflowing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlaceCase{"CentredWhenNothingSaved", {}, {}, 1920, 1080, 651, 388, {634, 346}},
        PlaceCase{"SavedInside", 10, 20, 1920, 1080, 651, 388, {10, 20}},
        PlaceCase{"RightEdgeExactlyFits", 1269, 692, 1920, 1080, 651, 388, {1269, 692}},
        PlaceCase{"PulledBackFromTheRight", 2500, 20, 1920, 1080, 651, 388, {1269, 20}},
        PlaceCase{"PulledBackFromTheBottom", 10, 900, 1920, 1080, 651, 388, {10, 692}},
        PlaceCase{"NegativeKept", -300, -50, 1920, 1080, 651, 388, {-300, -50}},
        PlaceCase{"OnlyLeftSaved", 5, {}, 1920, 1080, 651, 388, {5, 346}},
        // A window larger than the screen: centred off the left edge, then pulled back.
        PlaceCase{"WindowWiderThanScreen", {}, {}, 800, 600, 803, 401, {-3, 99}},
        PlaceCase{"ExtremesDoNotOverflow", kMax, kMin, 1920, 1080, 651, 388, {1269, kMin}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quernel
