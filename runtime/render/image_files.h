// The suite's own image readers: the raw zvi image and Photoshop files (8-bit RGB, raw or
// PackBits). Both decode to pixels here; making a texture of them is the texture table's job.
// Every size and run is checked against what the file holds: a file that breaks them is refused
// and nothing is allocated beyond what its bytes can fill.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels in the texture's memory order (blue, green, red, alpha), rows from the top.
struct RawImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // width * height * 4
};

// A decoded Photoshop image: channel slots R, G, B, A of width * height samples each. Samples
// are kept as the low byte of the file's value, which is all the texture upload uses.
struct PsdImage {
    std::vector<std::uint8_t> channel[4];
    int width = 0;
    int height = 0;
    int channelCount = 0;
};

// Largest width or height either reader accepts.
constexpr int kImageMaxSide = 16384;

// zvi: four int32 (the third and fourth are width and height), then width * height BGRA pixels.
// A refusal says why in `why` (the field and offset).
bool Zvi_Decode(const std::uint8_t* data, std::size_t size, RawImage& out, std::string* why = nullptr);

void PsdImage_Init(PsdImage& image, int width, int height);
std::uint16_t Psd_ReadU16(const std::uint8_t* p);
std::uint32_t Psd_ReadU32(const std::uint8_t* p);
// False when the header is not one the reader takes or the data is short or inconsistent; `why`
// then says which field, at which offset (or the system's reason when the file cannot be read).
bool Psd_Decode(const std::uint8_t* data, std::size_t size, PsdImage& out, std::string* why = nullptr);
bool Psd_Load(const std::string& fileName, PsdImage& out, std::string* why = nullptr);

// The texture pixels of a decoded Photoshop image: for three channels pure black is
// transparent and everything else opaque; otherwise alpha is the fourth channel.
void Psd_ToBgra(const PsdImage& image, RawImage& out);

// The texture size asked of the device for a side of n pixels: raised to the next power of two
// when it lies strictly between two of 1, 2, 4 ... 512; powers of two and sides above 512 stay.
int Image_RequestedSide(int n);

// Point-samples `src` into a w x h texture level: texel (x, y) takes source pixel
// (x * src.width / w, y * src.height / h), truncated.
void Image_Resample(const RawImage& src, int w, int h, std::vector<std::uint8_t>& level);
