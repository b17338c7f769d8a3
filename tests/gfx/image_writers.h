// Tiny writers of image files for the decoder tests (bytes spelled out where the layout is the point).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace gfxtest {

using Bytes = std::vector<std::uint8_t>;

// Builds small BMP, TGA, DDS, PNG and JPEG files in memory, so a decoder can be fed input whose
// pixels are known. The first three formats are laid out by hand: Put16 and Put32 append
// little-endian fields to the end of the buffer, so the order of the calls is the file layout. PNG
// and JPEG go through libpng and libjpeg. The writers share no state and return the file bytes by
// value; those taking Pixels expect px to hold w * h entries.
inline void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(v & 255);
    b.push_back((v >> 8) & 255);
}
// Low half first, so 0x12345678 becomes 78 56 34 12. An 0xAARRGGBB pixel therefore comes out as B,
// G, R, A, which WriteTga relies on.
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// 0xAARRGGBB pixels, top row first.
struct Pixels {
    int w, h;
    std::vector<std::uint32_t> px;
    std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

// bpp is 24 or 32: each pixel gets three colour bytes, and a fourth only for 32.
inline Bytes WriteBmp(const Pixels& p, int bpp) {
    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, so 12 bytes with 3 of padding.
    int stride = ((p.w * bpp + 31) / 32) * 4;
    Bytes b{'B', 'M'};
    Put32(b, static_cast<std::uint32_t>(54 + stride * p.h));
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(p.w));
    Put32(b, static_cast<std::uint32_t>(p.h));  // bottom-up
    Put16(b, 1);
    Put16(b, static_cast<std::uint32_t>(bpp));
    Put32(b, 0);
    Put32(b, static_cast<std::uint32_t>(stride * p.h));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = p.h - 1; y >= 0; --y) {
        std::size_t start = b.size();
        for (int x = 0; x < p.w; ++x) {
            std::uint32_t c = p.At(x, y);
            b.push_back(c & 255);
            b.push_back((c >> 8) & 255);
            b.push_back((c >> 16) & 255);
            if (bpp == 32) b.push_back(0);  // the byte a plain 32-bit file leaves unused
        }
        while (b.size() - start < static_cast<std::size_t>(stride)) b.push_back(0);
    }
    return b;
}

// 32-bit TGA with 8 alpha bits, bottom-up; `rle` packs runs of equal pixels.
inline Bytes WriteTga(const Pixels& p, bool rle) {
    Bytes b(18, 0);
    b[2] = rle ? 10 : 2;
    b[12] = p.w & 255;
    b[13] = p.w >> 8;
    b[14] = p.h & 255;
    b[15] = p.h >> 8;
    b[16] = 32;
    // The descriptor's low four bits give the alpha depth; its origin bits stay clear, meaning
    // bottom-left, so seq must start with the last row.
    b[17] = 8;
    std::vector<std::uint32_t> seq;
    for (int y = p.h - 1; y >= 0; --y)
        for (int x = 0; x < p.w; ++x) seq.push_back(p.At(x, y));
    auto put = [&](std::uint32_t c) { Put32(b, c); };
    if (!rle) {
        for (auto c : seq) put(c);
        return b;
    }
    for (std::size_t i = 0; i < seq.size();) {
        std::size_t n = 1;
        while (i + n < seq.size() && n < 128 && seq[i + n] == seq[i]) ++n;
        if (n > 1) {
            // A packet holds at most 128 pixels, stored as the count minus one under the run bit:
            // 300 equal pixels become 0xFF, 0xFF and 0xAB for 128 + 128 + 44.
            b.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
            put(seq[i]);
        } else {
            b.push_back(0);
            put(seq[i]);
        }
        i += n;
    }
    return b;
}

// Keeps the top 5, 6 and 5 bits and drops alpha: 0xFF8040 gives 31, 32 and 8, packed as 0xFC08.
inline std::uint16_t To565(std::uint32_t c) {
    return static_cast<std::uint16_t>((((c >> 16) & 255) >> 3) << 11 | (((c >> 8) & 255) >> 2) << 5 | ((c & 255) >> 3));
}

// DXT1 where every 4 x 4 block is one colour (c0 = c1 = colour, all indices 0); `w`, `h` multiples of 4.
inline Bytes WriteDxt1(int w, int h, std::uint32_t (*blockColor)(int bx, int by)) {
    Bytes b{'D', 'D', 'S', ' '};
    Put32(b, 124);
    Put32(b, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
    Put32(b, static_cast<std::uint32_t>(h));
    Put32(b, static_cast<std::uint32_t>(w));
    // A 4 x 4 block takes 8 bytes, half a byte per pixel: 8 x 8 gives 32.
    Put32(b, static_cast<std::uint32_t>(w * h / 2));
    Put32(b, 0);
    Put32(b, 1);
    for (int i = 0; i < 11; ++i) Put32(b, 0);
    Put32(b, 32);
    Put32(b, 4);
    b.insert(b.end(), {'D', 'X', 'T', '1'});
    for (int i = 0; i < 5; ++i) Put32(b, 0);
    Put32(b, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    for (int by = 0; by < h / 4; ++by)
        for (int bx = 0; bx < w / 4; ++bx) {
            std::uint16_t c = To565(blockColor(bx, by));
            Put16(b, c);
            Put16(b, c);
            Put32(b, 0);
        }
    return b;
}

inline void PngSink(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
inline void PngFlush(png_structp) {}

inline Bytes WritePng(const Pixels& p, bool alpha) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handlers were passed, so libpng reports an error by jumping back here, and the
    // caller gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngSink, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.w), static_cast<png_uint_32>(p.h), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(p.w) * 4);
    for (int y = 0; y < p.h; ++y) {
        std::size_t k = 0;
        for (int x = 0; x < p.w; ++x) {
            std::uint32_t c = p.At(x, y);
            row[k++] = (c >> 16) & 255;
            row[k++] = (c >> 8) & 255;
            row[k++] = c & 255;
            if (alpha) row[k++] = c >> 24;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline Bytes WriteJpeg(const Pixels& p, int quality) {
    jpeg_compress_struct j;
    jpeg_error_mgr err;
    j.err = jpeg_std_error(&err);
    jpeg_create_compress(&j);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // A null pointer and zero size make libjpeg allocate the buffer, which jpeg_destroy_compress
    // leaves alone; hence the free at the end.
    jpeg_mem_dest(&j, &mem, &size);
    j.image_width = static_cast<JDIMENSION>(p.w);
    j.image_height = static_cast<JDIMENSION>(p.h);
    j.input_components = 3;
    j.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it has to be set first.
    jpeg_set_defaults(&j);
    jpeg_set_quality(&j, quality, TRUE);
    jpeg_start_compress(&j, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(p.w) * 3);
    while (j.next_scanline < j.image_height) {
        for (int x = 0; x < p.w; ++x) {
            std::uint32_t c = p.At(x, static_cast<int>(j.next_scanline));
            row[x * 3] = (c >> 16) & 255;
            row[x * 3 + 1] = (c >> 8) & 255;
            row[x * 3 + 2] = c & 255;
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&j, &r, 1);
    }
    jpeg_finish_compress(&j);
    // Only jpeg_finish_compress makes mem and size final, so the copy comes after it.
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&j);
    std::free(mem);
    return out;
}

}  // namespace gfxtest
