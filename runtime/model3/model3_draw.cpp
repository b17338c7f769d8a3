// Model drawing by VB_TYPE, material set-up, immediate faces, object parts and the edge pass.
#include "runtime/model3/model3_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/device.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_table.h"
#include "runtime/model3/model3_workers.h"
#include "runtime/model3/object.h"
#include "runtime/render/camera.h"
#include "runtime/render/effect_slots.h"
#include "runtime/render/render2d.h"
#include "runtime/render/scene_render.h"
#include "runtime/render/texture.h"

namespace gfx = plat::gfx;

// Settings and clocks shared by the draws: the lighting option, the bone picked for the weight
// view, the two effect times, and whether the caller has already opened an effect pass.
Model3DrawState Model3Draw;

namespace {

// The device's vertex formats of the drawing types (our own format bits).
constexpr std::uint32_t kFormatVB = gfx::vf::kPosition | gfx::vf::kNormal | gfx::vf::kDiffuse | gfx::vf::kTex1;
constexpr std::uint32_t kFormatBlend =
    gfx::vf::kPosition | gfx::vf::kWeights1 | gfx::vf::kNormal | gfx::vf::kDiffuse | gfx::vf::kTex1;
constexpr std::uint32_t kFormatBone =
    gfx::vf::kPosition | gfx::vf::kWeights1 | gfx::vf::kBoneIndices | gfx::vf::kDiffuse | gfx::vf::kTex1;
constexpr std::uint32_t kFormatImmediate =
    gfx::vf::kPosition | gfx::vf::kNormal | gfx::vf::kDiffuse | gfx::vf::kSpecular | gfx::vf::kTex1;
// Faces drawn for this object number are pushed out along their normals and given a fixed colour
// in AssembleGroup.
constexpr int kHighlightObject = 252;

gfx::Matrix ToGfx(const Matrix& m) {
    gfx::Matrix g;
    // A raw copy, so both matrix types must keep the same element order.
    std::memcpy(g.m, m.m, sizeof g.m);
    return g;
}

// Corner indices come from the model data. One outside the array yields a zero value, so a bad
// position lands at the origin instead of reading past the end.
template <class T>
T At(const std::vector<T>& v, std::int64_t i) {
    return i >= 0 && i < static_cast<std::int64_t>(v.size()) ? v[static_cast<std::size_t>(i)] : T{};
}

bool InSubModes14To17() { return ZV.subMode >= 14 && ZV.subMode <= 17; }

// Chooses between the skinned and the rest arrays. An animated model is still drawn in its rest
// pose under the editor host when the editor kind is 0 or the sub-mode lies in 14 to 17.
bool SkinnedDecision(const Model3& m) {
    if (!m.animate) return false;
    return !(ZV.editorHost == 1 && (ZV.editorKind == 0 || InSubModes14To17()));
}

// A draw mode outside 0 to 3 leaves the fill state as it was.
void FillByDrawMode(gfx::Device& d, int drawMode) {
    switch (drawMode) {
        case 0: d.SetRenderState(gfx::RS::FillMode, gfx::kFillPoint); break;
        case 1: d.SetRenderState(gfx::RS::FillMode, gfx::kFillWireframe); break;
        case 2:
        case 3: d.SetRenderState(gfx::RS::FillMode, gfx::kFillSolid); break;
        default: break;
    }
}

void LightingAtEntry(gfx::Device& d, const Model3& m) {
    // Toon shading excludes device lighting; otherwise both the global option and the model's own
    // flag must be 1.
    const bool on = !Toon.on && Model3Draw.lightOption == 1 && m.lighting == 1;
    d.SetRenderState(gfx::RS::Lighting, on ? gfx::kTrue : gfx::kFalse);
}

void ToonAndSpecular(gfx::Device& d, const Model3Group& g) {
    if (Toon.on) {
        // The toon texture sits on stage 1 and multiplies the colour that comes out of stage 0.
        d.SetTexture(1, Toon.texture);
        d.SetTextureStageState(1, gfx::TSS::ColorArg1, gfx::kArgTexture);
        d.SetTextureStageState(1, gfx::TSS::ColorArg2, gfx::kArgCurrent);
        d.SetTextureStageState(1, gfx::TSS::ColorOp, gfx::kOpModulate);
    }
    d.SetRenderState(gfx::RS::SpecularEnable, g.specular ? gfx::kTrue : gfx::kFalse);
}

// Where a draw's textures come from: the render data, or a 3D object's part row.
struct TextureSource {
    const Model3Gpu* gpu = nullptr;
    const gfx::TextureId* part = nullptr;  // 256 entries when set
    gfx::TextureId Get(int n) const {
        // A part row replaces the model's table completely: a number outside the row gives no
        // texture and does not fall back to the render data.
        if (part) return n >= 0 && n < kModel3MaxTextures ? part[n] : gfx::TextureId{};
        return Model3Draw_Texture(gpu, n);
    }
};

// The stage-0 texture of a group: the texture-on flag, then the group track of the current motion.
gfx::TextureId GroupTexture(const Model3& m, int group, const TextureSource& src, bool useTextureOn) {
    const Model3Group& g = m.groups[static_cast<std::size_t>(group)];
    if (useTextureOn && g.textureOn == 0) return gfx::TextureId{};
    const Model3GroupTrack* track = nullptr;
    if (m.currentMotion >= 0 && m.currentMotion < static_cast<int>(m.motions.size()))
        track = &m.motions[static_cast<std::size_t>(m.currentMotion)].groupTracks[static_cast<std::size_t>(group)];
    // Without a valid current motion, or with an empty track, the group's fixed texture applies,
    // and there number 0 means untextured.
    if (!track || track->keyCount <= 0) return g.texture == 0 ? gfx::TextureId{} : src.Get(g.texture);
    // Texture-animation keys name textures of the model's render data, also for a 3D object's part.
    const int key = std::clamp(track->currentKey, 0, kModel3GroupKeys - 1);
    return Model3Draw_Texture(src.gpu, track->keys[key].texture);
}

// A group passes through either of two doors: the visible pass needs a non-zero display mode, the
// bloom pass a non-zero bloom flag. A hidden group can therefore still draw for bloom.
bool GatePasses(const Model3Group& g) {
    return (SceneRenderer.drawVisibleGroups && g.displayMode != 0) || (SceneRenderer.drawBloomGroups && g.bloom != 0);
}

// ---- immediate faces

// Fills the shared buffer and sends it in whole triangles whenever it is full, so a group of any
// size draws (the buffer is sized for six vertices a face, and copies can need eighteen).
// The shared buffer holds every corner of the triangle list, but the draw sends each corner that
// comes out bit for bit the same as one already sent only once, through an index: the triangles,
// their order and their vertices stay the same, while a software rasteriser shades each shared
// corner once. The hint of a corner names the position it was made from and its copy (front,
// mirror, back); only the last vertex sent for each hint is tried.
class Immediate {
public:
    static constexpr int kCopies = 3;
    Immediate(gfx::Device& d, int displayMode, int positions) : d_(d), mode_(displayMode) {
        auto& buf = ZV.immediateVertices;
        // Sized on first use; a buffer that already holds a triangle keeps its size, whatever the
        // item limit is now.
        if (buf.size() < 3) buf.resize(static_cast<std::size_t>(std::max(6 * ZV.settings.itemLimit, 3)));
        // Rounded down to whole triangles, so 100 entries give a capacity of 99. Callers put three
        // corners at a time, which makes a full list end on a triangle boundary.
        cap_ = buf.size() / 3 * 3;
        if (indices_.size() < cap_) {
            indices_.resize(cap_);
            unique_.resize(cap_);
        }
        // Each position owns three neighbouring hints, one for each copy: position 5 with copy 2
        // is hint 5 * 3 + 2 = 17.
        hints_ = static_cast<std::size_t>(std::max(positions, 0)) * kCopies;
        if (slots_.size() < hints_) {
            slots_.resize(hints_);
            // Zeroed stamps together with stamp_ at 0 make every slot stale, because NextStamp
            // below moves the current stamp to 1.
            slotStamp_.assign(hints_, 0);
            stamp_ = 0;
        }
        // Slots left by an earlier assembly hold vertex numbers of that assembly, so a new stamp
        // disowns them without clearing the table.
        NextStamp();
    }
    // Sends what is left when the assembly goes out of scope. The device state for these faces
    // must therefore stay in place until then.
    ~Immediate() { Flush(); }
    // `position` is the corner's position index (or -1 for no sharing), `copy` 0 .. kCopies - 1.
    void Put(const ImmediateVertex& v, std::int64_t position = -1, int copy = 0) {
        // Without a corner key the vertex is made on each call and can be shared through the byte
        // comparison alone.
        Put(nullptr, position, copy, [&] { return v; });
    }
    // The same for a vertex made by make(). When the vertex is a function of its corner's indices
    // alone (`corner` given), a corner equal to the one last sent for the hint is that vertex
    // again without being made.
    template <class Make>
    void Put(const Model3Corner* corner, std::int64_t position, int copy, Make&& make) {
        // Flushing before the corner is stored keeps n_ and unique_n_ below the capacity at every
        // write that follows.
        if (n_ == cap_) Flush();
        ++total_;
        const std::uint64_t hint = static_cast<std::uint64_t>(position) * kCopies + static_cast<std::uint64_t>(copy);
        // A position of -1 turns into a huge unsigned hint, so the sign test is needed as well as
        // the upper bound.
        const bool hinted = position >= 0 && hint < hints_;
        if (hinted && slotStamp_[hint] == stamp_) {
            const Slot& slot = slots_[hint];
            // The quick path compares indices and never looks at the vertex. Front, mirror and
            // back corners share the same indices, so they must come with different copy numbers
            // or one would be drawn as another.
            if (corner && slot.keyed && std::memcmp(&slot.corner, corner, sizeof *corner) == 0) {
                indices_[n_++] = slot.vertex;
                return;
            }
            const ImmediateVertex v = make();
            // The comparison is by bytes, not by value: 0.0 and -0.0 count as different and get
            // separate vertices, which costs a little sharing but never changes a bit of what is
            // drawn.
            if (std::memcmp(&unique_[slot.vertex], &v, sizeof v) == 0) {
                indices_[n_++] = slot.vertex;
                return;
            }
            // The corner differs from the one remembered, for instance at a texture seam, so it
            // becomes a new vertex and takes over the slot.
            Add(v, hint, corner);
            return;
        }
        const ImmediateVertex v = make();
        if (hinted)
            Add(v, hint, corner);
        else
            unique_[indices_[n_++] = static_cast<std::uint32_t>(unique_n_++)] = v;
    }
    std::size_t Total() const { return total_; }
    void Flush() {
        // The shared buffer gets the whole list (every corner is the bytes of the vertex it sends),
        // on the workers while the draw runs: both only read what the assembly wrote.
        auto& buf = ZV.immediateVertices;
        // Stays inside the buffer, since n_ is at most the capacity and that was rounded down from
        // the buffer's size.
        auto copy = [&buf](int begin, int end) {
            for (int i = begin; i < end; ++i) buf[static_cast<std::size_t>(i)] = unique_[indices_[static_cast<std::size_t>(i)]];
        };
        Model3Parallel fill(static_cast<int>(n_), 32768, Model3RangeFn::Of(copy));
        // Fewer than three corners make no triangle, so an empty group sends nothing and leaves
        // the device state alone.
        if (n_ >= 3) {
            // Fill mode and vertex format are set once per assembly, at its first draw; later
            // flushes of the same group reuse them.
            if (!started_) {
                Render_SetFillMode(mode_);
                d_.SetVertexFormat(kFormatImmediate);
                started_ = true;
            }
            // waiting for curved surfaces: display mode 5 draws its triangles as they are.
            d_.DrawIndexedPrimitiveUP(gfx::Primitive::TriangleList, 0, static_cast<std::uint32_t>(unique_n_),
                                      static_cast<std::uint32_t>(n_ / 3), indices_.data(), gfx::IndexFormat::Index32,
                                      unique_.data(), sizeof(ImmediateVertex));
        }
        // The workers read unique_ and indices_, and the next Put overwrites both from the start,
        // so they must be done before the counters go back to 0.
        fill.Wait();
        n_ = 0;
        unique_n_ = 0;
        // Vertex numbers restart at 0 after a flush. Without a new stamp, a slot would point into
        // the list that has already been sent.
        NextStamp();
    }

private:
    // The last vertex sent for one hint. The corner means something only while keyed is true, and
    // the whole slot only while its stamp is the current one.
    struct Slot {
        std::uint32_t vertex = 0;
        bool keyed = false;
        Model3Corner corner;
    };
    void Add(const ImmediateVertex& v, std::uint64_t hint, const Model3Corner* corner) {
        const auto at = static_cast<std::uint32_t>(unique_n_++);
        unique_[at] = v;
        indices_[n_++] = at;
        Slot& slot = slots_[hint];
        slot.vertex = at;
        slot.keyed = corner != nullptr;
        if (corner) slot.corner = *corner;
        slotStamp_[hint] = stamp_;
    }
    // Stamp 0 is reserved for slots that were never used. When the 32-bit counter wraps, the old
    // stamps are wiped and counting starts again at 1, so no ancient slot can look current.
    void NextStamp() {
        if (++stamp_ == 0) {
            std::fill(slotStamp_.begin(), slotStamp_.end(), 0);
            stamp_ = 1;
        }
    }
    // Shared by every assembly: drawing happens on the main thread only.
    static inline std::vector<ImmediateVertex> unique_;
    // slotStamp_ runs parallel to slots_: entry h tells whether slot h belongs to the list being
    // built.
    static inline std::vector<std::uint32_t> indices_, slotStamp_;
    static inline std::vector<Slot> slots_;
    static inline std::uint32_t stamp_ = 0;
    gfx::Device& d_;
    int mode_;
    // n_ counts the corners waiting to be sent and unique_n_ the distinct vertices behind them;
    // both restart at a flush, while total_ runs on for the whole assembly.
    std::size_t cap_ = 0, n_ = 0, unique_n_ = 0, total_ = 0, hints_ = 0;
    bool started_ = false;
};

// Negating x turns a triangle's winding round, so callers put mirrored corners in reverse order to
// restore it.
ImmediateVertex Mirror(ImmediateVertex v) {
    v.x = -v.x;
    v.nx = -v.nx;
    return v;
}

std::uint32_t PackRgba(const float c[4], const float tint[4]) {
    return Model3VB_PackColour(Model3Rgba{c[0], c[1], c[2], c[3]}, tint);
}

// Colours a vertex by its tie to the picked bone: red carries the share of bone0 and blue the
// rest. A weight of 0.75 gives red 147 and blue 49, that is 0xFF930031. Unrelated vertices, and
// all of them while the root is picked, are grey.
std::uint32_t WeightColour(const Model3& m, const Model3Binding& b) {
    if (m.boneCount < 2) return 0xFFC40000u;
    const int bone = Model3Draw.currentBone;
    if (bone == 0) return 0xFFC4C4C4u;
    if (b.bone0 == bone || b.bone1 == bone) {
        const auto r = static_cast<std::uint32_t>(Model3_Truncate(b.weight * 196.0f)) & 255u;
        const auto bl = static_cast<std::uint32_t>(Model3_Truncate((1.0f - b.weight) * 196.0f)) & 255u;
        return 0xFF000000u | (r << 16) | bl;
    }
    return 0xFFC4C4C4u;
}

// Assembles the faces of `group` of `src` (for type 4 only those flagged in `only`).
void AssembleGroup(Immediate& out, const Model3& src, int group, bool skinned, int object,
                   const std::vector<std::uint8_t>* only) {
    const Model3Group& g = src.groups[static_cast<std::size_t>(group)];
    const auto& pos = skinned ? src.skinnedPositions : src.positions;
    const bool weightView = src.drawMode == 3;
    // Masking each component to 8 bits keeps a value above 255 from spilling into its neighbour.
    const std::uint32_t spec = 0xFF000000u | (static_cast<std::uint32_t>(g.specularColour[0] & 255) << 16) |
                               (static_cast<std::uint32_t>(g.specularColour[1] & 255) << 8) |
                               static_cast<std::uint32_t>(g.specularColour[2] & 255);
    const std::uint32_t groupColour = PackRgba(g.colour, src.tint);  // the same for every corner
    const int faces = std::min<int>(src.faceCount, static_cast<int>(src.faces.size()));
    // Whether a corner's vertex follows from its indices alone: not when the face normal is used.
    const bool byCorner = g.displayMode != 3 && (skinned || src.normalCount > 0);
    // Holds the front vertices of the current face, so that the fan and its mirror can share them;
    // the made flags below say which entries are valid.
    ImmediateVertex front[4];
    for (int f = 0; f < faces; ++f) {
        const Model3Face& face = src.faces[static_cast<std::size_t>(f)];
        // At most four corners are used. Faces with one or two corners are skipped here and drawn
        // by PointsAndLines.
        const int n = std::min<int>(face.cornerCount, 4);
        if (face.group != group || n < 3) continue;
        if (only && At(*only, f) == 0) continue;
        // Builds one vertex of the face. The back version differs from the front in its reversed
        // normal, its zero specular and its own weight-view colours, and it ignores the group
        // colour.
        auto corner = [&](int c, bool back) {
            const Model3Corner& k = face.corners[c];
            ImmediateVertex v{};
            const Vec3 p = At(pos, k.position);
            v.x = p.x, v.y = p.y, v.z = p.z;
            Vec3 nrm;
            if (back)
                nrm = skinned ? At(src.skinnedNormals, k.position) : At(src.normals, k.normal);
            else if (g.displayMode == 3)
                nrm = face.normal;
            else if (skinned)
                nrm = At(src.skinnedNormals, k.position);
            else
                nrm = src.normalCount <= 0 ? face.normal : At(src.normals, k.normal);
            // The back face looks the other way, so lighting needs the opposite normal.
            if (back) nrm = {-nrm.x, -nrm.y, -nrm.z};
            v.nx = nrm.x, v.ny = nrm.y, v.nz = nrm.z;
            if (back) {
                // On back faces the weight view is two-coloured: red where bone0 is the picked
                // bone, white elsewhere, with no regard to the weight.
                v.diffuse = weightView ? (At(src.bindings, k.position).bone0 == Model3Draw.currentBone ? 0xFFFF0000u
                                                                                                      : 0xFFFFFFFFu)
                                       : Model3VB_PackColour(At(src.colours, k.colour), src.tint);
                v.specular = 0;
            } else {
                if (weightView)
                    v.diffuse = WeightColour(src, At(src.bindings, k.position));
                else if (src.vertexColours == 1)
                    v.diffuse = Model3VB_PackColour(At(src.colours, k.colour), src.tint);
                else
                    v.diffuse = groupColour;
                v.specular = spec;
                if (object == kHighlightObject) {
                    const double k01 = static_cast<double>(0.1f);
                    // Moves the vertex 0.1 along its normal. The sum is done in double and rounded
                    // once: x 1 with normal x 1 becomes 1.1.
                    v.x = static_cast<float>(v.x + k01 * v.nx);
                    v.y = static_cast<float>(v.y + k01 * v.ny);
                    v.z = static_cast<float>(v.z + k01 * v.nz);
                    v.diffuse = 0x00FF00FFu;
                }
            }
            const Model3Uv uv = At(src.uvs, k.uv);
            v.u = uv.u, v.v = uv.v;
            return v;
        };
        auto at = [&](int c) { return static_cast<std::int64_t>(face.corners[c].position); };
        // Each front corner is made at most once for the fan and its mirror, and not at all when
        // the last one sent from its position had the same indices.
        bool made[4] = {false, false, false, false};
        auto made_front = [&](int c) {
            if (!made[c]) front[c] = corner(c, false), made[c] = true;
            return front[c];
        };
        const Model3Corner* key[4];
        // A null key turns off the quick path for faces that use their face normal. Two such faces
        // can share corner indices and still need different vertices.
        for (int c = 0; c < n; ++c) key[c] = byCorner ? &face.corners[c] : nullptr;
        // Fans out from corner 0: a quad gives the triangles (0, 1, 2) and (0, 2, 3).
        for (int t = 0; t <= n - 3; ++t)
            for (int c : {0, t + 1, t + 2}) out.Put(key[c], at(c), 0, [&] { return made_front(c); });
        // The same fan with each triangle reversed: a quad gives (2, 1, 0) and (3, 2, 0), which
        // have the front's winding again once x is negated.
        if (g.mirror == 1)
            for (int t = 0; t <= n - 3; ++t)
                for (int c : {t + 2, t + 1, 0}) out.Put(key[c], at(c), 1, [&] { return Mirror(made_front(c)); });
        // The back fan starts from the last corner and runs against the front's winding: a quad
        // gives (3, 2, 1) and (3, 1, 0).
        if (g.doubleSided == 1)
            for (int t = 0; t <= n - 3; ++t)
                for (int c : {n - 1, n - 2 - t, n - 3 - t}) out.Put(key[c], at(c), 2, [&] { return corner(c, true); });
    }
}

void DrawImmediate(gfx::Device& d, const Model3& src, int group, bool skinned, int object,
                   const std::vector<std::uint8_t>* only) {
    // The assembly ends with this function, so its last triangles go out before the caller changes
    // the texture or the alpha test.
    Immediate out(d, src.groups[static_cast<std::size_t>(group)].displayMode, src.positionCount);
    AssembleGroup(out, src, group, skinned, object, only);
}

void PointsAndLines(const Model3& m, int group, bool skinned) {
    const Model3Group& g = m.groups[static_cast<std::size_t>(group)];
    const auto& pos = skinned ? m.skinnedPositions : m.positions;
    const int faces = std::min<int>(m.faceCount, static_cast<int>(m.faces.size()));
    for (int f = 0; f < faces; ++f) {
        const Model3Face& face = m.faces[static_cast<std::size_t>(f)];
        // Takes exactly the faces that AssembleGroup leaves out for having too few corners, so
        // both passes together cover a group.
        if (face.group != group || face.cornerCount < 1 || face.cornerCount > 2) continue;
        Point3D p[2];
        for (int c = 0; c < face.cornerCount; ++c) {
            const Model3Corner& k = face.corners[c];
            const Model3Rgba col = m.vertexColours == 1 ? At(m.colours, k.colour)
                                                        : Model3Rgba{g.colour[0], g.colour[1], g.colour[2], g.colour[3]};
            // The tint scales each component by its share of 255: a component of 200 with a tint
            // of 128 becomes 100.
            p[c].r = Model3_Truncate(col.r * (m.tint[0] / 255.0f));
            p[c].g = Model3_Truncate(col.g * (m.tint[1] / 255.0f));
            p[c].b = Model3_Truncate(col.b * (m.tint[2] / 255.0f));
            p[c].a = Model3_Truncate(col.a * (m.tint[3] / 255.0f));
            const Vec3 v = At(pos, k.position);
            p[c].x = v.x, p[c].y = v.y, p[c].z = v.z;
            const Model3Uv uv = At(m.uvs, k.uv);
            p[c].u = uv.u, p[c].v = uv.v;
        }
        for (int copy = 0; copy < (g.mirror == 1 ? 2 : 1); ++copy) {
            // The mirror pass flips the points in place, which works because it is the last use of
            // them. Points and lines have no winding to restore.
            if (copy == 1) p[0].x = -p[0].x, p[1].x = -p[1].x;
            if (face.cornerCount == 1)
                Render_DrawPoint3D(p[0].x, p[0].y, p[0].z, p[0].r, p[0].g, p[0].b, p[0].a, p[0].u, p[0].v);
            else
                Render_DrawLine3D(p[0], p[1]);
        }
    }
}

// ---- the material path of types 0, 1, 2, 3, 8 and 9

void DrawBuffered(gfx::Device& d, const Model3& m, const Model3Gpu* gpu, int group) {
    const std::size_t gi = static_cast<std::size_t>(group);
    // Without render data the count is 0, so the types that test it draw nothing.
    const int count = gpu ? At(gpu->counts, group) : 0;
    switch (m.vbType) {
        case 1:
            if (gpu && gpu->vb1 && !gpu->vb1->groups[gi].empty()) {
                const auto& list = gpu->vb1->groups[gi];
                // Type 1 sends its list from main memory on each draw; no device buffer is
                // involved.
                d.DrawPrimitiveUP(gfx::Primitive::TriangleList, static_cast<std::uint32_t>(list.size() / 3), list.data(),
                                  sizeof(Model3VBListVertex));
            }
            break;
        case 2:
            if (count > 0) {
                const auto triangles = static_cast<std::uint32_t>(count / 3);
                const gfx::VertexBufferId drawn = At(gpu->drawnVertexBuffers, group);
                const auto distinct = static_cast<std::uint32_t>(gpu->vb2 ? gpu->vb2->drawnPositions[gi].size() : 0);
                // The indexed route needs the second vertex buffer, the index buffer and at least
                // one distinct corner. If one is missing, the plain list below draws the same
                // triangles.
                if (drawn && gpu->indexBuffers[gi] && distinct > 0) {
                    // The same list, each distinct corner once (the build's second buffer); the
                    // caller's indices stay set.
                    const gfx::IndexBufferId indices = d.GetIndices();
                    d.SetStreamSource(drawn, 0, sizeof(Model3VBVertex));
                    d.SetIndices(gpu->indexBuffers[gi]);
                    d.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, distinct, 0, triangles);
                    // Puts back the index buffer that was set on entry, so this shortcut leaves no
                    // trace in the caller's state.
                    d.SetIndices(indices);
                } else {
                    d.SetStreamSource(gpu->vertexBuffers[gi], 0, sizeof(Model3VBVertex));
                    d.DrawPrimitive(gfx::Primitive::TriangleList, 0, triangles);
                }
            }
            break;
        case 3:
            if (count > 0 && gpu->vb3) {
                const Model3VBGroup3& g3 = gpu->vb3->groups[gi];
                d.SetIndices(gpu->indexBuffers[gi]);
                d.SetStreamSource(gpu->vertexBuffers[gi], 0, sizeof(Model3VBVertex));
                // The vertex count comes from the group's stage and the triangle count from the
                // build, so the buffers and vb3 must stem from the same build.
                d.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, static_cast<std::uint32_t>(g3.stage.Count()), 0,
                                       static_cast<std::uint32_t>(g3.triangleCount));
            }
            break;
        case 9:
            if (gpu && gpu->vb9 && !gpu->vb9->groups[gi].polygons.empty()) {
                const Model3VBGroup9& g9 = gpu->vb9->groups[gi];
                // Type 9 also draws from main memory, with its own index list: 12 indices make 4
                // triangles.
                d.DrawIndexedPrimitiveUP(gfx::Primitive::TriangleList, 0, static_cast<std::uint32_t>(g9.vertices.size()),
                                         static_cast<std::uint32_t>(g9.indices.size() / 3), g9.indices.data(),
                                         gfx::IndexFormat::Index32, g9.vertices.data(), sizeof(Model3VBVertex));
            }
            break;
        default: break;
    }
}

// Draws one group from start to end. Alpha test, texture and toon stage are set first and stay in
// force for both the faces and the points and lines, and the alpha test is taken back last.
void MaterialPathGroup(gfx::Device& d, const Model3& m, const Model3Gpu* gpu, int group, bool skinned, int object,
                       const TextureSource& src) {
    const Model3Group& g = m.groups[static_cast<std::size_t>(group)];
    if (!GatePasses(g)) return;
    Material_AlphaTestOn(m, group);
    d.SetTexture(0, GroupTexture(m, group, src, true));
    ToonAndSpecular(d, g);
    if (m.vbType == 0 || m.vbType == 8) {
        // waiting for the displaced copy: type 8 draws the model's own faces, as type 0.
        DrawImmediate(d, m, group, skinned, object, nullptr);
    } else {
        // Set again before each buffered draw: the point-and-line pass of an earlier group of a
        // part changes the format.
        d.SetVertexFormat(kFormatVB);
        DrawBuffered(d, m, gpu, group);
    }
    PointsAndLines(m, group, skinned);
    Material_AlphaTestOff(m, group);
}

// ---- type 4

Matrix BoneWorld(const Model3Pose& pose, int bone, const Matrix& world) {
    Vec3 o;
    Model3_GetBoneBaseOrigin(o, pose, bone);
    Matrix t, tc, out;
    // Brings a rest-pose vertex into the bone's own space before the current pose moves it: with a
    // rest origin at y 10, a vertex at y 12 becomes y 2, then takes the bone's matrix and finally
    // the object's world matrix.
    Matrix_ComposeEulerDeg(t, -o.x, -o.y, -o.z, 0, 0, 0, 1, 1, 1);
    // Keeps a bone number outside the table from indexing past the pose matrices.
    const int b = std::clamp(bone, 0, kModel3MaxBones - 1);
    Matrix_Multiply(tc, t, pose.current[static_cast<std::size_t>(b)]);
    Matrix_Multiply(out, tc, world);
    return out;
}

// Draws the batches of a group, each tied to one pair of bones, with the device blending the two
// matrices per vertex. It leaves the world transform at the last batch's bone, so the caller has
// to set the object's matrix again before drawing anything else.
void BlendBatches(gfx::Device& d, const Model3& m, const Model3Gpu& gpu, int group, const Matrix& world,
                  const TextureSource& src) {
    const Model3Group& g = m.groups[static_cast<std::size_t>(group)];
    Material_AlphaTestOn(m, group);
    d.SetTexture(0, g.texture == 0 ? gfx::TextureId{} : src.Get(g.texture));
    for (const Model3VBBatch4& b : gpu.vb4->groups[static_cast<std::size_t>(group)]) {
        if (b.indexCount <= 0) continue;
        // The vertex's single weight applies to this first matrix; the second one gets the
        // remainder, so a weight of 0.75 leaves 0.25 for bone1.
        d.SetTransform(gfx::TS::World, ToGfx(BoneWorld(gpu.pose, b.bone0, world)));
        d.SetTransform(gfx::WorldMatrix(1), ToGfx(BoneWorld(gpu.pose, b.bone1, world)));
        d.SetStreamSource(b.vertexBuffer, 0, sizeof(Model3VBBlendVertex));
        d.SetIndices(b.indexBuffer);
        d.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, static_cast<std::uint32_t>(b.stage.Count()), 0,
                               static_cast<std::uint32_t>(b.indexCount / 3));
    }
    Material_AlphaTestOff(m, group);
}

void MixedFaces(gfx::Device& d, const Model3& m, const Model3Gpu& gpu, int group, bool skinned, int object,
                const TextureSource& src, bool editorWeightRule) {
    const Model3Group& g = m.groups[static_cast<std::size_t>(group)];
    if (g.displayMode == 0) return;
    Material_AlphaTestOn(m, group);
    // In the editor's weight view the texture is left out so that the weight colours show, and it
    // comes back while the left mouse button is held.
    const bool hide = editorWeightRule && ZV.editorHost == 1 && m.drawMode == 3 && !ZV.mouse.left;
    d.SetTexture(0, hide || g.texture == 0 ? gfx::TextureId{} : src.Get(g.texture));
    ToonAndSpecular(d, g);
    // The mixed flags hold one entry per face and limit this pass to the faces marked there.
    DrawImmediate(d, m, group, skinned, object, &gpu.vb4->mixed);
    PointsAndLines(m, group, skinned);
    Material_AlphaTestOff(m, group);
}

// An object without a matrix is drawn with the identity, so its model appears at the origin.
Matrix ObjectWorld(int object) {
    const ObjectMatrix* om = Object_GetMatrix(object);
    if (om) return om->world;
    Matrix id;
    Matrix_Identity(id);
    return id;
}

// ---- type 5

// Sets the palette, technique, time and view-projection; false without the effect.
bool BoneEffectSetUp(gfx::Device& d, const Model3& m, const Model3Gpu& gpu, float& time, gfx::EffectId& fx) {
    fx = Render_LoadEffectSlot(kEffectSlotBone, "System/HLSL/Bone.fx", "System/HLSL/Bone.fxo");
    if (!fx) return false;
    // The effect's palette holds 32 bones: a model with more fills only the first 32.
    Matrix palette[kModel3PaletteBones];
    const int bones = std::clamp(m.boneCount, 0, kModel3PaletteBones);
    for (int b = 0; b < bones; ++b) {
        Vec3 o;
        Model3_GetBoneBaseOrigin(o, gpu.pose, b);
        Matrix t;
        Matrix_Translation(t, -o.x, -o.y, -o.z);
        // Same order as BoneWorld but without the world matrix, which reaches the effect through
        // mViewProj instead.
        Matrix_Multiply(palette[b], t, gpu.pose.current[static_cast<std::size_t>(b)]);
    }
    gfx::Matrix gp[kModel3PaletteBones];
    for (int b = 0; b < bones; ++b) gp[b] = ToGfx(palette[b]);
    if (bones > 0) d.SetMatrixArray(fx, "matWorld", gp, bones);
    d.SetRenderState(gfx::RS::IndexedVertexBlendEnable, gfx::kTrue);
    d.SetRenderState(gfx::RS::VertexBlend, gfx::kBlend1Weights);
    d.SetVertexFormat(kFormatBone);
    // Every group draws from this one vertex buffer; the groups differ in their index buffers.
    d.SetStreamSource(At(gpu.vertexBuffers, 0), 0, sizeof(Model3VBBoneVertex));
    d.SetTechnique(fx, "BoneRender");
    // The clock moves with each set-up, not with real time: a model whose three groups are drawn
    // through Model3_DrawMaterial advances it by 0.03.
    time = static_cast<float>(static_cast<double>(time) + static_cast<double>(0.01f));
    d.SetFloat(fx, "fTime", time);
    // Despite the parameter's name the world transform is part of the product, so the object's
    // matrix must be on the device before this runs.
    const gfx::Matrix wvp = gfx::MatrixMultiply(
        gfx::MatrixMultiply(d.GetTransform(gfx::TS::World), d.GetTransform(gfx::TS::View)),
        d.GetTransform(gfx::TS::Projection));
    d.SetMatrix(fx, "mViewProj", wvp);
    return true;
}

void BoneGroup(gfx::Device& d, const Model3& m, const Model3Gpu& gpu, int group, gfx::EffectId fx,
               const TextureSource& src) {
    const Model3Group& g = m.groups[static_cast<std::size_t>(group)];
    const int count = At(gpu.counts, group);
    if (g.displayMode == 0 || count <= 0 || !gpu.vb5) return;
    Material_AlphaTestOn(m, group);
    d.SetTexture(0, GroupTexture(m, group, src, false));
    ToonAndSpecular(d, g);
    d.SetIndices(gpu.indexBuffers[static_cast<std::size_t>(group)]);
    // The vertex range covers the whole model's stage, since the group's indices point into the
    // shared buffer.
    const auto verts = static_cast<std::uint32_t>(gpu.vb5->stage.Count());
    const auto prims = static_cast<std::uint32_t>(count / 3);
    // The caller has the effect and a pass open already, so only the draw is issued; opening them
    // again here would nest them.
    if (Model3Draw.insideEffectPass) {
        d.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, verts, 0, prims);
    } else {
        const int passes = d.BeginEffect(fx);
        for (int i = 0; i < passes; ++i) {
            d.BeginPass(fx, i);
            d.DrawIndexedPrimitive(gfx::Primitive::TriangleList, 0, 0, verts, 0, prims);
            d.EndPass(fx);
        }
        // A negative pass count means the effect was not begun, so it is not ended either; a count
        // of 0 still needs the end.
        if (passes >= 0) d.EndEffect(fx);
    }
    Material_AlphaTestOff(m, group);
}

// Undoes the state of BoneEffectSetUp. It is called even if the set-up failed, when it merely sets
// the defaults again.
void BoneReset(gfx::Device& d) {
    d.UnbindVertexProgram();
    d.SetRenderState(gfx::RS::IndexedVertexBlendEnable, gfx::kFalse);
    d.SetRenderState(gfx::RS::VertexBlend, gfx::kBlendDisable);
}

void Exit(gfx::Device& d) {
    d.SetRenderState(gfx::RS::FillMode, gfx::kFillSolid);
    d.SetTexture(0, gfx::TextureId{});
}

}  // namespace

gfx::TextureId Model3Draw_Texture(const Model3Gpu* gpu, int number) {
    // Numbers come from files: one outside the table is no texture.
    if (!gpu || number < 0 || number >= static_cast<int>(gpu->textures.size())) return gfx::TextureId{};
    return gpu->textures[static_cast<std::size_t>(number)];
}

// Sets the alpha test for a group both ways, so a group without it also clears what an earlier
// draw left on.
void Material_AlphaTestOn(const Model3& model, int group) {
    gfx::Device* d = Lib_Device();
    if (!d || group < 0 || group >= static_cast<int>(model.groups.size())) return;
    const Model3Group& g = model.groups[static_cast<std::size_t>(group)];
    if (g.alphaTest) {
        d->SetRenderState(gfx::RS::AlphaTestEnable, gfx::kTrue);
        // Going through a signed integer gives a negative reference a defined result: -1 arrives
        // as 0xFFFFFFFF.
        d->SetRenderState(gfx::RS::AlphaRef, static_cast<std::uint32_t>(static_cast<std::int32_t>(g.alphaReference)));
    } else {
        d->SetRenderState(gfx::RS::AlphaTestEnable, gfx::kFalse);
    }
}

void Material_AlphaTestOff(const Model3& model, int group) {
    gfx::Device* d = Lib_Device();
    if (!d || group < 0 || group >= static_cast<int>(model.groups.size())) return;
    // A group that does not use the alpha test changes nothing here, because Material_AlphaTestOn
    // has already switched it off.
    if (model.groups[static_cast<std::size_t>(group)].alphaTest) d->SetRenderState(gfx::RS::AlphaTestEnable, gfx::kFalse);
}

// Draws one group of one model for a sorted draw record. The checks all come before the first
// state change, so a rejected record leaves the device as it was.
void Model3_DrawMaterial(DrawRecord record) {
    gfx::Device* d = Lib_Device();
    Model3* m = Model3_Get(record.model);
    if (!d || !m || !m->visible || m->faceCount <= 0) return;
    if (record.group < 0 || record.group >= std::min<int>(kModel3MaxGroups, static_cast<int>(m->groups.size()))) return;
    // May be null. Types 0 and 8 still draw then, from the record's own arrays and without
    // textures; the buffered types find nothing to draw.
    Model3Gpu* gpu = Model3Gpu_Get(record.model);
    FillByDrawMode(*d, m->drawMode);
    LightingAtEntry(*d, *m);
    const bool skinned = SkinnedDecision(*m);
    if (m->vbType >= 1 && m->vbType <= 3) d->SetVertexFormat(kFormatVB);
    const TextureSource src{gpu, nullptr};
    const int group = record.group;
    switch (m->vbType) {
        case 0: case 1: case 2: case 3: case 8: case 9:
            MaterialPathGroup(*d, *m, gpu, group, skinned, record.object, src);
            break;
        case 4:
            if (gpu && gpu->vb4) {
                // Taken before the batches, which overwrite the device's world transform with bone
                // matrices.
                const Matrix world = ObjectWorld(record.object);
                d->SetVertexFormat(kFormatBlend);
                d->SetRenderState(gfx::RS::VertexBlend, gfx::kBlend1Weights);
                BlendBatches(*d, *m, *gpu, group, world, src);
                // The mixed faces carry no weights and are already posed if skinned, so blending
                // must be off and the object's own matrix back before they are drawn.
                d->SetRenderState(gfx::RS::VertexBlend, gfx::kBlendDisable);
                d->SetTransform(gfx::TS::World, ToGfx(world));
                MixedFaces(*d, *m, *gpu, group, skinned, record.object, src, true);
            }
            break;
        case 5:
            if (gpu) {
                gfx::EffectId fx;
                if (BoneEffectSetUp(*d, *m, *gpu, Model3Draw.boneTime, fx)) BoneGroup(*d, *m, *gpu, group, fx, src);
                BoneReset(*d);
            }
            break;
        case 6:
        case 7:
            // waiting for bump mapping: types 6 and 7 draw nothing until their effects exist.
            break;
        default: break;
    }
    // Solid fill and an empty stage 0 are restored after every type, including those that drew
    // nothing.
    Exit(*d);
}

// Draws all groups of a part in one call. Faces, materials and draw mode come from the part's
// record, while the visibility, pose and device buffers are those of the model that the object in
// this slot uses.
void Model3_DrawAsObjectPart(int part, int slot, Model3& record, const gfx::TextureId* partTextures) {
    gfx::Device* d = Lib_Device();
    OBJECT* o = Object_Get(slot);
    Model3* owner = o ? Model3_Get(o->modelId) : nullptr;
    if (!d || !owner || !owner->visible || record.faceCount <= 0) return;
    Model3Gpu* gpu = Model3Gpu_Get(o->modelId);
    FillByDrawMode(*d, record.drawMode);
    LightingAtEntry(*d, record);
    const bool skinned = SkinnedDecision(record);
    if (record.vbType >= 1 && record.vbType <= 3) d->SetVertexFormat(kFormatVB);
    // Part -1 takes its textures from the owner's render data; other parts use the row passed in,
    // unless that is null.
    const TextureSource src{gpu, part == -1 ? nullptr : partTextures};
    // The smallest of the three bounds wins, so a group count larger than the table cannot run
    // past it.
    const int groups = std::min<int>({record.groupCount, kModel3MaxGroups, static_cast<int>(record.groups.size())});
    switch (record.vbType) {
        case 0: case 1: case 2: case 3: case 8: case 9:
            // Parts are loaded as type 0 (8 when displaced); the buffered types use the owner's data.
            for (int g = 0; g < groups; ++g) MaterialPathGroup(*d, record, gpu, g, skinned, slot, src);
            break;
        case 4:
            if (gpu && gpu->vb4) {
                const Matrix world = ObjectWorld(slot);
                d->SetVertexFormat(kFormatBlend);
                d->SetRenderState(gfx::RS::VertexBlend, gfx::kBlend1Weights);
                // All blended batches go first and all mixed faces after them, so blending and the
                // world matrix are switched once for the whole part.
                for (int g = 0; g < groups; ++g) BlendBatches(*d, record, *gpu, g, world, src);
                d->SetRenderState(gfx::RS::VertexBlend, gfx::kBlendDisable);
                d->SetTransform(gfx::TS::World, ToGfx(world));
                for (int g = 0; g < groups; ++g) MixedFaces(*d, record, *gpu, g, skinned, slot, src, false);
            }
            break;
        case 5:
            if (gpu) {
                gfx::EffectId fx;
                // The set-up runs once for all groups of the part, so this clock advances by 0.01
                // per part and not per group.
                if (BoneEffectSetUp(*d, record, *gpu, Model3Draw.partBoneTime, fx))
                    for (int g = 0; g < groups; ++g) BoneGroup(*d, record, *gpu, g, fx, src);
                BoneReset(*d);
            }
            break;
        default: break;  // waiting for bump mapping (6, 7)
    }
    Exit(*d);
}

// Draws the outlines as black shells: each face is pushed out along its normals and put with its
// corners reversed. Lighting is off for this and is switched on at the end, whether or not an
// object drew.
void Model3_DrawAllFixed() {
    gfx::Device* d = Lib_Device();
    if (!d) return;
    // Each visible scene object in use draws its own model's outline at its own place.
    for (int id = 0; id < Object_Count(); ++id) {
        OBJECT* o = Object_Get(id);
        // Unused, hidden and culled objects get no outline; the model's own edge and visibility
        // flags are tested after that.
        if (!o || !o->inUse || !o->visible || o->culled) continue;
        Model3* m = Model3_Get(o->modelId);
        if (!Model3_IsReady(m) || m->edge != 1 || !m->visible) continue;
        const Model3Gpu* gpu = Model3Gpu_Get(o->modelId);
        d->SetTransform(gfx::TS::World, ToGfx(ObjectWorld(id)));
        FillByDrawMode(*d, m->drawMode);
        d->SetRenderState(gfx::RS::Lighting, gfx::kFalse);
        // Differs from SkinnedDecision: the rest pose is used in sub-modes 14 to 17 under any
        // host, and the editor kind plays no part.
        const bool skinned = m->animate != 0 && !InSubModes14To17();
        const auto& pos = skinned ? m->skinnedPositions : m->positions;
        // One unit of edge width is 0.05 model units, so a width of 2 pushes the shell out by 0.1.
        const double push = static_cast<double>(m->edgeWidth) * static_cast<double>(0.05f);
        const int groups = std::min<int>({m->groupCount, kModel3MaxGroups, static_cast<int>(m->groups.size())});
        const int faces = std::min<int>(m->faceCount, static_cast<int>(m->faces.size()));
        for (int g = 0; g < groups; ++g) {
            const Model3Group& grp = m->groups[static_cast<std::size_t>(g)];
            if (grp.displayMode == 0) continue;
            d->SetTexture(0, ZV.editorHost == 1 && m->drawMode == 3 ? gfx::TextureId{}
                                                                     : Model3Draw_Texture(gpu, grp.texture));
            // Declared inside the group loop so that its destructor sends this group's faces
            // before the next group sets another texture.
            Immediate out(*d, grp.displayMode, m->positionCount);
            for (int f = 0; f < faces; ++f) {
                const Model3Face& face = m->faces[static_cast<std::size_t>(f)];
                const int n = std::min<int>(face.cornerCount, 4);
                if (face.group != g || n < 3) continue;
                ImmediateVertex tris[2][3];  // the fan of at most four corners
                std::int64_t from[2][3];
                for (int t = 0; t <= n - 3; ++t) {
                    ImmediateVertex* tri = tris[t];
                    // Runs against the front's winding like the double-sided back faces: a quad
                    // gives (3, 2, 1) and (3, 1, 0), a triangle (2, 1, 0).
                    const int cs[3] = {n - 1, n - 2 - t, n - 3 - t};
                    for (int i = 0; i < 3; ++i) {
                        const Model3Corner& k = face.corners[cs[i]];
                        Vec3 nrm = grp.displayMode == 3 ? face.normal
                                   : skinned            ? At(m->skinnedNormals, k.position)
                                                        : At(m->normals, k.normal);
                        const Vec3 p = At(pos, k.position);
                        ImmediateVertex& v = tri[i];
                        v = ImmediateVertex{};
                        // A zero normal leaves the vertex on the surface, so the shell has no
                        // thickness there.
                        v.x = static_cast<float>(p.x + push * nrm.x);
                        v.y = static_cast<float>(p.y + push * nrm.y);
                        v.z = static_cast<float>(p.z + push * nrm.z);
                        v.nx = nrm.x, v.ny = nrm.y, v.nz = nrm.z;
                        v.diffuse = 0xFF000000u;
                        const Model3Uv uv = At(m->uvs, k.uv);
                        v.u = uv.u, v.v = uv.v;
                        // Kept for the mirror pass below, which needs the position again as its
                        // sharing hint.
                        from[t][i] = k.position;
                        // No corner key is given here, so sharing depends on the bytes of the
                        // finished vertex. That also holds for display mode 3, where neighbouring
                        // faces have different normals.
                        out.Put(v, k.position, 0);
                    }
                }
                // The mirror copies follow the face's triangles, as for the model's own faces.
                if (grp.mirror == 1)
                    for (int t = 0; t <= n - 3; ++t)
                        for (int i = 2; i >= 0; --i) out.Put(Mirror(tris[t][i]), from[t][i], 1);
            }
        }
    }
    d->SetRenderState(gfx::RS::Lighting, gfx::kTrue);
    d->SetRenderState(gfx::RS::FillMode, gfx::kFillSolid);
}
