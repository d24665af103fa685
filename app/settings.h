// The settings file beside the executable: the main window's position and size, the three
// options, the tolerance text, whether MTEXT cells are read and whether TEXT codes show as
// symbols, in the INI format that Windows' own profile functions read and write, so that a file
// written by either build is read by the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/text.h"

namespace quernel {

inline constexpr const char* kSettingsSection = "MorvQRN";

// How much of the height the window gains beyond its designed size goes to the log pane, in
// percent (key LogShare); the grid takes the rest. The user sets it by dragging the border
// between the two.
inline constexpr std::int32_t kDefaultLogShare = 25;

inline constexpr std::int32_t kDefaultBusyWait = 30;
inline constexpr std::int32_t kLongestBusyWait = 3600;
inline constexpr char16_t kDefaultProgId[] = u"AutoCAD.Application.24";

// What the file holds. A key that is missing or does not parse leaves its default here; Left and
// Top stay empty then, and the window is centred (see placeWindow).
struct StoredSettings {
    std::optional<std::int32_t> left;
    std::optional<std::int32_t> top;
    bool chk2 = false;
    bool chk3 = false;
    bool chk4 = false;
    Text edt1 = u"0.1";
    std::int32_t logShare = kDefaultLogShare;  // 0 to 100; a value outside is pulled in
    bool mtext = true;  // key MText: MTEXT cells are read; a file without the key reads as on
    // Keys Width and Height, the window's outer size in pixels; a file without them (or with a
    // size of 0 or less) leaves the window at its designed size.
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
    // key TextCodes: TEXT cells show AutoCAD's codes as the symbols they draw; on when missing
    bool textCodes = true;
    // Keys an administrator sets by hand; closing the window leaves them as the file has them.
    // BusyWait: how many seconds a call that AutoCAD rejects as busy is tried again (0 to
    // kLongestBusyWait; 0 gives up at once).
    std::int32_t busyWait = kDefaultBusyWait;
    // ProgID: what AutoCAD is looked for by, where several versions are installed
    // ("AutoCAD.Application.24.2"); empty reads as the default.
    Text progId = kDefaultProgId;
};

// What closing the window writes: every key, always.
struct SettingsToSave {
    std::int32_t left = 0;
    std::int32_t top = 0;
    bool chk2 = false;
    bool chk3 = false;
    bool chk4 = false;
    Text edt1;
    std::int32_t logShare = kDefaultLogShare;
    bool mtext = true;
    bool textCodes = true;
    // Written when given (the window always gives them).
    std::optional<std::int32_t> width;
    std::optional<std::int32_t> height;
};

// The executable's path with its extension replaced by ".ini" (appended when the file name has
// no extension, as on Linux).
std::string settingsPathFor(std::string_view executablePath);

// Paths are UTF-8 on every system (Windows included).

// Never throws: a missing or unreadable file, a missing section or key, or junk gives defaults.
StoredSettings readSettings(const std::string& path);
// The same for the file's bytes.
StoredSettings readSettingsText(std::string_view data);

// Updates the keys in the file, keeping whatever else it holds (a symbolic link stays one: the
// file it leads to is written). On failure returns false, puts a one-line reason into *reason
// and the system's error into *error (when given; none when the failure was not the system's);
// never throws.
bool writeSettings(const std::string& path, const SettingsToSave& settings,
                   std::string* reason = nullptr, std::error_code* error = nullptr);

// What the window tells the user when the settings could not be saved, in Japanese: the file,
// why (the common reasons in Japanese, others as the system words them), and what is lost.
Text settingsNotSavedMessage(const std::string& path, std::error_code error);

// ---- value encoding (exposed for tests) -----------------------------------------------------

// A profile string as Windows reads it: one pair of matching surrounding quotes (double or
// single) removed. Blanks around the value are already gone when the INI reader hands it over.
std::string_view unquoteValue(std::string_view raw);

// The text to store so that unquoteValue (and Windows) give back exactly `value`: quoted when it
// begins or ends with a blank, or is itself wrapped in a pair of quotes. Line breaks and NULs,
// which a one-line edit cannot hold and which would break the file's lines, become blanks.
std::string quoteValue(std::string_view value);

// Signed decimal, or "0x"/"0X" followed by hexadecimal digits, with an optional sign in front of
// either; nothing else around it. Values outside 32 bits are refused.
std::optional<std::int32_t> parseIniInteger(std::string_view value);

// ---- window placement --------------------------------------------------------------------

struct WindowPosition {
    std::int32_t left = 0;
    std::int32_t top = 0;
    friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// Where the window opens: the saved edges, or centred ((screen - window) div 2, truncating toward
// zero) where none was saved; then pulled back so that the right and bottom edges do not pass
// the screen's. Nothing is checked against the left and top edges: a negative value stays.
WindowPosition placeWindow(std::optional<std::int32_t> savedLeft,
                           std::optional<std::int32_t> savedTop, std::int32_t screenWidth,
                           std::int32_t screenHeight, std::int32_t windowWidth,
                           std::int32_t windowHeight);

}  // namespace quernel
