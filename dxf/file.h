// A DXF file as the reader leaves it and the writer takes it: its group pairs, the bytes it was
// read from, and the file-level facts the writer needs to send it out as it came in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quernel::dxf {

inline constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);

// A file that cannot be read or written. For a malformed file the message starts with the
// line number ("line 123: group code expected, found 'abc'").
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One group pair as it stands in the file: the code and the value line's bytes (no line end).
// `source` is the offset of its code line in the file's source, so that a pair whose value is
// unchanged goes out with its exact spacing and line ends; kNoSource for a pair made by the
// program.
struct Group {
    int code = 0;
    std::string value;
    std::size_t source = kNoSource;
};

// The file-level facts the reader found and the writer needs.
struct Header {
    std::string acadVersion;       // $ACADVER, e.g. "AC1009", "AC1032"; empty when absent
    std::string codePage;          // $DWGCODEPAGE, e.g. "ANSI_932"; empty when absent
    bool utf8 = false;             // AC1021 and later store strings as UTF-8
    std::string lineEnd = "\r\n";  // the line end the file used
    bool byteOrderMark = false;    // the file began with a UTF-8 byte order mark
    bool paddedCodes = false;      // group codes right-aligned in three columns ("  0", " 10")
    std::uint64_t handleSeed = 0;  // $HANDSEED as read; 0 when absent
};

// The bytes a file was read from.
class Source {
  public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // The bytes from `begin` on: at least `count` of them, fewer only at the end. Valid until the
    // next read from this source. Error when they cannot be had any more (the file they are
    // read from again was changed since).
    virtual std::string_view read(std::uint64_t begin, std::size_t count) const = 0;
    // Throws Error when the bytes are no longer those that were read (a file changed since).
    virtual void checkUnchanged() const {}
};

// Bytes held in memory.
class BytesSource : public Source {
  public:
    explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::string_view read(std::uint64_t begin, std::size_t) const override {
        return begin >= bytes_.size() ? std::string_view() : std::string_view(bytes_).substr(begin);
    }

  private:
    std::string bytes_;
};

// Everything of a file but its entities: what the reader found around them and the writer
// sends out around them.
struct FileFrame {
    Header header;
    // The bytes the file was read from (shared by copies); null for a drawing made in code.
    std::shared_ptr<const Source> source;
    // Everything of the file before the ENTITIES section's entities, and everything after them,
    // as group pairs.
    std::vector<Group> before;
    std::vector<Group> after;
    // Whatever follows the EOF marker, kept as it was: harmless to the programs that read the
    // file, and not ours to drop.
    std::string trailer;
};

}  // namespace quernel::dxf
