// The automation interface on a running AutoCAD, over COM: CLSIDFromProgID and GetActiveObject
// find it, and every member is a late-bound IDispatch call by name. The objects handed out hold
// their IDispatch and release it when they go.
#pragma once

#ifdef _WIN32

#include <memory>
#include <string>

#include "cadlink/automation.h"
#include "cadlink/win/com_support.h"

namespace quernel::win {

class ComAutomationPort : public AutomationPort {
  public:
    // The class identifier as "{...}"; CadError with the HRESULT (CO_E_CLASSSTRING when the
    // ProgID is not registered).
    std::string classFromProgId(const Text& progId) override;
    // GetActiveObject, then its IDispatch; CadError (MK_E_UNAVAILABLE) when none runs.
    std::unique_ptr<CadApplication> activeObject(const std::string& classId) override;
};

// The application interface on an IDispatch already at hand (the tests' own objects).
std::unique_ptr<CadApplication> applicationOf(ComPtr<IDispatch> application);

}  // namespace quernel::win

#endif  // _WIN32
