// Writes the System images shipped in data/Data/System: the placeholder texture, the toon ramp and
// the blob shadow. Run by hand (the build target make_system_images) when they are to change; the
// results are committed.
//
// The texture loader turns opaque black into transparent black, so no image here has an opaque
// black pixel.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

bool WriteBmp24(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const int stride = (w * 3 + 3) & ~3;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(stride * h);
    auto u16 = [&](std::uint16_t v) { std::fputc(v & 255, f), std::fputc(v >> 8, f); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    std::fputs("BM", f);
    u32(54 + imageSize);
    u32(0);
    u32(54);
    u32(40);
    u32(static_cast<std::uint32_t>(w));
    u32(static_cast<std::uint32_t>(h));  // bottom-up
    u16(1);
    u16(24);
    u32(0);
    u32(imageSize);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    std::vector<std::uint8_t> row(stride, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &rgb[(y * w + x) * 3];
            row[x * 3 + 0] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

bool WriteJpeg(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[c.next_scanline * w * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

bool WritePngRgba(const std::string& path, int w, int h, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "data/Data/System";
    bool ok = true;

    // Placeholder: plain white, so a model without its texture looks untextured.
    {
        const int n = 32;
        std::vector<std::uint8_t> rgb(n * n * 3, 255);
        ok &= WriteBmp24(folder + "/tex_null.bmp", n, n, rgb);
    }

    // Toon ramp: the toon transform maps the normal's component towards the light to v, lit at the
    // top (v near 0) and turned away at the bottom. Three flat bands give the cel look.
    {
        const int n = 64;
        std::vector<std::uint8_t> rgb(n * n * 3);
        for (int y = 0; y < n; ++y) {
            std::uint8_t level = y < n * 2 / 5 ? 255 : (y < n * 7 / 10 ? 190 : 120);
            for (int x = 0; x < n * 3; ++x) rgb[y * n * 3 + x] = level;
        }
        ok &= WriteJpeg(folder + "/Toon.JPG", n, n, rgb);
    }

    // Blob shadow: black, its alpha falling from the centre to nothing at the rim, never opaque.
    {
        const int n = 64;
        std::vector<std::uint8_t> rgba(n * n * 4, 0);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
                double r = std::sqrt(dx * dx + dy * dy);
                double a = r >= 1 ? 0 : 160 * (1 - r * r);
                rgba[(y * n + x) * 4 + 3] = static_cast<std::uint8_t>(std::lround(a));
            }
        }
        ok &= WritePngRgba(folder + "/shadow2d.png", n, n, rgba);
    }

    if (!ok) std::fprintf(stderr, "make_system_images: could not write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
