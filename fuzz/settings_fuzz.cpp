// The settings file: any bytes read without harm; written over any old content, the eight keys
// read back as they were written, the tolerance text whatever it holds (line breaks and NULs,
// which one line cannot hold, become blanks).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/settings.h"
#include "fuzz/fuzz_check.h"

using namespace quernel;

namespace {

// In memory where the system offers it: a disk makes each run wait for the file system.
std::string scratchFile() {
    std::error_code ec;
    const std::filesystem::path shm("/dev/shm");
    const auto dir = std::filesystem::is_directory(shm, ec) && ::access("/dev/shm", W_OK) == 0
                         ? shm
                         : std::filesystem::temp_directory_path();
    return (dir / ("quernel-settings-fuzz-" + std::to_string(::getpid()) + ".ini")).string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchFile();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readSettingsText(bytes);

    // The old file is the input; the tolerance typed is the input as text.
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        FUZZ_CHECK(f != nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    SettingsToSave saved;
    saved.left = static_cast<std::int32_t>(size) - 1000;
    saved.top = size > 0 ? -data[0] : 7;
    saved.chk2 = size % 2 == 1;
    saved.chk3 = size % 3 == 1;
    saved.chk4 = true;
    saved.mtext = size % 5 == 1;
    saved.textCodes = size % 7 == 1;
    saved.edt1 = fromUtf8(bytes);
    FUZZ_CHECK(writeSettings(path, saved));

    Text expected = saved.edt1;
    std::replace_if(
        expected.begin(), expected.end(),
        [](char16_t c) { return c == u'\r' || c == u'\n' || c == u'\0'; }, u' ');
    const StoredSettings back = readSettings(path);
    std::remove(path.c_str());
    FUZZ_CHECK(back.left == saved.left);
    FUZZ_CHECK(back.top == saved.top);
    FUZZ_CHECK(back.chk2 == saved.chk2 && back.chk3 == saved.chk3 && back.chk4 == saved.chk4);
    FUZZ_CHECK(back.mtext == saved.mtext && back.textCodes == saved.textCodes);
    FUZZ_CHECK(back.edt1 == expected);
    return 0;
}
