// The ASX reader: a scan for REF elements, not an XML parser; anything else in the text is skipped.
#include "platform/media/asx.h"

#include <cctype>
#include <string_view>

#include "platform/base/path.h"
#include "platform/base/text.h"

namespace plat {

namespace {

// The cast matters: std::tolower is undefined for negative char values, which bytes above 0x7F can
// be.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// `word` must be lower case, since only the text is folded.
bool StartsWithIgnoreCase(std::string_view text, std::size_t at, std::string_view word) {
    // Needs `at` no greater than text.size(), or the unsigned subtraction wraps.
    if (text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (Lower(text[at + i]) != word[i]) return false;
    }
    return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Works in one pass and does not rescan its output, so "&amp;lt;" becomes "&lt;" and not "<".
// Unknown entities and a lone "&" are copied as they are.
std::string DecodeEntities(std::string_view s) {
    static const struct { std::string_view name, text; } kEntities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"},
    };
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        bool done = false;
        if (s[i] == '&') {
            for (const auto& e : kEntities) {
                if (s.substr(i, e.name.size()) == e.name) {
                    out += e.text;
                    i += e.name.size();
                    done = true;
                    break;
                }
            }
        }
        if (!done) out += s[i++];
    }
    return out;
}

// The value of the attribute `name` inside one tag's text (between "<ref" and ">").
bool FindAttribute(std::string_view tag, std::string_view name, std::string* value) {
    for (std::size_t i = 0; i < tag.size(); ++i) {
        // The name must open the text or follow white space, so "xhref" does not match "href".
        if ((i > 0 && !IsSpace(tag[i - 1])) || !StartsWithIgnoreCase(tag, i, name)) continue;
        std::size_t j = i + name.size();
        while (j < tag.size() && IsSpace(tag[j])) ++j;
        // Also turns away longer names such as "hrefs", where an "s" stands in place of the "=".
        if (j >= tag.size() || tag[j] != '=') continue;
        ++j;
        while (j < tag.size() && IsSpace(tag[j])) ++j;
        if (j >= tag.size()) return false;
        char quote = tag[j];
        std::size_t start, end;
        if (quote == '"' || quote == '\'') {
            start = j + 1;
            end = tag.find(quote, start);
            if (end == std::string_view::npos) return false;
        } else {
            start = j;
            end = start;
            while (end < tag.size() && !IsSpace(tag[end]) && tag[end] != '/') ++end;
        }
        *value = DecodeEntities(tag.substr(start, end - start));
        return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> AsxReadRefs(const void* data, std::size_t size) {
    std::vector<std::string> refs;
    if (data == nullptr || size == 0) return refs;
    std::string text = DecodeTextFile(std::string_view(static_cast<const char*>(data), size));
    // A view into `text`, which must outlive it; the refs pushed below are copies.
    std::string_view t(text);
    for (std::size_t i = t.find('<'); i != std::string_view::npos; i = t.find('<', i + 1)) {
        if (!StartsWithIgnoreCase(t, i + 1, "ref")) continue;
        // Just past "<ref": one character for "<" and three for the name.
        std::size_t after = i + 4;
        // The tag name must end here, so "<reference>" is skipped while "<ref/>" goes on.
        if (after < t.size() && !IsSpace(t[after]) && t[after] != '/' && t[after] != '>') continue;
        std::size_t close = t.find('>', after);
        // With no ">" left, no later tag can be complete either.
        if (close == std::string_view::npos) break;
        std::string href;
        // A tag without href adds nothing, while href="" adds an empty string.
        if (FindAttribute(t.substr(after, close - after), "href", &href)) refs.push_back(href);
        // The search resumes after this tag, so a "<" inside it does not start another.
        i = close;
    }
    return refs;
}

bool AsxIsUrl(const std::string& ref) {
    std::size_t colon = ref.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    if (!std::isalpha(static_cast<unsigned char>(ref[0]))) return false;
    // A colon later in an ordinary name fails here: "my song: live" stops at the space.
    for (std::size_t i = 1; i < colon; ++i) {
        char c = ref[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace plat
