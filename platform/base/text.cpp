// UTF-8 <-> CP932 through glibc's iconv. Conversion descriptors are kept per thread because the
// loader thread converts names while the main thread does.
#include "platform/base/text.h"

#include <cerrno>
#include <iconv.h>

namespace plat {

namespace {

// Owns one iconv descriptor for one direction. Copying is disabled because two owners would close
// it twice. When the descriptor could not be opened, Run() returns false with empty output.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open() reports failure as -1, not as null.
    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as far as possible; false when stopped by a bad or unconvertible sequence.
    bool Run(std::string_view in, std::string& out) {
        out.clear();
        if (!Ok()) return false;
        // Puts the descriptor back in its initial state, since an earlier run may have stopped in
        // the middle of a text.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof(buffer);
            size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            // Appended before the result is checked, because the bytes converted ahead of a stop
            // are valid output.
            out.append(buffer, dst - buffer);
            if (r == static_cast<size_t>(-1)) {
                // The buffer was full. iconv() has already moved `src` and `srcLeft`, so the next
                // round carries on from there.
                if (errno == E2BIG) continue;
                return false;  // EILSEQ or EINVAL: stop at the last good character
            }
        }
        char* dst = buffer;
        size_t dstLeft = sizeof(buffer);
        // A call without input writes whatever closing bytes the encoding needs to end its output.
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buffer, dst - buffer);
        return true;
    }

private:
    iconv_t cd_;
};

Converter& ToCp932Converter() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

Converter& FromCp932Converter() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

}  // namespace

// Length of the leading valid UTF-8 in the text.
static size_t ValidUtf8Prefix(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        size_t start = pos;
        // Invalid bytes decode as U+FFFD and advance by one; a real U+FFFD takes three bytes.
        if (NextCodePoint(s, pos) == U'\uFFFD' && pos - start == 1) return start;
    }
    return pos;
}

bool Utf8ToCp932(std::string_view utf8, std::string& out) {
    // Only the valid part reaches iconv. Success needs both a full conversion of that part and no
    // bytes left over after it.
    size_t valid = ValidUtf8Prefix(utf8);
    bool converted = ToCp932Converter().Run(utf8.substr(0, valid), out);
    return converted && valid == utf8.size();
}

bool Cp932ToUtf8(std::string_view cp932, std::string& out) {
    return FromCp932Converter().Run(cp932, out);
}

std::string ToCp932(std::string_view utf8) {
    std::string out;
    Utf8ToCp932(utf8, out);
    return out;
}

std::string FromCp932(std::string_view cp932) {
    std::string out;
    Cp932ToUtf8(cp932, out);
    return out;
}

std::size_t Cp932Length(std::string_view utf8) {
    return ToCp932(utf8).size();
}

bool IsCp932LeadByte(unsigned char c) {
    // The gap between the two ranges holds the single-byte half-width katakana.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

std::string CutCp932(std::string_view cp932, std::size_t maxBytes) {
    size_t pos = 0;
    while (pos < cp932.size()) {
        size_t width = IsCp932LeadByte(static_cast<unsigned char>(cp932[pos])) ? 2 : 1;
        // Stops at the limit and also at a lead byte whose second byte is absent. For 41 82 A0
        // with maxBytes 2, the first byte fits, the pair would end at 3, and only 41 is kept.
        if (pos + width > maxBytes || pos + width > cp932.size()) break;
        pos += width;
    }
    return std::string(cp932.substr(0, pos));
}

std::string FitCp932(std::string_view utf8, std::size_t maxBytes) {
    return CutCp932(ToCp932(utf8), maxBytes);
}

// `pos` must be less than the size of the text, as the first byte is read unchecked. Every path
// advances `pos`, so loops over a text come to an end.
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    size_t len;
    char32_t cp;
    if (c < 0x80) {
        pos += 1;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        pos += 1;
        return U'\uFFFD';
    }
    if (pos + len > s.size()) {
        pos += 1;
        return U'\uFFFD';
    }
    for (size_t i = 1; i < len; ++i) {
        unsigned char cc = byte(pos + i);
        if ((cc & 0xC0) != 0x80) {
            // Advancing by one, not by `len`, lets the byte that broke the sequence start a
            // character of its own.
            pos += 1;
            return U'\uFFFD';
        }
        // Each following byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by length, the smallest value that needs that many bytes. C0 80 decodes to 0, below
    // 0x80, and is refused as overlong; surrogates and values above 0x10FFFF are refused as well.
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        pos += 1;
        return U'\uFFFD';
    }
    pos += len;
    return cp;
}

bool IsValidUtf8(std::string_view bytes) {
    return ValidUtf8Prefix(bytes) == bytes.size();
}

std::string DecodeTextFile(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // The choice covers the whole text: a single invalid byte sends all of it through CP932, where
    // the result ends at the first sequence that does not convert.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return FromCp932(bytes);
}

}  // namespace plat
