/*
 * Reads, writes and replaces whole files, and reads one kept open at any offset. Failures go into
 * an optional FileFailure as a step and an error code, while the return value alone tells success.
 * A FileReplacement must go through open(), write() and commit() in that order; its temp path is
 * non-empty just as long as there is a new file to clean up. ReadOnlyFile has one implementation
 * for Windows, on a C stream, and one for POSIX, on a descriptor; both remember size and
 * modification time from the opening.
 */
#include "common/file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#ifdef _WIN32
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quernel {

namespace {

namespace fs = std::filesystem;

// The result of fclose is lost here, so written files are closed through writeAndClose, which does
// look at it.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::FILE* openFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
    // Widening char by char is enough because the modes are plain ASCII.
    const std::string narrow(mode);
    return _wfopen(path.c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Returns false in every case, so that a caller can report and return in one statement.
bool fail(FileFailure* failure, FileFailure::Step step, std::error_code error) {
    if (failure) *failure = FileFailure{step, error};
    return false;
}

bool failErrno(FileFailure* failure, FileFailure::Step step, int err) {
    // A failing C library call that leaves errno at 0 still reports an error.
    return fail(failure, step, std::error_code(err != 0 ? err : EIO, std::generic_category()));
}

// Writes and closes; false with the failure when any byte or the close fails.
bool writeAndClose(FileHandle f, std::string_view bytes, FileFailure* failure) {
    // errno is cleared before each step so that a value left by an earlier call is not taken for
    // this one's error.
    errno = 0;
    // An empty view may hold no buffer at all, which fwrite must not be given.
    const bool written =
        (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size()) &&
        std::fflush(f.get()) == 0;
    // Saved now, because the close below may change errno.
    const int writeErr = errno;
    errno = 0;
    // release() gives up ownership first; otherwise the handle would close the stream a second
    // time.
    const bool closed = std::fclose(f.release()) == 0;
    if (!written) return failErrno(failure, FileFailure::Write, writeErr);
    if (!closed) return failErrno(failure, FileFailure::Write, errno);
    return true;
}

// A folder opens on some systems but cannot be read as a file.
bool isFolder(const std::string& path, FileFailure* failure) {
    // An error in the query counts as "not a folder": for a missing file, say, the open that
    // follows then reports the real cause.
    std::error_code ec;
    if (!fs::is_directory(pathFromUtf8(path), ec)) return false;
    fail(failure, FileFailure::Open, std::make_error_code(std::errc::is_a_directory));
    return true;
}

}  // namespace

fs::path pathFromUtf8(std::string_view utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::optional<std::string> readWholeFile(const std::string& path, FileFailure* failure) {
    if (isFolder(path, failure)) return std::nullopt;
    const fs::path file = pathFromUtf8(path);
    errno = 0;
    const FileHandle f(openFile(file, "rb"));
    if (!f) {
        failErrno(failure, FileFailure::Open, errno);
        return std::nullopt;
    }
    // One read into a buffer of the file's size: a large file is not copied again and again
    // while its buffer grows. What the file gained meanwhile is read on.
    std::error_code ec;
    const std::uintmax_t expected = fs::file_size(file, ec);
    std::string bytes;
    // With a size of 0 or an error the loop below does all the reading; files under Linux's /proc,
    // for example, report 0 yet have contents.
    if (!ec && expected > 0) {
        bytes.resize(static_cast<std::size_t>(expected));
        // The second resize cuts the buffer to what was really read, in case the file shrank after
        // its size was taken.
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
    }
    char buffer[1 << 16];
    std::size_t n = 0;
    while (std::ferror(f.get()) == 0 && (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
        bytes.append(buffer, n);
    if (std::ferror(f.get()) != 0) {
        failErrno(failure, FileFailure::Read, errno);
        return std::nullopt;
    }
    return bytes;
}

bool writeWholeFile(const std::string& path, std::string_view bytes, FileFailure* failure) {
    errno = 0;
    FileHandle f(openFile(pathFromUtf8(path), "wb"));
    if (!f) return failErrno(failure, FileFailure::Open, errno);
    return writeAndClose(std::move(f), bytes, failure);
}

bool replaceWholeFile(const std::string& path, std::string_view bytes, FileFailure* failure) {
    FileReplacement replacement(path);
    // The first step that fails ends the chain, and the destructor removes whatever new file is
    // left.
    return replacement.open(failure) && replacement.write(bytes, failure) &&
           replacement.commit(failure);
}

// ---- FileReplacement -------------------------------------------------------------------------

struct FileReplacement::Impl {
    fs::path target;
    fs::path temp;
    FileHandle file;
};

FileReplacement::FileReplacement(std::string path) : impl_(std::make_unique<Impl>()) {
    impl_->target = pathFromUtf8(path);
    // A symbolic link stays one: the file it leads to is replaced, beside that file, instead of
    // the link being replaced by a file of its own while the linked file keeps its old contents.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(impl_->target, ec))) {
        fs::path linked = fs::weakly_canonical(impl_->target, ec);
        // When resolving fails or still yields a link, the target stays the path as given.
        if (!ec && !fs::is_symlink(fs::symlink_status(linked, ec)))
            impl_->target = std::move(linked);
    }
}

FileReplacement::~FileReplacement() {
    discard();
}

void FileReplacement::discard() {
    if (impl_->temp.empty()) return;
    // Closed before the removal, since Windows does not remove a file that this stream still holds
    // open.
    impl_->file.reset();
    std::error_code ec;
    fs::remove(impl_->temp, ec);
    impl_->temp.clear();
}

bool FileReplacement::open(FileFailure* failure) {
    // Opening again drops an unfinished new file and starts over.
    discard();
    const fs::path& target = impl_->target;
    // The new file goes into the target's own folder, because a rename cannot cross file systems.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    int err = 0;
    // "x": never an existing file, so that two writers cannot share a temporary name.
    for (int attempt = 0; attempt < 16 && !impl_->file; ++attempt) {
        // For dir/plan.txt this builds a name such as dir/.plan.txt.tmp4711.
        fs::path temp = dir;
        temp /= u8".";
        temp += target.filename();
        temp += ".tmp" + std::to_string(random() % 1000000);
        errno = 0;
        impl_->file.reset(openFile(temp, "wbx"));
        err = errno;
        if (impl_->file) impl_->temp = temp;
        // Only a name already taken is worth another try; a missing folder or a lack of rights
        // would fail the same way 16 times.
        if (!impl_->file && err != EEXIST) break;
    }
    if (!impl_->file) return failErrno(failure, FileFailure::Open, err);
    return true;
}

bool FileReplacement::write(std::string_view bytes, FileFailure* failure) {
    if (!impl_->file)
        return fail(failure, FileFailure::Write,
                    std::make_error_code(std::errc::bad_file_descriptor));
    errno = 0;
    // Success may mean only that the bytes reached the stream's buffer; a full disk can show as
    // late as the flush in commit().
    if (std::fwrite(bytes.data(), 1, bytes.size(), impl_->file.get()) == bytes.size()) return true;
    failErrno(failure, FileFailure::Write, errno);
    // After a failed write the replacement is over: further calls to write() or commit() report a
    // bad file descriptor until open() is called again.
    discard();
    return false;
}

bool FileReplacement::commit(FileFailure* failure) {
    if (!impl_->file)
        return fail(failure, FileFailure::Write,
                    std::make_error_code(std::errc::bad_file_descriptor));
    // The empty view adds no bytes, so this just flushes and closes. It has to come before the
    // rename, so that the target's name never leads to contents still in a buffer.
    if (!writeAndClose(std::move(impl_->file), {}, failure)) {
        discard();
        return false;
    }
    std::error_code ec;
    const fs::file_status old = fs::status(impl_->target, ec);
    // Set while the file still has its temporary name, so that it takes the target's place with
    // the old permissions. A target that does not exist yet has none to pass on.
    if (!ec && fs::exists(old)) fs::permissions(impl_->temp, old.permissions(), ec);
    fs::rename(impl_->temp, impl_->target, ec);
    if (ec) {
        fail(failure, FileFailure::Rename, ec);
        discard();
        return false;
    }
    // The file now belongs to the target; with temp empty, the destructor leaves it alone.
    impl_->temp.clear();
    return true;
}

// ---- ReadOnlyFile ----------------------------------------------------------------------------

#ifdef _WIN32
struct ReadOnlyFile::Handle {
    FileHandle file;
};

namespace {
bool statOf(std::FILE* f, std::uint64_t& size, std::int64_t& mtime) {
    struct _stat64 st {};
    if (_fstat64(_fileno(f), &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    // Whole seconds brought to nanoseconds, the unit of mtime_.
    mtime = static_cast<std::int64_t>(st.st_mtime) * 1000000000;
    return true;
}
}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::open(const std::string& path, FileFailure* failure) {
    if (isFolder(path, failure)) return nullptr;
    errno = 0;
    auto handle = std::make_unique<Handle>();
    handle->file.reset(openFile(pathFromUtf8(path), "rb"));
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    if (!handle->file || !statOf(handle->file.get(), size, mtime)) {
        failErrno(failure, FileFailure::Open, errno);
        return nullptr;
    }
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(std::move(handle), size, mtime));
}

std::optional<std::size_t> ReadOnlyFile::readAt(std::uint64_t offset, char* out, std::size_t count,
                                                FileFailure* failure) const {
    std::FILE* f = handle_->file.get();
    errno = 0;
    // The stream has a single position, which the previous read moved, so each call seeks first.
    if (_fseeki64(f, static_cast<__int64>(offset), SEEK_SET) != 0) {
        failErrno(failure, FileFailure::Read, errno);
        return std::nullopt;
    }
    const std::size_t n = std::fread(out, 1, count, f);
    if (n < count && std::ferror(f) != 0) {
        failErrno(failure, FileFailure::Read, errno);
        // The error flag would otherwise stay set and make a later short read at the end of the
        // file look like a failure.
        std::clearerr(f);
        return std::nullopt;
    }
    return n;
}

bool ReadOnlyFile::unchanged() const {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    return statOf(handle_->file.get(), size, mtime) && size == size_ && mtime == mtime_;
}
#else
struct ReadOnlyFile::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {
bool statOf(int fd, std::uint64_t& size, std::int64_t& mtime) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    // 5 seconds and 250 nanoseconds become 5000000250.
    mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}
}  // namespace

std::unique_ptr<ReadOnlyFile> ReadOnlyFile::open(const std::string& path, FileFailure* failure) {
    if (isFolder(path, failure)) return nullptr;
    auto handle = std::make_unique<Handle>();
    errno = 0;
    handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    // If only the stat fails, Handle's destructor closes the descriptor on return.
    if (handle->fd < 0 || !statOf(handle->fd, size, mtime)) {
        failErrno(failure, FileFailure::Open, errno);
        return nullptr;
    }
    return std::unique_ptr<ReadOnlyFile>(new ReadOnlyFile(std::move(handle), size, mtime));
}

std::optional<std::size_t> ReadOnlyFile::readAt(std::uint64_t offset, char* out, std::size_t count,
                                                FileFailure* failure) const {
    std::size_t got = 0;
    while (got < count) {
        // pread may deliver less than asked before the end of the file, hence the loop; it takes
        // its own offset and leaves the descriptor's position alone.
        const ssize_t n =
            ::pread(handle_->fd, out + got, count - got, static_cast<off_t>(offset + got));
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the call before it read anything, so the same range is asked
            // for again.
            if (errno == EINTR) continue;
            failErrno(failure, FileFailure::Read, errno);
            return std::nullopt;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Asks the open descriptor, not the path: another file renamed over the path does not count as a
// change, since the one held open is still the old one.
bool ReadOnlyFile::unchanged() const {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    return statOf(handle_->fd, size, mtime) && size == size_ && mtime == mtime_;
}
#endif

ReadOnlyFile::ReadOnlyFile(std::unique_ptr<Handle> handle, std::uint64_t size, std::int64_t mtime)
    : handle_(std::move(handle)), size_(size), mtime_(mtime) {}

// Defined here because unique_ptr can destroy a Handle only where that type is complete.
ReadOnlyFile::~ReadOnlyFile() = default;

}  // namespace quernel
