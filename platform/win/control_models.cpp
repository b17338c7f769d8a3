// Button, edit and range state rules (the list and tree rules have files of their own).
#include "platform/win/control_models.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/text.h"

namespace plat {

// --- Button ---------------------------------------------------------------------------------

bool ButtonModel::HasCheck() const {
    return kind == ButtonKind::CheckBox || kind == ButtonKind::AutoCheckBox || IsRadio();
}

// The plain CheckBox and Radio kinds return false with their state untouched, so changing them is
// left to SetCheck. An auto radio button that is already checked also returns false, as a click
// cannot uncheck it.
bool ButtonModel::Click() {
    if (kind == ButtonKind::AutoCheckBox) {
        check = check ? 0 : 1;
        return true;
    }
    if (kind == ButtonKind::AutoRadio && check != 1) {
        check = 1;
        return true;
    }
    return false;
}

// True means the state was accepted, even if it equals the old one.
bool ButtonModel::SetCheck(int state) {
    if (!HasCheck() || state < 0 || state > 1) return false;
    check = state;
    return true;
}

// --- Edit -----------------------------------------------------------------------------------

bool EditModel::TypeChar(char32_t c) {
    // Tested before the line break rule, so a number-only edit refuses Enter even when it is
    // multi-line.
    if (numberOnly && (c < U'0' || c > U'9')) return false;
    if (c == U'\r' || c == U'\n') {
        if (!multiLine) return false;
        text += "\r\n";  // lines of a multi-line edit end as the system's texts do
        return true;
    }
    if (c < 0x20 && c != U'\t') return false;
    if (c == U'\t' && !multiLine) return false;
    // Encode the code point as UTF-8.
    char buf[4];
    // The lead byte tells the length and each later byte carries 6 bits. U+20AC takes three bytes:
    // 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C, giving E2 82 AC.
    int n = 0;
    if (c < 0x80) {
        buf[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
        buf[n++] = static_cast<char>(0xC0 | (c >> 6));
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Surrogates are not characters and have no valid UTF-8 form. Refusing here leaves `text`
        // untouched, as the append comes last.
        if (c >= 0xD800 && c < 0xE000) return false;
        buf[n++] = static_cast<char>(0xE0 | (c >> 12));
        buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        buf[n++] = static_cast<char>(0xF0 | (c >> 18));
        buf[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        return false;
    }
    text.append(buf, n);
    return true;
}

bool EditModel::TypeText(std::string_view utf8) {
    if (!IsValidUtf8(utf8)) return false;
    // The check sees the text before line breaks are dropped, so "12\n" is refused. Empty text
    // passes and clears the edit.
    if (numberOnly && !std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    std::string taken;
    taken.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            // A single-line edit joins the lines: "a\r\nb" becomes "ab".
            if (!multiLine) continue;
            // A CR LF pair counts as one break, while a lone CR or LF is widened to the pair.
            if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            taken += "\r\n";
            continue;
        }
        taken += c;
    }
    text = std::move(taken);
    return true;
}

EditInteger ParseEditInteger(std::string_view text, bool isSigned) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    bool negative = false;
    // For an unsigned parse the '-' stays in place and fails the digit test below.
    if (isSigned && b < e && text[b] == '-') {
        negative = true;
        ++b;
    }
    // Covers empty text, spaces alone and a single "-".
    if (b == e) return {};
    std::int64_t magnitude = 0;
    // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is not
    // when signed.
    const std::int64_t limit = isSigned ? (negative ? 2147483648LL : 2147483647LL) : 4294967295LL;
    for (std::size_t i = b; i < e; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return {};
        magnitude = magnitude * 10 + (c - '0');
        // Checking after each digit keeps the 64-bit sum from overflowing however long the text
        // is: the next step starts from at most 4294967295.
        if (magnitude > limit) return {};
    }
    return {negative ? -magnitude : magnitude, true};
}

std::string FormatEditInteger(std::int64_t value, bool isSigned) {
    char buf[24];
    // The narrowing keeps the low 32 bits, so 4294967295 shows as "-1" when signed, and -1 shows
    // as "4294967295" when unsigned.
    if (isSigned) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<std::int32_t>(value)));
    else std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(static_cast<std::uint32_t>(value)));
    return buf;
}

// --- Ranges ---------------------------------------------------------------------------------

int RangeModel::Clamp(int p) const {
    // std::clamp requires min <= max, which SetRange ensures by swapping reversed ends.
    return std::clamp(p, min, max);
}

void RangeModel::SetRange(int lo, int hi) {
    if (hi < lo) std::swap(lo, hi);
    min = lo;
    max = hi;
    // Must follow the new limits, since Clamp reads them. With position 80, SetRange(50, 10) gives
    // the range 10 to 50 and position 50.
    pos = Clamp(pos);
}

void RangeModel::SetPos(int p) {
    pos = Clamp(p);
}

}  // namespace plat
