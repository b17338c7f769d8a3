// The four ZVP body layouts share one reader driven by what each version carries. A read makes
// two passes over the bytes: the first finds any refusal, skipping the geometry's bulk and the
// names' conversion, the second, which cannot fail on the same bytes, decodes once into the
// caller's record, so a refused file leaves the record as it was and what a version does not
// carry keeps the record's values.
#include "runtime/model3/model3_zvp.h"

#include "platform/base/file.h"
#include "platform/base/text.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_bytes.h"
#include "runtime/model3/model3_sanitize.h"

#include <bit>
#include <cstring>
#include <string>

namespace {

// How much of the motion block a version has: no block at all, or per motion an unread int32, a
// name and a frame count, or the same with a key list for each group ahead of the name.
enum class Motions { Absent, NamesOnly, WithGroupTracks };

// The differences between the body layouts, one field each. BodyReader tests these fields rather
// than the version number, so a new version needs a row in LayoutOf and a new field only where its
// bytes differ in a new way.
struct Layout {
    bool wideCounts;    // int32 counts, else 16-bit
    bool byteBindings;  // 7-byte bindings, else 12-byte ones with 16-bit bones
    bool wideCorners;   // int32 corner indices, else 16-bit
    bool faceLead;      // an int32 nobody reads before each face
    // An int16 texture and a float height between the textures and the groups.
    bool displacement;
    bool fullGroups;  // all group fields, else only those through the specular colour
    bool subdivision;
    Motions motions;
    bool fullBones;  // names, parents, transforms and keys, else only a key count per bone
    // One byte and an int16 per group, in a block of their own after the bones.
    bool alphaTest;
    // One byte and an int16 per motion, the last block of the body.
    bool motionTails;
};

// Returns false, with out untouched, for a number that has no row, such as 2007000.
bool LayoutOf(std::int32_t version, Layout& out) {
    switch (version) {
    case 2008000:
        // The values are positional and nearly all bool, so they must follow the order of the
        // fields in Layout; a swapped pair would still compile and misread the file.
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

// Grows and never shrinks: an array of 500 stays at 500 when the file has 200. The record's count
// fields, not the array sizes, therefore tell how many entries belong to the model.
template <class T>
void GrowTo(std::vector<T>& array, std::int32_t count) {
    if (array.size() < static_cast<std::size_t>(count)) array.resize(static_cast<std::size_t>(count));
}

// The 16-bit form is unsigned, so it yields 0 to 65535; only the wide form can yield a negative
// count, which the caller has to refuse.
bool ReadCount(Model3FieldReader& r, bool wide, std::int32_t& n) {
    if (wide) return r.I32(n);
    std::uint16_t u;
    if (!r.U16(u)) return false;
    n = u;
    return true;
}

// Raw little-endian loads from bytes the caller has checked are there.
std::uint16_t LoadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t LoadU32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift, because a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
float LoadF32(const std::uint8_t* p) {
    const std::uint32_t u = LoadU32(p);
    float v;
    // Copying the bits avoids reading an integer object through a float pointer, which the
    // language does not allow.
    std::memcpy(&v, &u, 4);
    return v;
}

// n records of `floats` floats each, as the file lays them out, into an array of such records.
template <class T>
void LoadFloatRecords(const std::uint8_t* p, T* out, std::int32_t n) {
    constexpr std::size_t floats = sizeof(T) / 4;
    static_assert(sizeof(T) == floats * 4, "a record of floats only");
    if (n <= 0) return;  // an empty array may have no storage at all
    // On a little-endian machine the file's bytes already are the array's bytes, so one copy does
    // for the whole block.
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(static_cast<void*>(out), p, static_cast<std::size_t>(n) * sizeof(T));
    } else {
        for (std::int32_t i = 0; i < n; ++i) {
            float f[floats];
            for (std::size_t k = 0; k < floats; ++k) f[k] = LoadF32(p + 4 * (floats * i + k));
            std::memcpy(static_cast<void*>(out + i), f, sizeof(T));
        }
    }
}

// One pass over the body: the checking pass (write false) finds any refusal without decoding the
// geometry or converting names, into a scratch record; the writing pass, which cannot fail on the
// same bytes, decodes everything once into the caller's record.
struct BodyReader {
    Model3FieldReader& r;
    const Layout& L;
    // Only the geometry arrays, the names and the bone keys depend on this flag. Counts and small
    // fields are stored in both passes, which is why the checking pass must be given a record of
    // its own.
    bool write;

    // The reads stop at the first field that is short, here and in the other chains below, and the
    // false travels up through Body.
    bool Vec3Of(Vec3& v) { return r.F32(v.x) && r.F32(v.y) && r.F32(v.z); }
    bool QuatOf(Quat& q) { return r.F32(q.x) && r.F32(q.y) && r.F32(q.z) && r.F32(q.w); }

    // The checking pass steps over the name and validates it through the view alone, leaving utf8
    // as it was.
    bool Text(std::string& utf8) {
        std::string_view bytes;
        if (!r.CheckedNameView(bytes, kModel3NameBytes)) return false;
        if (write) utf8 = plat::FromCp932(bytes);
        return true;
    }

    // Does no bounds checks of its own: Geometry must first have compared the size of the whole
    // block with the bytes left and grown the five arrays. The order is positions, normals,
    // colours, UVs, then one binding per position.
    void VertexData(Model3& m, std::int32_t nV, std::int32_t nN, std::int32_t nC, std::int32_t nT) {
        const std::uint8_t* p = r.data + r.pos;
        LoadFloatRecords(p, m.positions.data(), nV);
        p += 12ull * nV;
        LoadFloatRecords(p, m.normals.data(), nN);
        p += 12ull * nN;
        LoadFloatRecords(p, m.colours.data(), nC);
        p += 16ull * nC;
        LoadFloatRecords(p, m.uvs.data(), nT);
        p += 8ull * nT;
        for (std::int32_t i = 0; i < nV; ++i) {
            Model3Binding& b = m.bindings[static_cast<std::size_t>(i)];
            if (L.byteBindings) {
                b.bone0 = p[0], b.bone1 = p[1], b.weight = LoadF32(p + 2), b.autoBind = p[6];
                p += 7;
            } else {
                // The 12-byte form is two 16-bit bones, a float weight and an int32 flag, of which
                // any value but 0 counts as set.
                b.bone0 = static_cast<std::uint8_t>(LoadU16(p));  // the low byte is the bone
                b.bone1 = static_cast<std::uint8_t>(LoadU16(p + 2));
                b.weight = LoadF32(p + 4);
                b.autoBind = LoadU32(p + 8) != 0 ? 1 : 0;
                p += 12;
            }
        }
        // The block was walked with a local pointer, so the reader's position has to be brought up
        // to date before the next field is read.
        r.pos = static_cast<std::size_t>(p - r.data);
    }

    // Reads the four vertex counts, the vertex block and the faces. The checking pass jumps over
    // the vertex block in one step but still walks the faces, since a face's size depends on its
    // corner count.
    bool Geometry(Model3& m) {
        static const char* const kCounts[4] = {"position count", "normal count", "colour count", "UV count"};
        std::int32_t n[4];
        for (int i = 0; i < 4; ++i) {
            r.At(kCounts[i]);
            if (!ReadCount(r, L.wideCounts, n[i])) return false;
            // The lower bound matters for the size below too: a negative count would turn into a
            // huge number when widened to unsigned.
            if (n[i] < 0 || n[i] > ZV.maxVertexCount) return r.OutOfRange(n[i], 0, ZV.maxVertexCount);
        }
        const std::int32_t nV = n[0], nN = n[1], nC = n[2], nT = n[3];
        const std::uint64_t bindingSize = L.byteBindings ? 7 : 12;
        // Summed in 64 bits so that large counts cannot wrap round to a small total. With 7-byte
        // bindings, 100 positions, 100 normals, no colours and 100 UVs need 1200 + 1200 + 0 + 800
        // + 700 = 3900 bytes.
        const std::uint64_t need = 12ull * nV + 12ull * nN + 16ull * nC + 8ull * nT + bindingSize * nV;
        r.At("vertex data");
        // Before anything is sized by these counts.
        if (need > r.Left())
            return r.Refuse("the counts need " + std::to_string(need) + " bytes, " + std::to_string(r.Left()) +
                            " follow");
        m.positionCount = nV;
        m.normalCount = nN;
        m.colourCount = nC;
        m.uvCount = nT;
        if (write) {
            GrowTo(m.positions, nV);
            GrowTo(m.normals, nN);
            GrowTo(m.colours, nC);
            GrowTo(m.uvs, nT);
            GrowTo(m.bindings, nV);
            VertexData(m, nV, nN, nC, nT);
        } else {
            r.pos += static_cast<std::size_t>(need);
        }

        std::uint16_t nF;
        r.At("face count");
        if (!r.U16(nF)) return false;
        if (nF > ZV.maxFaceCount) return r.OutOfRange(nF, 0, ZV.maxFaceCount);
        // One byte of corner count and four of group, plus the four leading bytes where there are
        // any. A file with the lead that claims 1000 faces must have at least 9000 bytes left, or
        // it is refused before the walk.
        const std::uint64_t smallestFace = L.faceLead ? 9 : 5;  // no corners
        if (smallestFace * nF > r.Left())
            return r.Refuse(std::to_string(nF) + " faces do not fit the bytes that follow");
        if (write) GrowTo(m.faces, nF);
        m.faceCount = nF;
        // The walk keeps its place in a local pointer; a refusal names the face it stopped in.
        const std::size_t cornerSize = L.wideCorners ? 16 : 8;
        const std::size_t lead = L.faceLead ? 4 : 0;  // an int32 nobody reads
        const std::uint8_t* p = r.data + r.pos;
        const std::uint8_t* const end = r.data + r.size;
        for (int f = 0; f < nF; ++f) {
            // Each face's place hangs on the last one's corner count: fetch ahead of the chain.
            __builtin_prefetch(p + 512);
            const auto left = static_cast<std::size_t>(end - p);
            // The count byte is read only when it lies inside the file; the 0 used otherwise is
            // refused below by the same test on left.
            const std::uint8_t corners = left > lead ? p[lead] : 0;
            // A quad takes 1 + 16 * 4 + 4 = 69 bytes with wide corners, and 4 + 1 + 8 * 4 + 4 = 41
            // with narrow ones and the lead.
            const std::size_t size = lead + 1 + cornerSize * corners + 4;
            if (left <= lead || corners > 4 || left < size) {
                // The reader still stands at the first face, so it is moved to this one for the
                // refusal to name the right offset.
                r.pos = static_cast<std::size_t>(p - r.data);
                r.At("face", f);
                // A bad corner count gets its own reason; a face cut off by the end of the file
                // just returns false, and the caller of Body makes the refusal.
                if (left > lead && corners > 4) return r.Refuse(std::to_string(corners) + " corners, at most 4");
                return false;
            }
            if (write) {
                Model3Face& face = m.faces[static_cast<std::size_t>(f)];
                // q moves one corner at a time and ends on the group number, also for a face
                // without corners. Corner slots past cornerCount keep what they held.
                const std::uint8_t* q = p + lead + 1;
                face.cornerCount = corners;
                for (int c = 0; c < corners; ++c, q += cornerSize) {
                    Model3Corner& k = face.corners[c];
                    if (L.wideCorners) {
                        k = {static_cast<std::int32_t>(LoadU32(q)), static_cast<std::int32_t>(LoadU32(q + 4)),
                             static_cast<std::int32_t>(LoadU32(q + 8)), static_cast<std::int32_t>(LoadU32(q + 12))};
                    } else {
                        k = {LoadU16(q), LoadU16(q + 2), LoadU16(q + 4), LoadU16(q + 6)};
                    }
                }
                face.group = static_cast<std::int32_t>(LoadU32(q));
            }
            p += size;
        }
        r.pos = static_cast<std::size_t>(p - r.data);
        if (write) {
            // Both skinned arrays are sized by the position count, even where the file has a
            // different number of normals.
            GrowTo(m.skinnedPositions, nV);
            GrowTo(m.skinnedNormals, nV);
        }
        return true;
    }

    // Every entry has an int32 flag, but a name follows only when the flag is not 0. An unused
    // entry keeps the name the record had, as do the slots past textureCount.
    bool Textures(Model3& m) {
        std::int16_t nX;
        r.At("texture count");
        if (!r.I16(nX)) return false;
        if (nX < 0 || nX > kModel3MaxTextures) return r.OutOfRange(nX, 0, kModel3MaxTextures);
        m.textureCount = nX;
        for (int i = 0; i < nX; ++i) {
            Model3Texture& t = m.textures[static_cast<std::size_t>(i)];
            std::int32_t used;
            r.At("texture entry", i);
            if (!r.I32(used)) return false;
            t.used = used != 0 ? 1 : 0;
            if (!t.used) continue;
            // Kept as the file spells it, so a save writes it back; the load looks it up.
            r.At("texture name", i);
            if (!Text(t.fileName)) return false;
        }
        return true;
    }

    bool Group(Model3Group& g) {
        // ok carries the first failure through the loops and chains: once it is false no further
        // field is read, so the reader stays near the place that was short. The order of the reads
        // is the order in the file.
        bool ok = Text(g.name) && r.I32(g.texture);
        for (float& c : g.colour) ok = ok && r.F32(c);
        ok = ok && r.I32(g.displayMode) && r.U8(g.uvMapping) && r.F32(g.uvOffset[0]) && r.F32(g.uvOffset[1]) &&
             r.F32(g.uvScale[0]) && r.F32(g.uvScale[1]) && r.I32(g.doubleSided) && r.I32(g.spare) &&
             r.I32(g.mirror) && r.I32(g.specular);
        for (std::int32_t& c : g.specularColour) ok = ok && r.I32(c);
        // For a version that stops at the specular colour, the fields below keep the record's
        // values.
        if (!ok || !L.fullGroups) return ok;
        return r.U8(g.textureOn) && r.I16(g.carried1) && r.U8(g.carried2) && r.I16(g.carried3) && r.U8(g.bloom) &&
               r.F32(g.carried4) && r.U8(g.carried5) && r.F32(g.carried6) && r.U8(g.normalMap) &&
               r.I16(g.normalMapTexture) && r.U8(g.carried7) && r.I16(g.carried8) && r.F32(g.carried9) &&
               r.U8(g.carried10) && r.I16(g.carried11) && r.U8(g.carried12) && r.F32(g.carried13);
    }

    // Needs groupCount from the group block, because the file does not repeat the number of groups
    // for the key lists of each motion.
    bool Motions(Model3& m) {
        std::int32_t nM;
        r.At("motion count");
        if (!r.I32(nM)) return false;
        // At least one motion is required, unlike the other counts, which may be 0.
        if (nM < 1 || nM > kModel3MaxMotions) return r.OutOfRange(nM, 1, kModel3MaxMotions);
        const bool tracks = L.motions == Motions::WithGroupTracks;
        // The unread int32, an empty name's length and the frame count make 12 bytes, and each
        // group adds at least its key count. With 2 groups a motion takes 20 bytes or more, so 3
        // motions need 60. A count that cannot fit is refused before the motions are resized.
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
                    Model3GroupTrack& track = motion.groupTracks[static_cast<std::size_t>(g)];
                    std::int32_t k;
                    r.At("motion group keys", static_cast<int>(i));
                    if (!r.I32(k)) return false;
                    // The keys go into the track's existing array, so this limit must hold before
                    // the loop below writes by index.
                    if (k < 0 || k > kModel3GroupKeys) return r.OutOfRange(k, 0, kModel3GroupKeys);
                    track.keyCount = k;
                    for (int j = 0; j < k; ++j) {
                        Model3GroupKey& key = track.keys[j];
                        if (!(r.I32(key.frame) && r.I16(key.carried) && r.I16(key.texture))) return false;
                        for (std::uint32_t& w : key.carriedWords) {
                            if (!r.U32(w)) return false;
                        }
                    }
                }
            }
            r.At("motion name", static_cast<int>(i));
            if (!Text(motion.name) || !r.I32(motion.frameCount)) return false;
        }
        return true;
    }

    // Must run after Motions: each bone has one key list per motion, and the file gives the number
    // of motions only in the motion block.
    bool Bones(Model3& m) {
        std::int32_t nB;
        r.At("bone count");
        if (!r.I32(nB)) return false;
        if (nB < 0 || nB > kModel3MaxBones) return r.OutOfRange(nB, 0, kModel3MaxBones);
        m.boneCount = nB;
        // Without a motion block this is the number of motions the record already had, at least
        // one thanks to Body.
        const std::size_t nM = m.motions.size();
        for (int b = 0; b < nB; ++b) {
            Model3Bone& bone = m.bones[static_cast<std::size_t>(b)];
            bone.tracks.resize(nM);
            r.At("bone", b);
            if (!L.fullBones) {
                // Only a key count: the bone holds that many default keys in its first track.
                std::int32_t k;
                if (!r.I32(k)) return false;
                if (k < 0 || k > kModel3MaxBoneKeys) return r.OutOfRange(k, 0, kModel3MaxBoneKeys);
                // The first track is replaced, while tracks of further motions the record had are
                // left alone.
                if (write) bone.tracks[0].assign(static_cast<std::size_t>(k), Model3BoneKey{});
                continue;
            }
            if (!(Text(bone.name) && r.I32(bone.parent) && Vec3Of(bone.position) && QuatOf(bone.rotation) &&
                  Vec3Of(bone.scale)))
                return false;
            for (Model3BoneTrack& track : bone.tracks) {
                std::int32_t k;
                r.At("bone keys", b);
                if (!r.I32(k)) return false;
                if (k < 0 || k > kModel3MaxBoneKeys) return r.OutOfRange(k, 0, kModel3MaxBoneKeys);
                // A key is a frame, a position, a rotation and a scale: 4 + 12 + 16 + 12 = 44
                // bytes. The test comes before the resize and covers the whole list, so 100 keys
                // need 4400 bytes left.
                if (44ull * k > r.Left()) return r.Refuse(std::to_string(k) + " keys do not fit the bytes that follow");
                if (!write) {
                    r.pos += 44u * static_cast<std::size_t>(k);
                    continue;
                }
                track.resize(static_cast<std::size_t>(k));
                for (Model3BoneKey& key : track) {
                    // The results can be dropped because the bytes of all the keys were checked
                    // above.
                    r.I32(key.frame), Vec3Of(key.position), QuatOf(key.rotation), Vec3Of(key.scale);
                }
            }
        }
        return true;
    }

    // The body after the 7-byte header, in the order of the file's blocks.
    bool Body(Model3& m) {
        // The arrays get their full size first, so that any index below the limits checked later
        // is valid, also in a fresh scratch record.
        if (m.groups.size() < kModel3MaxGroups) m.groups.resize(kModel3MaxGroups);
        if (m.textures.size() < kModel3MaxTextures) m.textures.resize(kModel3MaxTextures);
        // A bone's keys may go to its first track even when the file has no motions, so one motion
        // must exist.
        if (m.motions.empty()) Model3_ResizeMotions(m, 1);

        if (!Geometry(m) || !Textures(m)) return false;
        r.At("displacement");
        if (L.displacement && !(r.I16(m.displacementTexture) && r.F32(m.displacementHeight))) return false;

        std::int32_t nG;
        r.At("group count");
        if (!r.I32(nG)) return false;
        if (nG < 0 || nG > kModel3MaxGroups) return r.OutOfRange(nG, 0, kModel3MaxGroups);
        // Set before the motions are read, which loop over this count.
        m.groupCount = nG;
        for (int g = 0; g < nG; ++g) {
            r.At("group", g);
            if (!Group(m.groups[static_cast<std::size_t>(g)])) return false;
        }
        r.At("shading");
        if (!(r.I32(m.lighting) && r.I32(m.vertexColours) && r.I32(m.edge) && r.F32(m.edgeWidth))) return false;
        r.At("subdivision count");
        if (L.subdivision && !r.I16(m.subdivisionCount)) return false;
        // A version without the block leaves the record's motions in place.
        if (L.motions != Motions::Absent && !Motions(m)) return false;
        if (!Bones(m)) return false;
        if (L.alphaTest) {
            for (int g = 0; g < nG; ++g) {
                r.At("alpha test", g);
                Model3Group& group = m.groups[static_cast<std::size_t>(g)];
                if (!(r.U8(group.alphaTest) && r.I16(group.alphaReference))) return false;
            }
        }
        if (L.motionTails) {
            for (std::size_t i = 0; i < m.motions.size(); ++i) {
                r.At("motion tail", static_cast<int>(i));
                if (!(r.U8(m.motions[i].loop) && r.I16(m.motions[i].next))) return false;
            }
        }
        // Reaching the end of the last block is enough; bytes that follow it are not looked at.
        return true;
    }
};

}  // namespace

// Checks the header, runs Body once against a scratch record and, only if that succeeds, again on
// the caller's. Anything added to Body that can fail must fail in the first pass too, or a refusal
// would leave the caller's record half written.
ZvpStatus Model3_ReadZvpBytes(Model3& model, const std::uint8_t* data, std::size_t size, std::string* why) {
    if (why) why->clear();
    // The size is tested first, so the comparison never reads past a shorter buffer.
    if (size < 3 || std::memcmp(data, "ZVP", 3) != 0) return ZvpStatus::WrongMagic;
    Model3FieldReader header;
    header.data = data, header.size = size, header.pos = 3, header.why = why;
    header.At("version");
    std::int32_t version;
    // A file that has the three letters but ends before the version is complete counts as broken,
    // not as another format.
    if (!header.I32(version)) {
        header.Refuse();
        return ZvpStatus::Broken;
    }
    // The two limits come before the lookup, so only a number between them, such as 2007000, ends
    // as UnknownVersion.
    if (version < 2004002) return ZvpStatus::TooOld;
    if (version > kModel3Version) return ZvpStatus::TooNew;
    Layout layout;
    if (!LayoutOf(version, layout)) {
        header.Refuse(std::to_string(version) + " has no reader");
        return ZvpStatus::UnknownVersion;
    }

    {
        // The scratch record takes only the small blocks: the geometry is checked, not decoded.
        Model3 scratch;
        // A copy of the header's reader, which stands just after the version; the second pass
        // starts from another copy and so sees the same bytes.
        Model3FieldReader r = header;
        if (!BodyReader{r, layout, false}.Body(scratch)) {
            r.Refuse();
            return ZvpStatus::Broken;
        }
    }
    Model3FieldReader r = header;
    r.why = nullptr;
    if (!BodyReader{r, layout, true}.Body(model)) return ZvpStatus::Broken;  // not reached: the same bytes passed
    model.version = version;
    Model3_FinishRead(model);
    // The layout is tested as well as the texture, because a version without displacement leaves
    // the record's old texture number in place, and that must not switch the buffer type. A
    // texture number of 0 or less does not count as a map.
    if (layout.displacement && model.displacementTexture > 0) {
        model.vbType = 8;  // the displaced copy
        model.rebuild = 1;
    }
    return ZvpStatus::Ok;
}

ZvpStatus Model3_ReadZvpFile(Model3& model, const std::string& path, std::string* why) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    // The file is read whole before any parsing, so a failed read leaves the record untouched.
    if (!plat::ReadWholeFile(path, bytes, &error)) {
        if (why) *why = plat::ErrorText(error);
        return ZvpStatus::CannotOpen;
    }
    return Model3_ReadZvpBytes(model, bytes.data(), bytes.size(), why);
}

// The three statuses that do not go to a box share one text; the details are in the reason the
// read gave.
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
    // Each text must contain one %s: without it find returns npos and replace throws.
    text.replace(text.find("%s"), 2, path);
    return text;
}

bool Model3_ZvpMessageIsBox(ZvpStatus status) {
    return status == ZvpStatus::WrongMagic || status == ZvpStatus::TooOld || status == ZvpStatus::TooNew;
}
