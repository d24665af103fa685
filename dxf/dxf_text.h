// Strings of a DXF file: their bytes in the file's encoding (UTF-8 from AC1021 on, the drawing's
// code page before that) with AutoCAD's escapes (\U+XXXX, \M+nXXXX, caret control characters),
// and the same strings as Text.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"

namespace quernel::dxf {

// The Windows code page number for a $DWGCODEPAGE value ("ANSI_932", "dos932" -> 932); 1252
// for an empty or unknown name.
int codePageNumber(std::string_view dwgCodePage);

// Every code page number a TextCodec works in on this system, ascending; a drawing naming
// another is read and written as Windows-1252.
std::vector<int> codePages();

class TextCodec {
  public:
    // utf8: the file stores strings as UTF-8 (AC1021 and later); otherwise the code page named
    // by $DWGCODEPAGE. A code page the system cannot convert, or one that does not read the
    // bytes below 0x80 as ASCII, falls back to Windows-1252.
    TextCodec(bool utf8, std::string_view dwgCodePage);
    ~TextCodec();
    TextCodec(const TextCodec&) = delete;
    TextCodec& operator=(const TextCodec&) = delete;

    // The value as the program sees it: escapes resolved. Bytes that are not valid in the
    // encoding become U+FFFD; nothing throws.
    Text decode(std::string_view raw);
    // decode() for a value that recurs from entity to entity (a layer's name): the last few are
    // kept, so that a drawing of a million texts on a few layers decodes a few names.
    const Text& decodeRecurring(std::string_view raw);
    // The value as the file must hold it: carets and control characters escaped, characters
    // the code page cannot carry there and back written as \U+XXXX. Never contains a line
    // break; decode gives the text back.
    std::string encode(TextView text);

    int codePage() const { return codePage_; }

  private:
    struct Impl;
    friend std::vector<int> codePages();
    bool findAsciiFixups();
    void decodeBytes(std::string_view bytes, Text& out);
    std::string encode(TextView text, bool escapeAllNonAscii);

    std::unique_ptr<Impl> impl_;
    bool utf8_;
    int codePage_;
    // (what the code page reads, the ASCII character the byte stands for)
    std::vector<std::pair<char16_t, char16_t>> asciiFixups_;
    // The values decodeRecurring decoded last, taken over in turn.
    struct Recurring {
        std::string raw;
        Text text;
        bool used = false;
    };
    std::array<Recurring, 4> recurring_;
    std::size_t nextRecurring_ = 0;
};

}  // namespace quernel::dxf
