// An entity's fields in its group pairs, kind by kind: decoding them, checking the numbers the
// reader must refuse, and writing changed fields back. One lexer and one reading of the fields,
// so that an entity decoded when it is asked for has exactly the values the reader checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "dxf/dxf_pairs.h"
#include "dxf/entity.h"
#include "dxf/file.h"

namespace quernel::dxf {

class TextCodec;

// Reads the fields of one entity from its pairs. `codec` null: strings (text, layer) are left
// undecoded, for what needs only where the entity lies. Which fields hold numbers, and what
// refuses them, is also FieldCheck's, which a test holds to the same answers.
class EntityFields {
  public:
    explicit EntityFields(TextCodec* codec) : codec_(codec) {}

    // A fresh entity of the kind, from its "0 TYPE" pair.
    void begin(Entity& e, EntityKind kind, std::string_view type);
    // A pair of the main entity. Throws Error for a number of a modelled field that is not one,
    // as the reader must.
    void field(Entity& e, const Pair& p);
    // The "0 VERTEX", "0 ATTRIB" or "0 SEQEND" pair of a sub-entity, and a pair of it.
    void subEntity(Entity& e, std::string_view type);
    void subField(Entity& e, const Pair& p);
    // The entity's last sub-entity has been read.
    void finishSubEntities(Entity& e);
    // The outline of an entity kept by its outline, from what its pairs said.
    void finishOutline(Entity& e);

  private:
    void outlineField(const Pair& p);
    void flushVertex(Entity& e);

    struct Outline {
        OutlineShape shape = OutlineShape::None;  // the entity's type's
        double x = 0, y = 0, r = 0, a0 = 0, a1 = 360;
        std::array<std::array<double, 2>, 4> corners{};
        int cornerMask = 0;
        bool hasCenter = false, hasRadius = false, closed = false, bad = false;
        std::vector<std::array<double, 2>> points;
        // The vertex of an old-style polyline being read.
        bool inVertex = false, vertexHasPoint = false;
        std::int64_t vertexFlags = 0;
        std::array<double, 2> vertex{};
    };

    TextCodec* codec_;
    Outline o_;
};

// What EntityFields::field refuses of an entity's pairs, refused with the same message, for the
// reader's pass that keeps no values: a number that is plainly one is taken as it stands, and
// only anything else is converted to tell whether, and why, it is refused. Keeps what that pass
// needs of the entity: whether it lies in paper space.
class FieldCheck {
  public:
    // What a kind's check remembers from pair to pair.
    struct State {
        bool vertex = false;  // a polyline vertex began: its y is one of its fields
    };

    void begin(EntityKind kind) {
        kind_ = kind;
        state_ = State{};
        paperSpace_ = false;
    }
    // A pair of the main entity. Inline: every pair of a drawing passes, and most have a code
    // outside the few it checks (10 to 73).
    void field(const Pair& p) {
        if (p.code >= 10 && p.code <= 73) numberField(p);
    }
    EntityKind kind() const { return kind_; }
    bool paperSpace() const { return paperSpace_; }

  private:
    void numberField(const Pair& p);

    EntityKind kind_ = EntityKind::Other;
    State state_;
    bool paperSpace_ = false;
};

// Decodes an entity of the kind from its bytes (its "0 TYPE" pair up to the next entity), which
// start at `offset` of the source; the outline only when asked for. Without a codec its strings
// (text, layer) stay empty: where it lies is all that is decoded.
void decodeEntity(std::string_view bytes, std::uint64_t offset, EntityKind kind, TextCodec* codec,
                  Entity& e, bool outline);
// The pairs of those bytes, each with its offset.
std::vector<Group> lexGroups(std::string_view bytes, std::uint64_t offset);

// A pair of an entity written from its bytes in the source: those bytes while its value stays as
// read, the value of its own once changed, or when it is new (made as OutPair{code, value}).
struct OutPair {
    int code = 0;
    std::string own;
    bool changed = true;
    std::string_view read{};   // its value as read
    std::string_view bytes{};  // the pair as read, line ends included
};

// Writes the changed fields of an entity back into (a copy of) its pairs, from its "0 TYPE" pair
// on: Groups, or the OutPairs of its bytes.
void writeFields(std::vector<Group>& pairs, const Entity& e, TextCodec& codec);
void writeFields(std::vector<OutPair>& pairs, const Entity& e, TextCodec& codec);
// A TEXT read from these pairs whose string alone changed: sets the string and returns true when
// writeFields would change nothing else; false, with nothing changed, when it would (the pairs
// lack one it adds) and must have the decoded entity.
bool writeNewString(std::vector<OutPair>& pairs, const Text& text, TextCodec& codec);

// The pairs of a copy of an entity, from the entity's own: without the {ACAD_REACTORS} and
// {ACAD_XDICTIONARY} blocks of its template (the copy is on nobody's reactor list and has no
// extension dictionary of its own); with `handle` as its handle (group 5, added when the
// template has none) and one from `nextHandle` for each of its sub-entities (VERTEX, SEQEND),
// whose owner references to `oldHandle` follow the new one. Handles stay as they are when
// `handle` is empty.
std::vector<Group> copyPairs(const std::vector<Group>& original, std::string_view oldHandle,
                             const std::string& handle,
                             const std::function<std::string()>& nextHandle);

}  // namespace quernel::dxf
