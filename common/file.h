// Whole files in one call. The file is held by a handle that is closed on every way out, an
// exception (such as running out of memory while reading) included.
#pragma once

#include <filesystem>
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
// file's permissions carry over. On failure the new file is removed and the old one stays.
bool replaceWholeFile(const std::string& path, std::string_view bytes,
                      FileFailure* failure = nullptr);

}  // namespace quernel
