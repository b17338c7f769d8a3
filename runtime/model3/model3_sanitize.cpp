/*
 * Makes a freshly read model record indexable. Model3_FinishRead first grows the arrays to their
 * counts and then resets the indices, in that order because the indices are tested against the
 * counts, not against the array sizes. Resetting to 0 is enough since each grown array holds at
 * least one entry.
 */
#include "runtime/model3/model3_sanitize.h"

#include <algorithm>

namespace {

// Grows but never shrinks, and treats a zero or negative count as 1. Growing may move the
// elements, so pointers and references into the array have to be taken afterwards.
template <class T>
void AtLeast(std::vector<T>& array, std::int32_t count) {
    const std::size_t n = static_cast<std::size_t>(std::max<std::int32_t>(count, 1));
    if (array.size() < n) array.resize(n);
}

// An index that points into an array of `count` entries, of which entry 0 always exists.
bool IndexOk(std::int32_t index, std::int32_t count) {
    return index >= 0 && index < std::max<std::int32_t>(count, 1);
}

template <class T>
void ResetOutside(T& value, std::int32_t count) {
    if (!IndexOk(value, count)) value = 0;
}

}  // namespace

void Model3_EnsureArrays(Model3& m) {
    const std::int32_t nV = std::max(m.positionCount, 0);
    AtLeast(m.positions, nV);
    // The larger of the two counts wins: 10 normals with 24 positions give 24 entries.
    AtLeast(m.normals, std::max(std::max(m.normalCount, 0), nV));
    AtLeast(m.colours, m.colourCount);
    AtLeast(m.uvs, m.uvCount);
    AtLeast(m.bindings, nV);
    AtLeast(m.faces, m.faceCount);
    AtLeast(m.skinnedPositions, nV);
    AtLeast(m.skinnedNormals, nV);
}

void Model3_Sanitize(Model3& m) {
    // Limited to the faces really stored, so a count larger than the array does not run past its
    // end.
    const std::int32_t faces = std::min<std::int32_t>(std::max(m.faceCount, 0), static_cast<std::int32_t>(m.faces.size()));
    // The counts in locals: the loop writes only faces, and the compiler cannot know that.
    const std::int32_t positions = m.positionCount, normals = m.normalCount, colours = m.colourCount,
                       uvs = m.uvCount, groups = m.groupCount;
    Model3Face* const faceData = m.faces.data();
    for (std::int32_t f = 0; f < faces; ++f) {
        Model3Face& face = faceData[f];
        // Clamped before the corner loop, which uses it as its bound: 0 becomes 1 and 7 becomes 4.
        if (face.cornerCount < 1) face.cornerCount = 1;
        if (face.cornerCount > 4) face.cornerCount = 4;
        const int corners = face.cornerCount;
        for (int c = 0; c < corners; ++c) {
            Model3Corner& k = face.corners[c];
            ResetOutside(k.position, positions);
            ResetOutside(k.normal, normals);
            ResetOutside(k.colour, colours);
            ResetOutside(k.uv, uvs);
        }
        ResetOutside(face.group, groups);
    }

    const std::int32_t textures = m.textureCount;
    for (Model3Group& g : m.groups) {
        ResetOutside(g.texture, textures);
        ResetOutside(g.normalMapTexture, textures);
    }
    ResetOutside(m.displacementTexture, textures);
    const std::int32_t motions = static_cast<std::int32_t>(m.motions.size());
    for (Model3Motion& motion : m.motions) {
        for (Model3GroupTrack& track : motion.groupTracks) {
            for (Model3GroupKey& key : track.keys) ResetOutside(key.texture, textures);
        }
        // -1 is a legal value here, so ResetOutside, which would turn it into 0, does not fit.
        if (motion.next < -1 || motion.next >= motions) motion.next = -1;
    }
    // With an empty motion list 0 still passes, so code using currentMotion has to check the list
    // itself, as CurrentTrack does in the pose code.
    if (!IndexOk(m.currentMotion, motions)) m.currentMotion = 0;
    for (std::int32_t& sound : m.keySounds) ResetOutside(sound, kModel3MaxSounds);  // slots 0..99

    for (Model3Bone& bone : m.bones) ResetOutside(bone.parent, kModel3MaxBones);
    // The range test alone would let the root keep a parent such as 5.
    m.bones[0].parent = 0;
    const std::int32_t nV = std::min<std::int32_t>(std::max(m.positionCount, 0), static_cast<std::int32_t>(m.bindings.size()));
    for (std::int32_t v = 0; v < nV; ++v) {
        Model3Binding& b = m.bindings[v];
        // A bone between the model's bone count and 127 is kept here; Model3_SkinPosition resets
        // it when it is used.
        if (b.bone0 >= kModel3MaxBones) b.bone0 = 0;
        if (b.bone1 >= kModel3MaxBones) b.bone1 = 0;
    }
}

void Model3_FinishRead(Model3& model) {
    Model3_EnsureArrays(model);
    Model3_Sanitize(model);
}
