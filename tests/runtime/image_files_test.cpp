/*
 * Builds small image files in memory, byte by byte, so that a test knows what stands at each
 * offset, and runs them through the two decoders. Zvi bytes go straight to Zvi_Decode. A PsdHeader
 * and a body pass through Psd to Psd_Decode, whose separate channels Psd_ToBgra then interleaves.
 * The resampling test fills its RawImage by hand. Input that can't be decoded must be refused with
 * the output left empty, since a caller could otherwise use a half-filled picture.
 */
#include "runtime/render/image_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The cast to unsigned comes before the shift so that negative sizes can be written too: -1
// becomes FF FF FF FF.
void PutI32LE(Bytes& b, std::int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
}
void PutU16BE(Bytes& b, std::uint16_t v) {
    b.push_back(v >> 8);
    b.push_back(v & 255);
}
// The counter is signed because the loop ends when it drops to -1.
void PutU32BE(Bytes& b, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The header takes 16 bytes, with the width at offset 8 and the height at offset 12. The pixel
// count is separate from the sides, so a test can supply too little data for them. Pixel byte n
// holds n modulo 256.
Bytes Zvi(std::int32_t w, std::int32_t h, std::size_t pixelBytes) {
    Bytes b;
    PutI32LE(b, 0);
    PutI32LE(b, 0);
    PutI32LE(b, w);
    PutI32LE(b, h);
    for (std::size_t i = 0; i < pixelBytes; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

// The defaults make a valid 2 x 1 picture with three raw channels, which needs a body of 6 bytes.
// A test changes just the fields it is about. The signature must have at least four characters, as
// Psd copies four.
struct PsdHeader {
    const char* signature = "8BPS";
    std::uint16_t version = 1;
    std::uint16_t channels = 3;
    std::uint32_t height = 1;
    std::uint32_t width = 2;
    std::uint16_t depth = 8;
    std::uint16_t mode = 3;
    std::uint16_t compression = 0;
};

// The fixed header fills offsets 0 to 25, the colour-mode length 26 to 29 and its two data bytes
// 30 and 31. The two empty section lengths follow, then the compression at 40, and the body starts
// at 42. The truncation test's cuts depend on this layout.
Bytes Psd(const PsdHeader& h, const Bytes& body) {
    Bytes b(h.signature, h.signature + 4);
    PutU16BE(b, h.version);
    b.insert(b.end(), 6, 0);
    PutU16BE(b, h.channels);
    PutU32BE(b, h.height);
    PutU32BE(b, h.width);
    PutU16BE(b, h.depth);
    PutU16BE(b, h.mode);
    PutU32BE(b, 2);  // colour-mode data with two bytes to skip
    b.push_back(9);
    b.push_back(9);
    PutU32BE(b, 0);  // image resources
    PutU32BE(b, 0);  // layers
    PutU16BE(b, h.compression);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

TEST(Zvi, DecodesPixelsAsStored) {
    Bytes file = Zvi(2, 3, 2 * 3 * 4);
    RawImage img;
    ASSERT_TRUE(Zvi_Decode(file.data(), file.size(), img));
    EXPECT_EQ(img.width, 2);
    EXPECT_EQ(img.height, 3);
    ASSERT_EQ(img.bgra.size(), 24u);
    EXPECT_EQ(img.bgra[5], 5);
}

TEST(Zvi, RefusesImpossibleSizesAndShortData) {
    struct Case {
        std::int32_t w, h;
        std::size_t bytes;
    };
    // 16385 x 1 comes with its full 65540 bytes, so only the limit on a side can refuse it. 65536
    // x 65536 is 2^32 pixels, which would wrap to 0 in 32-bit arithmetic and make 16 bytes look
    // like enough.
    const Case cases[] = {
        {0, 4, 0},          {4, 0, 0},         {-1, 4, 64},      {4, -1, 64},
        {16385, 1, 65540},  {65536, 65536, 16}, {2, 2, 15},        // one byte short
    };
    for (const Case& c : cases) {
        Bytes file = Zvi(c.w, c.h, c.bytes);
        RawImage img;
        std::string why;
        EXPECT_FALSE(Zvi_Decode(file.data(), file.size(), img, &why)) << c.w << "x" << c.h;
        EXPECT_TRUE(img.bgra.empty());
        EXPECT_EQ(why.rfind("offset ", 0), 0u) << why;  // the refusal says where
    }
    RawImage img;
    Bytes tiny(15, 0);
    std::string why;
    EXPECT_FALSE(Zvi_Decode(tiny.data(), tiny.size(), img, &why));
    EXPECT_EQ(why, "the file is shorter than its 16-byte header");
    // The data is far too short as well, but the expected reason names the side: the size check
    // comes before the length check.
    Bytes wide = Zvi(16385, 1, 16);
    EXPECT_FALSE(Zvi_Decode(wide.data(), wide.size(), img, &why));
    EXPECT_EQ(why, "offset 8, size 16385 x 1: each side must be 1..16384");
}

TEST(ImageUpload, RequestedSidesAndNearestBelowSampling) {
    const int cases[][2] = {{1, 1},     {2, 2},     {3, 4},     {60, 64},   {100, 128},
                            {256, 256}, {300, 512}, {511, 512}, {512, 512}, {600, 600}};
    // Sides up to 512 go up to the next power of two (300 gives 512), while 600 stays as it is.
    for (const auto& c : cases) EXPECT_EQ(Image_RequestedSide(c[0]), c[1]) << c[0];

    // 3 x 1 source stretched to 4: texel x takes source x * 3 / 4 truncated: 0, 0, 1, 2.
    RawImage src;
    src.width = 3;
    src.height = 1;
    src.bgra = {10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0};
    std::vector<std::uint8_t> level;
    Image_Resample(src, 4, 2, level);
    ASSERT_EQ(level.size(), 32u);
    const std::uint8_t expect[] = {10, 10, 20, 30};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(level[(y * 4 + x) * 4], expect[x]) << x << "," << y;
}

TEST(Psd, ThreeChannelPackBitsMakesPureBlackTransparent) {
    // Two pixels: (0, 0, 0) and (0, 0, 1). Row counts (1 row x 3 channels), then per channel a
    // repeat run "two zeros" for R and G and a literal run for B.
    Bytes body = {0, 2, 0, 2, 0, 3};
    // In PackBits a control byte of 0xFF is -1 and repeats the next byte 1 + 1 = 2 times; 0x01
    // copies the next two bytes. The channels take 2, 2 and 3 bytes, which are the row counts
    // above.
    const Bytes runs = {0xFF, 0, 0xFF, 0, 0x01, 0, 1};
    body.insert(body.end(), runs.begin(), runs.end());
    PsdHeader h;
    h.compression = 1;
    Bytes file = Psd(h, body);
    PsdImage img;
    ASSERT_TRUE(Psd_Decode(file.data(), file.size(), img));
    RawImage bgra;
    Psd_ToBgra(img, bgra);
    ASSERT_EQ(bgra.bgra.size(), 8u);
    EXPECT_EQ(bgra.bgra[3], 0);    // pure black: transparent
    EXPECT_EQ(bgra.bgra[4], 1);    // blue byte first
    EXPECT_EQ(bgra.bgra[7], 255);  // (0, 0, 1): opaque
}

TEST(Psd, FourChannelRawTakesAlphaFromTheFourthChannel) {
    PsdHeader h;
    h.channels = 4;
    Bytes body = {1, 2, 3, 4, 5, 6, 0, 77};  // R, G, B, A planes of 2 samples
    Bytes file = Psd(h, body);
    PsdImage img;
    ASSERT_TRUE(Psd_Decode(file.data(), file.size(), img));
    RawImage bgra;
    Psd_ToBgra(img, bgra);
    // The first pixel has alpha 0 though it isn't black, and the second has 77, so the black rule
    // of three-channel files can't have produced them.
    const std::uint8_t expect[] = {5, 3, 1, 0, 6, 4, 2, 77};
    ASSERT_EQ(bgra.bgra.size(), 8u);
    EXPECT_EQ(0, std::memcmp(bgra.bgra.data(), expect, 8));
}

TEST(Psd, RunsLongerThanTheChannelAreClamped) {
    // A repeat run of 128 for a 2-sample channel must fill 2 samples and go on with the next.
    PsdHeader h;
    h.compression = 1;
    Bytes body(6, 0);
    // 0x81 is -127, a repeat of 1 + 127 = 128; 0x7F is a literal run of 127 + 1 = 128. The row
    // counts in front are all 0, so the decoder has to go by the runs themselves.
    const Bytes runs = {0x81, 7, 0x7F, 1, 2};
    body.insert(body.end(), runs.begin(), runs.end());
    body.insert(body.end(), 126, 0);  // the rest of the literal run of 128, skipped
    body.push_back(0x81);             // third channel: a repeat run of 128
    body.push_back(9);
    Bytes file = Psd(h, body);
    PsdImage img;
    ASSERT_TRUE(Psd_Decode(file.data(), file.size(), img));
    EXPECT_EQ(img.channel[0], (std::vector<std::uint8_t>{7, 7}));
    EXPECT_EQ(img.channel[1], (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(img.channel[2], (std::vector<std::uint8_t>{9, 9}));
}

TEST(Psd, RefusesBadHeadersAndTruncatedData) {
    struct Case {
        const char* what;
        PsdHeader h;
        Bytes body;
        const char* why = "";  // part of the reason, where the case checks it
    };
    PsdHeader ok;
    // Each case changes a fresh copy of the valid header, so one fault can't leak into the next
    // case.
    auto with = [&](auto change) {
        PsdHeader h = ok;
        change(h);
        return h;
    };
    const Bytes raw = {1, 2, 3, 4, 5, 6};
    // Raw data needs 6 bytes and "short raw" has 5. The lone 0xFF lacks the byte it should repeat,
    // and 0x05 announces 6 literals where 2 remain.
    const Case cases[] = {
        {"signature", with([](PsdHeader& h) { h.signature = "8BPX"; }), raw, "not a Photoshop file"},
        {"version", with([](PsdHeader& h) { h.version = 2; }), raw, "version: 2, only 1 is read"},
        {"channels", with([](PsdHeader& h) { h.channels = 17; }), raw},
        {"depth", with([](PsdHeader& h) { h.depth = 16; }), raw, "depth: 16 bits, only 8 are read"},
        {"mode", with([](PsdHeader& h) { h.mode = 1; }), raw},
        {"compression", with([](PsdHeader& h) { h.compression = 2; }), raw},
        {"zero width", with([](PsdHeader& h) { h.width = 0; }), raw},
        {"huge", with([](PsdHeader& h) { h.width = h.height = 0x7FFFFFFF; }), raw},
        {"short raw", ok, {1, 2, 3, 4, 5}, "image data: too short"},
        {"packbits eof", with([](PsdHeader& h) { h.compression = 1; }), {0, 2, 0, 2, 0, 2, 0xFF}},
        {"packbits literal past end", with([](PsdHeader& h) { h.compression = 1; }),
         {0, 2, 0, 2, 0, 2, 0x05, 1, 2}, "channel 0 ends inside a run"},
        {"packbits claims a huge image", with([](PsdHeader& h) {
             // 16000 x 16000 is 256,000,000 samples a channel, yet the body lacks even the row
             // counts, 16000 x 3 x 2 = 96,000 bytes.
             h.compression = 1;
             h.width = h.height = 16000;
         }),
         {}},
    };
    for (const Case& c : cases) {
        Bytes file = Psd(c.h, c.body);
        PsdImage img;
        std::string why;
        EXPECT_FALSE(Psd_Decode(file.data(), file.size(), img, &why)) << c.what;
        // This holds for the cases that fail in the middle of a channel too.
        EXPECT_TRUE(img.channel[0].empty()) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
    }
    // Cut inside the header and inside a skipped section.
    Bytes file = Psd(ok, raw);
    // 3 ends in the signature, 10 in the reserved bytes, 27 in the colour-mode length, and 30 just
    // before the two bytes that length promises.
    for (std::size_t cut : {3u, 10u, 27u, 30u}) {
        PsdImage img;
        EXPECT_FALSE(Psd_Decode(file.data(), cut, img)) << cut;
    }
}

}  // namespace
