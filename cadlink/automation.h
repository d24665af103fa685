// The CAD automation interface: every member of AutoCAD's ActiveX object model that Quernel
// calls, and nothing else. Two back ends implement it: the simulated CAD (cadsim/) everywhere,
// and late-bound IDispatch calls on a running AutoCAD (cadlink/win/) on Windows.
//
// Every member that fails raises CadError. Objects are released when their owner goes away, as
// a COM reference is.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cadlink/text_alignment.h"
#include "common/point.h"
#include "common/text.h"

namespace quernel {

class CadError : public std::runtime_error {
  public:
    CadError(std::int32_t code, Text description)
        : std::runtime_error(toUtf8(description)),
          code_(code),
          description_(std::move(description)) {}
    std::int32_t code() const { return code_; }  // an HRESULT on Windows
    const Text& description() const { return description_; }

  private:
    std::int32_t code_;
    Text description_;
};

// HRESULTs the back ends use where AutoCAD or COM would give them.
namespace hresult {
constexpr std::int32_t E_FAIL_ = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t CO_E_CLASSSTRING_ = static_cast<std::int32_t>(0x800401F3);
constexpr std::int32_t MK_E_UNAVAILABLE_ = static_cast<std::int32_t>(0x800401E3);
constexpr std::int32_t DISP_E_UNKNOWNNAME_ = static_cast<std::int32_t>(0x80020006);
constexpr std::int32_t DISP_E_EXCEPTION_ = static_cast<std::int32_t>(0x80020009);
constexpr std::int32_t DISP_E_TYPEMISMATCH_ = static_cast<std::int32_t>(0x80020005);
constexpr std::int32_t E_INVALIDARG_ = static_cast<std::int32_t>(0x80070057);
constexpr std::int32_t RPC_E_DISCONNECTED_ = static_cast<std::int32_t>(0x80010108);
constexpr std::int32_t RPC_E_CALL_REJECTED_ = static_cast<std::int32_t>(0x80010001);
constexpr std::int32_t RPC_E_SERVERCALL_RETRYLATER_ = static_cast<std::int32_t>(0x8001010A);
constexpr std::int32_t RPC_S_SERVER_UNAVAILABLE_ = static_cast<std::int32_t>(0x800706BA);
constexpr std::int32_t REGDB_E_CLASSNOTREG_ = static_cast<std::int32_t>(0x80040154);
constexpr std::int32_t E_ACCESSDENIED_ = static_cast<std::int32_t>(0x80070005);
constexpr std::int32_t CO_E_SERVER_EXEC_FAILURE_ = static_cast<std::int32_t>(0x80080005);
}  // namespace hresult

// One entity. The members of every kind are here (late binding has no casts): calling a member
// the entity does not have raises CadError, as IDispatch does with an unknown name.
class CadEntity {
  public:
    virtual ~CadEntity() = default;
    virtual Text EntityName() = 0;  // "AcDbLine", "AcDbPolyline", "AcDbText", "AcDbMText", ...
    virtual std::unique_ptr<CadEntity> Copy() = 0;
    virtual void Update() = 0;
    virtual void Delete() = 0;
    // lightweight polyline: x0, y0, x1, y1, ... in its object coordinate system (OCS); an
    // old-style 2D polyline (AcDb2dPolyline): x0, y0, z0, x1, ... with x and y in its OCS and z
    // to be ignored
    virtual std::vector<double> Coordinates() = 0;
    virtual bool Closed() = 0;
    // Both polylines and a text: the extrusion direction, the z axis of the OCS (AutoCAD's
    // Normal); the polylines' height along it (Elevation). A text's points are read in world
    // coordinates (WCS) whatever its Normal.
    virtual Point3 Normal() = 0;
    virtual double Elevation() = 0;
    // every kind: the name of its layer
    virtual Text Layer() = 0;
    // line
    virtual Point3 StartPoint() = 0;
    virtual Point3 EndPoint() = 0;
    // text
    virtual std::int32_t Alignment() = 0;
    virtual std::int64_t ObjectID() = 0;
    virtual Text TextString() = 0;
    virtual void SetTextString(const Text& s) = 0;
    virtual Point3 InsertionPoint() = 0;
    virtual void SetInsertionPoint(const Point3& p) = 0;
    virtual Point3 TextAlignmentPoint() = 0;
    virtual void SetTextAlignmentPoint(const Point3& p) = 0;
    // text and MTEXT: the character height
    virtual double Height() = 0;
    // text: the width factor
    virtual double ScaleFactor() = 0;
    // Any entity: the lower-left and upper-right corners of the box around what it draws
    // (GetBoundingBox, whose two points come back through its arguments). Fails for one that
    // draws nothing, such as a text of blanks.
    virtual void GetBoundingBox(Point3& minPoint, Point3& maxPoint) = 0;
    // MTEXT, which has ObjectID, TextString (with its formatting codes) and InsertionPoint (its
    // only point) as a text has: the side of its frame the insertion point holds (AutoCAD's
    // AcAttachmentPoint, 1 top left to 9 bottom right), and the frame's width (0: no wrapping).
    virtual std::int32_t AttachmentPoint() = 0;
    virtual double Width() = 0;
};

class CadSelectionSet {
  public:
    virtual ~CadSelectionSet() = default;
    virtual Text Name() = 0;
    virtual void Clear() = 0;
    virtual void Delete() = 0;
    // FilterType: 16-bit group codes; FilterData: one string per code. Returns when the user has
    // ended picking; raises when the pick was cancelled.
    virtual void SelectOnScreen(const std::vector<std::int16_t>& filterType,
                                const std::vector<Text>& filterData) = 0;
    virtual std::int32_t Count() = 0;
    virtual std::unique_ptr<CadEntity> Item(std::int32_t index) = 0;
    // Adds what lies in the rectangle of the two corners (world coordinates, z ignored) to the
    // set, without the user: mode acSelectionSetWindow what lies entirely inside it,
    // acSelectionSetCrossing also what crosses it. The same filter as SelectOnScreen.
    virtual void Select(std::int32_t mode, const Point3& corner1, const Point3& corner2,
                        const std::vector<std::int16_t>& filterType,
                        const std::vector<Text>& filterData) = 0;
};

// AutoCAD's AcSelect values that Select takes.
inline constexpr std::int32_t acSelectionSetWindow = 0;
inline constexpr std::int32_t acSelectionSetCrossing = 1;

class CadSelectionSets {
  public:
    virtual ~CadSelectionSets() = default;
    virtual std::int32_t Count() = 0;
    virtual std::unique_ptr<CadSelectionSet> Item(std::int32_t index) = 0;
    virtual std::unique_ptr<CadSelectionSet> Add(const Text& name) = 0;
};

// A layer of the drawing (AcadLayer): what lies on a frozen or turned-off one is neither shown
// nor picked.
class CadLayer {
  public:
    virtual ~CadLayer() = default;
    virtual Text Name() = 0;
    virtual bool Freeze() = 0;   // frozen
    virtual bool LayerOn() = 0;  // turned on
};

class CadLayers {
  public:
    virtual ~CadLayers() = default;
    virtual std::int32_t Count() = 0;
    virtual std::unique_ptr<CadLayer> Item(std::int32_t index) = 0;
};

class CadDocument {
  public:
    virtual ~CadDocument() = default;
    virtual Text FullName() = 0;
    virtual std::unique_ptr<CadSelectionSets> SelectionSets() = 0;
    virtual std::unique_ptr<CadLayers> Layers() = 0;
    virtual std::unique_ptr<CadEntity> ObjectIdToObject(std::int64_t id) = 0;
    virtual void Regen(std::int32_t which) = 0;  // 0: active viewport only
    // Everything changed between the two is one step of the drawing's undo history.
    virtual void StartUndoMark() = 0;
    virtual void EndUndoMark() = 0;
};

class CadApplication {
  public:
    virtual ~CadApplication() = default;
    virtual std::int64_t HWND() = 0;
    virtual std::unique_ptr<CadDocument> ActiveDocument() = 0;
};

// The ProgID that AutoCAD 2023 registers and the simulated CAD answers for.
inline constexpr char16_t kCadProgId[] = u"AutoCAD.Application.24";

// How the program reaches a running CAD: COM's CLSIDFromProgID and GetActiveObject on Windows,
// the simulated CAD elsewhere.
class AutomationPort {
  public:
    virtual ~AutomationPort() = default;
    // The class of a ProgID; raises CadError (CO_E_CLASSSTRING, "Invalid class string") when
    // the ProgID is not registered.
    virtual std::string classFromProgId(const Text& progId) = 0;
    // The running object of that class as the application; raises CadError when none runs.
    virtual std::unique_ptr<CadApplication> activeObject(const std::string& classId) = 0;
};

}  // namespace quernel
