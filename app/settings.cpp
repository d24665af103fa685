#include "app/settings.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

// Plain char strings carry UTF-8 bytes through untouched; the wide-character converters would
// need a separate conversion library that is not part of the header. Debian's header keeps the
// template bodies behind SI_IMPLEMENTATION; they are instantiated here, in this file only.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "common/file.h"

namespace quernel {

namespace {

constexpr const char* kKeyLeft = "Left";
constexpr const char* kKeyTop = "Top";
constexpr const char* kKeyChk2 = "chk2";
constexpr const char* kKeyChk3 = "chk3";
constexpr const char* kKeyChk4 = "chk4";
constexpr const char* kKeyEdt1 = "edt1";
constexpr const char* kKeyLogShare = "LogShare";
constexpr const char* kKeyMText = "MText";
constexpr const char* kKeyWidth = "Width";
constexpr const char* kKeyHeight = "Height";
constexpr const char* kKeyTextCodes = "TextCodes";
constexpr const char* kKeyBusyWait = "BusyWait";
constexpr const char* kKeyProgId = "ProgID";

// What SimpleIni (and Windows) trim around a value.
bool isIniBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isQuote(char c) {
    return c == '"' || c == '\'';
}

void configure(CSimpleIniA& ini) {
    ini.SetUnicode(true);   // UTF-8; a byte-order mark at the start is skipped
    ini.SetMultiKey(true);  // a key given twice: the first one counts, as on Windows
    ini.SetMultiLine(false);
    ini.SetQuotes(false);  // quoting is ours: SimpleIni would not keep a value that is quoted
    ini.SetSpaces(false);  // "key=value", as Windows writes it
}

std::optional<std::string_view> rawValue(const CSimpleIniA& ini, const char* key) {
    const char* v = ini.GetValue(kSettingsSection, key, nullptr);
    if (!v) return std::nullopt;
    return unquoteValue(v);
}

std::optional<std::int32_t> readInteger(const CSimpleIniA& ini, const char* key) {
    const auto v = rawValue(ini, key);
    if (!v) return std::nullopt;
    return parseIniInteger(*v);
}

bool readBool(const CSimpleIniA& ini, const char* key) {
    const auto v = readInteger(ini, key);
    return v && *v != 0;
}

}  // namespace

std::string settingsPathFor(std::string_view executablePath) {
    std::string path(executablePath);
#ifdef _WIN32
    const auto nameStart = path.find_last_of("\\/:");
#else
    const auto nameStart = path.find_last_of('/');
#endif
    const auto dot = path.find_last_of('.');
    if (dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart))
        path.erase(dot);
    return path + ".ini";
}

std::string_view unquoteValue(std::string_view raw) {
    if (raw.size() >= 2 && isQuote(raw.front()) && raw.back() == raw.front())
        return raw.substr(1, raw.size() - 2);
    return raw;
}

std::string quoteValue(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    const bool needsQuotes =
        !out.empty() && (isIniBlank(out.front()) || isIniBlank(out.back()) ||
                         (out.size() >= 2 && isQuote(out.front()) && out.back() == out.front()));
    if (needsQuotes) return '"' + out + '"';
    return out;
}

std::optional<std::int32_t> parseIniInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // from_chars would take a second sign; only digits may follow here.
    if (s.empty() || s.front() == '-' || s.front() == '+') return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    if (magnitude > static_cast<std::uint64_t>(limit)) return std::nullopt;
    const auto value = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

StoredSettings readSettings(const std::string& path) {
    const auto data = readWholeFile(path);
    return data ? readSettingsText(*data) : StoredSettings{};
}

StoredSettings readSettingsText(std::string_view data) {
    StoredSettings s;
    CSimpleIniA ini;
    configure(ini);
    if (ini.LoadData(data.data(), data.size()) < 0) return s;
    s.left = readInteger(ini, kKeyLeft);
    s.top = readInteger(ini, kKeyTop);
    s.chk2 = readBool(ini, kKeyChk2);
    s.chk3 = readBool(ini, kKeyChk3);
    s.chk4 = readBool(ini, kKeyChk4);
    if (const auto v = rawValue(ini, kKeyEdt1)) s.edt1 = fromUtf8(*v);
    if (const auto v = readInteger(ini, kKeyLogShare)) s.logShare = std::clamp(*v, 0, 100);
    if (const auto v = readInteger(ini, kKeyMText)) s.mtext = *v != 0;
    const auto size = [&ini](const char* key) -> std::optional<std::int32_t> {
        const auto v = readInteger(ini, key);
        return v && *v > 0 ? v : std::nullopt;
    };
    s.width = size(kKeyWidth);
    s.height = size(kKeyHeight);
    if (const auto v = readInteger(ini, kKeyTextCodes)) s.textCodes = *v != 0;
    if (const auto v = readInteger(ini, kKeyBusyWait))
        s.busyWait = std::clamp(*v, 0, kLongestBusyWait);
    if (const auto v = rawValue(ini, kKeyProgId); v && !v->empty()) s.progId = fromUtf8(*v);
    return s;
}

bool writeSettings(const std::string& path, const SettingsToSave& settings, std::string* reason,
                   std::error_code* error) {
    std::string why;
    std::error_code code;
    try {
        CSimpleIniA ini;
        configure(ini);
        // Whatever else the file holds stays; a file that cannot be read is written afresh.
        if (const auto old = readWholeFile(path)) ini.LoadData(old->data(), old->size());

        const auto set = [&ini](const char* key, const std::string& value) {
            return ini.SetValue(kSettingsSection, key, value.c_str(), nullptr, true) >= 0;
        };
        const auto flag = [](bool on) { return std::string(on ? "1" : "0"); };
        bool ok =
            set(kKeyLeft, std::to_string(settings.left)) &&
            set(kKeyTop, std::to_string(settings.top)) && set(kKeyChk2, flag(settings.chk2)) &&
            set(kKeyChk3, flag(settings.chk3)) && set(kKeyChk4, flag(settings.chk4)) &&
            set(kKeyEdt1, quoteValue(toUtf8(settings.edt1))) &&
            set(kKeyLogShare, std::to_string(std::clamp(settings.logShare, 0, 100))) &&
            set(kKeyMText, flag(settings.mtext)) && set(kKeyTextCodes, flag(settings.textCodes)) &&
            (!settings.width || set(kKeyWidth, std::to_string(*settings.width))) &&
            (!settings.height || set(kKeyHeight, std::to_string(*settings.height)));
        std::string out;
        if (!ok || ini.Save(out, false) < 0) {
            why = "cannot build the settings text (out of memory)";
        } else {
            // A new file beside the old one, renamed over it, so that a failed write never leaves
            // half a file; where no new file can be made there (a folder that is not writable but
            // a file that is), the file itself is rewritten.
            if (replaceWholeFile(path, out)) return true;
            FileFailure failure;
            if (writeWholeFile(path, out, &failure)) return true;
            why = (failure.step == FileFailure::Open ? "cannot open " + path + " for writing: "
                                                     : "cannot write " + path + ": ") +
                  failure.message();
            code = failure.error;
        }
    } catch (const std::exception& e) {
        why = std::string("cannot write ") + path + ": " + e.what();
    }
    if (reason) *reason = why;
    if (error) *error = code;
    return false;
}

Text settingsNotSavedMessage(const std::string& path, std::error_code error) {
    Text why;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        why = u"書き込みが許可されていません。";
    } else if (error == std::errc::read_only_file_system) {
        why = u"読み取り専用の場所です。";
    } else if (error == std::errc::no_space_on_device) {
        why = u"ディスクの空き容量が足りません。";
    } else if (error == std::errc::is_a_directory) {
        why = u"同じ名前のフォルダーがあります。";
    } else if (error == std::errc::no_such_file_or_directory ||
               error == std::errc::not_a_directory) {
        why = u"フォルダーがありません。";
    } else if (error) {
        why = fromUtf8(error.message());
    }
    Text out = u"設定を保存できませんでした。\n" + fromUtf8(path);
    if (!why.empty()) out += u"\n" + why;
    return out +
           u"\n\nウィンドウの位置と大きさ、オプション、許容の値は、次に起動したときには"
           u"元に戻ります。";
}

WindowPosition placeWindow(std::optional<std::int32_t> savedLeft,
                           std::optional<std::int32_t> savedTop, std::int32_t screenWidth,
                           std::int32_t screenHeight, std::int32_t windowWidth,
                           std::int32_t windowHeight) {
    // 64-bit arithmetic: a saved edge near the ends of the 32-bit range plus the window size
    // must not overflow before it is compared.
    const auto place = [](std::optional<std::int32_t> saved, std::int64_t screen,
                          std::int64_t window) {
        std::int64_t edge = saved ? *saved : (screen - window) / 2;
        if (edge + window > screen) edge = screen - window;
        constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(edge < lo ? lo : edge > hi ? hi : edge);
    };
    return {place(savedLeft, screenWidth, windowWidth),
            place(savedTop, screenHeight, windowHeight)};
}

}  // namespace quernel
