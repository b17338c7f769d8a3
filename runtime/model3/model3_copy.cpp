/*
 * Copies one model record over another: the geometry arrays are sized and filled to their counts,
 * the texture and group tables are grown to their fixed limits, and the bones are copied up to the
 * clamped count. Motions are copied before the bones so that the key tracks can be sized to them.
 * Model3_FinishRead comes last, because it works on the completed destination.
 */
#include "runtime/model3/model3_copy.h"

#include "runtime/model3/model3_sanitize.h"

#include <algorithm>

namespace {

// Leaves at least one entry beyond the count: 10 positions need 11 slots. With realloc the old
// contents give way to default values; without it an array that is already long enough keeps its
// size and contents.
template <class T>
void SizeArray(std::vector<T>& dst, std::int32_t count, bool realloc) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    if (realloc) {
        dst.assign(n + 1, T{});
    } else if (dst.size() < n + 1) {
        dst.resize(n + 1);
    }
}

template <class T>
void CopyArray(std::vector<T>& dst, const std::vector<T>& src, std::int32_t count, bool realloc) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    SizeArray(dst, count, realloc);
    const std::size_t have = std::min(n, src.size());
    std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(have), dst.begin());
    // A source array shorter than its count is padded with default values up to that count, so no
    // old destination entry shows inside it.
    std::fill(dst.begin() + static_cast<std::ptrdiff_t>(have), dst.begin() + static_cast<std::ptrdiff_t>(n), T{});
}

template <class T>
void CopyEntries(std::vector<T>& dst, const std::vector<T>& src, int count, std::size_t size) {
    if (dst.size() < size) dst.resize(size);
    // The smallest of count, source size and destination size bounds the copy, and a negative
    // count copies nothing.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(count, 0)), src.size(), dst.size()});
    std::copy(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(n), dst.begin());
}

}  // namespace

void Model3_CopyRecord(const Model3& src, Model3& dst, bool realloc) {
    if (&src == &dst) return;
    dst.version = src.version;
    dst.fileName = src.fileName;
    dst.positionCount = src.positionCount;
    dst.normalCount = src.normalCount;
    dst.colourCount = src.colourCount;
    dst.uvCount = src.uvCount;
    CopyArray(dst.positions, src.positions, src.positionCount, realloc);
    CopyArray(dst.normals, src.normals, src.normalCount, realloc);
    CopyArray(dst.colours, src.colours, src.colourCount, realloc);
    CopyArray(dst.uvs, src.uvs, src.uvCount, realloc);
    CopyArray(dst.bindings, src.bindings, src.positionCount, realloc);
    CopyArray(dst.faces, src.faces, src.faceCount, realloc);
    // The skinned arrays are sized, not copied. Both follow the position count, since skinned
    // normals are looked up by position index too.
    SizeArray(dst.skinnedPositions, src.positionCount, realloc);
    SizeArray(dst.skinnedNormals, src.positionCount, realloc);
    dst.faceCount = src.faceCount;

    dst.textureCount = src.textureCount;
    CopyEntries(dst.textures, src.textures, src.textureCount, kModel3MaxTextures);
    dst.displacementTexture = src.displacementTexture;
    dst.displacementHeight = src.displacementHeight;
    dst.groupCount = src.groupCount;
    CopyEntries(dst.groups, src.groups, src.groupCount, kModel3MaxGroups);
    std::copy(std::begin(src.tint), std::end(src.tint), std::begin(dst.tint));
    dst.vbType = src.vbType;

    dst.motions = src.motions;
    dst.boneCount = src.boneCount;
    const int bones = std::clamp(src.boneCount, 0, kModel3MaxBones);
    for (int b = 0; b < kModel3MaxBones; ++b) {
        Model3Bone& to = dst.bones[b];
        if (b < bones) {
            const Model3Bone& from = src.bones[b];
            to.name = from.name;
            to.position = from.position;
            to.rotation = from.rotation;
            to.scale = from.scale;
            to.parent = from.parent;
            to.tracks = from.tracks;
        }
        // Bones past the count keep theirs, but every bone holds one track per motion.
        to.tracks.resize(dst.motions.size());
    }
    dst.currentFrame = src.currentFrame;
    dst.frameFraction = src.frameFraction;
    dst.currentMotion = src.currentMotion;
    // The drawing data of whatever the record held before is no longer its own.
    dst.rebuild = 1;
    Model3_FinishRead(dst);
}
