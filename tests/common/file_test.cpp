// Whole-file reading and writing: contents, failures and their step, and that the file's handle
// never outlives the call.
#include "common/file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "tests/common/file_bytes.h"
#include "tests/common/test_folder.h"

namespace {

// Allocations larger than this throw std::bad_alloc, so that a test can run out of memory in
// the middle of a read.
std::atomic<std::size_t> failAllocationsAbove{static_cast<std::size_t>(-1)};

}  // namespace

// They pair malloc with free among themselves, which GCC cannot tell from its view of the
// replaced operators.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (size > failAllocationsAbove.load()) throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace quernel {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

class WholeFile : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = testing::freshTestFolder("quernel_file_"); }
    void TearDown() override { testing::removeTestFolder(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::size_t entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

// Whether the process still holds a handle on the file: on Linux, an open descriptor that names
// it; elsewhere (Windows), whether it can be deleted, which an open handle prevents.
bool fileIsOpen(const std::string& p) {
#ifdef __linux__
    std::error_code ec;
    const fs::path wanted = fs::canonical(p, ec);
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        if (fs::read_symlink(fd.path(), ec) == wanted) return true;
    }
    return false;
#else
    std::error_code ec;
    const std::string moved = p + ".moved";
    fs::rename(p, moved, ec);
    if (ec) return true;
    fs::rename(moved, p, ec);
    return false;
#endif
}

TEST_F(WholeFile, ReadsEveryByte) {
    std::string bytes(200000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    spit(path("a.bin"), bytes);
    EXPECT_EQ(readWholeFile(path("a.bin")), bytes);
    spit(path("empty"), "");
    EXPECT_EQ(readWholeFile(path("empty")), std::string());
}

TEST_F(WholeFile, ReadFailuresSayWhy) {
    FileFailure failure;
    EXPECT_EQ(readWholeFile(path("missing"), &failure), std::nullopt);
    EXPECT_EQ(failure.step, FileFailure::Open);
    EXPECT_EQ(failure.error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(failure.message().empty());

    failure = {};
    EXPECT_EQ(readWholeFile(dir_.string(), &failure), std::nullopt);
    EXPECT_EQ(failure.step, FileFailure::Open);
    EXPECT_EQ(failure.error, std::errc::is_a_directory);
}

TEST_F(WholeFile, RunningOutOfMemoryWhileReadingClosesTheFile) {
    const std::string p = path("big");
    spit(p, std::string(4 << 20, 'x'));
    failAllocationsAbove = 1 << 20;
    EXPECT_THROW(readWholeFile(p), std::bad_alloc);
    failAllocationsAbove = static_cast<std::size_t>(-1);
    EXPECT_FALSE(fileIsOpen(p));
}

TEST_F(WholeFile, WriteMakesOrEmptiesTheFile) {
    const std::string p = path("w");
    ASSERT_TRUE(writeWholeFile(p, "first, longer"));
    ASSERT_TRUE(writeWholeFile(p, "second"));
    EXPECT_EQ(slurp(p), "second");
    FileFailure failure;
    EXPECT_FALSE(writeWholeFile(path("no/such/folder"), "x", &failure));
    EXPECT_EQ(failure.step, FileFailure::Open);
}

TEST_F(WholeFile, ReplaceLeavesOnlyTheNewFileWithTheOldPermissions) {
    const std::string p = path("r");
    spit(p, "old contents");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::perms before = fs::status(p).permissions();
    ASSERT_TRUE(replaceWholeFile(p, "new"));
    EXPECT_EQ(slurp(p), "new");
    EXPECT_EQ(fs::status(p).permissions(), before);
    EXPECT_EQ(entries(), 1u);
    // A file that did not exist is made.
    ASSERT_TRUE(replaceWholeFile(path("fresh"), "made"));
    EXPECT_EQ(slurp(path("fresh")), "made");
}

// A file reached through a symbolic link (a settings file kept elsewhere, linked beside the
// program) is replaced where it lies; the link stays a link, also through a chain of them.
TEST_F(WholeFile, ReplaceThroughASymbolicLinkKeepsTheLink) {
    fs::create_directory(path("elsewhere"));
    const std::string real = path("elsewhere/real.ini");
    spit(real, "old");
    std::error_code ec;
    fs::create_symlink(fs::path("elsewhere") / "real.ini", path("link.ini"), ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    fs::create_symlink("link.ini", path("chain.ini"));
    for (const char* name : {"link.ini", "chain.ini"}) {
        const std::string written = std::string("through ") + name;
        ASSERT_TRUE(replaceWholeFile(path(name), written));
        EXPECT_TRUE(fs::is_symlink(path(name))) << name;
        EXPECT_EQ(slurp(real), written);
        EXPECT_EQ(slurp(path(name)), written);
    }
    EXPECT_EQ(entries(), 3u);  // no temporary file left anywhere
    EXPECT_EQ(std::distance(fs::directory_iterator(path("elsewhere")), fs::directory_iterator()),
              1);
}

TEST_F(WholeFile, ReplaceThatCannotRenameKeepsTheOldFileAndLeavesNoTrace) {
    // A folder in the file's place cannot be replaced by a file.
    const std::string p = path("taken");
    fs::create_directories(fs::path(p) / "inside");
    FileFailure failure;
    EXPECT_FALSE(replaceWholeFile(p, "x", &failure));
    EXPECT_EQ(failure.step, FileFailure::Rename);
    EXPECT_TRUE(fs::is_directory(p));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(WholeFile, ReplacementInPiecesTakesThePlaceOnlyWhenCommitted) {
    const std::string p = path("r");
    spit(p, "old");
    {
        FileReplacement r(p);
        ASSERT_TRUE(r.open());
        ASSERT_TRUE(r.write("first "));
        ASSERT_TRUE(r.write("second"));
        EXPECT_EQ(slurp(p), "old");
    }  // no commit
    EXPECT_EQ(slurp(p), "old");
    EXPECT_EQ(entries(), 1u);

    FileReplacement r(p);
    ASSERT_TRUE(r.open());
    ASSERT_TRUE(r.write("first "));
    ASSERT_TRUE(r.write("second"));
    ASSERT_TRUE(r.commit());
    EXPECT_EQ(slurp(p), "first second");
    EXPECT_EQ(entries(), 1u);

    FileReplacement nowhere(path("no/such/folder/x"));
    FileFailure failure;
    EXPECT_FALSE(nowhere.open(&failure));
    EXPECT_EQ(failure.step, FileFailure::Open);
    EXPECT_FALSE(nowhere.write("x", &failure));
    EXPECT_FALSE(nowhere.commit(&failure));
}

TEST_F(WholeFile, ReadOnlyFileReadsAtAnyOffsetAndNoticesChanges) {
    const std::string p = path("ro");
    spit(p, "0123456789");
    const std::unique_ptr<ReadOnlyFile> f = ReadOnlyFile::open(p);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size(), 10u);
    char buf[8] = {};
    EXPECT_EQ(f->readAt(3, buf, 4), std::optional<std::size_t>(4));
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(f->readAt(8, buf, 8), std::optional<std::size_t>(2));  // the end
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(f->readAt(20, buf, 8), std::optional<std::size_t>(0));
    EXPECT_TRUE(f->unchanged());
    spit(p, "01234");
    EXPECT_FALSE(f->unchanged());

    FileFailure failure;
    EXPECT_EQ(ReadOnlyFile::open(path("missing"), &failure), nullptr);
    EXPECT_EQ(failure.error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(ReadOnlyFile::open(dir_.string(), &failure), nullptr);
    EXPECT_EQ(failure.error, std::errc::is_a_directory);
}

// Paths are UTF-8 on every system: a folder named in Japanese is found on Windows too, whose C
// library would read a narrow path in the ANSI code page.
TEST_F(WholeFile, FolderNamedInJapanese) {
    const fs::path folder = dir_ / u8"図面 フォルダー";
    fs::create_directories(folder);
    const std::u8string name = (folder / u8"表.dxf").u8string();
    const std::string p(name.begin(), name.end());
    ASSERT_TRUE(writeWholeFile(p, "first"));
    ASSERT_TRUE(replaceWholeFile(p, "second"));
    EXPECT_EQ(readWholeFile(p), "second");
    const std::unique_ptr<ReadOnlyFile> held = ReadOnlyFile::open(p);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->size(), 6u);
    EXPECT_TRUE(fs::exists(folder / u8"表.dxf"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quernel
