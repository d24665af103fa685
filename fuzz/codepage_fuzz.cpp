// The strings of a DXF file in every code page the reader works in, and in UTF-8: whatever text
// is encoded decodes to itself and never holds a line break; whatever bytes are decoded give a
// text that survives the same trip.
#include <map>
#include <memory>
#include <vector>

#include "dxf/dxf_text.h"
#include "fuzz/fuzz_check.h"

using namespace quernel;
using namespace quernel::dxf;

namespace {

// Code page 0 stands for UTF-8.
TextCodec& codecFor(int cp) {
    static std::map<int, std::unique_ptr<TextCodec>> codecs;
    auto& codec = codecs[cp];
    if (!codec) codec = std::make_unique<TextCodec>(cp == 0, "ANSI_" + std::to_string(cp));
    return *codec;
}

void checkTrip(TextCodec& codec, const Text& text) {
    const std::string raw = codec.encode(text);
    FUZZ_CHECK(raw.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(codec.decode(raw) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<int> pages = [] {
        std::vector<int> p = codePages();
        p.insert(p.begin(), 0);
        return p;
    }();
    if (size < 2) return 0;
    const int cp = pages[static_cast<std::size_t>(data[0] | (data[1] << 8)) % pages.size()];
    TextCodec& codec = codecFor(cp);
    data += 2;
    size -= 2;

    checkTrip(codec, fuzz::unitsOf(data, size));
    const Text decoded = codec.decode(std::string_view(reinterpret_cast<const char*>(data), size));
    checkTrip(codec, decoded);
    return 0;
}
