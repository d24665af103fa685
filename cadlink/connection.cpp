/*
 * Recognises the CAD's main window by title and class name, and reaches the CAD in two ways:
 * command texts go to that window as messages, while the running check and attach look up the
 * active automation object for the ProgID. Each command searches for the window again.
 */
#include "cadlink/connection.h"

#include <algorithm>
#include <array>

namespace quernel {

namespace {

constexpr int kNameBufferUnits = 255;

bool startsWith(TextView s, TextView prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool isCadMainWindow(WindowSystemPort& windows, WindowHandle w) {
    std::array<char16_t, kNameBufferUnits> buffer{};
    int n = windows.getWindowText(w, buffer.data(), kNameBufferUnits);
    if (n <= 0) return false;
    // The length is capped at 254 units, so the view stays inside the buffer whatever count is
    // returned.
    TextView title(buffer.data(), static_cast<std::size_t>(std::min(n, kNameBufferUnits - 1)));
    if (!startsWith(title, u"DWG TrueView ") && !startsWith(title, u"AutoCAD ") &&
        !startsWith(title, u"Autodesk "))
        return false;

    buffer.fill(0);
    n = windows.getClassName(w, buffer.data(), kNameBufferUnits);
    if (n <= 0) return false;
    TextView cls(buffer.data(), static_cast<std::size_t>(std::min(n, kNameBufferUnits - 1)));
    return (startsWith(cls, u"Afx:") && cls.find(u":8:") != TextView::npos) ||
           startsWith(cls, u"AfxMDIFrame");
}

bool CadConnection::isCadRunning() {
    // Kept outside the try: an unregistered ProgID raises to the caller, while a failing lookup of
    // the active object just means false.
    const std::string classId = automation_.classFromProgId(progId_);
    try {
        automation_.activeObject(classId);  // released at once
        return true;
    } catch (const CadError&) {
        return false;
    }
}

WindowHandle CadConnection::findCadWindow() {
    windows_.enumWindows([this](WindowHandle w) {
        if (!isCadMainWindow(windows_, w)) return true;
        cadWindow_ = w;
        // False ends the enumeration, so the first matching window wins.
        return false;
    });
    return cadWindow_;
}

bool CadConnection::sendCadCommand(TextView command) {
    const WindowHandle w = findCadWindow();
    // With no match the search returns the window remembered from earlier, which may have closed
    // since.
    if (w == 0 || !windows_.isWindow(w)) return false;
    // A text that does not fit the buffer is refused rather than cut: a cut command would do
    // something else than asked.
    if (command.size() >= static_cast<std::size_t>(kCommandBufferUnits)) return false;
    std::array<char16_t, kCommandBufferUnits> buffer{};
    std::copy(command.begin(), command.end(), buffer.begin());
    // Counted in bytes with the terminating 0, which the zeroed buffer supplies: the one-unit
    // cancel command gives 4.
    const auto cbData = static_cast<std::uint32_t>((command.size() + 1) * sizeof(char16_t));
    windows_.sendCopyData(w, kCommandDwData, cbData, buffer.data());
    windows_.postNull(w);
    return true;
}

std::unique_ptr<CadApplication> CadConnection::attach() {
    return automation_.activeObject(automation_.classFromProgId(progId_));
}

}  // namespace quernel
