#include "cadsim/sim_cad.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cadsim/mtext.h"
#include "cadsim/sim_filter.h"

namespace quernel::cadsim {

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

// AutoCAD places a justified text by its alignment point. A file may leave group 11 out; the
// text then sits where its first point says.
Point3 effectiveAlignmentPoint(const Entity& e) {
    return e.hasAlignmentPoint ? e.alignmentPoint : e.insertion;
}

}  // namespace

Text entityNameOf(const Entity& e) {
    switch (e.kind) {
        case EntityKind::Line:
            return u"AcDbLine";
        case EntityKind::LwPolyline:
            return u"AcDbPolyline";
        case EntityKind::Text:
            return u"AcDbText";
        case EntityKind::Other:
            break;
    }
    static const std::unordered_map<std::string, std::string_view> names = {
        {"LINE", "AcDbLine"},
        {"LWPOLYLINE", "AcDbPolyline"},
        {"TEXT", "AcDbText"},
        {"POLYLINE", "AcDb2dPolyline"},
        {"SPLINE", "AcDbSpline"},
        {"XLINE", "AcDbXline"},
        {"MLINE", "AcDbMline"},
        {"RAY", "AcDbRay"},
        {"MTEXT", "AcDbMText"},
        {"CIRCLE", "AcDbCircle"},
        {"ARC", "AcDbArc"},
        {"ELLIPSE", "AcDbEllipse"},
        {"POINT", "AcDbPoint"},
        {"INSERT", "AcDbBlockReference"},
        {"ATTDEF", "AcDbAttributeDefinition"},
        {"ATTRIB", "AcDbAttribute"},
        {"SOLID", "AcDbSolid"},
        {"TRACE", "AcDbTrace"},
        {"3DFACE", "AcDbFace"},
        {"3DSOLID", "AcDb3dSolid"},
        {"BODY", "AcDbBody"},
        {"REGION", "AcDbRegion"},
        {"HATCH", "AcDbHatch"},
        {"DIMENSION", "AcDbDimension"},
        {"LEADER", "AcDbLeader"},
        {"MULTILEADER", "AcDbMLeader"},
        {"TOLERANCE", "AcDbFcf"},
        {"ACAD_TABLE", "AcDbTable"},
        {"IMAGE", "AcDbRasterImage"},
        {"WIPEOUT", "AcDbWipeout"},
        {"VIEWPORT", "AcDbViewport"},
        {"SHAPE", "AcDbShape"},
        {"OLE2FRAME", "AcDbOle2Frame"},
    };
    const std::string type = upperAscii(e.type);
    if (auto it = names.find(type); it != names.end()) return fromUtf8(it->second);
    // The usual AutoCAD spelling: "AcDb" and the type name capitalised.
    std::string name = "AcDb";
    for (std::size_t i = 0; i < type.size(); ++i) {
        const char c = type[i];
        name.push_back(i > 0 && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return fromUtf8(name);
}

namespace detail {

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

    std::unordered_map<std::string, int> counts;
    int total = 0;
    struct Fault {
        std::string member;
        int remaining = 0;
    };
    std::vector<Fault> faults;
    std::function<void(std::int64_t, ChangeKind)> observer;

    bool running() const {
        return alive && (state == CadState::RunningNoDrawing || state == CadState::Running);
    }

    // Counts one call of the member under each of its names and raises an injected fault.
    void enter(std::string_view object, std::string_view member, std::string_view accessor = {}) {
        std::string names[4];
        int n = 0;
        const std::string qualified = std::string(object) + "." + std::string(member);
        names[n++] = std::string(member);
        names[n++] = qualified;
        if (!accessor.empty()) {
            names[n++] = std::string(member) + "." + std::string(accessor);
            names[n++] = qualified + "." + std::string(accessor);
        }
        ++total;
        for (int i = 0; i < n; ++i)
            ++counts[names[i]];
        bool fail = false;
        for (auto it = faults.begin(); it != faults.end();) {
            if (std::find(names, names + n, it->member) != names + n && --it->remaining == 0) {
                fail = true;
                it = faults.erase(it);
            } else {
                ++it;
            }
        }
        if (fail) raise(hresult::E_FAIL_, "Simulated failure of " + names[n - 1]);
    }

    void notify(std::int64_t id, ChangeKind kind) {
        if (observer) observer(id, kind);
    }
};

}  // namespace detail

namespace {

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

class SimEntity : public CadEntity, Connected {
  public:
    SimEntity(std::shared_ptr<SimState> s, std::int64_t id)
        : Connected(std::move(s), true), id_(id) {}

    Text EntityName() override { return entityNameOf(live("EntityName")); }

    std::unique_ptr<CadEntity> Copy() override {
        live("Copy");
        std::int64_t newId = 0;
        try {
            newId = s_->drawing.copyEntity(id_).objectId;
        } catch (const std::exception& e) {
            raise(hresult::E_FAIL_, e.what());
        }
        s_->notify(newId, ChangeKind::Copy);
        return std::make_unique<SimEntity>(s_, newId);
    }

    void Update() override {
        live("Update");
        s_->notify(id_, ChangeKind::Update);
    }

    void Delete() override {
        Entity& e = live("Delete");
        e.erased = true;
        e.modified = true;
        s_->notify(id_, ChangeKind::Delete);
    }

    std::vector<double> Coordinates() override {
        const Entity& e = live("Coordinates", {}, EntityKind::LwPolyline);
        std::vector<double> c;
        c.reserve(e.vertices.size() * 2);
        for (const auto& v : e.vertices) {
            c.push_back(v[0]);
            c.push_back(v[1]);
        }
        return c;
    }

    bool Closed() override { return live("Closed", {}, EntityKind::LwPolyline).closed; }
    Point3 StartPoint() override { return live("StartPoint", {}, EntityKind::Line).start; }
    Point3 EndPoint() override { return live("EndPoint", {}, EntityKind::Line).end; }

    std::int32_t Alignment() override {
        return live("Alignment", {}, EntityKind::Text).alignment();
    }

    std::int64_t ObjectID() override { return live("ObjectID").objectId; }

    Text TextString() override {
        const Entity& e = liveText("TextString", "get");
        return isMText(e) ? mtext(e).contents : e.text;
    }

    void SetTextString(const Text& s) override {
        Entity& e = liveText("TextString", "put");
        if (isMText(e)) {
            DxfTextCodec codec(s_->drawing.header.utf8, s_->drawing.header.codePage);
            writeMTextContents(e, s, codec);
            return;
        }
        e.text = s;
        e.modified = true;
    }

    Point3 InsertionPoint() override {
        const Entity& e = liveText("InsertionPoint", "get");
        return isMText(e) ? mtext(e).insertion : e.insertion;
    }

    void SetInsertionPoint(const Point3& p) override {
        Entity& e = liveText("InsertionPoint", "put");
        requireFinite(p, "InsertionPoint");
        if (isMText(e)) {
            writeMTextInsertion(e, p);
            return;
        }
        // Every justification but left, aligned and fit derives the first point from the second.
        if (!placedByInsertionPoint(e.alignment())) readOnly("InsertionPoint");
        e.insertion = p;
        e.modified = true;
    }

    Point3 TextAlignmentPoint() override {
        const Entity& e = live("TextAlignmentPoint", "get", EntityKind::Text);
        if (e.alignment() == acAlignmentLeft) return Point3{0, 0, 0};
        return effectiveAlignmentPoint(e);
    }

    void SetTextAlignmentPoint(const Point3& p) override {
        Entity& e = live("TextAlignmentPoint", "put", EntityKind::Text);
        requireFinite(p, "TextAlignmentPoint");
        const std::int32_t a = e.alignment();
        if (a == acAlignmentLeft) readOnly("TextAlignmentPoint");
        if (!twoPointAlignment(a)) {
            const Point3 old = effectiveAlignmentPoint(e);
            for (int i = 0; i < 3; ++i)
                e.insertion[i] += p[i] - old[i];
        }
        e.alignmentPoint = p;
        e.hasAlignmentPoint = true;
        e.modified = true;
    }

    double Height() override {
        const Entity& e = liveText("Height", "get");
        return isMText(e) ? mtext(e).height : e.height;
    }

    std::int32_t AttachmentPoint() override {
        return mtext(liveMText("AttachmentPoint", "get")).attachment;
    }

    double Width() override { return mtext(liveMText("Width", "get")).width; }

  private:
    // Counts the call; then the entity, or a raise for a member its kind lacks or an entity
    // that is gone.
    Entity& live(std::string_view member, std::string_view accessor = {},
                 std::optional<EntityKind> kind = std::nullopt) {
        s_->enter("Entity", member, accessor);
        check();
        Entity* e = s_->drawing.findById(id_);
        if (e == nullptr) raise(hresult::E_FAIL_, "Invalid object");
        if (kind && e->kind != *kind) raiseUnknownName();
        if (e->erased) raise(hresult::E_FAIL_, "Object was erased");
        return *e;
    }

    // A member that a text and an MTEXT both have.
    Entity& liveText(std::string_view member, std::string_view accessor) {
        Entity& e = live(member, accessor);
        if (e.kind != EntityKind::Text && !isMText(e)) raiseUnknownName();
        return e;
    }

    Entity& liveMText(std::string_view member, std::string_view accessor) {
        Entity& e = live(member, accessor);
        if (!isMText(e)) raiseUnknownName();
        return e;
    }

    MTextProperties mtext(const Entity& e) const {
        DxfTextCodec codec(s_->drawing.header.utf8, s_->drawing.header.codePage);
        return readMTextProperties(e, codec);
    }

    static void requireFinite(const Point3& p, std::string_view member) {
        if (!finite(p))
            raise(hresult::E_INVALIDARG_, "Invalid argument Point in " + std::string(member));
    }

    [[noreturn]] static void readOnly(std::string_view member) {
        raise(hresult::E_FAIL_, std::string(member) + " is read-only for this alignment");
    }

    std::int64_t id_;
};

class SimSelectionSet : public CadSelectionSet, Connected {
  public:
    SimSelectionSet(std::shared_ptr<SimState> s, std::shared_ptr<SetData> d)
        : Connected(std::move(s), true), d_(std::move(d)) {}

    Text Name() override { return live("Name").name; }

    void Clear() override { live("Clear").ids.clear(); }

    void Delete() override {
        SetData& d = live("Delete");
        d.deleted = true;
        d.ids.clear();
        auto& sets = s_->sets;
        sets.erase(std::remove(sets.begin(), sets.end(), d_), sets.end());
    }

    void SelectOnScreen(const std::vector<std::int16_t>& filterType,
                        const std::vector<Text>& filterData) override {
        live("SelectOnScreen");
        if (filterType.size() != filterData.size()) {
            raise(hresult::E_INVALIDARG_, "Invalid argument FilterType in SelectOnScreen");
        }
        for (std::int16_t code : filterType) {
            if (code != 0) {
                raise(hresult::E_INVALIDARG_, "Invalid argument FilterType in SelectOnScreen");
            }
        }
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
        SetData& d = live("SelectOnScreen", true);
        add(d, picked, filterData);
    }

    std::int32_t Count() override { return static_cast<std::int32_t>(live("Count").ids.size()); }

    std::unique_ptr<CadEntity> Item(std::int32_t index) override {
        const SetData& d = live("Item");
        if (index < 0 || static_cast<std::size_t>(index) >= d.ids.size()) {
            raise(hresult::E_INVALIDARG_, "Invalid argument Index in Item");
        }
        return std::make_unique<SimEntity>(s_, d.ids[static_cast<std::size_t>(index)]);
    }

  private:
    SetData& live(std::string_view member, bool again = false) {
        if (!again) s_->enter("SelectionSet", member);
        check();
        if (d_->deleted) raise(hresult::E_FAIL_, "The selection set was deleted");
        return *d_;
    }

    // Picked entities that exist, lie in model space and pass every type pattern join the set
    // once each; the set stays in drawing order.
    void add(SetData& d, const std::vector<std::int64_t>& picked,
             const std::vector<Text>& typePatterns) {
        Drawing& drawing = s_->drawing;
        std::unordered_set<std::int64_t> members(d.ids.begin(), d.ids.end());
        for (std::int64_t id : picked) {
            const Entity* e = drawing.findById(id);
            if (e == nullptr || e->erased || e->paperSpace) continue;
            const Text type = fromUtf8(e->type);
            const bool passes = std::all_of(
                typePatterns.begin(), typePatterns.end(),
                [&](const Text& p) { return wcmatch(type, p, MatchCase::Insensitive); });
            if (passes && members.insert(id).second) d.ids.push_back(id);
        }
        auto position = [&](std::int64_t id) {
            const Entity* e = drawing.findById(id);
            return e == nullptr ? drawing.entities.size()
                                : static_cast<std::size_t>(e - drawing.entities.data());
        };
        std::stable_sort(d.ids.begin(), d.ids.end(),
                         [&](std::int64_t a, std::int64_t b) { return position(a) < position(b); });
    }

    std::shared_ptr<SetData> d_;
};

class SimSelectionSets : public CadSelectionSets, Connected {
  public:
    explicit SimSelectionSets(std::shared_ptr<SimState> s) : Connected(std::move(s), true) {}

    std::int32_t Count() override {
        enter("Count");
        return static_cast<std::int32_t>(s_->sets.size());
    }

    std::unique_ptr<CadSelectionSet> Item(std::int32_t index) override {
        enter("Item");
        if (index < 0 || static_cast<std::size_t>(index) >= s_->sets.size()) {
            raise(hresult::E_INVALIDARG_, "Invalid argument Index in Item");
        }
        return std::make_unique<SimSelectionSet>(s_, s_->sets[static_cast<std::size_t>(index)]);
    }

    std::unique_ptr<CadSelectionSet> Add(const Text& name) override {
        enter("Add");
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
    void enter(std::string_view member) {
        s_->enter("SelectionSets", member);
        check();
    }
};

class SimDocument : public CadDocument, Connected {
  public:
    explicit SimDocument(std::shared_ptr<SimState> s) : Connected(std::move(s), true) {}

    Text FullName() override {
        enter("FullName");
        return s_->drawing.fileName;
    }

    std::unique_ptr<CadSelectionSets> SelectionSets() override {
        enter("SelectionSets");
        return std::make_unique<SimSelectionSets>(s_);
    }

    std::unique_ptr<CadEntity> ObjectIdToObject(std::int64_t id) override {
        enter("ObjectIdToObject");
        const Entity* e = s_->drawing.findById(id);
        if (e == nullptr) raise(hresult::E_INVALIDARG_, "Invalid object ID");
        if (e->erased) raise(hresult::E_FAIL_, "Object was erased");
        return std::make_unique<SimEntity>(s_, id);
    }

    void Regen(std::int32_t which) override {
        enter("Regen");
        if (which != 0 && which != 1) raise(hresult::E_INVALIDARG_, "Invalid argument in Regen");
        s_->notify(0, ChangeKind::Regen);
    }

  private:
    void enter(std::string_view member) {
        s_->enter("Document", member);
        check();
    }
};

class SimApplication : public CadApplication, Connected {
  public:
    explicit SimApplication(std::shared_ptr<SimState> s) : Connected(std::move(s), false) {}

    std::int64_t HWND() override {
        enter("HWND");
        return static_cast<std::int64_t>(s_->window);
    }

    std::unique_ptr<CadDocument> ActiveDocument() override {
        enter("ActiveDocument");
        if (s_->state != CadState::Running) raise(hresult::E_FAIL_, "No active document");
        return std::make_unique<SimDocument>(s_);
    }

  private:
    void enter(std::string_view member) {
        s_->enter("Application", member);
        check();
    }
};

class SimPort : public AutomationPort {
  public:
    explicit SimPort(std::shared_ptr<SimState> s) : s_(std::move(s)) {}

    std::string classFromProgId(const Text& progId) override {
        s_->enter("COM", "CLSIDFromProgID");
        const bool known = equalsIgnoringAsciiCase(progId, kCadProgId) ||
                           equalsIgnoringAsciiCase(progId, u"AutoCAD.Application");
        if (!known || s_->state == CadState::NotInstalled) {
            raise(hresult::CO_E_CLASSSTRING_, "Invalid class string");
        }
        return std::string(kClassId);
    }

    std::unique_ptr<CadApplication> activeObject(const std::string& classId) override {
        s_->enter("COM", "GetActiveObject");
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

void SimCad::clearFaults() {
    state_->faults.clear();
}

int SimCad::callCount(const std::string& member) const {
    auto it = state_->counts.find(member);
    return it == state_->counts.end() ? 0 : it->second;
}

int SimCad::totalCallCount() const {
    return state_->total;
}

void SimCad::resetCallCounts() {
    state_->counts.clear();
    state_->total = 0;
}

void SimCad::onChange(std::function<void(std::int64_t, ChangeKind)> observer) {
    state_->observer = std::move(observer);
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
