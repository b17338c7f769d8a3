// Image loading and the texture table.
#include "runtime/render/texture.h"

#include <cstring>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "runtime/core/device.h"
#include "runtime/core/file_report.h"
#include "runtime/core/loader.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_table.h"

ToonRamp Toon;

namespace {

constexpr std::size_t kRecordNameMax = 258;

void LogLoadError(const std::string& name) { Log_Print("*** ERROR *** %s Loadできませんでした。", name.c_str()); }

std::string SystemPath(const char* file) { return ZV.dataFolder + "/System/" + file; }

}  // namespace

plat::gfx::TextureId Image_Upload(const RawImage& image, const std::string& name) {
    plat::gfx::Device* device = Lib_Device();
    if (!device || image.width <= 0 || image.height <= 0) {
        LogLoadError(name);
        return {};
    }
    plat::gfx::TextureDesc desc;
    desc.width = Image_RequestedSide(image.width);
    desc.height = Image_RequestedSide(image.height);
    desc.levels = 1;
    desc.format = plat::gfx::Format::A8R8G8B8;
    std::string error;
    plat::gfx::TextureId texture = device->CreateTexture(desc, &error);
    plat::gfx::LevelDesc level;
    plat::gfx::LockedRect locked;
    // A texture the device refuses is a failed load, never a lock of nothing.
    if (!texture || !device->GetLevelDesc(texture, 0, level) || level.width <= 0 || level.height <= 0 ||
        !device->LockRect(texture, 0, locked)) {
        if (texture) device->DestroyTexture(texture);
        LogLoadError(name);
        return {};
    }
    std::vector<std::uint8_t> pixels;
    Image_Resample(image, level.width, level.height, pixels);
    const std::size_t row = static_cast<std::size_t>(level.width) * 4;
    for (int y = 0; y < level.height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.bits) + static_cast<std::size_t>(y) * locked.pitch,
                    pixels.data() + static_cast<std::size_t>(y) * row, row);
    device->UnlockRect(texture, 0);
    return texture;
}

void ImageLoad(plat::gfx::TextureId& out, const std::string& base, const std::string& name,
               plat::gfx::ImageInfo& info, FileAsker asker) {
    (void)base;
    if (name.empty()) return;
    plat::gfx::Device* device = Lib_Device();
    // The texture held goes only for a new one, or when the file is not there at all: a file
    // that opens but is refused leaves the texture and its information as they were.
    auto take = [&](plat::gfx::TextureId texture, const plat::gfx::ImageInfo& taken) {
        if (out && device) device->DestroyTexture(out);
        out = texture;
        info = taken;
    };
    const std::string ext = plat::PathExtension(name);
    const std::string path = plat::ResolvePath(name);
    std::vector<std::uint8_t> bytes;
    int error = 0;
    if (!plat::ReadWholeFile(path, bytes, &error)) {
        take({}, {});
        Lib_ReportLoadError(name, Lib_OpenErrorReason(error), asker);
        return;
    }

    std::string why;
    RawImage image;
    if (plat::EqualsIgnoreCase(ext, "zvi")) {
        if (!Zvi_Decode(bytes.data(), bytes.size(), image, &why)) {
            Lib_ReportLoadError(name, why, asker);
            return;
        }
    } else if (plat::EqualsIgnoreCase(ext, "psd")) {
        PsdImage psd;
        // Not a Photoshop file we read: the device's loader has its try below.
        if (Psd_Decode(bytes.data(), bytes.size(), psd, &why)) Psd_ToBgra(psd, image);
    }
    if (image.width > 0) {
        plat::gfx::ImageInfo size{};
        size.width = static_cast<std::uint32_t>(image.width);
        size.height = static_cast<std::uint32_t>(image.height);
        if (plat::gfx::TextureId texture = Image_Upload(image, name)) take(texture, size);
        return;
    }
    if (!device) {
        Lib_ReportLoadError(name, "no device", asker);
        return;
    }
    std::string failure;
    plat::gfx::ImageInfo decoded{};
    const plat::gfx::TextureId texture = device->CreateTextureFromMemory(
        bytes.data(), bytes.size(), plat::gfx::TextureFileOptions{}, &decoded, &failure, path);
    if (texture) {
        take(texture, decoded);
        return;
    }
    // A Photoshop file the device could not read either: our reader's reason says more.
    if (why.empty()) why = failure.rfind(path + ": ", 0) == 0 ? failure.substr(path.size() + 2) : failure;
    Lib_ReportLoadError(name, why, asker);
}

void Image_LoadFromCurrentDir(plat::gfx::TextureId& out, const std::string& name, plat::gfx::ImageInfo& info,
                              FileAsker asker) {
    ImageLoad(out, plat::CurrentFolder(), name, info, asker);
}

bool Texture_LoadNull() {
    plat::gfx::ImageInfo info;
    Image_LoadFromCurrentDir(LibRegistry.nullTexture, SystemPath("tex_null.bmp"), info);
    if (!LibRegistry.nullTexture) {
        Log_Print("*** LoadError *** System\\tex_null.bmp");
        return false;
    }
    return true;
}

bool Render_LoadToonRamp() {
    if (!Lib_Device()) return false;
    Image_LoadFromCurrentDir(Toon.texture, SystemPath("Toon.JPG"), Toon.info);
    if (Toon.texture) {
        Toon.on = 1;
        return true;
    }
    Toon.info.width = 32;
    Toon.info.height = 32;
    return false;
}

void Texture_ClearRecord(TextureRecord& record) { record = TextureRecord{}; }

int Texture_AllocRecord() {
    auto& table = LibRegistry.textures;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].inUse) {
            Texture_ClearRecord(table[i]);
            table[i].inUse = 1;
            return static_cast<int>(i);
        }
    }
    table.emplace_back();
    table.back().inUse = 1;
    return static_cast<int>(table.size() - 1);
}

namespace {

// Whether anything but `handle` holds record `id`: another of the library's handles, or a model
// whose render data shares the record's texture. A model whose job is still queued or loading is
// the loader's, and it loads textures of its own.
bool RecordHeldElsewhere(int id, const ImageHandle& handle) {
    for (const ImageHandle& other : ZV.imageHandle)
        if (&other != &handle && other == id) return true;
    const plat::gfx::TextureId texture = LibRegistry.textures[static_cast<std::size_t>(id)].texture;
    if (!texture) return false;
    plat::LockGuard hold(Lib_LoaderLock());
    LibDataLoader* loader = Lib_Loader();
    const int count = Model3_Count();
    for (int model = 0; model < count; ++model) {
        const Model3Gpu* gpu = Model3Gpu_Get(model);
        if (!gpu || (loader && loader->HasJob(model))) continue;
        for (const plat::gfx::TextureId t : gpu->textures)
            if (t.id == texture.id) return true;
    }
    return false;
}

// The record a handle is about to leave goes back to the table unless something else holds it, so
// that reloading one handle (a script or a movie that does so every frame) reuses its record
// instead of taking a new one each time. Records otherwise stay taken for good; only these and a
// failed load's own are given back.
void GiveBackRecord(const ImageHandle& handle) {
    TextureRecord* record = Texture_Record(handle);
    if (!record || RecordHeldElsewhere(handle, handle)) return;
    if (record->texture) {
        if (plat::gfx::Device* device = Lib_Device()) device->DestroyTexture(record->texture);
    }
    Texture_ClearRecord(*record);
}

}  // namespace

int Texture_Load(ImageHandle& handle, const std::string& name, FileAsker asker) {
    GiveBackRecord(handle);
    const int id = Texture_AllocRecord();
    handle = id;
    TextureRecord& record = LibRegistry.textures[static_cast<std::size_t>(id)];
    record.name = name.size() > kRecordNameMax ? name.substr(0, kRecordNameMax) : name;
    Image_LoadFromCurrentDir(record.texture, name, record.info, asker);
    if (record.texture) return id;
    record.info.width = 32;
    record.info.height = 32;
    handle = -1;
    // Given back: a script that retries a missing file must not grow the table each time.
    record.inUse = 0;
    return -1;
}

TextureRecord* Texture_Record(ImageHandle handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= LibRegistry.textures.size()) return nullptr;
    TextureRecord& r = LibRegistry.textures[static_cast<std::size_t>(handle)];
    return r.inUse ? &r : nullptr;
}

void TextureRecord_GetSize(const TextureRecord& record, float& width, float& height) {
    width = static_cast<float>(record.info.width);
    height = static_cast<float>(record.info.height);
}

void Texture_GetSize(ImageHandle handle, float& width, float& height) {
    width = height = 0.0f;
    if (const TextureRecord* r = Texture_Record(handle)) TextureRecord_GetSize(*r, width, height);
}

void Texture_Bind(int textureId) {
    plat::gfx::Device* device = Lib_Device();
    if (!device) return;
    const TextureRecord* r = Texture_Record(textureId);
    device->SetTexture(0, r ? r->texture : plat::gfx::TextureId{});
}

namespace {

void SetCorners(Quad2D& q, float x, float y, float w, float h) {
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    for (int i = 0; i < 4; ++i) q.x[i] = xs[i], q.y[i] = ys[i];
}

void SetUv(Quad2D& q, float lo, float hi) {
    const float us[4] = {lo, hi, hi, lo};
    const float vs[4] = {lo, lo, hi, hi};
    for (int i = 0; i < 4; ++i) q.u[i] = us[i], q.v[i] = vs[i];
}

bool DrawQuad(ImageHandle handle, const Quad2D& q) {
    Texture_Bind(handle);
    return Render_DrawQuad2D(q);
}

}  // namespace

bool Texture_QuadDraw(ImageHandle handle, float x, float y, Quad2D& out) {
    const TextureRecord* r = Texture_Record(handle);
    if (!r) return false;
    out = Quad2D{};
    SetCorners(out, x, y, static_cast<float>(static_cast<int>(r->info.width)),
               static_cast<float>(static_cast<int>(r->info.height)));
    SetUv(out, 0.0f, 1.0f);
    out.color = plat::gfx::MakeColor(255, 255, 255, 255);
    return true;
}

bool Texture_QuadDrawColored(ImageHandle handle, float x, float y, int r, int g, int b, int a, Quad2D& out) {
    if (!Texture_QuadDraw(handle, x, y, out)) return false;
    SetUv(out, 0.01f, 0.99f);
    out.color = plat::gfx::MakeColor(a, r, g, b);
    return true;
}

bool Texture_QuadPart(ImageHandle handle, const double corner[8], const double source[8], int r, int g, int b,
                      int a, Quad2D& out) {
    const TextureRecord* rec = Texture_Record(handle);
    // A record without a size has no texture coordinates to give.
    if (!rec || rec->info.width == 0 || rec->info.height == 0) return false;
    out = Quad2D{};
    for (int i = 0; i < 4; ++i) {
        out.x[i] = static_cast<float>(corner[2 * i]);
        out.y[i] = static_cast<float>(corner[2 * i + 1]);
        out.u[i] = static_cast<float>(source[2 * i] / rec->info.width);
        out.v[i] = static_cast<float>(source[2 * i + 1] / rec->info.height);
    }
    out.color = plat::gfx::MakeColor(a, r, g, b);
    return true;
}

bool Texture_Draw(ImageHandle handle, float x, float y) {
    Quad2D q;
    return Texture_QuadDraw(handle, x, y, q) && DrawQuad(handle, q);
}

bool Texture_DrawColored(ImageHandle handle, float x, float y, int r, int g, int b, int a) {
    Quad2D q;
    return Texture_QuadDrawColored(handle, x, y, r, g, b, a, q) && DrawQuad(handle, q);
}

bool Texture_DrawQuad(ImageHandle handle, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                      float y4, int r, int g, int b, int a) {
    if (!Texture_Record(handle)) return false;
    Quad2D q{};
    const float xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
    for (int i = 0; i < 4; ++i) q.x[i] = xs[i], q.y[i] = ys[i];
    SetUv(q, 0.01f, 0.99f);
    q.color = plat::gfx::MakeColor(a, r, g, b);
    return DrawQuad(handle, q);
}

bool Texture_DrawPart(ImageHandle handle, const double corner[8], const double source[8], int r, int g, int b,
                      int a) {
    Quad2D q;
    return Texture_QuadPart(handle, corner, source, r, g, b, a, q) && DrawQuad(handle, q);
}
