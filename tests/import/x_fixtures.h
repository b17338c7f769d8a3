// X files spelled out for the tests and the benchmark: tokens of the binary form, the compressor
// of the tzip and bzip forms (32 KB blocks, each a raw deflate stream whose dictionary is the
// block before it), and the zvi textures the files name.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Binary-form tokens after a 16-byte header.
struct XBin {
    std::vector<std::uint8_t> b;
    bool doubles = false;

    explicit XBin(const char* header = "xof 0303bin 0032") : b(header, header + 16) {
        doubles = header[12] == '0' && header[13] == '0' && header[14] == '6';
    }
    XBin& u16(std::uint16_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    XBin& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    XBin& name(const std::string& s) {
        u16(1).u32(static_cast<std::uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    XBin& str(const std::string& s) {
        u16(2).u32(static_cast<std::uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return u32(20);  // the terminator widened to a DWORD, which the reader takes too
    }
    XBin& open(const std::string& type) { return name(type).u16(10); }
    XBin& close() { return u16(11); }
    XBin& ints(std::initializer_list<std::uint32_t> v) {
        u16(6).u32(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t x : v) u32(x);
        return *this;
    }
    XBin& floats(std::initializer_list<double> v) {
        u16(7).u32(static_cast<std::uint32_t>(v.size()));
        for (double x : v) {
            if (doubles) {
                std::uint64_t u;
                std::memcpy(&u, &x, 8);
                u32(static_cast<std::uint32_t>(u)).u32(static_cast<std::uint32_t>(u >> 32));
            } else {
                const float f = static_cast<float>(x);
                std::uint32_t u;
                std::memcpy(&u, &f, 4);
                u32(u);
            }
        }
        return *this;
    }
};

// The compressed copy of an uncompressed X image ("txt " becomes "tzip", "bin " "bzip").
inline std::vector<std::uint8_t> XCompress(const std::vector<std::uint8_t>& plain) {
    std::vector<std::uint8_t> out(plain.begin(), plain.begin() + 16);
    std::memcpy(out.data() + 8, plain[8] == 't' ? "tzip" : "bzip", 4);
    const auto total = static_cast<std::uint32_t>(plain.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
    std::size_t prev = 0, prevSize = 0;
    for (std::size_t at = 16; at < plain.size(); at += 32768) {
        const std::size_t n = std::min<std::size_t>(32768, plain.size() - at);
        z_stream z{};
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        if (prevSize > 0) deflateSetDictionary(&z, plain.data() + prev, static_cast<uInt>(prevSize));
        std::vector<std::uint8_t> packed(deflateBound(&z, static_cast<uLong>(n)));
        z.next_in = const_cast<Bytef*>(plain.data() + at);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = packed.data();
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        const std::size_t withSignature = packed.size() + 2;
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(withSignature));
        out.push_back(static_cast<std::uint8_t>(withSignature >> 8));
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), packed.begin(), packed.end());
        prev = at;
        prevSize = n;
    }
    return out;
}

inline std::vector<std::uint8_t> XText(const std::string& body, const char* header = "xof 0303txt 0032") {
    std::vector<std::uint8_t> out(header, header + 16);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A zvi image of w x h pixels.
inline std::vector<std::uint8_t> Zvi(int w, int h) {
    std::vector<std::uint8_t> b;
    for (int v : {0, 0, w, h})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    for (int i = 0; i < w * h; ++i) b.insert(b.end(), {10, 20, 30, 255});
    return b;
}
