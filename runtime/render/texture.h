// Images into textures, and the texture table that editors and scripts address by number.
//
// Does: load a zvi, Photoshop or any file the device reads into a texture (ImageLoad); keep the
// texture table of TextureRecords (the texture ID is the index); the placeholder texture and the
// toon ramp; the sizes and 2D draws of loaded images.
// Does not: decode zvi or Photoshop itself (image_files.h does), or draw quads (the renderer).
#pragma once

#include <string>

#include "platform/gfx/types.h"
#include "runtime/core/file_report.h"
#include "runtime/render/image_files.h"
#include "runtime/core/lib_core.h"
#include "runtime/render/render2d.h"

// Loads one image into a new texture in `out` (the texture there is destroyed) and fills `info`.
// Names are taken relative to the current folder; `base` is not used. A file that cannot be
// opened leaves `out` null; one that opens but is refused leaves `out` and `info` as they were.
// Either failure is logged with its reason, and shown in a box too when the user asked for the
// file (file_report.h).
void ImageLoad(plat::gfx::TextureId& out, const std::string& base, const std::string& name,
               plat::gfx::ImageInfo& info, FileAsker asker = FileAsker::Program);
void Image_LoadFromCurrentDir(plat::gfx::TextureId& out, const std::string& name, plat::gfx::ImageInfo& info,
                              FileAsker asker = FileAsker::Program);
// Uploads BGRA pixels as a one-level texture of the requested size, point-sampled. Null (and a
// log line) when the device cannot make it.
plat::gfx::TextureId Image_Upload(const RawImage& image, const std::string& name);

bool Texture_LoadNull();
bool Render_LoadToonRamp();
// The toon ramp (the renderer draws with it while the flag is set).
struct ToonRamp {
    plat::gfx::TextureId texture{};
    plat::gfx::ImageInfo info{};
    std::uint8_t on = 0;
};
extern ToonRamp Toon;

void Texture_ClearRecord(TextureRecord& record);
// The first record not in use, else a new one; flagged in use.
int Texture_AllocRecord();
// Loads `name` into a new record; the ID, or -1 (handle -1) when it did not load. The record the
// handle held before is given back first, unless another of the library's handles or a model's
// textures still hold it; a failed load gives its own record back too. So reloading a handle, or
// retrying a missing file, never grows the table.
int Texture_Load(ImageHandle& handle, const std::string& name, FileAsker asker = FileAsker::Program);
// The record of a handle when the ID is inside the table and in use, else null.
TextureRecord* Texture_Record(ImageHandle handle);
void TextureRecord_GetSize(const TextureRecord& record, float& width, float& height);
void Texture_GetSize(ImageHandle handle, float& width, float& height);
void Texture_Bind(int textureId);

// The 2D draws; false, nothing drawn, for a handle without a usable record.
bool Texture_Draw(ImageHandle handle, float x, float y);
bool Texture_DrawColored(ImageHandle handle, float x, float y, int r, int g, int b, int a);
bool Texture_DrawQuad(ImageHandle handle, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, int r, int g, int b, int a);
bool Texture_DrawPart(ImageHandle handle, const double corner[8], const double source[8], int r, int g, int b,
                      int a);
// The quads those draws hand to the renderer (false when the handle has no usable record).
bool Texture_QuadDraw(ImageHandle handle, float x, float y, Quad2D& out);
bool Texture_QuadDrawColored(ImageHandle handle, float x, float y, int r, int g, int b, int a, Quad2D& out);
bool Texture_QuadPart(ImageHandle handle, const double corner[8], const double source[8], int r, int g, int b,
                      int a, Quad2D& out);
