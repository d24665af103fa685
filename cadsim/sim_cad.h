// One simulated AutoCAD 2023: installed or not, running or not, with or without a drawing in
// front, reached through the same automation interface as the real one and keeping the rules
// of AutoCAD's ActiveX reference rather than what would suit its caller:
//
// - a left-aligned text's TextAlignmentPoint reads 0,0,0 and cannot be set; InsertionPoint can
//   be set only for left, aligned and fit texts. Setting the point of a justified text moves
//   the whole text (both points by the same offset); for aligned and fit texts, whose two
//   points both define the text, only the point set moves;
// - ObjectIdToObject of an unknown or erased id fails, and every member of an erased entity;
// - SelectOnScreen keeps what the picker returns and the filter (group code 0, wild-card
//   patterns on the DXF type name, case-insensitive) passes, in drawing order; only group code
//   0 is understood: any other code, or type and data arrays of different lengths, raise
//   E_INVALIDARG as AutoCAD does for a filter it cannot use;
// - a cancelled pick raises;
// - objects obtained before AutoCAD was closed, or before its drawing was closed or replaced,
//   raise RPC_E_DISCONNECTED.
//
// Every member call is counted under its name, and any member can be made to fail on its k-th
// call. A member is named as the caller sees it ("TextString", "Count", "Delete") and may be
// qualified by its object ("SelectionSet.Delete", "Entity.Delete", "SelectionSets.Add") and,
// for a property with both accessors, by ".get" or ".put" ("TextString.put",
// "Entity.InsertionPoint.put"). Objects are "Application", "Document", "SelectionSets",
// "SelectionSet" and "Entity"; COM's own calls are "CLSIDFromProgID" and "GetActiveObject".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadlink/automation.h"
#include "cadsim/drawing.h"
#include "cadsim/sim_desktop.h"
#include "cadsim/sim_picker.h"

namespace quernel::cadsim {

enum class CadState { NotInstalled, NotRunning, RunningNoDrawing, Running };

enum class ChangeKind { Update, Delete, Copy, Regen };

// One step of the drawing's undo history: what one change, or the changes between a
// StartUndoMark and its EndUndoMark, did (entity id and kind, in order).
struct UndoStep {
    std::vector<std::pair<std::int64_t, ChangeKind>> changes;
};

// The type name AutoCAD's EntityName gives for a DXF entity ("AcDbLine", "AcDbPolyline", ...):
// its kind's, the registry's for its type name (dxf/entity_kinds.h), or made from that name.
Text entityNameOf(const Entity& e);
Text entityNameOf(dxf::EntityKind kind, std::string_view typeName);

namespace detail {
struct SimState;
}

class SimCad {
  public:
    static constexpr const char16_t* kWindowClass = u"AfxMDIFrame140u";

    // Not running, no drawing; on a desktop of its own or on the given one, which must outlive
    // the SimCad.
    SimCad();
    explicit SimCad(SimDesktop& desktop);
    ~SimCad();
    SimCad(const SimCad&) = delete;
    SimCad& operator=(const SimCad&) = delete;

    CadState state() const;
    // Starting shows the main window on the desktop, stopping removes it; closing or leaving the
    // drawing (any change away from Running) disconnects every document object handed out.
    void setState(CadState state);
    // Opens the drawing in a running AutoCAD: setDrawing, then Running.
    void open(Drawing drawing);

    Drawing& drawing();
    const Drawing& drawing() const;
    // Replaces the drawing; document objects of the old one are disconnected and its selection
    // sets are gone. The state does not change.
    void setDrawing(Drawing drawing);
    // The drawing saved under another name (Save As): the same document, now with this
    // FullName, and the main window's title names the new file.
    void renameDrawing(Text fullName);

    SimDesktop& desktop();
    WindowHandle window() const;  // the main window, 0 while not running

    AutomationPort& automation();

    // What the user picks in SelectOnScreen; pickEverything() until set.
    void setPicker(Picker picker);

    // The k-th call (1-based, counted from now) of the member raises CadError E_FAIL naming the
    // member. Several faults may wait at once, also on the same member.
    void failOn(std::string member, int k);
    // The same with the error code COM would give (RPC_E_CALL_REJECTED for a CAD still busy,
    // RPC_S_SERVER_UNAVAILABLE for one that went away, ...).
    void failOn(std::string member, int k, std::int32_t code);
    void clearFaults();

    int callCount(const std::string& member) const;  // since construction or the last reset
    int totalCallCount() const;                      // all automation calls
    void resetCallCounts();

    // Told after every Update, Delete, Copy (with the new id) and Regen (with id 0).
    void onChange(std::function<void(std::int64_t id, ChangeKind kind)> observer);

    // The undo history so far (regenerations are not in it), and whether a StartUndoMark
    // waits for its EndUndoMark.
    const std::vector<UndoStep>& undoSteps() const;
    bool undoMarkOpen() const;

    // Names of the selection sets of the drawing, in collection order.
    std::vector<Text> selectionSetNames() const;

  private:
    void showWindow();
    void disconnectDocument();

    std::unique_ptr<SimDesktop> ownDesktop_;
    SimDesktop* desktop_;
    std::shared_ptr<detail::SimState> state_;
    std::unique_ptr<AutomationPort> port_;
};

}  // namespace quernel::cadsim
