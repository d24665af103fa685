#include "cadsim/sim_cad.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cadlink/text_box.h"
#include "cadsim/sim_filter.h"
#include "common/ocs.h"
#include "dxf/dxf_text.h"
#include "dxf/mtext.h"
#include "textconv/mtext_string.h"

namespace quernel::cadsim {

using dxf::EntityKind;

namespace {

// What CLSIDFromProgID gives for the simulated AutoCAD; only its own activeObject knows it.
constexpr std::string_view kClassId = "{5A7D2F0C-AC24-4E51-9D3B-51A0CAD20230}";
constexpr std::size_t kMaxSelectionSets = 128;  // AutoCAD's limit per drawing

[[noreturn]] void raise(std::int32_t code, std::string_view description) {
    throw CadError(code, fromUtf8(description));
}

[[noreturn]] void raiseUnknownName() {
    raise(hresult::DISP_E_UNKNOWNNAME_, "Unknown name.");
}

bool equalsIgnoringAsciiCase(TextView a, TextView b) {
    auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [&](char16_t x, char16_t y) { return up(x) == up(y); });
}

std::string upperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

bool finite(const Point3& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// AutoCAD's Normal: the extrusion direction made a unit vector; +Z for one of zero length.
Point3 normalOf(const Entity& e) {
    return Ocs::of(e.extrusion).zAxis();
}

// A text's box as GetBoundingBox hands it out; a text of blanks draws nothing, as in AutoCAD,
// and has no box.
void boxOut(const std::optional<TextBox>& box, const Text& plain, Point3& minPoint,
            Point3& maxPoint) {
    const bool blank = std::all_of(plain.begin(), plain.end(),
                                   [](char16_t c) { return isTrimmable(c) || c == u'\n'; });
    if (!box || blank) raise(hresult::E_FAIL_, "Null extents");
    minPoint = Point3{box->x0, box->y0, 0};
    maxPoint = Point3{box->x1, box->y1, 0};
}

// AutoCAD places a justified text by its alignment point. A file may leave group 11 out; the
// text then sits where its first point says.
Point3 effectiveAlignmentPoint(const Entity& e) {
    return e.hasAlignmentPoint ? e.alignmentPoint : e.insertion;
}

}  // namespace

Text entityNameOf(const Entity& e) {
    return entityNameOf(e.kind, e.type);
}

Text entityNameOf(EntityKind kind, std::string_view typeName) {
    if (kind != EntityKind::Other) return Text(dxf::typeOf(kind).objectName);
    const std::string type = upperAscii(std::string(typeName));
    if (const dxf::EntityType* known = dxf::findType(type)) return Text(known->objectName);
    // The usual AutoCAD spelling: "AcDb" and the type name capitalised.
    std::string name = "AcDb";
    for (std::size_t i = 0; i < type.size(); ++i) {
        const char c = type[i];
        name.push_back(i > 0 && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return fromUtf8(name);
}

namespace detail {

// Every automation member the simulated CAD serves, so that a call is counted in an array
// rather than under names built for each call.
enum class Call : std::uint8_t {
    ClsidFromProgId,
    GetActiveObject,
    AppHwnd,
    AppActiveDocument,
    DocFullName,
    DocSelectionSets,
    DocLayers,
    DocObjectIdToObject,
    DocRegen,
    SetsCount,
    SetsItem,
    SetsAdd,
    SetName,
    SetClear,
    SetDelete,
    SetSelectOnScreen,
    SetCount,
    SetItem,
    SetSelect,
    EntityName,
    EntityCopy,
    EntityUpdate,
    EntityDelete,
    EntityCoordinates,
    EntityClosed,
    EntityStartPoint,
    EntityEndPoint,
    EntityAlignment,
    EntityObjectId,
    EntityTextStringGet,
    EntityTextStringPut,
    EntityInsertionPointGet,
    EntityInsertionPointPut,
    EntityAlignmentPointGet,
    EntityAlignmentPointPut,
    EntityHeight,
    EntityAttachmentPoint,
    EntityWidth,
    EntityScaleFactor,
    EntityGetBoundingBox,
    EntityNormal,
    EntityElevation,
    EntityLayer,
    LayersCount,
    LayersItem,
    LayerName,
    LayerFreeze,
    LayerOn,
    DocStartUndoMark,
    DocEndUndoMark,
    Count_
};

struct CallName {
    std::string_view object, member, accessor;
};

constexpr CallName kCallNames[] = {
    {"COM", "CLSIDFromProgID", {}},
    {"COM", "GetActiveObject", {}},
    {"Application", "HWND", {}},
    {"Application", "ActiveDocument", {}},
    {"Document", "FullName", {}},
    {"Document", "SelectionSets", {}},
    {"Document", "Layers", {}},
    {"Document", "ObjectIdToObject", {}},
    {"Document", "Regen", {}},
    {"SelectionSets", "Count", {}},
    {"SelectionSets", "Item", {}},
    {"SelectionSets", "Add", {}},
    {"SelectionSet", "Name", {}},
    {"SelectionSet", "Clear", {}},
    {"SelectionSet", "Delete", {}},
    {"SelectionSet", "SelectOnScreen", {}},
    {"SelectionSet", "Count", {}},
    {"SelectionSet", "Item", {}},
    {"SelectionSet", "Select", {}},
    {"Entity", "EntityName", {}},
    {"Entity", "Copy", {}},
    {"Entity", "Update", {}},
    {"Entity", "Delete", {}},
    {"Entity", "Coordinates", {}},
    {"Entity", "Closed", {}},
    {"Entity", "StartPoint", {}},
    {"Entity", "EndPoint", {}},
    {"Entity", "Alignment", {}},
    {"Entity", "ObjectID", {}},
    {"Entity", "TextString", "get"},
    {"Entity", "TextString", "put"},
    {"Entity", "InsertionPoint", "get"},
    {"Entity", "InsertionPoint", "put"},
    {"Entity", "TextAlignmentPoint", "get"},
    {"Entity", "TextAlignmentPoint", "put"},
    {"Entity", "Height", "get"},
    {"Entity", "AttachmentPoint", "get"},
    {"Entity", "Width", "get"},
    {"Entity", "ScaleFactor", "get"},
    {"Entity", "GetBoundingBox", {}},
    {"Entity", "Normal", "get"},
    {"Entity", "Elevation", "get"},
    {"Entity", "Layer", "get"},
    {"Layers", "Count", {}},
    {"Layers", "Item", {}},
    {"Layer", "Name", "get"},
    {"Layer", "Freeze", "get"},
    {"Layer", "LayerOn", "get"},
    {"Document", "StartUndoMark", {}},
    {"Document", "EndUndoMark", {}},
};
constexpr std::size_t kCallCount = static_cast<std::size_t>(Call::Count_);
static_assert(std::size(kCallNames) == kCallCount);

bool namesMember(const CallName& c, std::string_view rest) {
    if (rest == c.member) return true;
    return !c.accessor.empty() && rest.size() == c.member.size() + 1 + c.accessor.size() &&
           rest.substr(0, c.member.size()) == c.member && rest[c.member.size()] == '.' &&
           rest.substr(c.member.size() + 1) == c.accessor;
}

// Whether `name` names the call: its member alone or qualified by its object, each with or
// without the accessor of a property.
bool names(const CallName& c, std::string_view name) {
    const std::size_t n = c.object.size();
    if (name.size() > n && name.substr(0, n) == c.object && name[n] == '.' &&
        namesMember(c, name.substr(n + 1)))
        return true;
    return namesMember(c, name);
}

std::string fullName(const CallName& c) {
    std::string n = std::string(c.object) + "." + std::string(c.member);
    if (!c.accessor.empty()) n += "." + std::string(c.accessor);
    return n;
}

struct SetData {
    Text name;
    std::vector<std::int64_t> ids;
    bool deleted = false;
};

struct SimState {
    CadState state = CadState::NotRunning;
    Drawing drawing;
    WindowHandle window = 0;
    bool alive = true;           // false once the SimCad is gone
    std::uint64_t session = 1;   // raised whenever AutoCAD stops
    std::uint64_t document = 1;  // raised whenever the drawing in front is closed or replaced
    std::vector<std::shared_ptr<SetData>> sets;
    Picker picker = pickEverything();

    std::array<int, kCallCount> counts{};
    int total = 0;
    struct Fault {
        std::string member;
        int remaining = 0;
        std::int32_t code = hresult::E_FAIL_;
    };
    std::vector<Fault> faults;
    std::function<void(std::int64_t, ChangeKind)> observer;
    // The undo history: one step per change, or per group of changes between the marks (which
    // nest: the outermost pair makes the step).
    std::vector<UndoStep> undo;
    int undoDepth = 0;

    bool running() const {
        return alive && (state == CadState::RunningNoDrawing || state == CadState::Running);
    }

    // Counts one call of the member and raises an injected fault.
    void enter(Call call) {
        const auto k = static_cast<std::size_t>(call);
        ++total;
        ++counts[k];
        if (faults.empty()) return;
        bool fail = false;
        std::int32_t code = hresult::E_FAIL_;
        for (auto it = faults.begin(); it != faults.end();) {
            if (names(kCallNames[k], it->member) && --it->remaining == 0) {
                fail = true;
                code = it->code;
                it = faults.erase(it);
            } else {
                ++it;
            }
        }
        if (fail) raise(code, "Simulated failure of " + fullName(kCallNames[k]));
    }

    void notify(std::int64_t id, ChangeKind kind) {
        // A regeneration changes nothing that could be taken back.
        if (kind != ChangeKind::Regen) {
            if (undoDepth == 0 || undo.empty()) undo.emplace_back();
            undo.back().changes.emplace_back(id, kind);
        }
        if (observer) observer(id, kind);
    }
};

}  // namespace detail

namespace {

using detail::Call;
using detail::SetData;
using detail::SimState;

// Every object remembers which run of AutoCAD, and which drawing, it came from: like a COM
// proxy whose server went away, it raises once either is gone.
class Connected {
  protected:
    Connected(std::shared_ptr<SimState> s, bool ofDocument)
        : s_(std::move(s)), session_(s_->session), document_(ofDocument ? s_->document : 0) {}

    void check() const {
        const bool appGone = !s_->running() || s_->session != session_;
        const bool docGone =
            document_ != 0 && (s_->document != document_ || s_->state != CadState::Running);
        if (appGone || docGone) {
            raise(hresult::RPC_E_DISCONNECTED_,
                  "The object invoked has disconnected from its clients.");
        }
    }

    std::shared_ptr<SimState> s_;
    std::uint64_t session_;
    std::uint64_t document_;
};

std::unique_ptr<CadEntity> entityObject(std::shared_ptr<SimState> s, std::int64_t id);

// The automation object of an entity: the members every entity has, and for the members of other
// kinds what AutoCAD does with a name its object lacks. Each kind's class adds its own members.
class SimEntity : public CadEntity, protected Connected {
  public:
    SimEntity(std::shared_ptr<SimState> s, std::int64_t id)
        : Connected(std::move(s), true), id_(id) {}

    Text EntityName() override {
        const std::size_t i = live(Call::EntityName);
        return entityNameOf(drawing().kind(i), drawing().type(i));
    }

    std::unique_ptr<CadEntity> Copy() override {
        live(Call::EntityCopy);
        std::int64_t newId = 0;
        try {
            newId = drawing().copyEntity(id_).objectId;
        } catch (const std::exception& e) {
            raise(hresult::E_FAIL_, e.what());
        }
        s_->notify(newId, ChangeKind::Copy);
        return entityObject(s_, newId);
    }

    void Update() override {
        live(Call::EntityUpdate);
        s_->notify(id_, ChangeKind::Update);
    }

    void Delete() override {
        drawing().erase(live(Call::EntityDelete));
        s_->notify(id_, ChangeKind::Delete);
    }

    std::int64_t ObjectID() override { return drawing().objectId(live(Call::EntityObjectId)); }

    // An entity without a layer of its own is on layer 0, as AutoCAD reads it.
    Text Layer() override {
        const Text& layer = drawing().view(live(Call::EntityLayer)).layer;
        return layer.empty() ? Text(u"0") : layer;
    }

    std::vector<double> Coordinates() override { lacks(Call::EntityCoordinates); }
    bool Closed() override { lacks(Call::EntityClosed); }
    Point3 StartPoint() override { lacks(Call::EntityStartPoint); }
    Point3 EndPoint() override { lacks(Call::EntityEndPoint); }
    std::int32_t Alignment() override { lacks(Call::EntityAlignment); }
    Point3 TextAlignmentPoint() override { lacks(Call::EntityAlignmentPointGet); }
    void SetTextAlignmentPoint(const Point3&) override { lacks(Call::EntityAlignmentPointPut); }
    // The members of texts and MTEXTs tell an erased entity before a missing member.
    Text TextString() override { lacksLive(Call::EntityTextStringGet); }
    void SetTextString(const Text&) override { lacksLive(Call::EntityTextStringPut); }
    Point3 InsertionPoint() override { lacksLive(Call::EntityInsertionPointGet); }
    void SetInsertionPoint(const Point3&) override { lacksLive(Call::EntityInsertionPointPut); }
    double Height() override { lacksLive(Call::EntityHeight); }
    std::int32_t AttachmentPoint() override { lacksLive(Call::EntityAttachmentPoint); }
    double Width() override { lacksLive(Call::EntityWidth); }
    double ScaleFactor() override { lacksLive(Call::EntityScaleFactor); }
    void GetBoundingBox(Point3&, Point3&) override { lacksLive(Call::EntityGetBoundingBox); }
    Point3 Normal() override { lacksLive(Call::EntityNormal); }
    double Elevation() override { lacksLive(Call::EntityElevation); }

  protected:
    Drawing& drawing() { return s_->drawing; }

    // Counts the call; then the entity's index, or a raise for an entity that is gone.
    std::size_t live(Call call) {
        const std::size_t i = found(call);
        if (drawing().erased(i)) raise(hresult::E_FAIL_, "Object was erased");
        return i;
    }

    // The same, and the entity to read.
    const Entity& look(Call call) { return drawing().view(live(call)); }

    static void requireFinite(const Point3& p, std::string_view member) {
        if (!finite(p))
            raise(hresult::E_INVALIDARG_, "Invalid argument Point in " + std::string(member));
    }

    [[noreturn]] static void readOnly(std::string_view member) {
        raise(hresult::E_FAIL_, std::string(member) + " is read-only for this alignment");
    }

    std::int64_t id_;

  private:
    // Counts the call; then the entity's index, erased or not.
    std::size_t found(Call call) {
        s_->enter(call);
        check();
        const std::optional<std::size_t> i = drawing().indexOf(id_);
        if (!i) raise(hresult::E_FAIL_, "Invalid object");
        return *i;
    }

    // A member this kind of entity does not have.
    [[noreturn]] void lacks(Call call) {
        found(call);
        raiseUnknownName();
    }

    [[noreturn]] void lacksLive(Call call) {
        live(call);
        raiseUnknownName();
    }
};

class SimLine : public SimEntity {
  public:
    using SimEntity::SimEntity;

    Point3 StartPoint() override { return look(Call::EntityStartPoint).start; }
    Point3 EndPoint() override { return look(Call::EntityEndPoint).end; }
};

class SimLwPolyline : public SimEntity {
  public:
    using SimEntity::SimEntity;

    std::vector<double> Coordinates() override {
        const Entity& e = look(Call::EntityCoordinates);
        std::vector<double> c;
        c.reserve(e.vertices.size() * 2);
        for (const auto& v : e.vertices) {
            c.push_back(v[0]);
            c.push_back(v[1]);
        }
        return c;
    }

    bool Closed() override { return look(Call::EntityClosed).closed; }
    Point3 Normal() override { return normalOf(look(Call::EntityNormal)); }
    double Elevation() override { return look(Call::EntityElevation).elevation; }
};

// An old-style POLYLINE. Only a 2D one is an AcDb2dPolyline; the others (3D polylines, meshes)
// answer to their own names, and the members of a 2D one are AutoCAD's.
class SimPolyline : public SimLwPolyline {
  public:
    using SimLwPolyline::SimLwPolyline;

    Text EntityName() override {
        const int flags = look(Call::EntityName).polylineFlags;
        if (flags & 64) return u"AcDbPolyFaceMesh";
        if (flags & 16) return u"AcDbPolygonMesh";
        if (flags & 8) return u"AcDb3dPolyline";
        return u"AcDb2dPolyline";
    }

    // Three numbers a vertex: x and y in the OCS, and a z that AutoCAD says to ignore (here the
    // elevation).
    std::vector<double> Coordinates() override {
        const Entity& e = look(Call::EntityCoordinates);
        std::vector<double> c;
        c.reserve(e.vertices.size() * 3);
        for (const auto& v : e.vertices) {
            c.push_back(v[0]);
            c.push_back(v[1]);
            c.push_back(e.elevation);
        }
        return c;
    }
};

class SimText : public SimEntity {
  public:
    using SimEntity::SimEntity;

    std::int32_t Alignment() override { return look(Call::EntityAlignment).alignment(); }

    Text TextString() override { return look(Call::EntityTextStringGet).text; }

    void SetTextString(const Text& s) override {
        drawing().setText(live(Call::EntityTextStringPut), s);
    }

    // The points are held in the text's OCS, as the file has them, and handed over in world
    // coordinates, as AutoCAD's are.
    Point3 InsertionPoint() override {
        const Entity& e = look(Call::EntityInsertionPointGet);
        return Ocs::of(e.extrusion).toWorld(e.insertion);
    }

    void SetInsertionPoint(const Point3& p) override {
        const std::size_t i = live(Call::EntityInsertionPointPut);
        requireFinite(p, "InsertionPoint");
        // Every justification but left, aligned and fit derives the first point from the second.
        if (!placedByInsertionPoint(drawing().view(i).alignment())) readOnly("InsertionPoint");
        Entity& e = drawing().edit(i);
        e.insertion = Ocs::of(e.extrusion).fromWorld(p);
    }

    Point3 TextAlignmentPoint() override {
        const Entity& e = look(Call::EntityAlignmentPointGet);
        if (e.alignment() == acAlignmentLeft) return Point3{0, 0, 0};
        return Ocs::of(e.extrusion).toWorld(effectiveAlignmentPoint(e));
    }

    void SetTextAlignmentPoint(const Point3& p) override {
        const std::size_t i = live(Call::EntityAlignmentPointPut);
        requireFinite(p, "TextAlignmentPoint");
        const std::int32_t a = drawing().view(i).alignment();
        if (a == acAlignmentLeft) readOnly("TextAlignmentPoint");
        Entity& e = drawing().edit(i);
        const Point3 q = Ocs::of(e.extrusion).fromWorld(p);
        if (!twoPointAlignment(a)) {
            const Point3 old = effectiveAlignmentPoint(e);
            for (int k = 0; k < 3; ++k)
                e.insertion[k] += q[k] - old[k];
        }
        e.alignmentPoint = q;
        e.hasAlignmentPoint = true;
    }

    double Height() override { return look(Call::EntityHeight).height; }

    double ScaleFactor() override { return look(Call::EntityScaleFactor).widthFactor; }

    // What AutoCAD measures from the glyphs is estimated from the text's string and placing.
    void GetBoundingBox(Point3& minPoint, Point3& maxPoint) override {
        const Entity& e = look(Call::EntityGetBoundingBox);
        const std::int32_t a = e.alignment();
        const Point3 point = placedByInsertionPoint(a) ? e.insertion : effectiveAlignmentPoint(e);
        const std::optional<TextBox> box =
            estimatedTextBox(a, point, e.hasAlignmentPoint ? e.alignmentPoint : e.insertion,
                             e.height, e.widthFactor, e.rotation * std::numbers::pi / 180, e.text);
        boxOut(box, e.text, minPoint, maxPoint);
    }
    Point3 Normal() override { return normalOf(look(Call::EntityNormal)); }
};

// Read and written through its pairs, which hold more than the drawing decodes of it.
class SimMText : public SimEntity {
  public:
    using SimEntity::SimEntity;

    Text TextString() override { return properties(live(Call::EntityTextStringGet)).contents; }

    void SetTextString(const Text& s) override {
        const std::size_t i = live(Call::EntityTextStringPut);
        dxf::TextCodec codec(drawing().header.utf8, drawing().header.codePage);
        dxf::writeMTextContents(editPairs(i), s, codec);
    }

    Point3 InsertionPoint() override {
        return properties(live(Call::EntityInsertionPointGet)).insertion;
    }

    void SetInsertionPoint(const Point3& p) override {
        const std::size_t i = live(Call::EntityInsertionPointPut);
        requireFinite(p, "InsertionPoint");
        dxf::writeMTextInsertion(editPairs(i), p);
    }

    double Height() override { return properties(live(Call::EntityHeight)).height; }

    std::int32_t AttachmentPoint() override {
        return properties(live(Call::EntityAttachmentPoint)).attachment;
    }

    double Width() override { return properties(live(Call::EntityWidth)).width; }

    void GetBoundingBox(Point3& minPoint, Point3& maxPoint) override {
        const dxf::MTextProperties m = properties(live(Call::EntityGetBoundingBox));
        const Text plain = mtextPlainText(m.contents);
        boxOut(estimatedMTextBox(m.attachment, m.insertion, m.height, m.width, m.rotation, plain),
               plain, minPoint, maxPoint);
    }

  private:
    dxf::MTextProperties properties(std::size_t i) {
        dxf::TextCodec codec(drawing().header.utf8, drawing().header.codePage);
        return dxf::readMTextProperties(drawing().groups(i), codec);
    }

    // The MTEXT's pairs to change: held with the entity, which is written from them.
    std::vector<dxf::Group>& editPairs(std::size_t i) {
        std::vector<dxf::Group> pairs = drawing().groups(i);
        Entity& e = drawing().edit(i);
        if (e.groups.empty()) e.groups = std::move(pairs);
        return e.groups;
    }
};

// One class per kind: an entity the drawing does not have (any more) gets the common members,
// which raise for it.
std::unique_ptr<CadEntity> entityObject(std::shared_ptr<SimState> s, std::int64_t id) {
    const std::optional<std::size_t> i = s->drawing.indexOf(id);
    switch (i ? s->drawing.kind(*i) : EntityKind::Other) {
        case EntityKind::Line:
            return std::make_unique<SimLine>(std::move(s), id);
        case EntityKind::LwPolyline:
            return std::make_unique<SimLwPolyline>(std::move(s), id);
        case EntityKind::Text:
            return std::make_unique<SimText>(std::move(s), id);
        case EntityKind::MText:
            return std::make_unique<SimMText>(std::move(s), id);
        case EntityKind::Polyline:
            return std::make_unique<SimPolyline>(std::move(s), id);
        case EntityKind::Other:
            break;
    }
    return std::make_unique<SimEntity>(std::move(s), id);
}

class SimSelectionSet : public CadSelectionSet, Connected {
  public:
    SimSelectionSet(std::shared_ptr<SimState> s, std::shared_ptr<SetData> d)
        : Connected(std::move(s), true), d_(std::move(d)) {}

    Text Name() override { return live(Call::SetName).name; }

    void Clear() override { live(Call::SetClear).ids.clear(); }

    void Delete() override {
        SetData& d = live(Call::SetDelete);
        d.deleted = true;
        d.ids.clear();
        auto& sets = s_->sets;
        sets.erase(std::remove(sets.begin(), sets.end(), d_), sets.end());
    }

    void SelectOnScreen(const std::vector<std::int16_t>& filterType,
                        const std::vector<Text>& filterData) override {
        live(Call::SetSelectOnScreen);
        checkFilter(filterType, filterData, "SelectOnScreen");
        std::vector<std::int64_t> picked;
        try {
            if (s_->picker) picked = s_->picker(s_->drawing);
        } catch (const PickCancelled&) {
            raise(hresult::E_FAIL_, "*Cancel*");
        } catch (const CadError&) {
            throw;
        } catch (const std::exception& e) {
            raise(hresult::E_FAIL_, e.what());
        }
        // AutoCAD may have been closed, or this set deleted, while the user was picking.
        SetData& d = live(Call::SetSelectOnScreen, true);
        add(d, picked, filterData);
    }

    std::int32_t Count() override {
        return static_cast<std::int32_t>(live(Call::SetCount).ids.size());
    }

    std::unique_ptr<CadEntity> Item(std::int32_t index) override {
        const SetData& d = live(Call::SetItem);
        if (index < 0 || static_cast<std::size_t>(index) >= d.ids.size()) {
            raise(hresult::E_INVALIDARG_, "Invalid argument Index in Item");
        }
        return entityObject(s_, d.ids[static_cast<std::size_t>(index)]);
    }

    void Select(std::int32_t mode, const Point3& corner1, const Point3& corner2,
                const std::vector<std::int16_t>& filterType,
                const std::vector<Text>& filterData) override {
        SetData& d = live(Call::SetSelect);
        if (mode != acSelectionSetWindow && mode != acSelectionSetCrossing) {
            raise(hresult::E_INVALIDARG_, "Invalid argument Mode in Select");
        }
        if (!finite(corner1) || !finite(corner2)) {
            raise(hresult::E_INVALIDARG_, "Invalid argument Point1 in Select");
        }
        checkFilter(filterType, filterData, "Select");
        add(d,
            selectRectangle(s_->drawing, corner1[0], corner1[1], corner2[0], corner2[1],
                            mode == acSelectionSetCrossing),
            filterData);
    }

  private:
    static void checkFilter(const std::vector<std::int16_t>& filterType,
                            const std::vector<Text>& filterData, std::string_view member) {
        const std::string what = "Invalid argument FilterType in " + std::string(member);
        if (filterType.size() != filterData.size()) raise(hresult::E_INVALIDARG_, what);
        for (std::int16_t code : filterType) {
            if (code != 0) raise(hresult::E_INVALIDARG_, what);
        }
    }

    SetData& live(Call call, bool again = false) {
        if (!again) s_->enter(call);
        check();
        if (d_->deleted) raise(hresult::E_FAIL_, "The selection set was deleted");
        return *d_;
    }

    // Picked entities that exist, lie in model space and pass every type pattern join the set
    // once each; the set stays in drawing order.
    void add(SetData& d, const std::vector<std::int64_t>& picked,
             const std::vector<Text>& typePatterns) {
        const Drawing& drawing = s_->drawing;
        // The members by their place in the drawing, which is their order; an id the drawing does
        // not know stays, after them. No list of (place, id) to sort: a pick of a whole large
        // drawing would need one as large as itself.
        std::vector<bool> in(drawing.size(), false);
        std::vector<std::int64_t> unknown;
        for (std::int64_t id : d.ids) {
            if (const std::optional<std::size_t> i = drawing.indexOf(id)) {
                in[*i] = true;
            } else {
                unknown.push_back(id);
            }
        }
        std::size_t count = d.ids.size();
        // The patterns see the type name only: decided once per name.
        std::unordered_map<std::string_view, bool> passing;
        const std::string* lastType = nullptr;
        bool lastPasses = false;
        for (std::int64_t id : picked) {
            const std::optional<std::size_t> i = drawing.indexOf(id);
            if (!i || in[*i] || drawing.erased(*i) || drawing.paperSpace(*i)) continue;
            const std::string& type = drawing.type(*i);
            if (&type != lastType) {
                auto [it, added] = passing.try_emplace(type, false);
                if (added) {
                    const Text name = fromUtf8(type);
                    it->second = std::all_of(
                        typePatterns.begin(), typePatterns.end(),
                        [&](const Text& p) { return wcmatch(name, p, MatchCase::Insensitive); });
                }
                lastType = &type;
                lastPasses = it->second;
            }
            if (!lastPasses) continue;
            in[*i] = true;
            ++count;
        }
        d.ids.clear();
        d.ids.reserve(count);
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i]) d.ids.push_back(drawing.objectId(i));
        }
        d.ids.insert(d.ids.end(), unknown.begin(), unknown.end());
    }

    std::shared_ptr<SetData> d_;
};

class SimSelectionSets : public CadSelectionSets, Connected {
  public:
    explicit SimSelectionSets(std::shared_ptr<SimState> s) : Connected(std::move(s), true) {}

    std::int32_t Count() override {
        enter(Call::SetsCount);
        return static_cast<std::int32_t>(s_->sets.size());
    }

    std::unique_ptr<CadSelectionSet> Item(std::int32_t index) override {
        enter(Call::SetsItem);
        if (index < 0 || static_cast<std::size_t>(index) >= s_->sets.size()) {
            raise(hresult::E_INVALIDARG_, "Invalid argument Index in Item");
        }
        return std::make_unique<SimSelectionSet>(s_, s_->sets[static_cast<std::size_t>(index)]);
    }

    std::unique_ptr<CadSelectionSet> Add(const Text& name) override {
        enter(Call::SetsAdd);
        if (name.empty()) raise(hresult::E_INVALIDARG_, "Invalid argument Name in Add");
        // Selection set names are case-sensitive in AutoCAD, unlike its other collections.
        for (const auto& set : s_->sets) {
            if (set->name == name) raise(hresult::E_FAIL_, "Duplicate record name");
        }
        if (s_->sets.size() >= kMaxSelectionSets) {
            raise(hresult::E_FAIL_, "Too many selection sets");
        }
        auto d = std::make_shared<SetData>();
        d->name = name;
        s_->sets.push_back(d);
        return std::make_unique<SimSelectionSet>(s_, std::move(d));
    }

  private:
    void enter(Call call) {
        s_->enter(call);
        check();
    }
};

// The drawing's layers as its file lists them; AutoCAD's collection of one that lists none
// would hold layer 0 alone, which hides nothing.
class SimLayer : public CadLayer, Connected {
  public:
    SimLayer(std::shared_ptr<SimState> s, std::size_t index)
        : Connected(std::move(s), true), index_(index) {}

    Text Name() override { return layer(Call::LayerName).name; }
    bool Freeze() override { return layer(Call::LayerFreeze).frozen; }
    bool LayerOn() override { return !layer(Call::LayerOn).off; }

  private:
    const Drawing::LayerState& layer(Call call) {
        s_->enter(call);
        check();
        return s_->drawing.layers().at(index_);
    }

    std::size_t index_;
};

class SimLayers : public CadLayers, Connected {
  public:
    explicit SimLayers(std::shared_ptr<SimState> s) : Connected(std::move(s), true) {}

    std::int32_t Count() override {
        enter(Call::LayersCount);
        return static_cast<std::int32_t>(s_->drawing.layers().size());
    }

    std::unique_ptr<CadLayer> Item(std::int32_t index) override {
        enter(Call::LayersItem);
        if (index < 0 || static_cast<std::size_t>(index) >= s_->drawing.layers().size()) {
            raise(hresult::E_INVALIDARG_, "Invalid argument Index in Item");
        }
        return std::make_unique<SimLayer>(s_, static_cast<std::size_t>(index));
    }

  private:
    void enter(Call call) {
        s_->enter(call);
        check();
    }
};

class SimDocument : public CadDocument, Connected {
  public:
    explicit SimDocument(std::shared_ptr<SimState> s) : Connected(std::move(s), true) {}

    Text FullName() override {
        enter(Call::DocFullName);
        return s_->drawing.fileName;
    }

    std::unique_ptr<CadSelectionSets> SelectionSets() override {
        enter(Call::DocSelectionSets);
        return std::make_unique<SimSelectionSets>(s_);
    }

    std::unique_ptr<CadLayers> Layers() override {
        enter(Call::DocLayers);
        return std::make_unique<SimLayers>(s_);
    }

    std::unique_ptr<CadEntity> ObjectIdToObject(std::int64_t id) override {
        enter(Call::DocObjectIdToObject);
        const std::optional<std::size_t> i = s_->drawing.indexOf(id);
        if (!i) raise(hresult::E_INVALIDARG_, "Invalid object ID");
        if (s_->drawing.erased(*i)) raise(hresult::E_FAIL_, "Object was erased");
        return entityObject(s_, id);
    }

    void Regen(std::int32_t which) override {
        enter(Call::DocRegen);
        if (which != 0 && which != 1) raise(hresult::E_INVALIDARG_, "Invalid argument in Regen");
        s_->notify(0, ChangeKind::Regen);
    }

    void StartUndoMark() override {
        enter(Call::DocStartUndoMark);
        if (s_->undoDepth++ == 0) s_->undo.emplace_back();
    }

    void EndUndoMark() override {
        enter(Call::DocEndUndoMark);
        if (s_->undoDepth == 0) return;  // AutoCAD ignores an end without a start
        // A group that changed nothing leaves no step behind.
        if (--s_->undoDepth == 0 && !s_->undo.empty() && s_->undo.back().changes.empty())
            s_->undo.pop_back();
    }

  private:
    void enter(Call call) {
        s_->enter(call);
        check();
    }
};

class SimApplication : public CadApplication, Connected {
  public:
    explicit SimApplication(std::shared_ptr<SimState> s) : Connected(std::move(s), false) {}

    std::int64_t HWND() override {
        enter(Call::AppHwnd);
        return static_cast<std::int64_t>(s_->window);
    }

    std::unique_ptr<CadDocument> ActiveDocument() override {
        enter(Call::AppActiveDocument);
        if (s_->state != CadState::Running) raise(hresult::E_FAIL_, "No active document");
        return std::make_unique<SimDocument>(s_);
    }

  private:
    void enter(Call call) {
        s_->enter(call);
        check();
    }
};

class SimPort : public AutomationPort {
  public:
    explicit SimPort(std::shared_ptr<SimState> s) : s_(std::move(s)) {}

    std::string classFromProgId(const Text& progId) override {
        s_->enter(Call::ClsidFromProgId);
        const bool known = equalsIgnoringAsciiCase(progId, kCadProgId) ||
                           equalsIgnoringAsciiCase(progId, u"AutoCAD.Application");
        if (!known || s_->state == CadState::NotInstalled) {
            raise(hresult::CO_E_CLASSSTRING_, "Invalid class string");
        }
        return std::string(kClassId);
    }

    std::unique_ptr<CadApplication> activeObject(const std::string& classId) override {
        s_->enter(Call::GetActiveObject);
        if (classId != kClassId || !s_->running()) {
            raise(hresult::MK_E_UNAVAILABLE_, "Operation unavailable");
        }
        return std::make_unique<SimApplication>(s_);
    }

  private:
    std::shared_ptr<SimState> s_;
};

Text baseName(const Text& path) {
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == Text::npos ? path : path.substr(slash + 1);
}

}  // namespace

SimCad::SimCad() : ownDesktop_(std::make_unique<SimDesktop>()), desktop_(ownDesktop_.get()) {
    state_ = std::make_shared<detail::SimState>();
    port_ = std::make_unique<SimPort>(state_);
}

SimCad::SimCad(SimDesktop& desktop) : desktop_(&desktop) {
    state_ = std::make_shared<detail::SimState>();
    port_ = std::make_unique<SimPort>(state_);
}

SimCad::~SimCad() {
    state_->alive = false;
    if (state_->window != 0) desktop_->removeWindow(state_->window);
}

CadState SimCad::state() const {
    return state_->state;
}

void SimCad::setState(CadState state) {
    detail::SimState& s = *state_;
    if (state == s.state) return;
    const bool wasRunning = s.running();
    if (s.state == CadState::Running) disconnectDocument();
    s.state = state;
    if (wasRunning && !s.running()) {
        ++s.session;
        desktop_->removeWindow(s.window);
        s.window = 0;
    }
    if (s.running()) showWindow();
}

void SimCad::open(Drawing drawing) {
    setDrawing(std::move(drawing));
    setState(CadState::Running);
}

Drawing& SimCad::drawing() {
    return state_->drawing;
}

const Drawing& SimCad::drawing() const {
    return state_->drawing;
}

void SimCad::setDrawing(Drawing drawing) {
    state_->drawing = std::move(drawing);
    disconnectDocument();
    if (state_->running()) showWindow();
}

void SimCad::renameDrawing(Text fullName) {
    state_->drawing.fileName = std::move(fullName);
    if (state_->running()) showWindow();
}

SimDesktop& SimCad::desktop() {
    return *desktop_;
}

WindowHandle SimCad::window() const {
    return state_->window;
}

AutomationPort& SimCad::automation() {
    return *port_;
}

void SimCad::setPicker(Picker picker) {
    state_->picker = std::move(picker);
}

void SimCad::failOn(std::string member, int k) {
    if (k < 1) throw std::invalid_argument("failOn: k counts calls from 1");
    state_->faults.push_back({std::move(member), k});
}

void SimCad::failOn(std::string member, int k, std::int32_t code) {
    if (k < 1) throw std::invalid_argument("failOn: k counts calls from 1");
    state_->faults.push_back({std::move(member), k, code});
}

void SimCad::clearFaults() {
    state_->faults.clear();
}

int SimCad::callCount(const std::string& member) const {
    int n = 0;
    for (std::size_t k = 0; k < detail::kCallCount; ++k) {
        if (detail::names(detail::kCallNames[k], member)) n += state_->counts[k];
    }
    return n;
}

int SimCad::totalCallCount() const {
    return state_->total;
}

void SimCad::resetCallCounts() {
    state_->counts.fill(0);
    state_->total = 0;
}

void SimCad::onChange(std::function<void(std::int64_t, ChangeKind)> observer) {
    state_->observer = std::move(observer);
}

const std::vector<UndoStep>& SimCad::undoSteps() const {
    return state_->undo;
}

bool SimCad::undoMarkOpen() const {
    return state_->undoDepth > 0;
}

std::vector<Text> SimCad::selectionSetNames() const {
    std::vector<Text> names;
    for (const auto& set : state_->sets)
        names.push_back(set->name);
    return names;
}

void SimCad::showWindow() {
    detail::SimState& s = *state_;
    Text title = u"AutoCAD 2023";
    if (s.state == CadState::Running) {
        const Text name = baseName(s.drawing.fileName);
        title += u" - [" + (name.empty() ? Text(u"Drawing1.dwg") : name) + u"]";
    }
    if (s.window == 0 || !desktop_->isWindow(s.window)) {
        s.window = desktop_->addWindow(std::move(title), kWindowClass);
        desktop_->setCopyDataReply(s.window, 1);
    } else {
        desktop_->setWindowTitle(s.window, std::move(title));
    }
}

void SimCad::disconnectDocument() {
    detail::SimState& s = *state_;
    ++s.document;
    for (const auto& set : s.sets)
        set->deleted = true;
    s.sets.clear();
}

}  // namespace quernel::cadsim
