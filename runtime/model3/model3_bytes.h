// Little-endian byte images for the model files: a reader that fails instead of reading past the
// end, and a writer that appends. Floats travel as their bit patterns.
// Does: fixed-size integers, floats, raw bytes and the length-prefixed names of the files; a
// reader that names the field and offset where a file was refused.
// Does not: text conversion (the callers convert CP932 at the boundary) or any file access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

struct Model3ByteReader {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;

    std::size_t Left() const { return size - pos; }
    bool Has(std::size_t n) const { return n <= size - pos; }

    bool U8(std::uint8_t& v) {
        if (!Has(1)) return false;
        v = data[pos++];
        return true;
    }
    bool U16(std::uint16_t& v) {
        if (!Has(2)) return false;
        v = static_cast<std::uint16_t>(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return true;
    }
    bool I16(std::int16_t& v) {
        std::uint16_t u;
        if (!U16(u)) return false;
        v = static_cast<std::int16_t>(u);
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (!Has(4)) return false;
        v = std::uint32_t(data[pos]) | std::uint32_t(data[pos + 1]) << 8 | std::uint32_t(data[pos + 2]) << 16 |
            std::uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return true;
    }
    bool I32(std::int32_t& v) {
        std::uint32_t u;
        if (!U32(u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool F32(float& v) {
        std::uint32_t u;
        if (!U32(u)) return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    // An int32 length of at most maxBytes, then that many bytes (the file's text, unconverted).
    bool Name(std::string& bytes, std::int32_t maxBytes) {
        std::int32_t n;
        if (!I32(n) || n < 0 || n > maxBytes || !Has(static_cast<std::size_t>(n))) return false;
        bytes.assign(reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(n));
        pos += static_cast<std::size_t>(n);
        return true;
    }
};

// The bytes with the field being read, so that a refusal says where the file broke and why.
struct Model3FieldReader : Model3ByteReader {
    std::string* why = nullptr;  // takes the first refusal; may be null
    const char* field = "header";
    int index = -1;
    std::size_t fieldAt = 0;

    void At(const char* name, int i = -1) {
        field = name;
        index = i;
        fieldAt = pos;
    }
    // The first refusal is the one kept; without a detail, the file ended inside the field.
    bool Refuse(const std::string& detail = "the file ends") {
        if (why && why->empty()) {
            std::string where = "offset " + std::to_string(fieldAt) + ", ";
            if (index >= 0) {
                const char* space = std::strchr(field, ' ');
                const std::size_t kind = space ? static_cast<std::size_t>(space - field) : std::strlen(field);
                where += std::string(field, kind) + " " + std::to_string(index) + (space ? space : "");
            } else {
                where += field;
            }
            *why = where + ": " + detail;
        }
        return false;
    }
    bool OutOfRange(std::int64_t value, std::int64_t lo, std::int64_t hi) {
        return Refuse(std::to_string(value) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    }
    // Name(), with a length past maxBytes refused as such rather than as the file's end.
    bool CheckedName(std::string& bytes, std::int32_t maxBytes) {
        std::int32_t n;
        if (!I32(n)) return false;
        if (n < 0 || n > maxBytes) return OutOfRange(n, 0, maxBytes);
        pos -= 4;
        return Name(bytes, maxBytes);
    }
    // CheckedName() without a copy: the view is of the reader's bytes.
    bool CheckedNameView(std::string_view& bytes, std::int32_t maxBytes) {
        std::int32_t n;
        if (!I32(n)) return false;
        if (n < 0 || n > maxBytes) return OutOfRange(n, 0, maxBytes);
        if (!Has(static_cast<std::size_t>(n))) return false;
        bytes = {reinterpret_cast<const char*>(data + pos), static_cast<std::size_t>(n)};
        pos += static_cast<std::size_t>(n);
        return true;
    }
};

struct Model3ByteWriter {
    std::vector<std::uint8_t>& out;

    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void U8(std::uint8_t v) { out.push_back(v); }
    void U16(std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        U32(u);
    }
    // The file's text as it stands (already converted and cut by the caller).
    void Name(std::string_view bytes) {
        I32(static_cast<std::int32_t>(bytes.size()));
        Bytes(bytes.data(), bytes.size());
    }
};
