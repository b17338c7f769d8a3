// The version 2008000 writer. The image is built in memory first, so a record that breaks its own
// limits is found before a byte reaches the disk, and the save replaces the old file only whole.
#include "runtime/model3/model3_zvp.h"

#include "platform/base/file.h"
#include "platform/base/text.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_bytes.h"

namespace {

// The sign is tested first because the cast to an unsigned size would turn a negative count into a
// huge one. An array longer than its count passes; the writer then stores the first `count`
// elements and drops the rest.
bool CountFits(std::int32_t count, std::size_t arraySize, std::int32_t limit) {
    return count >= 0 && count <= limit && static_cast<std::size_t>(count) <= arraySize;
}

// What the writer is about to index, checked against the record's arrays and the format's ranges
// (the same ranges the reader accepts).
bool WritableRecord(const Model3& m) {
    const std::int32_t maxV = ZV.maxVertexCount;
    // Positions and bindings share positionCount, since the file stores one binding per position
    // and no count for them. Both arrays therefore have to be long enough before either is
    // indexed.
    if (!CountFits(m.positionCount, m.positions.size(), maxV) ||
        !CountFits(m.positionCount, m.bindings.size(), maxV) || !CountFits(m.normalCount, m.normals.size(), maxV) ||
        !CountFits(m.colourCount, m.colours.size(), maxV) || !CountFits(m.uvCount, m.uvs.size(), maxV))
        return false;
    // The face count goes out as 16 bits, so it has a second limit whatever maxFaceCount allows:
    // 65536 would be stored as 0, and a reader would take the face data for what follows it.
    if (!CountFits(m.faceCount, m.faces.size(), ZV.maxFaceCount) || m.faceCount > 0xFFFF) return false;
    for (std::int32_t f = 0; f < m.faceCount; ++f) {
        // The face loop in Model3_WriteZvpBytes indexes the corners array up to this count.
        if (m.faces[f].cornerCount > 4) return false;
    }
    if (!CountFits(m.textureCount, m.textures.size(), kModel3MaxTextures)) return false;
    if (!CountFits(m.groupCount, m.groups.size(), kModel3MaxGroups)) return false;
    // Motions have no separate count in the record, so the vector's own size is both checked here
    // and written to the file. An empty list is refused.
    const std::size_t nM = m.motions.size();
    if (nM < 1 || nM > static_cast<std::size_t>(kModel3MaxMotions)) return false;
    for (const Model3Motion& motion : m.motions) {
        for (std::int32_t g = 0; g < m.groupCount; ++g) {
            // keyCount bounds the key loop of the writer. Indexing groupTracks by g relies on
            // groupCount having passed its own limit above.
            const std::int32_t k = motion.groupTracks[g].keyCount;
            if (k < 0 || k > kModel3GroupKeys) return false;
        }
    }
    if (m.boneCount < 0 || m.boneCount > kModel3MaxBones) return false;
    for (std::int32_t b = 0; b < m.boneCount; ++b) {
        // More tracks than motions is accepted; the surplus is not written.
        if (m.bones[b].tracks.size() < nM) return false;  // every bone holds a track per motion
        for (std::size_t t = 0; t < nM; ++t) {
            if (m.bones[b].tracks[t].size() > static_cast<std::size_t>(kModel3MaxBoneKeys)) return false;
        }
    }
    return true;
}

void WriteVec3(Model3ByteWriter& w, const Vec3& v) {
    // The comma operator runs its operands from left to right, so the components reach the file in
    // the order x, y, z.
    w.F32(v.x), w.F32(v.y), w.F32(v.z);
}

void WriteQuat(Model3ByteWriter& w, const Quat& q) {
    // The scalar part w goes last, after the vector part.
    w.F32(q.x), w.F32(q.y), w.F32(q.z), w.F32(q.w);
}

// A name cut to its field at a character boundary.
void WriteText(Model3ByteWriter& w, const std::string& utf8) {
    w.Name(plat::FitCp932(utf8, kModel3NameBytes));
}

// The order and width of these calls are the file layout, so a field moved, added or widened here
// shifts everything behind it. A group's alphaTest and alphaReference are not part of this block:
// Model3_WriteZvpBytes puts them after the bones.
void WriteGroup(Model3ByteWriter& w, const Model3Group& g) {
    WriteText(w, g.name);
    w.I32(g.texture);
    for (float c : g.colour) w.F32(c);
    w.I32(g.displayMode);
    w.U8(g.uvMapping);
    w.F32(g.uvOffset[0]), w.F32(g.uvOffset[1]), w.F32(g.uvScale[0]), w.F32(g.uvScale[1]);
    w.I32(g.doubleSided), w.I32(g.spare), w.I32(g.mirror), w.I32(g.specular);
    for (std::int32_t c : g.specularColour) w.I32(c);
    w.U8(g.textureOn), w.I16(g.carried1), w.U8(g.carried2), w.I16(g.carried3), w.U8(g.bloom);
    w.F32(g.carried4), w.U8(g.carried5), w.F32(g.carried6), w.U8(g.normalMap), w.I16(g.normalMapTexture);
    w.U8(g.carried7), w.I16(g.carried8), w.F32(g.carried9), w.U8(g.carried10), w.I16(g.carried11);
    w.U8(g.carried12), w.F32(g.carried13);
}

}  // namespace

// Writes each section in file order into a local buffer. The caller's vector is replaced in the
// last step, so a refused record leaves it as it was.
bool Model3_WriteZvpBytes(const Model3& m, std::vector<std::uint8_t>& out) {
    if (!WritableRecord(m)) return false;
    std::vector<std::uint8_t> bytes;
    Model3ByteWriter w{bytes};
    // The length is given because the tag goes out without the string's terminating zero.
    w.Bytes("ZVP", 3);
    w.I32(kModel3Version);

    // All four counts stand together ahead of the arrays they size, so their order has to match
    // the order of the loops below.
    w.I32(m.positionCount), w.I32(m.normalCount), w.I32(m.colourCount), w.I32(m.uvCount);
    for (std::int32_t i = 0; i < m.positionCount; ++i) WriteVec3(w, m.positions[i]);
    for (std::int32_t i = 0; i < m.normalCount; ++i) WriteVec3(w, m.normals[i]);
    for (std::int32_t i = 0; i < m.colourCount; ++i) {
        const Model3Rgba& c = m.colours[i];
        w.F32(c.r), w.F32(c.g), w.F32(c.b), w.F32(c.a);
    }
    for (std::int32_t i = 0; i < m.uvCount; ++i) w.F32(m.uvs[i].u), w.F32(m.uvs[i].v);
    // Bindings follow the uvs, not the positions they belong to, and repeat positionCount without
    // storing it again.
    for (std::int32_t i = 0; i < m.positionCount; ++i) {
        const Model3Binding& b = m.bindings[i];
        w.U8(b.bone0), w.U8(b.bone1), w.F32(b.weight), w.U8(b.autoBind);
    }

    // The cast loses nothing, because WritableRecord has refused counts above 0xFFFF.
    w.U16(static_cast<std::uint16_t>(m.faceCount));
    for (std::int32_t f = 0; f < m.faceCount; ++f) {
        const Model3Face& face = m.faces[f];
        w.U8(face.cornerCount);
        // Just the corners in use are stored, so a face's length varies: a triangle takes 1 + 3 x
        // 16 + 4 = 53 bytes, a quad 69.
        for (int c = 0; c < face.cornerCount; ++c) {
            const Model3Corner& k = face.corners[c];
            w.I32(k.position), w.I32(k.normal), w.I32(k.colour), w.I32(k.uv);
        }
        w.I32(face.group);
    }

    w.I16(m.textureCount);
    // Unused entries still write their zero word, which keeps the later textures at the numbers
    // that faces' groups and keys refer to.
    for (int i = 0; i < m.textureCount; ++i) {
        const Model3Texture& t = m.textures[i];
        w.I32(t.used ? 1 : 0);  // the reader takes a name after any used word but 0
        if (t.used) WriteText(w, t.fileName);  // as the file that named it spelt it
    }
    w.I16(m.displacementTexture);
    w.F32(m.displacementHeight);

    w.I32(m.groupCount);
    for (int g = 0; g < m.groupCount; ++g) WriteGroup(w, m.groups[g]);
    w.I32(m.lighting), w.I32(m.vertexColours), w.I32(m.edge), w.F32(m.edgeWidth);
    w.I16(m.subdivisionCount);

    w.I32(static_cast<std::int32_t>(m.motions.size()));
    for (const Model3Motion& motion : m.motions) {
        // A constant word opens each motion; it is not drawn from the record.
        w.I32(1);
        for (int g = 0; g < m.groupCount; ++g) {
            const Model3GroupTrack& track = motion.groupTracks[g];
            // The count precedes its keys, and keys in the array beyond it are left out.
            w.I32(track.keyCount);
            for (int i = 0; i < track.keyCount; ++i) {
                const Model3GroupKey& key = track.keys[i];
                w.I32(key.frame), w.I16(key.carried), w.I16(key.texture);
                for (std::uint32_t word : key.carriedWords) w.U32(word);
            }
        }
        WriteText(w, motion.name);
        w.I32(motion.frameCount);
    }

    w.I32(m.boneCount);
    for (int b = 0; b < m.boneCount; ++b) {
        const Model3Bone& bone = m.bones[b];
        WriteText(w, bone.name);
        w.I32(bone.parent);
        WriteVec3(w, bone.position);
        WriteQuat(w, bone.rotation);
        WriteVec3(w, bone.scale);
        // The loop runs over the motions, not over the bone's own tracks, so track t belongs to
        // motion t and no motion number is stored. A track without keys still writes its zero
        // count.
        for (std::size_t t = 0; t < m.motions.size(); ++t) {
            const Model3BoneTrack& track = bone.tracks[t];
            w.I32(static_cast<std::int32_t>(track.size()));
            for (const Model3BoneKey& key : track) {
                w.I32(key.frame);
                WriteVec3(w, key.position);
                WriteQuat(w, key.rotation);
                WriteVec3(w, key.scale);
            }
        }
    }

    // These two closing blocks carry no counts: they repeat the group and motion order of the
    // sections above, one byte and one 16-bit value per entry.
    for (int g = 0; g < m.groupCount; ++g) w.U8(m.groups[g].alphaTest), w.I16(m.groups[g].alphaReference);
    for (const Model3Motion& motion : m.motions) w.U8(motion.loop), w.I16(motion.next);

    out = std::move(bytes);
    return true;
}

bool Model3_Save(Model3& model, const std::string& path) {
    // Set before the record is checked, so the model carries this version even when the save is
    // then refused.
    model.version = kModel3Version;
    std::vector<std::uint8_t> bytes;
    // The image is complete before the file is opened, so a refused record does not touch the path
    // at all.
    if (!Model3_WriteZvpBytes(model, bytes)) return false;
    plat::AtomicFile file;
    if (!file.Open(path)) return false;
    if (!file.Write(bytes.data(), bytes.size())) return false;
    // Success depends on this last step; each earlier failure returns without reaching it.
    return file.Commit();
}
