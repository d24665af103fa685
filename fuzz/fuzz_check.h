// What the fuzz targets share: a check that stops the run with a message when a property does
// not hold, and the input seen as UTF-16 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/text.h"

namespace quernel::fuzz {

// abort() is what libFuzzer reports as a crash and saves the input for.
#define FUZZ_CHECK(condition)                                                               \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, \
                         #condition);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (false)

// Every two bytes one UTF-16 code unit, lone surrogates and all; an odd last byte is dropped.
inline Text unitsOf(const std::uint8_t* data, std::size_t size) {
    Text t;
    t.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        t.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return t;
}

}  // namespace quernel::fuzz
