/*
 * Implements the CAD interfaces over COM late binding: a wrapper class for each kind of object
 * holds its dispatch pointer in a LateBound, calls members by name and converts the Variant that
 * comes back. Control starts in ComAutomationPort, which turns a ProgID into a class id and
 * attaches to a running application. From there the document, its selection sets and layers, and
 * their items are reached one step at a time, each in a wrapper of its own. The wrappers cache
 * nothing, so every getter asks the CAD again.
 */
#include "cadlink/win/com_automation.h"

#include "cadlink/win/busy_filter.h"

#ifdef _WIN32

#include <utility>
#include <vector>

namespace quernel::win {

namespace {

// Filled with push_back because the elements of a braced list are const and would be copied, not
// moved, into the vector.
std::vector<Variant> args(Variant a) {
    std::vector<Variant> v;
    v.push_back(std::move(a));
    return v;
}

std::vector<Variant> args(Variant a, Variant b) {
    std::vector<Variant> v;
    v.push_back(std::move(a));
    v.push_back(std::move(b));
    return v;
}

// One entity of any kind: late binding has no casts, so a member the entity lacks fails in the
// server (DISP_E_UNKNOWNNAME), as the interface says.
class ComEntity : public CadEntity {
  public:
    explicit ComEntity(ComPtr<IDispatch> object) : o_(std::move(object)) {}

    // The conversion stays in the same expression as the call: a temporary result lives until the
    // full expression ends, so the pointer from get() is still good while textOf reads it.
    Text EntityName() override { return textOf(*o_.call("EntityName").get(), "EntityName"); }
    std::unique_ptr<CadEntity> Copy() override {
        return std::make_unique<ComEntity>(dispatchOf(*o_.call("Copy").get(), "Copy"));
    }
    void Update() override { o_.call("Update"); }
    void Delete() override { o_.call("Delete"); }

    // A flat list, as the server sends it. A lightweight polyline gives x, y pairs, so three
    // vertices are six numbers; the older polyline kinds give triples.
    std::vector<double> Coordinates() override {
        return doublesOf(*o_.call("Coordinates").get(), "Coordinates");
    }
    bool Closed() override { return boolOf(*o_.call("Closed").get(), "Closed"); }
    Point3 StartPoint() override { return pointOf(*o_.call("StartPoint").get(), "StartPoint"); }
    Point3 EndPoint() override { return pointOf(*o_.call("EndPoint").get(), "EndPoint"); }

    std::int32_t Alignment() override { return int32Of(*o_.call("Alignment").get(), "Alignment"); }
    // Read as 64 bits because ids in a 64-bit AutoCAD do not fit in 32; ObjectIdToObject sends the
    // same width back.
    std::int64_t ObjectID() override { return int64Of(*o_.call("ObjectID").get(), "ObjectID"); }
    Text TextString() override { return textOf(*o_.call("TextString").get(), "TextString"); }
    void SetTextString(const Text& s) override { o_.put("TextString", Variant::text(s)); }
    Point3 InsertionPoint() override {
        return pointOf(*o_.call("InsertionPoint").get(), "InsertionPoint");
    }
    void SetInsertionPoint(const Point3& p) override { o_.put("InsertionPoint", pointVariant(p)); }
    Point3 TextAlignmentPoint() override {
        return pointOf(*o_.call("TextAlignmentPoint").get(), "TextAlignmentPoint");
    }
    // Fails for a left-aligned text, whose alignment point cannot be set. placedByInsertionPoint
    // tells which setter moves a text: alignments 0, 3 and 5 go by SetInsertionPoint, the others
    // by this one.
    void SetTextAlignmentPoint(const Point3& p) override {
        o_.put("TextAlignmentPoint", pointVariant(p));
    }
    double Height() override { return doubleOf(*o_.call("Height").get(), "Height"); }
    std::int32_t AttachmentPoint() override {
        return int32Of(*o_.call("AttachmentPoint").get(), "AttachmentPoint");
    }
    double Width() override { return doubleOf(*o_.call("Width").get(), "Width"); }
    double ScaleFactor() override { return doubleOf(*o_.call("ScaleFactor").get(), "ScaleFactor"); }
    void GetBoundingBox(Point3& minPoint, Point3& maxPoint) override {
        // The server writes its two results through these references, so both must outlive the
        // call and are converted only after it.
        Variant lo, hi;
        o_.call("GetBoundingBox", args(Variant::byRef(lo), Variant::byRef(hi)));
        minPoint = pointOf(*lo.get(), "GetBoundingBox");
        maxPoint = pointOf(*hi.get(), "GetBoundingBox");
    }
    Point3 Normal() override { return pointOf(*o_.call("Normal").get(), "Normal"); }
    double Elevation() override { return doubleOf(*o_.call("Elevation").get(), "Elevation"); }
    Text Layer() override { return textOf(*o_.call("Layer").get(), "Layer"); }

  private:
    LateBound o_;
};

class ComSelectionSet : public CadSelectionSet {
  public:
    explicit ComSelectionSet(ComPtr<IDispatch> object) : o_(std::move(object)) {}

    Text Name() override { return textOf(*o_.call("Name").get(), "Name"); }
    void Clear() override { o_.call("Clear"); }
    void Delete() override { o_.call("Delete"); }
    // The two arrays run in parallel: filterType[i] is a DXF group code and filterData[i] the
    // value it must have, for instance 0 with "TEXT". The call returns only when the user has
    // ended the pick.
    void SelectOnScreen(const std::vector<std::int16_t>& filterType,
                        const std::vector<Text>& filterData) override {
        o_.call("SelectOnScreen",
                args(int16ArrayVariant(filterType), textArrayVariant(filterData)));
    }
    std::int32_t Count() override { return int32Of(*o_.call("Count").get(), "Count"); }
    // Indexes run from 0 to Count() - 1. Each call makes a new wrapper, so two calls with one
    // index give two wrappers of the same entity.
    std::unique_ptr<CadEntity> Item(std::int32_t index) override {
        return std::make_unique<ComEntity>(
            dispatchOf(*o_.call("Item", args(Variant::int32(index))).get(), "Item"));
    }
    void Select(std::int32_t mode, const Point3& corner1, const Point3& corner2,
                const std::vector<std::int16_t>& filterType,
                const std::vector<Text>& filterData) override {
        // The arguments are matched by position, so this order is part of the call; both corners
        // are sent whatever the mode.
        std::vector<Variant> a;
        a.push_back(Variant::int32(mode));
        a.push_back(pointVariant(corner1));
        a.push_back(pointVariant(corner2));
        a.push_back(int16ArrayVariant(filterType));
        a.push_back(textArrayVariant(filterData));
        o_.call("Select", std::move(a));
    }

  private:
    LateBound o_;
};

class ComSelectionSets : public CadSelectionSets {
  public:
    explicit ComSelectionSets(ComPtr<IDispatch> object) : o_(std::move(object)) {}

    std::int32_t Count() override { return int32Of(*o_.call("Count").get(), "Count"); }
    std::unique_ptr<CadSelectionSet> Item(std::int32_t index) override {
        return std::make_unique<ComSelectionSet>(
            dispatchOf(*o_.call("Item", args(Variant::int32(index))).get(), "Item"));
    }
    // AutoCAD refuses a name that is already in the collection, so a leftover set has to be found
    // through Count and Item first.
    std::unique_ptr<CadSelectionSet> Add(const Text& name) override {
        return std::make_unique<ComSelectionSet>(
            dispatchOf(*o_.call("Add", args(Variant::text(name))).get(), "Add"));
    }

  private:
    LateBound o_;
};

class ComLayer : public CadLayer {
  public:
    explicit ComLayer(ComPtr<IDispatch> object) : o_(std::move(object)) {}

    Text Name() override { return textOf(*o_.call("Name").get(), "Name"); }
    // Freeze and LayerOn are independent states: a layer is displayed only when it is on and not
    // frozen.
    bool Freeze() override { return boolOf(*o_.call("Freeze").get(), "Freeze"); }
    bool LayerOn() override { return boolOf(*o_.call("LayerOn").get(), "LayerOn"); }

  private:
    LateBound o_;
};

class ComLayers : public CadLayers {
  public:
    explicit ComLayers(ComPtr<IDispatch> object) : o_(std::move(object)) {}

    std::int32_t Count() override { return int32Of(*o_.call("Count").get(), "Count"); }
    std::unique_ptr<CadLayer> Item(std::int32_t index) override {
        return std::make_unique<ComLayer>(
            dispatchOf(*o_.call("Item", args(Variant::int32(index))).get(), "Item"));
    }

  private:
    LateBound o_;
};

class ComDocument : public CadDocument {
  public:
    explicit ComDocument(ComPtr<IDispatch> object) : o_(std::move(object)) {}

    Text FullName() override { return textOf(*o_.call("FullName").get(), "FullName"); }
    std::unique_ptr<CadSelectionSets> SelectionSets() override {
        return std::make_unique<ComSelectionSets>(
            dispatchOf(*o_.call("SelectionSets").get(), "SelectionSets"));
    }
    std::unique_ptr<CadLayers> Layers() override {
        return std::make_unique<ComLayers>(dispatchOf(*o_.call("Layers").get(), "Layers"));
    }
    std::unique_ptr<CadEntity> ObjectIdToObject(std::int64_t id) override {
        return std::make_unique<ComEntity>(dispatchOf(
            *o_.call("ObjectIdToObject", args(Variant::int64(id))).get(), "ObjectIdToObject"));
    }
    void Regen(std::int32_t which) override { o_.call("Regen", args(Variant::int32(which))); }
    // Has to be paired with EndUndoMark, also when a step between them fails; the changes in
    // between are undone as one.
    void StartUndoMark() override { o_.call("StartUndoMark"); }
    void EndUndoMark() override { o_.call("EndUndoMark"); }

  private:
    LateBound o_;
};

class ComApplication : public CadApplication {
  public:
    explicit ComApplication(ComPtr<IDispatch> object) : o_(std::move(object)) {}

    std::int64_t HWND() override { return int64Of(*o_.call("HWND").get(), "HWND"); }
    // Asks for the document that is active now. A wrapper obtained earlier stays with its own
    // document when the user switches to another.
    std::unique_ptr<CadDocument> ActiveDocument() override {
        return std::make_unique<ComDocument>(
            dispatchOf(*o_.call("ActiveDocument").get(), "ActiveDocument"));
    }

  private:
    LateBound o_;
};

}  // namespace

// Looks the ProgID up in the registry, so the application need not be running; an unregistered
// name fails in check. The result is the text form that activeObject parses back.
std::string ComAutomationPort::classFromProgId(const Text& progId) {
    CLSID clsid{};
    check(CLSIDFromProgID(wide(progId.c_str()), &clsid));
    return guidText(clsid);
}

std::unique_ptr<CadApplication> ComAutomationPort::activeObject(const std::string& classId) {
    const CLSID clsid = guidFromText(classId);
    // The object, and then its interface, come from AutoCAD itself (reached through the
    // running-object table), which may turn the question away while busy.
    ComPtr<IUnknown> unknown;
    // Attaches to a running instance and never starts one. When none is registered the error is
    // not a busy rejection, so it comes back at once instead of being retried until the limit.
    check(retriedWhileBusy([&] { return GetActiveObject(clsid, nullptr, &unknown); }));
    ComPtr<IDispatch> application;
    check(retriedWhileBusy([&] { return unknown.As(&application); }));
    return applicationOf(std::move(application));
}

// The pointer is moved all the way into the wrapper, so the caller's reference is handed over.
std::unique_ptr<CadApplication> applicationOf(ComPtr<IDispatch> application) {
    return std::make_unique<ComApplication>(std::move(application));
}

}  // namespace quernel::win

#endif  // _WIN32
