// The simulated CAD's drawing: the entities of a DXF file's ENTITIES section, in file order.
//
// A drawing read from a file keeps the file's bytes (its source) and, for each entity, only
// where its bytes lie, its kind and a few flags; its properties are decoded from those bytes
// when they are asked for, and an entity that is never edited is written back as the bytes it
// came from. A drawing of a million texts thus costs little more than its file. An entity that
// is edited, copied or made in code is held decoded, as an Entity; a text that only gets a new
// string keeps just that string, and goes out as its bytes with the string changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cadlink/text_alignment.h"
#include "common/point.h"
#include "common/text.h"

namespace quernel::cadsim {

inline constexpr std::size_t kNoSource = static_cast<std::size_t>(-1);

// A file that cannot be read or written. For a malformed file the message starts with the
// line number ("line 123: group code expected, found 'abc'").
class DxfError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One group pair as it stands in the file: the code and the value line's bytes (no line end).
// `source` is the offset of its code line in the drawing's source, so that a pair whose value
// is unchanged goes out with its exact spacing and line ends; kNoSource for a pair made by the
// program.
struct Group {
    int code = 0;
    std::string value;
    std::size_t source = kNoSource;
};

enum class EntityKind : std::uint8_t { Line, LwPolyline, Text, Other };

// An entity with its properties decoded: what the drawing hands out to be read or changed, and
// what a drawing made in code is made of.
struct Entity {
    std::string type;  // DXF type name as in the file ("LINE", "LWPOLYLINE", "TEXT", ...)
    EntityKind kind = EntityKind::Other;
    bool erased = false;
    bool paperSpace = false;    // group 67 = 1: not pickable from model space
    bool modified = false;      // a field was changed since reading
    std::int64_t objectId = 0;  // unique in the drawing, above 2^32 as on 64-bit AutoCAD
    std::string handle;         // group 5 (hex), empty when the file has none

    // LINE: start and end point (10/20/30, 11/21/31).
    Point3 start{}, end{};
    // LWPOLYLINE: vertices (10/20), closed flag (70 bit 1), elevation (38).
    std::vector<std::array<double, 2>> vertices;
    bool closed = false;
    double elevation = 0;
    // TEXT: string (1), height (40), rotation in degrees (50), layer (8), first alignment point
    // (10/20/30), second alignment point (11/21/31; present or not), horizontal (72) and
    // vertical (73) justification; the width factor (41) as read, 1 when absent or unusable,
    // for drawing the text (not written back).
    Text text;
    double height = 0;
    double rotation = 0;
    double widthFactor = 1;
    int horizontal = 0;
    int vertical = 0;
    bool hasAlignmentPoint = false;
    Point3 insertion{};
    Point3 alignmentPoint{};
    Text layer;
    // Other entities: their geometry as polylines, for the viewer and window picking ("thin
    // lines").
    std::vector<std::vector<std::array<double, 2>>> outline;

    // The pairs to write the entity from, from the "0 TYPE" pair on; fields above that were
    // changed are written back into them. Empty for an entity read from the file: its pairs are
    // its bytes in the source (Drawing::groups). A copy holds its template's, with the new
    // handle.
    std::vector<Group> groups;
    // The entity's bytes in the drawing's source, written as they are while it is not
    // modified; kNoSource for copies and entities made in code.
    std::size_t rawBegin = kNoSource, rawEnd = kNoSource;

    // AutoCAD's Alignment value (0-14) from the 72/73 groups.
    std::int32_t alignment() const;
};

// The file-level facts the reader found and the writer needs.
struct DrawingHeader {
    std::string acadVersion;       // $ACADVER, e.g. "AC1009", "AC1032"; empty when absent
    std::string codePage;          // $DWGCODEPAGE, e.g. "ANSI_932"; empty when absent
    bool utf8 = false;             // AC1021 and later store strings as UTF-8
    std::string lineEnd = "\r\n";  // the line end the file used
    bool byteOrderMark = false;    // the file began with a UTF-8 byte order mark
    bool paddedCodes = false;      // group codes right-aligned in three columns ("  0", " 10")
    std::uint64_t handleSeed = 0;  // $HANDSEED as read; 0 when absent
};

// The bytes a drawing was read from.
class DrawingSource {
  public:
    virtual ~DrawingSource() = default;
    virtual std::uint64_t size() const = 0;
    // The bytes from `begin` on: at least `count` of them, fewer only at the end. Valid until the
    // next read from this source. DxfError when they cannot be had any more (the file they are
    // read from again was changed since).
    virtual std::string_view read(std::uint64_t begin, std::size_t count) const = 0;
    // Throws DxfError when the bytes are no longer those that were read (a file changed since).
    virtual void checkUnchanged() const {}
};

// Bytes held in memory.
class BytesSource : public DrawingSource {
  public:
    explicit BytesSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::string_view read(std::uint64_t begin, std::size_t) const override {
        return begin >= bytes_.size() ? std::string_view() : std::string_view(bytes_).substr(begin);
    }

  private:
    std::string bytes_;
};

class DxfTextCodec;

class Drawing {
  public:
    Drawing();
    ~Drawing();
    Drawing(const Drawing& other);
    Drawing& operator=(const Drawing& other);
    Drawing(Drawing&&) noexcept;
    Drawing& operator=(Drawing&&) noexcept;

    DrawingHeader header;
    Text fileName;  // full path of the file it was read from, as the document's FullName
    // The bytes the drawing was read from (shared by copies of the Drawing); null for a drawing
    // made in code.
    std::shared_ptr<const DrawingSource> source;

    // Everything of the file before the ENTITIES section's entities, and everything after them,
    // as group pairs.
    std::vector<Group> before;
    std::vector<Group> after;
    // Whatever follows the EOF marker, kept as it was: harmless to the programs that read the
    // file, and not ours to drop.
    std::string trailer;

    // ---- the entities: file order, copies and additions at the end, erased ones included ----
    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }

    // What is known of every entity without decoding it.
    EntityKind kind(std::size_t i) const { return slots_[i].kind; }
    std::int64_t objectId(std::size_t i) const { return slots_[i].objectId; }
    bool erased(std::size_t i) const;
    bool paperSpace(std::size_t i) const;
    bool modified(std::size_t i) const;
    const std::string& type(std::size_t i) const;

    // The entity, decoded (a copy).
    Entity entity(std::size_t i) const;
    // The entity, decoded, for a loop that reads many in turn: valid until the next view(),
    // edit(), erase(), add() or copyEntity(). Its `groups` stay empty unless it was edited.
    const Entity& view(std::size_t i) const;
    // Where the entity lies (its points, vertices, alignment and outline) for a loop that tests
    // many: decoded without its strings (text, layer), which stay empty unless it was edited.
    // Valid until the next shape(), edit(), erase(), add() or copyEntity().
    const Entity& shape(std::size_t i) const;
    // The entity to change: decoded once and held so from now on, marked modified. The reference
    // is valid until the next edit(), add() or copyEntity().
    Entity& edit(std::size_t i);
    // Sets the string of a text (edit(i).text = text, marked modified). A text read from the file
    // keeps only its new string beside its bytes and is written from them: editing most texts of
    // a large drawing costs little more than their strings.
    void setText(std::size_t i, Text text);
    // Erases it: it is no longer written.
    void erase(std::size_t i);
    // The pairs it is written from, before its changed fields are written into them.
    std::vector<Group> groups(std::size_t i) const;

    // Index of the entity with the id (an erased one too); nothing when there is none.
    std::optional<std::size_t> indexOf(std::int64_t id) const;

    // Appends an entity made in code; it keeps its object id when it has one, else it gets the
    // next free one. Returns it, valid until the next edit(), add() or copyEntity().
    Entity& add(Entity e);
    // Appends a copy of the entity (a live one) with a new object id and, when the drawing
    // numbers its entities, a new handle; returns it. The reference is valid until the next
    // edit(), add() or copyEntity(). Throws std::invalid_argument for an unknown or erased id.
    Entity& copyEntity(std::int64_t id);
    // Next free handle as the file would number it ($HANDSEED), raised by copies; empty when
    // the drawing's entities have no handles.
    std::string takeHandle();
    // The handle the next copy would get, as a number: what $HANDSEED must be at least when
    // the drawing is written. 0 when the drawing has no handles.
    std::uint64_t nextHandle() const { return handles_ ? nextHandle_ : 0; }
    bool hasHandles() const { return handles_; }

    static constexpr std::int64_t kFirstObjectId = (std::int64_t{1} << 32) + 0x1000;

  private:
    friend class DxfReader;
    friend class DxfWriter;

    // 32 bytes for an entity that is only read.
    struct Slot {
        std::int64_t objectId = 0;
        std::uint64_t rawBegin = kNoSource;
        std::uint32_t rawSize = 0;
        // Entities held decoded: index into held_; texts with a new string: index into
        // newTexts_; others: index into types_.
        std::uint32_t ref = 0;
        EntityKind kind = EntityKind::Other;
        std::uint8_t flags = 0;
    };
    static constexpr std::uint8_t kErased = 1, kPaperSpace = 2, kHeld = 4, kNewText = 8;

    // The new string of a text read from the file, and its type (index into types_).
    struct NewText {
        std::uint32_t type = 0;
        Text text;
    };

    // Appends a slot for an entity read from the source (the reader).
    void addRead(std::uint64_t rawBegin, std::uint64_t rawEnd, std::uint32_t type, EntityKind kind,
                 bool paperSpace);
    std::uint32_t typeIndex(std::string_view type);
    void decodeInto(std::size_t i, Entity& out, bool strings = true) const;
    void noteHandle(std::string_view handle);
    void noteId(std::int64_t id, std::size_t index);
    DxfTextCodec& codec() const;

    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<Entity>> held_;
    std::deque<NewText> newTexts_;  // grows without moving what it holds
    std::vector<std::string> types_;
    std::unordered_map<std::string, std::uint32_t> typeIds_;
    // Ids that are not kFirstObjectId + their index, as in drawings made in code.
    std::unordered_map<std::int64_t, std::size_t> strayIds_;
    std::uint64_t nextHandle_ = 0;
    std::int64_t nextId_ = kFirstObjectId;
    bool handles_ = false;

    mutable std::unique_ptr<DxfTextCodec> codec_;
    mutable Entity view_;
    mutable Entity shape_;
    mutable std::size_t viewIndex_ = kNoSource;
};

}  // namespace quernel::cadsim
