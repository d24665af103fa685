// ASCII DXF in and out at the level of group pairs: the reader keeps every pair of the file, and
// the writer sends back unchanged pairs byte for byte, so that a drawing that is read and
// written without edits comes out identical.
//
// The entities themselves are the caller's to keep: the reader hands each over as where its bytes
// lie (EntitySink), and the writer takes them back as pieces (EntityPieces): runs of unchanged
// entities as their bytes, changed ones as decoded entities written into their pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "dxf/entity.h"
#include "dxf/file.h"

namespace quernel::dxf {

// Where the reader keeps a file's bytes. InMemory: they are held and stay whole whatever becomes
// of the file. ReadAgain: the file is kept open and read again where its bytes are needed
// (decoding an entity, writing the drawing), so that a large drawing costs little more memory
// than its entities; for a program that uses the drawing briefly. The file must then stay as it
// is until the drawing is written: a change is noticed and refused (Error). Where a file held
// open cannot be replaced (Windows), the bytes stay in memory.
enum class SourceBytes { InMemory, ReadAgain };

// An entity as the reader finds it, before anything of it is decoded: every number of its
// modelled fields is checked on the way, so that decoding it later cannot fail.
struct EntityBytes {
    std::uint64_t begin = 0, end = 0;  // its bytes in the source, from its "0 TYPE" pair on
    std::uint32_t type = 0;            // its type name: an index into ReadResult::types
    EntityKind kind = EntityKind::Other;
    bool paperSpace = false;  // group 67 = 1
};

// Where the reader puts the entities it finds, in file order.
class EntitySink {
  public:
    virtual ~EntitySink() = default;
    // About how many entities are coming, told once early on, so that room is made once.
    virtual void expectEntities(std::size_t count) = 0;
    virtual void entityRead(const EntityBytes& entity) = 0;
};

// What the reader found besides the entities.
struct ReadResult {
    FileFrame frame;
    Text fileName;                   // the file's absolute path (as given, for bytes)
    std::vector<std::string> types;  // the entities' type names, as EntityBytes::type numbers them
    bool handles = false;            // the entities have handles (group 5)
    // Above every handle of the file and at least $HANDSEED: the handle the next new entity
    // takes; 0 when the file has none.
    std::uint64_t nextHandle = 0;
};

// Reads an ASCII DXF file (R12 to 2018).
ReadResult read(const std::string& path, EntitySink& entities,
                SourceBytes keep = SourceBytes::InMemory);
ReadResult readBytes(std::string_view bytes, Text fileName, EntitySink& entities);

// One piece of the entities as the writer sends them out: a run of unchanged entities whose bytes
// follow one another in the source, then the changed entity that ended it, if any.
struct EntityPiece {
    std::uint64_t runBegin = 0, runEnd = 0;  // the run's bytes; none when equal
    enum class Form : std::uint8_t {
        None,       // the run alone
        NewString,  // a TEXT whose string alone changed: `newString`
        Changed,    // `entity`, written into its pairs (its groups, else its bytes, if any)
    };
    Form form = Form::None;
    // NewString and Changed: the entity's bytes in the source; kNoSource for one that has none.
    std::uint64_t begin = kNoSource, end = kNoSource;
    std::size_t index = 0;  // NewString and Changed: the entity's
    const Text* newString = nullptr;
    const Entity* entity = nullptr;
};

// The entities as the writer takes them, front to back.
class EntityPieces {
  public:
    virtual ~EntityPieces() = default;
    // The piece that starts at entity `i` (erased ones are left out), with `i` moved past it;
    // false when none is left. Each entity is looked at once: a write of a large drawing with
    // many edits goes through them in one pass.
    virtual bool nextPiece(std::size_t& i, EntityPiece& out) const = 0;
    // The entity decoded, with its new string: for a NewString piece whose string cannot be set
    // alone. Valid until the next call.
    virtual const Entity& decoded(std::size_t i) const = 0;
    // About how many bytes the changed entities add to the source's size, so that the output
    // is sized once.
    virtual std::size_t changedSize() const = 0;
    // The $HANDSEED the file must get now that it holds new handles; 0 to keep it as it is.
    virtual std::uint64_t handleSeed() const = 0;
};

// Writes the file through a temporary file in the target's folder that is then renamed over
// the target, so that a failed write leaves the target as it was. The target may be the file
// the drawing was read from.
void write(const FileFrame& frame, const EntityPieces& entities, const std::string& path);
std::string writeBytes(const FileFrame& frame, const EntityPieces& entities);

}  // namespace quernel::dxf
