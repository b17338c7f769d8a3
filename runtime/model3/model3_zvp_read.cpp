// The four ZVP body layouts share one reader driven by what each version carries. A read makes
// two passes over the bytes: the first into a scratch record finds any refusal, the second,
// which cannot fail on the same bytes, writes the caller's record.
#include "runtime/model3/model3_zvp.h"

#include "platform/base/file.h"
#include "platform/base/text.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_bytes.h"
#include "runtime/model3/model3_sanitize.h"

#include <cstring>
#include <string>

namespace {

enum class Motions { Absent, NamesOnly, WithGroupTracks };

struct Layout {
    bool wideCounts;    // int32 counts, else 16-bit
    bool byteBindings;  // 7-byte bindings, else 12-byte ones with 16-bit bones
    bool wideCorners;   // int32 corner indices, else 16-bit
    bool faceLead;      // an int32 nobody reads before each face
    bool displacement;
    bool fullGroups;  // all group fields, else only those through the specular colour
    bool subdivision;
    Motions motions;
    bool fullBones;  // names, parents, transforms and keys, else only a key count per bone
    bool alphaTest;
    bool motionTails;
};

bool LayoutOf(std::int32_t version, Layout& out) {
    switch (version) {
    case 2008000:
        out = {true, true, true, false, true, true, true, Motions::WithGroupTracks, true, true, true};
        return true;
    case 2006000:
        out = {true, false, true, false, true, false, true, Motions::WithGroupTracks, true, false, false};
        return true;
    case 2005000:
        out = {false, false, false, true, false, false, false, Motions::NamesOnly, true, false, false};
        return true;
    case 2004002:
        out = {false, false, false, true, false, false, false, Motions::Absent, false, false, false};
        return true;
    default:
        return false;
    }
}

template <class T>
void GrowTo(std::vector<T>& array, std::int32_t count) {
    if (array.size() < static_cast<std::size_t>(count)) array.resize(static_cast<std::size_t>(count));
}

bool ReadVec3(Model3FieldReader& r, Vec3& v) {
    return r.F32(v.x) && r.F32(v.y) && r.F32(v.z);
}

bool ReadQuat(Model3FieldReader& r, Quat& q) {
    return r.F32(q.x) && r.F32(q.y) && r.F32(q.z) && r.F32(q.w);
}

bool ReadText(Model3FieldReader& r, std::string& utf8) {
    std::string bytes;
    if (!r.CheckedName(bytes, kModel3NameBytes)) return false;
    utf8 = plat::FromCp932(bytes);
    return true;
}

bool ReadCount(Model3FieldReader& r, bool wide, std::int32_t& n) {
    if (wide) return r.I32(n);
    std::uint16_t u;
    if (!r.U16(u)) return false;
    n = u;
    return true;
}

bool ReadGeometry(Model3FieldReader& r, const Layout& L, Model3& m) {
    static const char* const kCounts[4] = {"position count", "normal count", "colour count", "UV count"};
    std::int32_t n[4];
    for (int i = 0; i < 4; ++i) {
        r.At(kCounts[i]);
        if (!ReadCount(r, L.wideCounts, n[i])) return false;
        if (n[i] < 0 || n[i] > ZV.maxVertexCount) return r.OutOfRange(n[i], 0, ZV.maxVertexCount);
    }
    const std::int32_t nV = n[0], nN = n[1], nC = n[2], nT = n[3];
    const std::uint64_t bindingSize = L.byteBindings ? 7 : 12;
    const std::uint64_t need = 12ull * nV + 12ull * nN + 16ull * nC + 8ull * nT + bindingSize * nV;
    r.At("vertex data");
    // Before anything is sized by these counts.
    if (need > r.Left())
        return r.Refuse("the counts need " + std::to_string(need) + " bytes, " + std::to_string(r.Left()) + " follow");

    GrowTo(m.positions, nV);
    GrowTo(m.normals, nN);
    GrowTo(m.colours, nC);
    GrowTo(m.uvs, nT);
    GrowTo(m.bindings, nV);
    m.positionCount = nV;
    m.normalCount = nN;
    m.colourCount = nC;
    m.uvCount = nT;
    for (std::int32_t i = 0; i < nV; ++i) ReadVec3(r, m.positions[i]);
    for (std::int32_t i = 0; i < nN; ++i) ReadVec3(r, m.normals[i]);
    for (std::int32_t i = 0; i < nC; ++i) {
        Model3Rgba& c = m.colours[i];
        r.F32(c.r), r.F32(c.g), r.F32(c.b), r.F32(c.a);
    }
    for (std::int32_t i = 0; i < nT; ++i) r.F32(m.uvs[i].u), r.F32(m.uvs[i].v);
    for (std::int32_t i = 0; i < nV; ++i) {
        Model3Binding& b = m.bindings[i];
        if (L.byteBindings) {
            r.U8(b.bone0), r.U8(b.bone1), r.F32(b.weight), r.U8(b.autoBind);
        } else {
            std::uint16_t b0 = 0, b1 = 0;
            std::int32_t autoBind = 0;
            r.U16(b0), r.U16(b1), r.F32(b.weight), r.I32(autoBind);
            b.bone0 = static_cast<std::uint8_t>(b0);  // the low byte is the bone
            b.bone1 = static_cast<std::uint8_t>(b1);
            b.autoBind = autoBind != 0 ? 1 : 0;
        }
    }

    std::uint16_t nF;
    r.At("face count");
    if (!r.U16(nF)) return false;
    if (nF > ZV.maxFaceCount) return r.OutOfRange(nF, 0, ZV.maxFaceCount);
    const std::uint64_t smallestFace = L.faceLead ? 9 : 5;  // no corners
    if (smallestFace * nF > r.Left()) return r.Refuse(std::to_string(nF) + " faces do not fit the bytes that follow");
    GrowTo(m.faces, nF);
    m.faceCount = nF;
    for (int f = 0; f < nF; ++f) {
        Model3Face& face = m.faces[f];
        std::int32_t ignored;
        std::uint8_t corners;
        r.At("face", f);
        if (L.faceLead && !r.I32(ignored)) return false;
        if (!r.U8(corners)) return false;
        if (corners > 4) return r.Refuse(std::to_string(corners) + " corners, at most 4");
        face.cornerCount = corners;
        for (int c = 0; c < corners; ++c) {
            Model3Corner& k = face.corners[c];
            if (L.wideCorners) {
                if (!(r.I32(k.position) && r.I32(k.normal) && r.I32(k.colour) && r.I32(k.uv))) return false;
            } else {
                std::uint16_t p, nn, cc, t;
                if (!(r.U16(p) && r.U16(nn) && r.U16(cc) && r.U16(t))) return false;
                k = {p, nn, cc, t};
            }
        }
        if (!r.I32(face.group)) return false;
    }
    GrowTo(m.skinnedPositions, nV);
    GrowTo(m.skinnedNormals, nV);
    return true;
}

bool ReadTextures(Model3FieldReader& r, Model3& m) {
    std::int16_t nX;
    r.At("texture count");
    if (!r.I16(nX)) return false;
    if (nX < 0 || nX > kModel3MaxTextures) return r.OutOfRange(nX, 0, kModel3MaxTextures);
    m.textureCount = nX;
    for (int i = 0; i < nX; ++i) {
        Model3Texture& t = m.textures[i];
        std::int32_t used;
        r.At("texture entry", i);
        if (!r.I32(used)) return false;
        t.used = used != 0 ? 1 : 0;
        if (!t.used) continue;
        // Kept as the file spells it, so a save writes it back; the load looks it up.
        r.At("texture name", i);
        if (!ReadText(r, t.fileName)) return false;
    }
    return true;
}

bool ReadGroup(Model3FieldReader& r, const Layout& L, Model3Group& g) {
    bool ok = ReadText(r, g.name) && r.I32(g.texture);
    for (float& c : g.colour) ok = ok && r.F32(c);
    ok = ok && r.I32(g.displayMode) && r.U8(g.uvMapping) && r.F32(g.uvOffset[0]) && r.F32(g.uvOffset[1]) &&
         r.F32(g.uvScale[0]) && r.F32(g.uvScale[1]) && r.I32(g.doubleSided) && r.I32(g.spare) &&
         r.I32(g.mirror) && r.I32(g.specular);
    for (std::int32_t& c : g.specularColour) ok = ok && r.I32(c);
    if (!ok || !L.fullGroups) return ok;
    return r.U8(g.textureOn) && r.I16(g.carried1) && r.U8(g.carried2) && r.I16(g.carried3) && r.U8(g.bloom) &&
           r.F32(g.carried4) && r.U8(g.carried5) && r.F32(g.carried6) && r.U8(g.normalMap) &&
           r.I16(g.normalMapTexture) && r.U8(g.carried7) && r.I16(g.carried8) && r.F32(g.carried9) &&
           r.U8(g.carried10) && r.I16(g.carried11) && r.U8(g.carried12) && r.F32(g.carried13);
}

bool ReadMotions(Model3FieldReader& r, const Layout& L, Model3& m) {
    std::int32_t nM;
    r.At("motion count");
    if (!r.I32(nM)) return false;
    if (nM < 1 || nM > kModel3MaxMotions) return r.OutOfRange(nM, 1, kModel3MaxMotions);
    const bool tracks = L.motions == Motions::WithGroupTracks;
    const std::uint64_t smallest = 12 + (tracks ? 4ull * m.groupCount : 0);
    if (smallest * static_cast<std::uint64_t>(nM) > r.Left())
        return r.Refuse(std::to_string(nM) + " motions do not fit the bytes that follow");
    Model3_ResizeMotions(m, nM);
    for (std::size_t i = 0; i < m.motions.size(); ++i) {
        Model3Motion& motion = m.motions[i];
        std::int32_t ignored;
        r.At("motion", static_cast<int>(i));
        if (!r.I32(ignored)) return false;
        if (tracks) {
            for (int g = 0; g < m.groupCount; ++g) {
                Model3GroupTrack& track = motion.groupTracks[g];
                std::int32_t k;
                r.At("motion group keys", static_cast<int>(i));
                if (!r.I32(k)) return false;
                if (k < 0 || k > kModel3GroupKeys) return r.OutOfRange(k, 0, kModel3GroupKeys);
                track.keyCount = k;
                for (int i = 0; i < k; ++i) {
                    Model3GroupKey& key = track.keys[i];
                    if (!(r.I32(key.frame) && r.I16(key.carried) && r.I16(key.texture))) return false;
                    for (std::uint32_t& w : key.carriedWords) {
                        if (!r.U32(w)) return false;
                    }
                }
            }
        }
        r.At("motion name", static_cast<int>(i));
        if (!ReadText(r, motion.name) || !r.I32(motion.frameCount)) return false;
    }
    return true;
}

bool ReadBones(Model3FieldReader& r, const Layout& L, Model3& m) {
    std::int32_t nB;
    r.At("bone count");
    if (!r.I32(nB)) return false;
    if (nB < 0 || nB > kModel3MaxBones) return r.OutOfRange(nB, 0, kModel3MaxBones);
    m.boneCount = nB;
    const std::size_t nM = m.motions.size();
    for (int b = 0; b < nB; ++b) {
        Model3Bone& bone = m.bones[b];
        bone.tracks.resize(nM);
        r.At("bone", b);
        if (!L.fullBones) {
            // Only a key count: the bone holds that many default keys in its first track.
            std::int32_t k;
            if (!r.I32(k)) return false;
            if (k < 0 || k > kModel3MaxBoneKeys) return r.OutOfRange(k, 0, kModel3MaxBoneKeys);
            bone.tracks[0].assign(static_cast<std::size_t>(k), Model3BoneKey{});
            continue;
        }
        if (!(ReadText(r, bone.name) && r.I32(bone.parent) && ReadVec3(r, bone.position) &&
              ReadQuat(r, bone.rotation) && ReadVec3(r, bone.scale)))
            return false;
        for (Model3BoneTrack& track : bone.tracks) {
            std::int32_t k;
            r.At("bone keys", b);
            if (!r.I32(k)) return false;
            if (k < 0 || k > kModel3MaxBoneKeys) return r.OutOfRange(k, 0, kModel3MaxBoneKeys);
            if (44ull * k > r.Left()) return r.Refuse(std::to_string(k) + " keys do not fit the bytes that follow");
            track.resize(static_cast<std::size_t>(k));
            for (Model3BoneKey& key : track) {
                r.I32(key.frame), ReadVec3(r, key.position), ReadQuat(r, key.rotation), ReadVec3(r, key.scale);
            }
        }
    }
    return true;
}

// The body after the 7-byte header, in the order of the file's blocks.
bool ReadBody(Model3FieldReader& r, const Layout& L, Model3& m) {
    if (m.groups.size() < kModel3MaxGroups) m.groups.resize(kModel3MaxGroups);
    if (m.textures.size() < kModel3MaxTextures) m.textures.resize(kModel3MaxTextures);
    if (m.motions.empty()) Model3_ResizeMotions(m, 1);

    if (!ReadGeometry(r, L, m) || !ReadTextures(r, m)) return false;
    r.At("displacement");
    if (L.displacement && !(r.I16(m.displacementTexture) && r.F32(m.displacementHeight))) return false;

    std::int32_t nG;
    r.At("group count");
    if (!r.I32(nG)) return false;
    if (nG < 0 || nG > kModel3MaxGroups) return r.OutOfRange(nG, 0, kModel3MaxGroups);
    m.groupCount = nG;
    for (int g = 0; g < nG; ++g) {
        r.At("group", g);
        if (!ReadGroup(r, L, m.groups[g])) return false;
    }
    r.At("shading");
    if (!(r.I32(m.lighting) && r.I32(m.vertexColours) && r.I32(m.edge) && r.F32(m.edgeWidth))) return false;
    r.At("subdivision count");
    if (L.subdivision && !r.I16(m.subdivisionCount)) return false;
    if (L.motions != Motions::Absent && !ReadMotions(r, L, m)) return false;
    if (!ReadBones(r, L, m)) return false;
    if (L.alphaTest) {
        for (int g = 0; g < nG; ++g) {
            r.At("alpha test", g);
            if (!(r.U8(m.groups[g].alphaTest) && r.I16(m.groups[g].alphaReference))) return false;
        }
    }
    if (L.motionTails) {
        for (std::size_t i = 0; i < m.motions.size(); ++i) {
            r.At("motion tail", static_cast<int>(i));
            if (!(r.U8(m.motions[i].loop) && r.I16(m.motions[i].next))) return false;
        }
    }
    return true;
}

}  // namespace

ZvpStatus Model3_ReadZvpBytes(Model3& model, const std::uint8_t* data, std::size_t size, std::string* why) {
    if (why) why->clear();
    if (size < 3 || std::memcmp(data, "ZVP", 3) != 0) return ZvpStatus::WrongMagic;
    Model3FieldReader header;
    header.data = data, header.size = size, header.pos = 3, header.why = why;
    header.At("version");
    std::int32_t version;
    if (!header.I32(version)) {
        header.Refuse();
        return ZvpStatus::Broken;
    }
    if (version < 2004002) return ZvpStatus::TooOld;
    if (version > kModel3Version) return ZvpStatus::TooNew;
    Layout layout;
    if (!LayoutOf(version, layout)) {
        header.Refuse(std::to_string(version) + " has no reader");
        return ZvpStatus::UnknownVersion;
    }

    {
        Model3 scratch;
        Model3_Init(scratch);
        Model3FieldReader r = header;
        if (!ReadBody(r, layout, scratch)) {
            r.Refuse();
            return ZvpStatus::Broken;
        }
    }
    Model3FieldReader r = header;
    r.why = nullptr;
    if (!ReadBody(r, layout, model)) return ZvpStatus::Broken;  // not reached: the same bytes passed
    model.version = version;
    Model3_FinishRead(model);
    if (layout.displacement && model.displacementTexture > 0) {
        model.vbType = 8;  // the displaced copy
        model.rebuild = 1;
    }
    return ZvpStatus::Ok;
}

ZvpStatus Model3_ReadZvpFile(Model3& model, const std::string& path, std::string* why) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    if (!plat::ReadWholeFile(path, bytes, &error)) {
        if (why) *why = plat::ErrorText(error);
        return ZvpStatus::CannotOpen;
    }
    return Model3_ReadZvpBytes(model, bytes.data(), bytes.size(), why);
}

std::string Model3_ZvpMessage(ZvpStatus status, std::string_view path) {
    const char* format = nullptr;
    switch (status) {
    case ZvpStatus::Ok:
        return {};
    case ZvpStatus::WrongMagic:
        format = "%s は、ZVP形式ではありません。";
        break;
    case ZvpStatus::TooOld:
        format = "ZVP 2004 以上に対応しています。\n\n%s";
        break;
    case ZvpStatus::TooNew:
        format = "ZVP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s";
        break;
    case ZvpStatus::CannotOpen:
    case ZvpStatus::UnknownVersion:
    case ZvpStatus::Broken:
        format = "%s を開くことができませんでした。";
        break;
    }
    // The path is text of the user's: it fills "%s" and is never a format itself.
    std::string text = format;
    text.replace(text.find("%s"), 2, path);
    return text;
}

bool Model3_ZvpMessageIsBox(ZvpStatus status) {
    return status == ZvpStatus::WrongMagic || status == ZvpStatus::TooOld || status == ZvpStatus::TooNew;
}
