#include "common/file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

namespace quernel {

namespace {

namespace fs = std::filesystem;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::FILE* openFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
    const std::string narrow(mode);
    return _wfopen(path.c_str(), std::wstring(narrow.begin(), narrow.end()).c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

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
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() &&
                         std::fflush(f.get()) == 0;
    const int writeErr = errno;
    errno = 0;
    const bool closed = std::fclose(f.release()) == 0;
    if (!written) return failErrno(failure, FileFailure::Write, writeErr);
    if (!closed) return failErrno(failure, FileFailure::Write, errno);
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
    std::error_code ec;
    const fs::path file = pathFromUtf8(path);
    if (fs::is_directory(file, ec)) {
        fail(failure, FileFailure::Open, std::make_error_code(std::errc::is_a_directory));
        return std::nullopt;
    }
    errno = 0;
    const FileHandle f(openFile(file, "rb"));
    if (!f) {
        failErrno(failure, FileFailure::Open, errno);
        return std::nullopt;
    }
    std::string bytes;
    char buffer[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0)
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
    const fs::path target = pathFromUtf8(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device random;
    fs::path temp;
    FileHandle f;
    int err = 0;
    // "x": never an existing file, so that two writers cannot share a temporary name.
    for (int attempt = 0; attempt < 16 && !f; ++attempt) {
        temp = dir;
        temp /= u8".";
        temp += target.filename();
        temp += ".tmp" + std::to_string(random() % 1000000);
        errno = 0;
        f.reset(openFile(temp, "wbx"));
        err = errno;
        if (!f && err != EEXIST) break;
    }
    if (!f) return failErrno(failure, FileFailure::Open, err);

    std::error_code ec;
    if (writeAndClose(std::move(f), bytes, failure)) {
        const fs::file_status old = fs::status(target, ec);
        if (!ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);
        fs::rename(temp, target, ec);
        if (!ec) return true;
        fail(failure, FileFailure::Rename, ec);
    }
    fs::remove(temp, ec);
    return false;
}

}  // namespace quernel
