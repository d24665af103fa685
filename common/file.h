// Whole files in one call. The file is held by a handle that is closed on every way out, an
// exception (such as running out of memory while reading) included.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quernel {

// Why a whole-file operation failed: the step and the system's error.
struct FileFailure {
    enum Step { Open, Read, Write, Rename };
    Step step = Open;
    std::error_code error;
    std::string message() const { return error.message(); }
};

// Paths are UTF-8 strings on every system. Windows' C library and std::filesystem would read a
// narrow path in the ANSI code page, where a folder named in Japanese (a user's desktop, say)
// may not survive; these go through the path's UTF-16 form there.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// The file's bytes; nothing when it cannot be opened (a folder cannot) or read.
std::optional<std::string> readWholeFile(const std::string& path, FileFailure* failure = nullptr);

// Writes bytes as the whole file where it is: made when missing, emptied first otherwise.
bool writeWholeFile(const std::string& path, std::string_view bytes,
                    FileFailure* failure = nullptr);

// Replaces the file by one holding bytes: a new file of a fresh name beside it is written
// completely and then renamed over it, so that a failure never leaves half a file; the old
// file's permissions carry over. A symbolic link stays a link: the file it leads to is the one
// replaced. On failure the new file is removed and the old one stays.
bool replaceWholeFile(const std::string& path, std::string_view bytes,
                      FileFailure* failure = nullptr);

// The same replacement for contents made piece by piece, so that they need not be held whole:
// the pieces go to the new file, and commit() renames it over the old one. Without a commit
// (a failure, or the object destroyed early) the new file is removed and the old one stays.
class FileReplacement {
  public:
    explicit FileReplacement(std::string path);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the new file; false (with the failure) when it cannot be made.
    bool open(FileFailure* failure = nullptr);
    bool write(std::string_view bytes, FileFailure* failure = nullptr);
    bool commit(FileFailure* failure = nullptr);

  private:
    void discard();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A file kept open to be read at any offset, for a reader that goes back to the file instead of
// holding its bytes; it tells when the file was changed under it.
class ReadOnlyFile {
  public:
    // Null (with the failure) when the file cannot be opened; a folder cannot.
    static std::unique_ptr<ReadOnlyFile> open(const std::string& path,
                                              FileFailure* failure = nullptr);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // The size when it was opened.
    std::uint64_t size() const { return size_; }
    // Up to `count` bytes from `offset` on into `out`: how many were read, fewer only at the end
    // of the file; nothing (with the failure) when reading fails.
    std::optional<std::size_t> readAt(std::uint64_t offset, char* out, std::size_t count,
                                      FileFailure* failure = nullptr) const;
    // False once the file's size or modification time differ from those it had when opened.
    bool unchanged() const;

    // Whether a file that is held open can be replaced (renamed over) meanwhile; Windows
    // refuses it.
    static constexpr bool kReplaceableWhileOpen =
#ifdef _WIN32
        false;
#else
        true;
#endif

  private:
    struct Handle;
    ReadOnlyFile(std::unique_ptr<Handle> handle, std::uint64_t size, std::int64_t mtime);
    std::unique_ptr<Handle> handle_;
    std::uint64_t size_;
    std::int64_t mtime_;  // nanoseconds
};

}  // namespace quernel
