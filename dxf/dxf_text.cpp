#include "dxf/dxf_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#include <cerrno>
#endif

namespace quernel::dxf {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

std::string lowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Four hex digits at text[pos], or -1.
int hex4(TextView text, std::size_t pos) {
    if (pos + 4 > text.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + 4; ++i) {
        int d = hexDigit(text[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The code page of a \M+n escape (AutoCAD's multibyte interchange format).
int mifCodePage(char16_t n) {
    switch (n) {
        case u'1':
            return 932;
        case u'2':
            return 950;
        case u'3':
            return 949;
        case u'4':
            return 1361;
        case u'5':
            return 936;
        default:
            return 0;
    }
}

// Windows-1252 leaves five bytes undefined; Windows passes them through as C1 controls, and so
// do we, so that such a byte survives a decode and encode unchanged.
[[maybe_unused]] bool isCp1252Hole(unsigned c) {
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

bool needsEscapes(std::string_view raw) {
    for (char c : raw) {
        if (c == '^' || c == '\\' || static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

}  // namespace

int codePageNumber(std::string_view dwgCodePage) {
    const std::string name = lowerAscii(dwgCodePage);
    auto number = [](std::string_view digits) {
        int v = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        return (ec == std::errc{} && p == digits.data() + digits.size() && v > 0 && v < 65536) ? v
                                                                                               : 0;
    };
    int cp = 0;
    if (name.rfind("ansi_", 0) == 0) {
        cp = number(std::string_view(name).substr(5));
    } else if (name.rfind("dos", 0) == 0) {
        cp = number(std::string_view(name).substr(3));
    } else if (name == "big5") {
        cp = 950;
    } else if (name == "gb2312") {
        cp = 936;
    } else if (name == "ksc5601") {
        cp = 949;
    } else if (name == "johab") {
        cp = 1361;
    }
    return cp == 0 ? 1252 : cp;
}

#ifdef _WIN32

struct TextCodec::Impl {
    static bool opens(int cp) { return IsValidCodePage(static_cast<UINT>(cp)) != 0; }

    // Asking the system for its list is much faster than trying every number.
    static std::vector<int> candidates() {
        static std::vector<int>* found = nullptr;
        std::vector<int> pages;
        found = &pages;
        EnumSystemCodePagesW(
            [](LPWSTR number) -> BOOL {
                found->push_back(static_cast<int>(std::wcstol(number, nullptr, 10)));
                return TRUE;
            },
            CP_SUPPORTED);
        found = nullptr;
        std::sort(pages.begin(), pages.end());
        return pages;
    }

    static void decode(int cp, std::string_view bytes, Text& out) {
        if (bytes.empty()) return;
        const int n = MultiByteToWideChar(static_cast<UINT>(cp), 0, bytes.data(),
                                          static_cast<int>(bytes.size()), nullptr, 0);
        if (n <= 0) {
            out.append(bytes.size(), kReplacement);
            return;
        }
        std::wstring w(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(static_cast<UINT>(cp), 0, bytes.data(), static_cast<int>(bytes.size()),
                            w.data(), n);
        out.append(w.begin(), w.end());
    }

    // False when the code page has no byte sequence for the character.
    static bool encode(int cp, const char16_t* units, std::size_t n, std::string& out) {
        char buf[16];
        BOOL usedDefault = FALSE;
        const int len = WideCharToMultiByte(
            static_cast<UINT>(cp), WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(units),
            static_cast<int>(n), buf, sizeof buf, nullptr, &usedDefault);
        if (len <= 0 || usedDefault) return false;
        out.append(buf, static_cast<std::size_t>(len));
        return true;
    }

    explicit Impl(int cp) : cp_(cp) {}
    void decode(std::string_view bytes, Text& out) { decode(cp_, bytes, out); }
    bool encode(const char16_t* units, std::size_t n, std::string& out) {
        return encode(cp_, units, n, out);
    }
    int cp_;
};

#else

namespace {

std::string iconvName(int cp) {
    return cp == 1361 ? std::string("JOHAB") : "CP" + std::to_string(cp);
}

class Iconv {
  public:
    Iconv(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

  private:
    iconv_t cd_;
};

}  // namespace

struct TextCodec::Impl {
    static bool opens(int cp) { return Iconv("UTF-16LE", iconvName(cp)).ok(); }

    static std::vector<int> candidates() {
        std::vector<int> pages(65535);
        std::iota(pages.begin(), pages.end(), 1);
        return pages;
    }

    explicit Impl(int cp)
        : cp_(cp), toUtf16_("UTF-16LE", iconvName(cp)), fromUtf16_(iconvName(cp), "UTF-16LE") {}

    static void run(Iconv& cv, int cp, std::string_view bytes, Text& out) {
        if (!cv.ok()) {
            // No converter at all: keep the bytes as Latin-1 rather than lose them.
            for (char c : bytes)
                out.push_back(static_cast<unsigned char>(c));
            return;
        }
        iconv(cv.get(), nullptr, nullptr, nullptr, nullptr);
        std::vector<char> buf(bytes.size() * 4 + 16);
        auto take = [&](std::size_t produced) {
            for (std::size_t i = 0; i + 1 < produced; i += 2) {
                out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[i]) |
                                                    (static_cast<unsigned char>(buf[i + 1]) << 8)));
            }
        };
        // Vietnamese and Hebrew converters hold a letter back until they know whether a
        // combining mark follows; asking for the converter's state hands it over.
        auto flush = [&] {
            char* o = buf.data();
            std::size_t oLeft = buf.size();
            iconv(cv.get(), nullptr, nullptr, &o, &oLeft);
            take(buf.size() - oLeft);
        };
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char* o = buf.data();
            std::size_t oLeft = buf.size();
            const std::size_t r = iconv(cv.get(), &in, &inLeft, &o, &oLeft);
            take(buf.size() - oLeft);
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) continue;
            // An invalid or cut-off sequence: one replacement character per bad byte.
            flush();
            const unsigned char bad = static_cast<unsigned char>(*in);
            out.push_back(cp == 1252 && isCp1252Hole(bad) ? static_cast<char16_t>(bad)
                                                          : kReplacement);
            ++in;
            --inLeft;
        }
        flush();
    }

    void decode(std::string_view bytes, Text& out) { run(toUtf16_, cp_, bytes, out); }

    static void decode(int cp, std::string_view bytes, Text& out) {
        Iconv cv("UTF-16LE", iconvName(cp));
        run(cv, cp, bytes, out);
    }

    bool encode(const char16_t* units, std::size_t n, std::string& out) {
        if (cp_ == 1252 && n == 1 && isCp1252Hole(units[0])) {
            out.push_back(static_cast<char>(units[0]));
            return true;
        }
        if (!fromUtf16_.ok()) return false;
        char in[4];
        for (std::size_t i = 0; i < n; ++i) {
            in[2 * i] = static_cast<char>(units[i] & 0xFF);
            in[2 * i + 1] = static_cast<char>(units[i] >> 8);
        }
        char buf[16];
        char* ip = in;
        std::size_t inLeft = 2 * n;
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        iconv(fromUtf16_.get(), nullptr, nullptr, nullptr, nullptr);
        if (iconv(fromUtf16_.get(), &ip, &inLeft, &o, &oLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            return false;
        }
        // Flush a stateful encoding's shift sequence, if any.
        iconv(fromUtf16_.get(), nullptr, nullptr, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        return true;
    }

    int cp_;
    Iconv toUtf16_;
    Iconv fromUtf16_;
};

#endif

TextCodec::TextCodec(bool utf8, std::string_view dwgCodePage)
    : utf8_(utf8), codePage_(codePageNumber(dwgCodePage)) {
    if (utf8_) return;
    if (Impl::opens(codePage_)) {
        impl_ = std::make_unique<Impl>(codePage_);
        if (findAsciiFixups()) return;
    }
    codePage_ = 1252;
    impl_ = std::make_unique<Impl>(codePage_);
    asciiFixups_.clear();
}

TextCodec::~TextCodec() = default;

// The group structure of a DXF file and AutoCAD's escapes are ASCII, and the reader takes a
// value without other bytes as ASCII as it stands; so a code page must read every byte below
// 0x80 as that character. A few name one of them differently (the system's Johab reads the
// backslash as the won sign, IBM 864 the percent sign as the Arabic one): those bytes are read
// as ASCII all the same, as Windows reads Johab's backslash. A code page that moves ASCII
// characters around (EBCDIC, for one) is not one a drawing can be written in.
bool TextCodec::findAsciiFixups() {
    asciiFixups_.clear();
    std::string all;
    for (int b = 0; b < 0x80; ++b) {
        const char byte = static_cast<char>(b);
        all.push_back(byte);
        Text t;
        impl_->decode(std::string_view(&byte, 1), t);
        if (t.size() != 1) return false;
        if (t[0] == static_cast<char16_t>(b)) continue;
        if (t[0] < 0x80) return false;
        asciiFixups_.push_back({t[0], static_cast<char16_t>(b)});
    }
    // Byte by byte is not enough for a code page that shifts (UTF-7 reads "+A-" as nothing).
    all += "\\U+0041+A-+ACM-^J";
    Text t;
    decodeBytes(all, t);
    return t == Text(all.begin(), all.end());
}

void TextCodec::decodeBytes(std::string_view bytes, Text& out) {
    if (utf8_) {
        out += fromUtf8(bytes);
        return;
    }
    const std::size_t from = out.size();
    impl_->decode(bytes, out);
    for (const auto& [seen, ascii] : asciiFixups_)
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(), seen, ascii);
}

const Text& TextCodec::decodeRecurring(std::string_view raw) {
    for (const Recurring& r : recurring_) {
        if (r.used && r.raw == raw) return r.text;
    }
    Recurring& r = recurring_[nextRecurring_];
    nextRecurring_ = (nextRecurring_ + 1) % recurring_.size();
    r.used = false;  // a failed decoding keeps no half pair
    r.text = decode(raw);
    r.raw.assign(raw);
    r.used = true;
    return r.text;
}

Text TextCodec::decode(std::string_view raw) {
    if (!needsEscapes(raw)) return Text(raw.begin(), raw.end());
    Text t;
    decodeBytes(raw, t);
    if (t.find(u'^') == Text::npos && t.find(u'\\') == Text::npos) return t;

    Text r;
    r.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c == u'^' && i + 1 < t.size()) {
            const char16_t n = t[i + 1];
            if (n == u' ') {
                r.push_back(u'^');
                ++i;
                continue;
            }
            if (n >= u'@' && n <= u'_') {
                r.push_back(static_cast<char16_t>(n - u'@'));
                ++i;
                continue;
            }
        } else if (c == u'\\' && i + 2 < t.size() && t[i + 2] == u'+') {
            if (t[i + 1] == u'U') {
                if (int v = hex4(t, i + 3); v >= 0) {
                    r.push_back(static_cast<char16_t>(v));
                    i += 6;
                    continue;
                }
            } else if (t[i + 1] == u'M' && i + 3 < t.size()) {
                const int cp = mifCodePage(t[i + 3]);
                if (int v = hex4(t, i + 4); cp != 0 && v >= 0) {
                    const char bytes[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
                    const std::string_view sv =
                        (v >> 8) == 0 ? std::string_view(bytes + 1, 1) : std::string_view(bytes, 2);
                    Impl::decode(cp, sv, r);
                    i += 7;
                    continue;
                }
            }
        }
        r.push_back(c);
    }
    return r;
}

namespace {

void appendEscape(std::string& out, char16_t unit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\U+";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(kHex[(unit >> shift) & 0xF]);
}

// A backslash that the reader would take for the start of an escape.
bool looksLikeEscape(TextView text, std::size_t i) {
    if (i + 2 >= text.size() || text[i + 2] != u'+') return false;
    if (text[i + 1] == u'U') return hex4(text, i + 3) >= 0;
    if (text[i + 1] == u'M') {
        return i + 3 < text.size() && mifCodePage(text[i + 3]) != 0 && hex4(text, i + 4) >= 0;
    }
    return false;
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::string TextCodec::encode(TextView text) {
    std::string out = encode(text, false);
    // A code page may read two characters that each come back as they went out as one (a
    // Vietnamese letter and the tone mark that follows it): then the text goes out in escapes,
    // which read back exactly. UTF-8 carries every character there and back.
    if (!utf8_ && decode(out) != text) out = encode(text, true);
    return out;
}

std::string TextCodec::encode(TextView text, bool escapeAllNonAscii) {
    std::string out;
    out.reserve(text.size() * 2);
    std::string bytes;
    Text back;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'^') {
            out += "^ ";
        } else if (c < 0x20) {
            out.push_back('^');
            out.push_back(static_cast<char>(c + '@'));
        } else if (c == u'\\' && looksLikeEscape(text, i)) {
            appendEscape(out, c);
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            const std::size_t n =
                (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) ? 2 : 1;
            const bool lone = n == 1 && (isHighSurrogate(c) || isLowSurrogate(c));
            bool done = false;
            if (!lone && !escapeAllNonAscii) {
                const TextView unit = text.substr(i, n);
                if (utf8_) {
                    out += toUtf8(unit);
                    done = true;
                } else {
                    bytes.clear();
                    if (!impl_->encode(unit.data(), n, bytes)) bytes.clear();
                    // Only what reads back as itself: a converter may write a character it
                    // cannot hold as a look-alike (the yen sign as Shift-JIS's backslash byte).
                    back.clear();
                    if (!bytes.empty()) decodeBytes(bytes, back);
                    done = !bytes.empty() && back == unit &&
                           bytes.find_first_of("\r\n") == std::string::npos;
                    if (done) out += bytes;
                }
            }
            if (!done) {
                for (std::size_t k = 0; k < n; ++k)
                    appendEscape(out, text[i + k]);
            }
            i += n - 1;
        }
    }
    return out;
}

std::vector<int> codePages() {
    std::vector<int> pages;
    for (int cp : TextCodec::Impl::candidates()) {
        if (cp > 0 && cp < 65536 &&
            TextCodec(false, "ANSI_" + std::to_string(cp)).codePage() == cp) {
            pages.push_back(cp);
        }
    }
    return pages;
}

}  // namespace quernel::dxf
