// PNG and JPEG decoders on libpng and libjpeg. Both libraries report errors by long jump, so each
// decode keeps its state in a record outside the jump and owns no C++ object across it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/gfx/image.h"
#include "platform/gfx/image_decode.h"

namespace plat::gfx {

namespace {

using namespace detail;

// ---- PNG ----
struct PngRead {
    // The caller's bytes, not a copy; they have to stay valid until decoding ends.
    const std::uint8_t* data;
    std::size_t size;
    // Never passes `size`, so size - at cannot wrap.
    std::size_t at;
    // Null until a reason is known.
    const char* why;
};

// libpng requires that this does not return, so it jumps back to the setjmp in PngDecode. A more
// exact reason set earlier, such as the one from PngSource, is kept.
void PngError(png_structp png, png_const_charp) {
    auto* r = static_cast<PngRead*>(png_get_error_ptr(png));
    if (!r->why) r->why = "PNG data is damaged";
    png_longjmp(png, 1);
}
// Replaces libpng's default handler, which prints warnings.
void PngWarning(png_structp, png_const_charp) {}

// Hands libpng exactly n bytes or fails. The reason is set before png_error, which never comes
// back, so the copy below is not reached on a short file.
void PngSource(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (n > r->size - r->at) {
        auto* e = static_cast<PngRead*>(png_get_error_ptr(png));
        e->why = "PNG data is cut short";
        png_error(png, "short");
    }
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}

// The part that runs under the jump buffer: only plain pointers live across it.
bool PngDecode(png_structp png, png_infop info, PngRead* r, DecodedImage* out, std::uint8_t*** rowsOut) {
    // An error in any libpng call below lands here a second time, and the jump runs no
    // destructors. The pixels and the row table are therefore reached through pointers into
    // DecodePng's frame, which cleans up on both ways out.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, r, PngSource);
    // Makes libpng itself refuse larger sides while it reads the header.
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    if (w == 0 || h == 0 || w > static_cast<png_uint_32>(kMaxImageSide) || h > static_cast<png_uint_32>(kMaxImageSide)) {
        r->why = "PNG size out of range";
        return false;
    }
    // Deflate expands at most about 1032 times: a file far too small for its rows lies.
    std::uint64_t raw = (static_cast<std::uint64_t>(png_get_rowbytes(png, info)) + 1) * h;
    // The extra byte per row is the filter type. An 8192 x 8192 RGBA file has 268443648 raw bytes,
    // so fewer than 260119 file bytes are refused before the pixels are allocated.
    if (raw / 1032 > r->size) {
        r->why = "PNG pixel data is cut short";
        return false;
    }
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS);
    Format f;
    // Taken from the header before the conversions below, so it describes the file and not the
    // output.
    switch (type) {
        case PNG_COLOR_TYPE_RGB_ALPHA: f = depth == 16 ? Format::A16B16G16R16 : Format::A8R8G8B8; break;
        case PNG_COLOR_TYPE_RGB: f = Format::R8G8B8; break;
        case PNG_COLOR_TYPE_GRAY: f = depth == 16 ? Format::L16 : Format::L8; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: f = Format::A8L8; break;
        default: f = Format::P8; break;
    }
    // Turns palette entries into RGB, widens grey below 8 bits and makes a tRNS chunk into an
    // alpha channel.
    png_set_expand(png);
    png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Opaque alpha is added only if neither the colour type nor a tRNS chunk supplies one, so the
    // result has four channels in each case.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !trns) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);  // B, G, R, A bytes: one little-endian 0xAARRGGBB word
    png_set_interlace_handling(png);
    // Applies the conversions to `info`; the row size checked next is the old one until this has
    // run.
    png_read_update_info(png, info);
    // libpng writes straight into the pixel vector, so a row of any other size would run over its
    // neighbours.
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 4) {
        r->why = "PNG layout not supported";
        return false;
    }
    DecodeStart(*out, static_cast<int>(w), static_cast<int>(h), f, ImageFileFormat::Png);
    *rowsOut = static_cast<std::uint8_t**>(png_malloc(png, sizeof(std::uint8_t*) * h));
    // The row pointers aim into out->pixels, which must not be resized until reading is over.
    for (png_uint_32 y = 0; y < h; ++y)
        (*rowsOut)[y] = reinterpret_cast<std::uint8_t*>(out->pixels.data() + static_cast<std::size_t>(y) * w);
    png_read_image(png, *rowsOut);
    // Reads on to the end chunk, so a file damaged or cut after its pixels fails too.
    png_read_end(png, nullptr);
    return true;
}

// ---- JPEG ----
struct JpegError {
    // Must stay the first member: the callbacks get a pointer to it and cast that to JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool cutShort = false;
};

// The library does not expect this to return; control goes to the setjmp in JpegDecode.
void JpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void JpegMessage(j_common_ptr) {}
// The library pads a file that ends early and goes on; for us that file is cut short.
void JpegEmit(j_common_ptr c, int level) {
    // Warnings have a negative level, trace messages zero or more. Other warnings are ignored and
    // decoding goes on.
    if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(c->err)->cutShort = true;
}

bool JpegDecode(jpeg_decompress_struct* j, JpegError* err, const std::uint8_t* data, std::size_t size,
                DecodedImage* out, const char** why) {
    // Reached again after a library error. `why` is normally still null then and gets the general
    // reason.
    if (setjmp(err->jump)) {
        if (!*why) *why = "JPEG data is damaged";
        return false;
    }
    jpeg_mem_src(j, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(j, TRUE) != JPEG_HEADER_OK) {
        *why = "JPEG header missing";
        return false;
    }
    if (j->image_width == 0 || j->image_height == 0 || j->image_width > static_cast<JDIMENSION>(kMaxImageSide) ||
        j->image_height > static_cast<JDIMENSION>(kMaxImageSide)) {
        *why = "JPEG size out of range";
        return false;
    }
    Format f;
    // Checked before decompression starts, so four-channel files such as CMYK are refused here.
    if (j->jpeg_color_space == JCS_GRAYSCALE) f = Format::L8;
    else if (j->jpeg_color_space == JCS_YCbCr || j->jpeg_color_space == JCS_RGB) f = Format::R8G8B8;
    else {
        *why = "JPEG colour space not supported";
        return false;
    }
    // Grey and colour files alike come out as B, G, R, A bytes, which match the 0xAARRGGBB word on
    // a little-endian machine.
    j->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(j);
    // The output size is valid only after jpeg_start_decompress.
    DecodeStart(*out, static_cast<int>(j->output_width), static_cast<int>(j->output_height), f, ImageFileFormat::Jpeg);
    // jpeg_read_scanlines moves output_scanline forward, which ends the loop.
    while (j->output_scanline < j->output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out->pixels.data() + static_cast<std::size_t>(j->output_scanline) * j->output_width);
        jpeg_read_scanlines(j, &row, 1);
    }
    jpeg_finish_decompress(j);
    // Tested last, since the early-end warning can come at any point during decoding.
    if (err->cutShort) {
        *why = "JPEG data is cut short";
        return false;
    }
    // JPEG has no alpha, so every pixel is made opaque.
    for (auto& p : out->pixels) p |= 0xFF000000u;
    return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return DecodeFail(error, "not a PNG file");
    PngRead r{data, size, 0, nullptr};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, PngError, PngWarning);
    if (!png) return DecodeFail(error, "PNG reader cannot start");
    png_infop info = png_create_info_struct(png);
    std::uint8_t** rows = nullptr;
    bool ok = info && PngDecode(png, info, &r, &out, &rows);
    // Runs after success and after a jump alike. The table goes first because png_free needs the
    // reader that is destroyed next.
    if (rows) png_free(png, rows);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) {
        // Drops pixels that were partly decoded before the failure.
        out = DecodedImage{};
        return DecodeFail(error, r.why ? r.why : "PNG data is damaged");
    }
    return true;
}

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage& out, std::string* error) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8) return DecodeFail(error, "not a JPEG file");
    jpeg_decompress_struct j;
    JpegError err;
    // jpeg_std_error fills the whole table with defaults, so our three handlers are set after it.
    j.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    err.mgr.output_message = JpegMessage;
    err.mgr.emit_message = JpegEmit;
    jpeg_create_decompress(&j);
    const char* why = nullptr;
    bool ok = JpegDecode(&j, &err, data, size, &out, &why);
    // Frees the library's memory on both outcomes, as the jump skips jpeg_finish_decompress.
    jpeg_destroy_decompress(&j);
    if (!ok) {
        out = DecodedImage{};
        return DecodeFail(error, why ? why : "JPEG data is damaged");
    }
    return true;
}

}  // namespace plat::gfx
