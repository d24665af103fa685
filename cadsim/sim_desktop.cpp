#include "cadsim/sim_desktop.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace quernel::cadsim {

namespace {

// GetWindowTextW / GetClassNameW: at most capacity - 1 units and a terminating 0.
int copyOut(const Text& source, char16_t* buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    const std::size_t n = std::min(source.size(), static_cast<std::size_t>(capacity - 1));
    std::copy_n(source.data(), n, buffer);
    buffer[n] = 0;
    return static_cast<int>(n);
}

}  // namespace

Text CopyDataMessage::units() const {
    Text out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        out.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return out;
}

WindowHandle SimDesktop::addWindow(Text title, Text className) {
    const WindowHandle h = nextHandle_;
    nextHandle_ += 0x10;
    windows_.push_back(SimWindow{h, std::move(title), std::move(className), false, 0});
    return h;
}

bool SimDesktop::removeWindow(WindowHandle w) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [w](const SimWindow& x) { return x.handle == w; });
    if (it == windows_.end()) return false;
    windows_.erase(it);
    if (foreground_ == w) foreground_ = 0;
    return true;
}

SimWindow* SimDesktop::find(WindowHandle w) {
    return const_cast<SimWindow*>(std::as_const(*this).window(w));
}

const SimWindow* SimDesktop::window(WindowHandle w) const {
    if (w == 0) return nullptr;
    for (const SimWindow& x : windows_) {
        if (x.handle == w) return &x;
    }
    return nullptr;
}

bool SimDesktop::setWindowTitle(WindowHandle w, Text title) {
    SimWindow* x = find(w);
    if (x == nullptr) return false;
    x->title = std::move(title);
    return true;
}

bool SimDesktop::setIconic(WindowHandle w, bool iconic) {
    SimWindow* x = find(w);
    if (x == nullptr) return false;
    x->iconic = iconic;
    return true;
}

bool SimDesktop::setCopyDataReply(WindowHandle w, std::intptr_t reply) {
    SimWindow* x = find(w);
    if (x == nullptr) return false;
    x->copyDataReply = reply;
    return true;
}

void SimDesktop::clearRecords() {
    copyData_.clear();
    postedNulls_.clear();
    foregroundRequests_.clear();
    sleeps_.clear();
}

void SimDesktop::onCopyData(std::function<void(const CopyDataMessage&)> observer) {
    copyDataObserver_ = std::move(observer);
}

void SimDesktop::bringToTop(WindowHandle w) {
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [w](const SimWindow& x) { return x.handle == w; });
    if (it != windows_.end()) std::rotate(windows_.begin(), it, it + 1);
}

void SimDesktop::enumWindows(const std::function<bool(WindowHandle)>& visit) {
    // A snapshot, so that a callback that adds or removes windows does not disturb the walk.
    std::vector<WindowHandle> handles;
    handles.reserve(windows_.size());
    for (const SimWindow& x : windows_)
        handles.push_back(x.handle);
    for (WindowHandle h : handles) {
        if (!visit(h)) break;
    }
}

int SimDesktop::getWindowText(WindowHandle w, char16_t* buffer, int capacity) {
    const SimWindow* x = find(w);
    if (x == nullptr) {
        if (buffer != nullptr && capacity > 0) buffer[0] = 0;
        return 0;
    }
    return copyOut(x->title, buffer, capacity);
}

int SimDesktop::getClassName(WindowHandle w, char16_t* buffer, int capacity) {
    const SimWindow* x = find(w);
    if (x == nullptr) {
        if (buffer != nullptr && capacity > 0) buffer[0] = 0;
        return 0;
    }
    return copyOut(x->className, buffer, capacity);
}

bool SimDesktop::isWindow(WindowHandle w) {
    return find(w) != nullptr;
}

std::intptr_t SimDesktop::sendCopyData(WindowHandle w, std::uintptr_t dwData, std::uint32_t cbData,
                                       const void* data) {
    const SimWindow* x = find(w);
    // Win32 copies cbData bytes from lpData into the target process; with no data to copy the
    // message cannot be delivered.
    if (x == nullptr || (data == nullptr && cbData > 0)) return 0;
    CopyDataMessage m;
    m.target = w;
    m.dwData = dwData;
    m.cbData = cbData;
    m.bytes.resize(cbData);
    if (cbData > 0) std::memcpy(m.bytes.data(), data, cbData);
    const std::intptr_t reply = x->copyDataReply;
    copyData_.push_back(m);
    // The observer gets its own copy: it may send further messages, which moves the record.
    if (copyDataObserver_) copyDataObserver_(m);
    return reply;
}

bool SimDesktop::postNull(WindowHandle w) {
    if (find(w) == nullptr) return false;
    postedNulls_.push_back(w);
    return true;
}

bool SimDesktop::setForegroundWindow(WindowHandle w) {
    foregroundRequests_.push_back(w);
    if (find(w) == nullptr) return false;
    // Activating does not restore a minimised window; only OpenIcon does.
    foreground_ = w;
    bringToTop(w);
    return true;
}

bool SimDesktop::isIconic(WindowHandle w) {
    const SimWindow* x = find(w);
    return x != nullptr && x->iconic;
}

bool SimDesktop::openIcon(WindowHandle w) {
    SimWindow* x = find(w);
    if (x == nullptr) return false;
    x->iconic = false;
    foreground_ = w;
    bringToTop(w);
    return true;
}

std::uint32_t SimDesktop::tickCount() {
    if (!realClock_) return tick_;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

void SimDesktop::sleep(std::uint32_t milliseconds) {
    sleeps_.push_back(milliseconds);
    if (realClock_) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    tick_ += milliseconds;
}

}  // namespace quernel::cadsim
