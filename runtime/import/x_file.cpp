/*
 * Converts between X mesh files and the model record. On the way in, X_Read loads the bytes and
 * X_ReadBytes parses them into an XMesh, checks and cuts it against the record's limits and fills
 * the record; X_Read then handles the normals and textures. On the way out, X_WriteBytes unrolls
 * the faces into an XMesh and turns it into bytes, which X_Write saves. The two bytes functions
 * work on a record handed to them and leave the reporting to the ID functions.
 */
#include "runtime/import/x_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <type_traits>

#include "platform/base/file.h"
#include "platform/base/path.h"
#include "platform/base/text.h"
#include "runtime/core/file_report.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_normals.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_table.h"

using plat::gfx::XMesh;
using plat::gfx::XStatus;

namespace {

constexpr int kBoneTrackKeys = 16;

// Packs a colour of 0 to 255 floats into one integer, alpha in the top byte, then red, green and
// blue. For example (255, 127.5, 0) becomes 0xFFFF8000.
std::uint32_t Argb(const Model3Rgba& c) {
    const auto byte = [](float v) -> std::uint32_t {
        // Written as a negated test so that NaN gives 0 too, like negative values; converting
        // either to unsigned would be undefined.
        if (!(v > 0.0f)) return 0;
        return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v + 0.5f);
    };
    // Opaque whatever the record holds: an alpha of 0 would read back as white.
    return 0xFF000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

}  // namespace

// The record stays untouched on any result but Ok, because the parse and the checks come before
// the first write to it. Both why and limitLine may be null.
XStatus X_ReadBytes(Model3& model, const std::uint8_t* data, std::size_t size, const std::string& path,
                    std::string* why, std::string* limitLine) {
    XMesh mesh;
    const XStatus status = plat::gfx::ReadXFile(data, size, mesh, why);
    if (status != XStatus::Ok) return status;

    // Checks against the record before anything of it changes.
    const std::size_t groups = std::min<std::size_t>(mesh.materials.size(), kModel3MaxGroups);
    for (std::size_t i = 0; i < groups; ++i) {
        // Measured in CP932 bytes, not in the bytes of the string held here. Only the materials
        // that will become groups are checked.
        const std::size_t bytes = plat::Cp932Length(mesh.materials[i].textureFile);
        if (bytes > static_cast<std::size_t>(kModel3NameBytes)) {
            if (why && why->empty())
                *why = "material " + std::to_string(i) + ": a texture name of " + std::to_string(bytes) +
                       " bytes passes " + std::to_string(kModel3NameBytes);
            return XStatus::Broken;
        }
    }
    // The record's limits: vertices past the maximum are cut, and with them the triangles that
    // name them; then the triangles past the maximum face count.
    const std::size_t maxVertices = static_cast<std::size_t>(std::max(ZV.maxVertexCount, 0));
    const std::size_t maxFaces = static_cast<std::size_t>(std::max(ZV.maxFaceCount, 0));
    // With room for 100 vertices, a triangle (97, 98, 99) stays and (98, 99, 100) goes, since
    // index 100 no longer exists. A negative limit counts as 0.
    const std::size_t n = std::min(mesh.positions.size(), maxVertices);
    // Points into mesh.triangles, which must not change until the faces have been filled below.
    std::vector<const plat::gfx::XTriangle*> kept;
    kept.reserve(std::min(mesh.triangles.size(), maxFaces));
    bool dropped = false;
    for (const plat::gfx::XTriangle& t : mesh.triangles) {
        if (t.v[0] >= n || t.v[1] >= n || t.v[2] >= n) {
            dropped = true;
            continue;
        }
        if (kept.size() < maxFaces) kept.push_back(&t);
    }
    // The line gives the file's own triangle count, before any cut. It is handed back rather than
    // logged, and X_Read logs it once the read has succeeded.
    if ((dropped || mesh.triangles.size() > maxFaces) && limitLine) {
        char line[1024];
        std::snprintf(line, sizeof line, "%s : ポリゴン数 %d ( 最大%dを超えています )", path.c_str(),
                      static_cast<int>(std::min<std::size_t>(mesh.triangles.size(), 0x7FFFFFFF)), ZV.maxFaceCount);
        *limitLine = line;
    }

    // Materials to groups; a file without materials keeps the new model's group 0.
    if (groups > 0) model.groupCount = static_cast<std::int32_t>(groups);
    for (std::size_t i = 0; i < groups; ++i) {
        const plat::gfx::XMaterial& mat = mesh.materials[i];
        Model3Group& g = model.groups[i];
        g.texture = 0;
        g.uvMapping = 10;
        // The file's 0 to 1 range becomes the record's 0 to 255, so 0.5 gives 127.5.
        for (int k = 0; k < 4; ++k) g.colour[k] = mat.diffuse[k] * 255.0f;
        // Each material with a texture name takes the next free slot, even when two name the same
        // file. With textureCount at 1 the first one gets slot 1 and the count becomes 2. Once the
        // table is full, the group stays at texture 0 and keeps the name it had.
        if (!mat.textureFile.empty() && model.textureCount < kModel3MaxTextures) {
            const int t = model.textureCount;
            Model3Texture& entry = model.textures[static_cast<std::size_t>(t)];
            entry = Model3Texture{};
            entry.used = 1;
            entry.fileName = mat.textureFile;
            entry.path = mat.textureFile;
            g.name = Lib_StripFileExtension(mat.textureFile);
            g.texture = t;
            ++model.textureCount;
        }
    }

    const auto count = static_cast<std::int32_t>(n);
    model.positionCount = model.normalCount = model.colourCount = model.uvCount = count;
    // Grows an array but does not shrink it, so arrays can be longer than the vertex count. The
    // counts set above say how much of them is in use.
    const auto atLeast = [n](auto& v) {
        if (v.size() < n) v.resize(n);
    };
    atLeast(model.positions);
    atLeast(model.normals);
    atLeast(model.colours);
    atLeast(model.uvs);
    atLeast(model.bindings);
    atLeast(model.skinnedPositions);
    atLeast(model.skinnedNormals);
    // Relies on the parser giving normals, uvs and colours for every position, as all four are
    // read with the same index.
    for (std::size_t i = 0; i < n; ++i) {
        model.positions[i] = {mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z};
        model.normals[i] = {mesh.normals[i].x, mesh.normals[i].y, mesh.normals[i].z};
        model.uvs[i] = {mesh.uvs[i].u, mesh.uvs[i].v};
        // Any alpha other than 0 is replaced by 255: 0x80FF0000 is stored as plain opaque red.
        const std::uint32_t c = mesh.colours[i];
        // Alpha 0 (a file without colours among them) means white.
        if ((c >> 24) == 0)
            model.colours[i] = {255.0f, 255.0f, 255.0f, 255.0f};
        else
            model.colours[i] = {float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF), 255.0f};
    }

    model.faceCount = static_cast<std::int32_t>(kept.size());
    if (model.faces.size() < kept.size()) model.faces.resize(kept.size());
    for (std::size_t f = 0; f < kept.size(); ++f) {
        Model3Face& face = model.faces[f];
        face = Model3Face{};
        face.cornerCount = 3;
        // An X vertex has one index for its position, normal, colour and uv, so the same number
        // fills all four members of the corner.
        for (int k = 0; k < 3; ++k) {
            const auto v = static_cast<std::int32_t>(kept[f]->v[k]);
            face.corners[k] = {v, v, v, v};
        }
        // Materials past the groups the record has go to group 0.
        face.group = kept[f]->material < groups ? static_cast<std::int32_t>(kept[f]->material) : 0;
    }

    for (float& t : model.tint) t = 255.0f;
    // Replaces whatever tracks a bone had with a single fresh one.
    for (int b = 0; b < model.boneCount && b < kModel3MaxBones; ++b) {
        model.bones[static_cast<std::size_t>(b)].tracks.assign(1, Model3BoneTrack(kBoneTrackKeys));
    }
    // Comes after all counts and arrays are set, so that it sees the finished record.
    Model3_FinishRead(model);
    return XStatus::Ok;
}

// Once the model is found, a failure is reported first and then the ID is released, so the caller
// must not go on using it. A missing model returns false without a report.
bool X_Read(int id, const std::string& path, FileAsker asker) {
    Model3* model = Model3_Get(id);
    if (!model) return false;
    std::vector<std::uint8_t> bytes;
    int error = 0;
    if (!plat::ReadWholeFile(path, bytes, &error)) {
        Lib_ReportCannotOpen(path, Lib_OpenErrorReason(error), asker);
        Model3_Release(id);
        return false;
    }
    std::string why, limit;
    const XStatus status = X_ReadBytes(*model, bytes.data(), bytes.size(), path, &why, &limit);
    if (status != XStatus::Ok) {
        if (status == XStatus::WrongMagic)
            Lib_ShowMessage(path + " は、X形式ではありません。");
        else
            Lib_ReportCannotOpen(path, why, asker);
        Model3_Release(id);
        return false;
    }
    // The line contains the path, so it goes in as an argument; a percent sign in it would
    // otherwise be taken as a format.
    if (!limit.empty()) Log_Print("%s", limit.c_str());
    model->id = id;
    model->fileName = path;
    Model3_ComputeNormals(*model, ZV.editorHost != 0);
    // Starts at 1, leaving slot 0 alone, and asks for the slots marked used, as X_ReadBytes marks
    // those it fills.
    for (int i = 1; i < model->textureCount && i < kModel3MaxTextures; ++i) {
        const Model3Texture& t = model->textures[static_cast<std::size_t>(i)];
        if (t.used == 1) Model3_LoadNamedTexture(id, i, t.fileName, path);
    }
    return true;
}

// Each corner of each triangle becomes a vertex of its own, because a corner of the record can
// combine different position, normal, uv and colour indices while an X vertex has just one. The
// result has three vertices per triangle and none are shared.
bool X_WriteBytes(const Model3& model, std::vector<std::uint8_t>& out) {
    XMesh mesh;
    plat::gfx::XMaterial material;
    // The mesh gets a single material, which names the texture of slot 1 if that slot is in use;
    // group colours and other textures are not written.
    if (model.textures.size() > 1 && model.textures[1].used == 1) material.textureFile = model.textures[1].fileName;
    mesh.materials.push_back(material);
    // An index outside the count or the array gives a value-initialised element, so a bad corner
    // does not read past the end.
    const auto at = [](const auto& v, std::int32_t i, std::int32_t count) {
        using T = std::decay_t<decltype(v[0])>;
        return i >= 0 && i < count && static_cast<std::size_t>(i) < v.size() ? v[static_cast<std::size_t>(i)] : T{};
    };
    const std::int32_t faces = std::min<std::int32_t>(model.faceCount, static_cast<std::int32_t>(model.faces.size()));
    for (std::int32_t f = 0; f < faces; ++f) {
        const Model3Face& face = model.faces[static_cast<std::size_t>(f)];
        const int c = std::min<int>(face.cornerCount, 4);
        // A face of fewer than three corners gives no triangle.
        for (int t = 0; t + 2 < c; ++t) {
            plat::gfx::XTriangle tri;
            const int pick[3] = {0, t + 1, t + 2};
            for (int k = 0; k < 3; ++k) {
                const Model3Corner& corner = face.corners[pick[k]];
                const Vec3 p = at(model.positions, corner.position, model.positionCount);
                const Vec3 nrm = at(model.normals, corner.normal, static_cast<std::int32_t>(model.normals.size()));
                const Model3Uv uv = at(model.uvs, corner.uv, model.uvCount);
                const Model3Rgba col = at(model.colours, corner.colour, model.colourCount);
                tri.v[k] = static_cast<std::uint32_t>(mesh.positions.size());
                // Positions are written at a fifth of the record's size, so 10 becomes 2.
                mesh.positions.push_back({p.x / 5.0f, p.y / 5.0f, p.z / 5.0f});
                mesh.normals.push_back({nrm.x, nrm.y, nrm.z});
                mesh.uvs.push_back({uv.u, uv.v});
                mesh.colours.push_back(Argb(col));
            }
            mesh.triangles.push_back(tri);
        }
    }
    return plat::gfx::WriteXFile(mesh, out);
}

bool X_Write(int id, const std::string& path) {
    const Model3* model = Model3_Get(id);
    if (!model) {
        Log_Print("%s を保存できませんでした。 (there is no model %d)", path.c_str(), id);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // The bytes are complete before the file is touched, so a mesh that cannot be converted leaves
    // an existing file as it was.
    if (!X_WriteBytes(*model, bytes)) {
        Log_Print("%s を保存できませんでした。 (the model's mesh cannot be written as X)", path.c_str());
        return false;
    }
    // Cleared first so that a code left by an earlier call is not reported as the reason. It is
    // copied right after the save, because later calls may change it; if it is still 0, the
    // message goes out without a reason.
    errno = 0;
    if (!plat::SaveWholeFile(path, bytes.data(), bytes.size())) {
        const int error = errno;
        const std::string reason = error != 0 ? ": " + Lib_OpenErrorReason(error) : std::string();
        Log_Print("%s を保存できませんでした。 (the file cannot be written%s)", path.c_str(), reason.c_str());
        return false;
    }
    return true;
}
