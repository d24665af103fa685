// UTF-8 in and out, and finding where bytes stop being UTF-8.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/text.h"

namespace quernel {
namespace {

// What invalidUtf8At finds is exactly what fromUtf8 turns into U+FFFD.
TEST(Utf8, TheFirstByteThatIsNotUtf8IsTheFirstReplaced) {
    const struct {
        std::string bytes;
        std::optional<std::size_t> at;
    } cases[] = {
        {"", std::nullopt},
        {"plain,\t\r\n", std::nullopt},
        {"\xE9\x83\xA8\xE5\x93\x81 \xF0\x9F\x98\x80", std::nullopt},  // 部品 and an emoji
        {"ab\x95\x94\x95\x69", 2},                                    // 部品 in Shift-JIS
        {"\xC0\xAF", 0},                                              // an overlong '/'
        {"x\xED\xA0\x80", 1},                                         // a surrogate
        {"\xF4\x90\x80\x80", 0},                                      // beyond U+10FFFF
        {"ok\xE3\x81", 2},                                            // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invalidUtf8At(c.bytes), c.at) << c.bytes;
        const Text text = fromUtf8(c.bytes);
        const std::size_t replaced = text.find(u'\uFFFD');
        EXPECT_EQ(replaced == Text::npos, !c.at) << c.bytes;
        if (c.at) {
            EXPECT_EQ(fromUtf8(c.bytes.substr(0, *c.at)), text.substr(0, replaced));
        }
    }
}

}  // namespace
}  // namespace quernel
