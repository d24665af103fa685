// The simulated CAD's drawing: its entities as the CAD's objects, in file order, each with an
// object id, to be read, changed, erased or copied; kept in a DXF file's pairs (dxf/).
//
// A drawing read from a file keeps the file's bytes (its source) and, for each entity, only
// where its bytes lie, its kind and a few flags; its properties are decoded from those bytes
// when they are asked for, and an entity that is never edited is written back as the bytes it
// came from. A drawing of a million texts thus costs little more than its file. An entity that
// is edited, copied or made in code is held decoded, as an Entity; a text that only gets a new
// string keeps just that string, and goes out as its bytes with the string changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cadlink/text_alignment.h"
#include "common/point.h"
#include "common/text.h"
#include "dxf/dxf.h"
#include "dxf/entity.h"
#include "dxf/file.h"

namespace quernel::dxf {
class TextCodec;
}

namespace quernel::cadsim {

// An entity with its properties decoded: what the drawing hands out to be read or changed, and
// what a drawing made in code is made of.
struct Entity : dxf::Entity {
    bool erased = false;
    bool modified = false;      // a field was changed since reading
    std::int64_t objectId = 0;  // unique in the drawing, above 2^32 as on 64-bit AutoCAD

    // AutoCAD's Alignment value (0-14) from the 72/73 groups.
    std::int32_t alignment() const;
};

class Drawing;

// Reads an ASCII DXF file (R12 to 2018) as a drawing, whose fileName is the file's absolute
// path; dxf::Error when it cannot be read.
Drawing readDxf(const std::string& path, dxf::SourceBytes keep = dxf::SourceBytes::InMemory);
Drawing readDxfBytes(std::string_view bytes, Text fileName);

// Writes the drawing as DXF (dxf::write): unchanged entities as the bytes they were read from.
void writeDxf(const Drawing& drawing, const std::string& path);
std::string writeDxfBytes(const Drawing& drawing);

// The file's frame (header, source, the pairs around the entities) is the drawing's own.
class Drawing : public dxf::FileFrame, private dxf::EntitySink, private dxf::EntityPieces {
  public:
    Drawing();
    ~Drawing() override;
    Drawing(const Drawing& other);
    Drawing& operator=(const Drawing& other);
    Drawing(Drawing&&) noexcept;
    Drawing& operator=(Drawing&&) noexcept;

    Text fileName;  // full path of the file it was read from, as the document's FullName

    // ---- the entities: file order, copies and additions at the end, erased ones included ----
    std::size_t size() const { return slots_.size(); }
    bool empty() const { return slots_.empty(); }

    // What is known of every entity without decoding it.
    dxf::EntityKind kind(std::size_t i) const { return slots_[i].kind; }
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
    std::vector<dxf::Group> groups(std::size_t i) const;

    // ---- layers ----
    struct LayerState {
        Text name;
        bool frozen = false;
        bool off = false;
    };
    // The layers the file's LAYER table lists, in its order; none for a drawing made in code.
    const std::vector<LayerState>& layers() const { return layers_; }
    // Whether the entity lies on a frozen or turned-off layer (names compared as AutoCAD does,
    // without regard to the case of letters): AutoCAD neither shows nor picks it.
    bool onHiddenLayer(std::size_t i) const;

    // Index of the entity with the id (an erased one too); nothing when there is none.
    std::optional<std::size_t> indexOf(std::int64_t id) const;

    // Appends an entity made in code; it keeps its object id when it has one, else it gets the
    // next free one, and an entity of kind Other the kind of its type name. Returns it, valid
    // until the next edit(), add() or copyEntity().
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
    friend Drawing readDxf(const std::string& path, dxf::SourceBytes keep);
    friend Drawing readDxfBytes(std::string_view bytes, Text fileName);
    friend void writeDxf(const Drawing& drawing, const std::string& path);
    friend std::string writeDxfBytes(const Drawing& drawing);

    // 32 bytes for an entity that is only read.
    struct Slot {
        std::int64_t objectId = 0;
        std::uint64_t rawBegin = dxf::kNoSource;
        std::uint32_t rawSize = 0;
        // Entities held decoded: index into held_; texts with a new string: index into
        // newTexts_; others: index into types_.
        std::uint32_t ref = 0;
        dxf::EntityKind kind = dxf::EntityKind::Other;
        std::uint8_t flags = 0;
    };
    static constexpr std::uint8_t kErased = 1, kPaperSpace = 2, kHeld = 4, kNewText = 8;

    // The new string of a text read from the file, and its type (index into types_).
    struct NewText {
        std::uint32_t type = 0;
        Text text;
    };

    // Takes over what the reader found besides the entities, which it has handed over already.
    void readFrom(dxf::ReadResult read);
    // dxf::EntitySink: the entities as the reader finds them.
    void expectEntities(std::size_t count) override;
    void entityRead(const dxf::EntityBytes& e) override;
    // dxf::EntityPieces: the entities as the writer takes them.
    bool nextPiece(std::size_t& i, dxf::EntityPiece& out) const override;
    const dxf::Entity& decoded(std::size_t i) const override;
    std::size_t changedSize() const override;
    std::uint64_t handleSeed() const override;

    void decodeInto(std::size_t i, Entity& out, bool strings = true) const;
    void noteHandle(std::string_view handle);
    void noteId(std::int64_t id, std::size_t index);
    dxf::TextCodec& codec() const;

    std::vector<Slot> slots_;
    std::vector<std::unique_ptr<Entity>> held_;
    std::deque<NewText> newTexts_;  // grows without moving what it holds
    std::vector<std::string> types_;
    // Ids that are not kFirstObjectId + their index, as in drawings made in code.
    std::unordered_map<std::int64_t, std::size_t> strayIds_;
    std::vector<LayerState> layers_;
    std::vector<Text> hiddenLayers_;  // the names of the frozen or turned-off ones, folded
    std::uint64_t nextHandle_ = 0;
    std::int64_t nextId_ = kFirstObjectId;
    bool handles_ = false;

    mutable std::unique_ptr<dxf::TextCodec> codec_;
    mutable Entity view_;
    mutable Entity shape_;
    mutable std::size_t viewIndex_ = dxf::kNoSource;
};

}  // namespace quernel::cadsim
