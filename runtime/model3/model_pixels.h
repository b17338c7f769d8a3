// The shared pixel copies of the editors' textures: one 32-bit pixel array per texture number,
// which the 3D model's textures fill (and, later, the 2D model's images), so that panels and
// editors read texels without locking a texture on every paint.
//
// Does: refill the table from a model's loaded textures, remember which model that was, read one
// pixel. Does not: follow later changes of the textures (whoever changes them copies again), or
// copy texel formats other than 4 bytes per texel (those textures get no copy).
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int kModelPixelArrayCount = 256;

// Per texture number: width x height pixels of the entry's own size, 0xAABBGGRR (red in the low
// byte), row after row; empty where there is no copy.
extern std::array<std::vector<std::uint32_t>, kModelPixelArrayCount> ModelPixelArrays;
// The model whose textures were copied last; -1 before any copy or when that model was absent.
extern int ModelPixelSourceId;

// The model becomes the pixel source; when it has no record, nothing else happens. Otherwise every
// array is freed, and each used texture entry whose slot holds a texture gets a zero-filled
// array of the entry's width x height into which every texel (x, y) of the top level (W' x H')
// goes at W x trunc(y x H / H') + trunc(x x W / W').
void Model3_CopyTexturesToPixels(int modelId);

// Pixel `index` of the copy of image (texture number) `image`; 0 where there is no copy or the
// index lies past it.
std::uint32_t Model2_ImagePixel(int image, std::size_t index);
