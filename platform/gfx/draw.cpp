// Drawing: the state of a draw brought to GL (program, uniforms, textures, fixed GL state,
// attributes) with a cache of what GL already holds, then the draw itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/gfx/device_impl.h"

namespace plat::gfx {

namespace {

// Turns the device's recorded state into GL calls at draw time. The setters only store values, so
// stale handles and bad combinations show up in the four draw methods, which return false and draw
// nothing. Each draw finds the vertex layout, checks or streams its data, then has PrepareDraw
// bring framebuffer, program, textures, uniforms, fixed state and attributes to GL in that order.
// The GlCache member is shared by these steps and must mirror what GL holds, because a call is
// skipped when the cache already matches. The per-group serials do the same for uniforms, kept
// separately for each linked program.
std::uint32_t Rs(const DeviceState& s, RS k) { return s.rs[static_cast<int>(k)]; }

// Serves both the depth and the stencil test. A value outside the known constants compares as
// GL_ALWAYS, so a bad state lets pixels through rather than hiding them.
GLenum CmpToGl(std::uint32_t c) {
    switch (c) {
        case kCmpNever: return GL_NEVER;
        case kCmpLess: return GL_LESS;
        case kCmpEqual: return GL_EQUAL;
        case kCmpLessEqual: return GL_LEQUAL;
        case kCmpGreater: return GL_GREATER;
        case kCmpNotEqual: return GL_NOTEQUAL;
        case kCmpGreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

// Used for source and destination factors alike; an unknown factor falls back to GL_ONE.
GLenum BlendToGl(std::uint32_t b) {
    switch (b) {
        case kBlendZero: return GL_ZERO;
        case kBlendOne: return GL_ONE;
        case kBlendSrcColor: return GL_SRC_COLOR;
        case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case kBlendSrcAlpha: return GL_SRC_ALPHA;
        case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case kBlendDestAlpha: return GL_DST_ALPHA;
        case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case kBlendDestColor: return GL_DST_COLOR;
        case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
        default: return GL_ONE;
    }
}

// The names cross over here: GL_INCR and GL_DECR saturate, while the plain increment and decrement
// need the _WRAP forms. With an 8-bit stencil at 255, kStencilIncrSat leaves 255 and kStencilIncr
// gives 0. Unknown operations keep the stored value.
GLenum StencilOpToGl(std::uint32_t o) {
    switch (o) {
        case kStencilZero: return GL_ZERO;
        case kStencilReplace: return GL_REPLACE;
        case kStencilIncrSat: return GL_INCR;
        case kStencilDecrSat: return GL_DECR;
        case kStencilInvert: return GL_INVERT;
        case kStencilIncr: return GL_INCR_WRAP;
        case kStencilDecr: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

// Anything not listed, including a value outside the enum, is drawn as a triangle fan;
// VertexCount's default covers strips and fans, so the two functions agree.
GLenum PrimitiveToGl(Primitive p) {
    switch (p) {
        case Primitive::PointList: return GL_POINTS;
        case Primitive::LineList: return GL_LINES;
        case Primitive::LineStrip: return GL_LINE_STRIP;
        case Primitive::TriangleList: return GL_TRIANGLES;
        case Primitive::TriangleStrip: return GL_TRIANGLE_STRIP;
        default: return GL_TRIANGLE_FAN;
    }
}

// Vertices or indices consumed by n primitives: 4 triangles take 12 as a list but 6 as a strip or
// fan. The arithmetic is 64-bit because 3 * n can exceed 32 bits before the callers compare it
// with buffer sizes.
std::uint64_t VertexCount(Primitive p, std::uint32_t n) {
    switch (p) {
        case Primitive::PointList: return n;
        case Primitive::LineList: return 2ull * n;
        case Primitive::LineStrip: return n + 1ull;
        case Primitive::TriangleList: return 3ull * n;
        default: return n + 2ull;
    }
}

// Scans n indices of 2 or 4 bytes and returns the largest, or 0 when n is 0, so a caller can't
// tell an empty range from one holding only index 0. The memcpy makes the reads valid at any
// alignment.
std::uint64_t MaxIndex(const std::uint8_t* p, std::uint64_t n, std::uint32_t indexBytes) {
    std::uint64_t m = 0;
    if (indexBytes == 2) {
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint16_t v;
            std::memcpy(&v, p + i * 2, 2);
            m = std::max<std::uint64_t>(m, v);
        }
    } else {
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint32_t v;
            std::memcpy(&v, p + i * 4, 4);
            m = std::max<std::uint64_t>(m, v);
        }
    }
    return m;
}

// Unpacks a colour with alpha in the top byte and blue in the lowest into r, g, b, a order, the
// order glUniform4fv sends. 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void ColorToVec(std::uint32_t c, float* out) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = ((c >> 24) & 255) / 255.0f;
}

// Normals go through the inverse transpose of the upper 3 x 3: n' = n * M^-T, whose entries are
// the cofactors over the determinant. Laid out column-major so that GLSL's `mat * n` gives n'.
void NormalMatrix(const Matrix& m, float* out) {
    float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    float det = a * A + b * B + c * C;
    // A singular matrix has no inverse; the scale of 0 then yields an all-zero matrix instead of
    // infinities. For a matrix that scales x by 2, det is 2 and s is 0.5: A = 1 gives 0.5 for x,
    // while E = 2 gives 1 for y.
    float s = det != 0.0f ? 1.0f / det : 0.0f;
    float cof[3][3] = {{A, B, C}, {D, E, F}, {G, H, I}};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) out[k * 3 + j] = cof[k][j] * s;
}

}  // namespace

// A declaration takes precedence over the vertex format; a stale one gives null instead of falling
// back to the format. This takes the resource lock, which is not recursive, so callers must call
// it before they lock.
const VertexLayout* Device::Impl::CurrentLayout() {
    if (state.declaration) {
        std::lock_guard<std::mutex> g(lock);
        DeclarationRes* d = declarations.Get(state.declaration);
        return d ? &d->layout : nullptr;
    }
    // Layouts are built once per format. Invalid ones are cached too, so a bad format isn't parsed
    // again on each draw, and map nodes don't move, so the returned pointer survives later
    // insertions.
    auto it = formatLayouts.find(state.vertexFormat);
    if (it == formatLayouts.end()) it = formatLayouts.emplace(state.vertexFormat, LayoutFromFormat(state.vertexFormat)).first;
    return it->second.valid ? &it->second : nullptr;
}

// Picks the shader for each stage, from the bound effect pass or from the fixed emulation, and
// returns the linked pair, or null when the draw can't go ahead. The pass index is used unchecked,
// so a nonzero effect in a BoundProgram must come with a pass that exists in the effect's current
// technique.
LinkedProgram* Device::Impl::SelectProgram(const VertexLayout& layout) {
    GLuint vs = 0, fs = 0;
    if (state.vertexProgram) {
        EffectRes* e = effects.Get(state.vertexProgram.effect);
        if (!e) return nullptr;
        // The shader may still be 0 here: a pass can leave a stage out, and that stage then takes
        // the fixed path below just as if no effect were bound.
        vs = e->techniques[e->technique].passes[state.vertexProgram.pass].vs;
    }
    if (state.fragmentProgram) {
        EffectRes* e = effects.Get(state.fragmentProgram.effect);
        if (!e) return nullptr;
        fs = e->techniques[e->technique].passes[state.fragmentProgram.pass].fs;
    }
    // A stage with an effect shader gets key 0, so fixed-function state changes that can't affect
    // it don't defeat the comparison with the last selection.
    std::uint64_t vsKey = vs ? 0 : MakeVsKey(layout).bits, fsKey = fs ? 0 : MakeFsKey().bits;
    LastProgram& last = lastProgram;
    if (last.program && last.vsKey == vsKey && last.fsKey == fsKey && last.vs == vs && last.fs == fs)
        return last.program;
    // Keep the effect's own names before the fixed shaders replace the zeros. The comparison above
    // runs before fixed shaders are looked up, so storing the final names would make it fail for
    // every draw with a fixed stage.
    const GLuint effectVs = vs, effectFs = fs;
    std::string error;
    if (!vs) vs = FixedVertexShader(FixedVsKey{vsKey}, &error);
    if (!fs) fs = FixedFragmentShader(FixedFsKey{fsKey}, &error);
    if (!vs || !fs) {
        std::fprintf(stderr, "gfx: fixed-function shader failed: %s\n", error.c_str());
        return nullptr;
    }
    LinkedProgram* p = Link(vs, fs, &error);
    if (!p && !error.empty()) std::fprintf(stderr, "gfx: program does not link: %s\n", error.c_str());
    // A failed link is stored as a null program, which the check above refuses to reuse, so the
    // next draw calls Link again.
    last = {vsKey, fsKey, effectVs, effectFs, p};
    return p;
}

// Sends the uniform groups whose serial differs from the one this program last received. glUniform
// calls act on the program in use, so p must already be current. Serials are kept per program
// because GL stores uniform values per program: after a switch, another program may still hold
// older values.
void Device::Impl::UploadFixedUniforms(LinkedProgram& p) {
    auto stale = [&](UniformGroup g) { return p.uploaded[g] != uniformSerial[g]; };
    const bool world = stale(kUgWorld), view = stale(kUgView), projection = stale(kUgProjection);
    const bool material = stale(kUgMaterial), lights = stale(kUgLights), states = stale(kUgStates);
    if (!(world || view || projection || material || lights || states)) return;
    // All groups are marked as sent at once, so every group found stale must be handled below;
    // returning early after this point would leave old values in the program.
    p.uploaded = uniformSerial;
    const FixedUniforms& u = p.u;
    const DeviceState& s = state;
    if (world || view) {
        if (u.worldView >= 0) {
            // Only the matrices the program reads: the whole palette for indexed blending.
            const int n = std::clamp(u.worldViewCount, 1, kMaxWorldMatrices);
            // Each entry is world times view, so a change to either matrix rebuilds them all. With
            // GL_FALSE the rows in memory become GLSL columns, and `mat * v` in the shader equals
            // the row vector v times the matrix.
            float wv[kMaxWorldMatrices * 16];
            for (int i = 0; i < n; ++i) {
                Matrix m = MatrixMultiply(s.world[i], s.view);
                std::memcpy(wv + i * 16, &m.m[0][0], 64);
            }
            glUniformMatrix4fv(u.worldView, n, GL_FALSE, wv);
        }
        if (u.normalMat >= 0) {
            // The limit of 4 matches the size of nm, so normals have at most four matrices even
            // when positions use a larger palette.
            const int n = std::clamp(u.normalMatCount, 1, 4);
            float nm[4 * 9];
            for (int i = 0; i < n; ++i) NormalMatrix(MatrixMultiply(s.world[i], s.view), nm + i * 9);
            glUniformMatrix3fv(u.normalMat, n, GL_FALSE, nm);
        }
    }
    // This group also carries the viewport and both texture matrices. Code that changes any of
    // them must call Changed(kUgProjection), or programs keep the old values.
    if (projection) {
        if (u.proj >= 0) glUniformMatrix4fv(u.proj, 1, GL_FALSE, &s.projection.m[0][0]);
        if (u.viewport >= 0)
            glUniform4f(u.viewport, static_cast<float>(s.viewport.x), static_cast<float>(s.viewport.y),
                        static_cast<float>(std::max(1, s.viewport.width)),
                        static_cast<float>(std::max(1, s.viewport.height)));
        // Only the first two stages have a texture matrix in the fixed emulation's uniforms.
        if (u.texMat0 >= 0) glUniformMatrix4fv(u.texMat0, 1, GL_FALSE, &s.texture[0].m[0][0]);
        if (u.texMat1 >= 0) glUniformMatrix4fv(u.texMat1, 1, GL_FALSE, &s.texture[1].m[0][0]);
    }
    if (states && u.pointSize >= 0) {
        float ps;
        std::uint32_t bits = Rs(s, RS::PointSize);
        // The render state array holds integers, so the point size is stored as the bits of a
        // float and must be copied, not converted. Stored bits of 0 mean 0.0f, which the clamp
        // below raises to 1.
        std::memcpy(&ps, &bits, 4);
        glUniform1f(u.pointSize, std::clamp(ps, 1.0f, 64.0f));
    }
    if (material) {
        auto c4 = [](GLint loc, const Color4& c) { if (loc >= 0) glUniform4f(loc, c.r, c.g, c.b, c.a); };
        c4(u.matDiffuse, s.material.diffuse);
        c4(u.matAmbient, s.material.ambient);
        c4(u.matSpecular, s.material.specular);
        c4(u.matEmissive, s.material.emissive);
        if (u.matPower >= 0) glUniform1f(u.matPower, s.material.power);
    }
    if (states && u.globalAmbient >= 0) {
        float a[4];
        ColorToVec(Rs(s, RS::Ambient), a);
        glUniform4fv(u.globalAmbient, 1, a);
    }
    // A view change alone makes this necessary, because the uploaded positions and directions are
    // in camera space.
    if ((lights || view) && (u.lightPos >= 0 || u.lightDir >= 0 || u.lightDiffuse >= 0)) {
        float pos[kMaxLights * 4], dir[kMaxLights * 4], dif[kMaxLights * 4], spe[kMaxLights * 4], amb[kMaxLights * 4],
            att[kMaxLights * 4];
        // Every light slot is sent, set or not; lightOn isn't consulted here.
        for (int i = 0; i < kMaxLights; ++i) {
            const Light& l = s.lights[i];
            // Lights are given in world space; the emulation lights in camera space.
            Vec4 p = Vec4Transform({l.position[0], l.position[1], l.position[2], 1}, s.view);
            // With w = 0 the view's translation drops out and only its rotation and scale act on
            // the direction; the position above uses w = 1 to be moved as well.
            Vec4 d = Vec4Transform({l.direction[0], l.direction[1], l.direction[2], 0}, s.view);
            float* P = pos + i * 4;
            P[0] = p.x; P[1] = p.y; P[2] = p.z; P[3] = 1;
            float* D = dir + i * 4;
            D[0] = d.x; D[1] = d.y; D[2] = d.z; D[3] = 0;
            auto put = [](float* o, const Color4& c) { o[0] = c.r; o[1] = c.g; o[2] = c.b; o[3] = c.a; };
            put(dif + i * 4, l.diffuse);
            put(spe + i * 4, l.specular);
            put(amb + i * 4, l.ambient);
            float* A = att + i * 4;
            // The light's range travels in the fourth component next to the three attenuation
            // factors.
            A[0] = l.attenuation0; A[1] = l.attenuation1; A[2] = l.attenuation2; A[3] = l.range;
        }
        if (u.lightPos >= 0) glUniform4fv(u.lightPos, kMaxLights, pos);
        if (u.lightDir >= 0) glUniform4fv(u.lightDir, kMaxLights, dir);
        if (u.lightDiffuse >= 0) glUniform4fv(u.lightDiffuse, kMaxLights, dif);
        if (u.lightSpecular >= 0) glUniform4fv(u.lightSpecular, kMaxLights, spe);
        if (u.lightAmbient >= 0) glUniform4fv(u.lightAmbient, kMaxLights, amb);
        if (u.lightAtten >= 0) glUniform4fv(u.lightAtten, kMaxLights, att);
    }
    if (states && u.alphaFunc >= 0) {
        // 0 tells the shader that the alpha test is off. Any other value outside 1 to 8 becomes 8,
        // including large unsigned values that turn negative in the cast.
        int f = Rs(s, RS::AlphaTestEnable) ? static_cast<int>(Rs(s, RS::AlphaFunc)) : 0;
        if (f < 0 || f > 8) f = 8;
        glUniform1i(u.alphaFunc, f);
    }
    // Sent as 0 to 255, not scaled to 0 to 1; higher bits of the state are dropped.
    if (states && u.alphaRef >= 0) glUniform1f(u.alphaRef, static_cast<float>(Rs(s, RS::AlphaRef) & 0xFF));
}

// Sends the parameters of the one or two effects behind the current program. Texture parameters
// are bound on every call; other values go out only when the effect's serial has moved since this
// program last received them. The program must be in use, as with the fixed uniforms.
void Device::Impl::UploadEffectUniforms(LinkedProgram& p) {
    std::uint32_t ids[2] = {state.vertexProgram.effect, state.fragmentProgram.effect};
    // When one effect supplies both stages, its parameters are handled once.
    if (ids[1] == ids[0]) ids[1] = 0;
    for (std::uint32_t id : ids) {
        if (!id) continue;
        EffectRes* e = effects.Get(id);
        if (!e) continue;
        LinkedProgram::EffectLocations* slot = nullptr;
        for (auto& s : p.effect)
            if (s.effect == id) slot = &s;
        if (!slot) {
            // A program has two slots, one for each effect its two stages can come from. The
            // impossible serial set below forces a full upload the first time.
            slot = p.effect[0].effect == 0 ? &p.effect[0] : &p.effect[1];
            slot->effect = id;
            slot->serial = ~0ull;
            // Locations are indexed like e->params in all the loops below, so an effect must not
            // gain parameters after a program has looked it up. Names the linked program doesn't
            // use keep -1 and are skipped.
            slot->location.assign(e->params.size(), -1);
            for (std::size_t i = 0; i < e->params.size(); ++i) {
                slot->location[i] = glGetUniformLocation(p.program, e->params[i].name.c_str());
                if (e->params[i].type == ParamType::Texture && slot->location[i] >= 0)
                    glUniform1i(slot->location[i], e->params[i].unit);
            }
        }
        // Textures are bound every draw: the stage units between draws may have changed them.
        for (std::size_t i = 0; i < e->params.size(); ++i) {
            const EffectParamInfo& prm = e->params[i];
            if (prm.type != ParamType::Texture || slot->location[i] < 0) continue;
            // An unset or unusable texture parameter falls back to whiteTexture and the draw
            // continues, unlike a stage texture, which stops the draw in BindStageTextures.
            GLuint name = whiteTexture;
            TextureRes* t = nullptr;
            if (prm.texture && EnsureTexture(prm.texture, &t)) name = t->gl;
            int unit = prm.unit;
            // The unit may be one that BindStageTextures has just filled; running later, the
            // effect's texture wins. Writing the cache lets the next draw notice and restore the
            // stage's texture. The cache arrays have 16 entries, so prm.unit must be below 16.
            if (gl.unitTexture[unit] != name) {
                glActiveTexture(GL_TEXTURE0 + unit);
                gl.activeUnit = unit;
                glBindTexture(GL_TEXTURE_2D, name);
                gl.unitTexture[unit] = name;
            }
            GLuint smp = SamplerForKey(prm.samplerKey);
            if (gl.unitSampler[unit] != smp) {
                glBindSampler(static_cast<GLuint>(unit), smp);
                gl.unitSampler[unit] = smp;
            }
        }
        // This check has to come after the texture loop, since unchanged parameters still need
        // their textures bound.
        if (slot->serial == e->serial) continue;
        slot->serial = e->serial;
        for (std::size_t i = 0; i < e->params.size(); ++i) {
            GLint loc = slot->location[i];
            if (loc < 0) continue;
            const EffectParamInfo& prm = e->params[i];
            // Sizes of prm.value are not checked: it must hold one float for Float and Bool, 4 for
            // Float4, 16 for Matrix and 16 * count for MatrixArray.
            switch (prm.type) {
                case ParamType::Float: glUniform1f(loc, prm.value[0]); break;
                case ParamType::Bool: glUniform1i(loc, prm.value[0] != 0.0f); break;
                case ParamType::Float4: glUniform4fv(loc, 1, prm.value.data()); break;
                case ParamType::Matrix: glUniformMatrix4fv(loc, 1, GL_FALSE, prm.value.data()); break;
                case ParamType::MatrixArray: glUniformMatrix4fv(loc, prm.count, GL_FALSE, prm.value.data()); break;
                case ParamType::Texture: break;
            }
        }
    }
}

// Compares each piece of state with the cache and calls GL only for differences. Any code that
// changes this state directly must also update or invalidate the cache, or a needed call will be
// skipped here.
void Device::Impl::ApplyGlState() {
    const DeviceState& s = state;
    GlCache& c = gl;
    const Viewport& vp = s.viewport;
    if (c.vpX != vp.x || c.vpY != vp.y || c.vpW != vp.width || c.vpH != vp.height) {
        glViewport(vp.x, vp.y, vp.width, vp.height);
        c.vpX = vp.x; c.vpY = vp.y; c.vpW = vp.width; c.vpH = vp.height;
    }
    if (c.depthMin != vp.minZ || c.depthMax != vp.maxZ) {
        glDepthRange(vp.minZ, vp.maxZ);
        c.depthMin = vp.minZ;
        c.depthMax = vp.maxZ;
    }
    // Without a depth-stencil surface the test is off whatever ZEnable says; the stencil test
    // below follows the same rule.
    int depthTest = Rs(s, RS::ZEnable) != 0 && s.depthStencil != 0;
    if (c.depthTest != depthTest) {
        depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        c.depthTest = depthTest;
    }
    int depthWrite = Rs(s, RS::ZWriteEnable) != 0;
    if (c.depthWrite != depthWrite) {
        glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
        c.depthWrite = depthWrite;
    }
    int depthFunc = static_cast<int>(CmpToGl(Rs(s, RS::ZFunc)));
    if (c.depthFunc != depthFunc) {
        glDepthFunc(static_cast<GLenum>(depthFunc));
        c.depthFunc = depthFunc;
    }
    // Screen y runs down in our framebuffers, so the old device's clockwise is GL's counter-clockwise.
    std::uint32_t cm = Rs(s, RS::CullMode);
    // Under GL's default front face, counter-clockwise is front. kCullCCW removes triangles that
    // are counter-clockwise to the old device and hence clockwise to GL, which are back faces. Any
    // value besides the two cull modes turns culling off.
    int cull = cm == kCullCCW ? GL_BACK : cm == kCullCW ? GL_FRONT : 0;
    if (c.cull != cull) {
        if (cull) {
            glEnable(GL_CULL_FACE);
            glCullFace(static_cast<GLenum>(cull));
        } else {
            glDisable(GL_CULL_FACE);
        }
        c.cull = cull;
    }
    std::uint32_t fm = Rs(s, RS::FillMode);
    int poly = fm == kFillPoint ? GL_POINT : fm == kFillWireframe ? GL_LINE : GL_FILL;
    if (c.polygonMode != poly) {
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(poly));
        c.polygonMode = poly;
    }
    int blend = Rs(s, RS::AlphaBlendEnable) != 0;
    if (c.blend != blend) {
        blend ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        c.blend = blend;
    }
    // Factors don't matter while blending is off, so they are left alone. The cache still
    // describes what GL holds, and a change made meanwhile is caught when blending comes back on.
    if (blend) {
        int src = static_cast<int>(BlendToGl(Rs(s, RS::SrcBlend))), dst = static_cast<int>(BlendToGl(Rs(s, RS::DestBlend)));
        if (c.blendSrc != src || c.blendDst != dst) {
            glBlendFunc(static_cast<GLenum>(src), static_cast<GLenum>(dst));
            c.blendSrc = src;
            c.blendDst = dst;
        }
    }
    int stencil = Rs(s, RS::StencilEnable) != 0 && s.depthStencil != 0;
    if (c.stencil != stencil) {
        stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        c.stencil = stencil;
    }
    if (stencil) {
        int func = static_cast<int>(CmpToGl(Rs(s, RS::StencilFunc)));
        // Reference and masks are cut to 8 bits, so changes in higher bits cause no GL call.
        int ref = static_cast<int>(Rs(s, RS::StencilRef) & 0xFF);
        std::uint32_t mask = Rs(s, RS::StencilMask) & 0xFF;
        if (c.stencilFunc != func || c.stencilRef != ref || c.stencilMask != mask) {
            glStencilFunc(static_cast<GLenum>(func), ref, mask);
            c.stencilFunc = func;
            c.stencilRef = ref;
            c.stencilMask = mask;
        }
        int f = static_cast<int>(StencilOpToGl(Rs(s, RS::StencilFail)));
        int zf = static_cast<int>(StencilOpToGl(Rs(s, RS::StencilZFail)));
        int zp = static_cast<int>(StencilOpToGl(Rs(s, RS::StencilPass)));
        if (c.sFail != f || c.sZFail != zf || c.sPass != zp) {
            glStencilOp(static_cast<GLenum>(f), static_cast<GLenum>(zf), static_cast<GLenum>(zp));
            c.sFail = f;
            c.sZFail = zf;
            c.sPass = zp;
        }
    }
    // Kept up to date even with the stencil test off, because in GL this mask also limits what a
    // stencil clear writes.
    std::uint32_t wm = Rs(s, RS::StencilWriteMask) & 0xFF;
    if (c.stencilWriteMask != wm) {
        glStencilMask(wm);
        c.stencilWriteMask = wm;
    }
}

// Gives every stage a texture and a sampler, with whiteTexture where none is set, so no unit keeps
// a leftover from an earlier draw. Stage number and texture unit are the same. A false return can
// leave earlier units rebound, but the cache has followed each change.
bool Device::Impl::BindStageTextures() {
    for (int st = 0; st < kMaxStages; ++st) {
        GLuint name = whiteTexture;
        if (state.stage[st].texture) {
            TextureRes* t = nullptr;
            // A texture the device has not accepted (stale, failed, locked) stops the draw.
            if (!EnsureTexture(state.stage[st].texture, &t)) return false;
            name = t->gl;
        }
        if (gl.unitTexture[st] != name) {
            if (gl.activeUnit != st) {
                glActiveTexture(GL_TEXTURE0 + st);
                gl.activeUnit = st;
            }
            glBindTexture(GL_TEXTURE_2D, name);
            gl.unitTexture[st] = name;
        }
        GLuint smp = SamplerFor(state.stage[st]);
        if (gl.unitSampler[st] != smp) {
            // glBindSampler takes the plain unit number, not GL_TEXTURE0 plus the unit, and
            // doesn't depend on the active unit.
            glBindSampler(static_cast<GLuint>(st), smp);
            gl.unitSampler[st] = smp;
        }
    }
    return true;
}

// Brings GL to the state of the coming draw; base is the byte offset in vbo where vertex 0 starts.
// On false the caller must not draw: the steps already taken stay in effect, but attributes may
// still describe the previous draw.
bool Device::Impl::PrepareDraw(const VertexLayout& layout, GLuint vbo, std::uintptr_t base, std::uint32_t stride) {
    int tw = 0, th = 0;
    GLuint fbo = FramebufferFor(state.renderTarget, state.depthStencil, &tw, &th);
    if (!fbo) return false;
    if (gl.fbo != fbo) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.fbo = fbo;
    }
    LinkedProgram* p = SelectProgram(layout);
    if (!p) return false;
    // The program has to be in use before the uniform uploads below, which write to the current
    // program.
    if (gl.program != p->program) {
        glUseProgram(p->program);
        gl.program = p->program;
    }
    if (!BindStageTextures()) return false;
    UploadFixedUniforms(*p);
    if (state.vertexProgram || state.fragmentProgram) UploadEffectUniforms(*p);
    ApplyGlState();
    // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER, so this must
    // precede the attribute loop.
    if (gl.vbo != vbo) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        gl.vbo = vbo;
    }
    for (int a = 0; a < kAttrCount; ++a) {
        const AttribFormat& f = layout.attr[a];
        if (!f.present) {
            if (gl.attrEnabled[a] || !gl.attrKnown) {
                glDisableVertexAttribArray(static_cast<GLuint>(a));
                gl.attrEnabled[a] = false;
            }
            continue;
        }
        AttribFormat& cached = gl.attr[a];
        // attrEnabled is part of the test because buffer, stride and base are cached once for all
        // attributes. They move on while an attribute is off, so its own pointer in GL may be
        // outdated when it returns and must be set again.
        bool same = gl.attrKnown && gl.attrEnabled[a] && gl.attrBuffer == vbo && gl.attrStride == stride && gl.attrBase == base &&
                    cached.size == f.size && cached.type == f.type && cached.normalized == f.normalized &&
                    cached.offset == f.offset;
        if (!same) {
            // The pointer argument is a byte offset into the bound buffer: base 256 with an
            // attribute offset of 12 gives 268.
            glVertexAttribPointer(static_cast<GLuint>(a), f.size, f.type, f.normalized, static_cast<GLsizei>(stride),
                                  reinterpret_cast<const void*>(base + f.offset));
            cached = f;
            if (!gl.attrEnabled[a] || !gl.attrKnown) {
                glEnableVertexAttribArray(static_cast<GLuint>(a));
                gl.attrEnabled[a] = true;
            }
        }
    }
    // Every attribute now reads from this buffer, stride and base.
    gl.attrKnown = true;
    // Stored only after the loop: updating these earlier would make the remaining attributes look
    // unchanged and skip their pointers.
    gl.attrBuffer = vbo;
    gl.attrStride = stride;
    gl.attrBase = base;
    return true;
}

// Appends the vertices to the stream buffer and returns their byte offset, to be passed to
// PrepareDraw as base. GL copies the data during the call, so the caller's memory is free again on
// return.
std::uint32_t Device::Impl::StreamVertices(const void* data, std::uint32_t bytes) {
    if (gl.vbo != streamVbo) {
        glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
        gl.vbo = streamVbo;
    }
    // Orphan the stream when it is full, so GL never waits for draws that still read it.
    if (streamVboUsed + bytes > streamVboSize) {
        // At least 4 MiB, or more when a single draw needs it; a later refill can shrink the
        // buffer back.
        streamVboSize = std::max<std::uint32_t>(4u << 20, bytes);
        glBufferData(GL_ARRAY_BUFFER, streamVboSize, nullptr, GL_STREAM_DRAW);
        streamVboUsed = 0;
        // A base no draw uses makes PrepareDraw set the pointers again, even when the fresh
        // storage yields an offset seen before, such as 0.
        gl.attrBase = ~std::uintptr_t{0};
    }
    std::uint32_t at = streamVboUsed;
    glBufferSubData(GL_ARRAY_BUFFER, at, bytes, data);
    // The next write starts at a multiple of 16: 36 bytes written at 0 move the position to 48.
    streamVboUsed = (at + bytes + 15u) & ~15u;
    return at;
}

// Works like StreamVertices with a 1 MiB minimum, but always binds, since the element buffer
// binding belongs to the vertex array object and isn't checked against the cache. The binding is
// left in place for the draw that follows.
std::uint32_t Device::Impl::StreamIndices(const void* data, std::uint32_t bytes) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo);
    if (streamIboUsed + bytes > streamIboSize) {
        streamIboSize = std::max<std::uint32_t>(1u << 20, bytes);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, streamIboSize, nullptr, GL_STREAM_DRAW);
        streamIboUsed = 0;
    }
    std::uint32_t at = streamIboUsed;
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, at, bytes, data);
    streamIboUsed = (at + bytes + 15u) & ~15u;
    return at;
}

// ---- public draws -----------------------------------------------------------------------------
void Device::SetDrawProbe(std::function<void()> probe) { impl_->drawProbe = std::move(probe); }

// Clears the declaration, which would otherwise keep winning over the new format in CurrentLayout.
void Device::SetVertexFormat(std::uint32_t format) {
    impl_->state.vertexFormat = format;
    impl_->state.declaration = 0;
}
std::uint32_t Device::GetVertexFormat() const { return impl_->state.vertexFormat; }
// An id of 0 returns the device to the stored vertex format.
void Device::SetVertexDeclaration(DeclarationId decl) { impl_->state.declaration = decl.id; }
// Nothing is checked until a draw. A stride of 0 makes the buffer draws use the layout's own
// stride.
void Device::SetStreamSource(VertexBufferId buffer, std::uint32_t offset, std::uint32_t stride) {
    impl_->state.streamBuffer = buffer.id;
    impl_->state.streamOffset = offset;
    impl_->state.streamStride = stride;
}
void Device::SetIndices(IndexBufferId buffer) { impl_->state.indexBuffer = buffer.id; }
IndexBufferId Device::GetIndices() const { return IndexBufferId{impl_->state.indexBuffer}; }

// Draws from the bound vertex buffer. The probe runs first, so it also sees calls that are then
// refused; a count of 0 is refused as well.
bool Device::DrawPrimitive(Primitive type, std::uint32_t startVertex, std::uint32_t count) {
    if (impl_->drawProbe) impl_->drawProbe();
    if (!OnMainThread("Device::DrawPrimitive") || count == 0) return false;
    Impl& d = *impl_;
    d.FreeDeadNames();
    const VertexLayout* layout = d.CurrentLayout();
    if (!layout) return false;
    std::uint32_t stride = d.state.streamStride ? d.state.streamStride : layout->stride;
    GLuint vbo;
    {
        std::lock_guard<std::mutex> g(d.lock);
        BufferRes* b = d.vertexBuffers.Get(d.state.streamBuffer);
        if (!b) return false;
        // Bytes from the start of the buffer to the end of the last vertex read. Two listed
        // triangles from vertex 3 at stride 24 and offset 0 need (3 + 6) * 24 = 216.
        std::uint64_t need = d.state.streamOffset + (startVertex + VertexCount(type, count)) * stride;
        if (need > b->data.size() || !d.EnsureBuffer(*b, GL_ARRAY_BUFFER)) return false;
        vbo = b->gl;
        // Forget the cached binding so that PrepareDraw binds vbo again, whatever EnsureBuffer
        // left bound.
        d.gl.vbo = ~0u;
    }
    // The base holds only the stream offset; glDrawArrays adds startVertex itself, so including it
    // here would count it twice.
    if (!d.PrepareDraw(*layout, vbo, d.state.streamOffset, stride)) return false;
    glDrawArrays(PrimitiveToGl(type), static_cast<GLint>(startVertex), static_cast<GLsizei>(VertexCount(type, count)));
    return true;
}

// The caller's minimum index and vertex count are ignored; the limits come from the real contents
// and sizes of the two buffers.
bool Device::DrawIndexedPrimitive(Primitive type, int baseVertex, std::uint32_t, std::uint32_t numVertices,
                                  std::uint32_t startIndex, std::uint32_t count) {
    if (impl_->drawProbe) impl_->drawProbe();
    if (!OnMainThread("Device::DrawIndexedPrimitive") || count == 0) return false;
    Impl& d = *impl_;
    d.FreeDeadNames();
    const VertexLayout* layout = d.CurrentLayout();
    if (!layout) return false;
    std::uint32_t stride = d.state.streamStride ? d.state.streamStride : layout->stride;
    GLuint vbo, ibo;
    GLenum indexType;
    std::uint64_t n = VertexCount(type, count);
    std::uint32_t indexBytes;
    {
        std::lock_guard<std::mutex> g(d.lock);
        BufferRes* vb = d.vertexBuffers.Get(d.state.streamBuffer);
        BufferRes* ib = d.indexBuffers.Get(d.state.indexBuffer);
        // A buffer being filled is not read: the draw waits for its unlock.
        if (!vb || !ib || vb->locked || ib->locked) return false;
        indexBytes = ib->indexFormat == IndexFormat::Index32 ? 4 : 2;
        if ((startIndex + n) * indexBytes > ib->data.size()) return false;
        // Every index read must land inside the vertex buffer: GL would read past it otherwise.
        std::uint64_t vertices = vb->data.size() > d.state.streamOffset ? (vb->data.size() - d.state.streamOffset) / stride : 0;
        // The whole buffer is scanned once and the result kept. It bounds every range inside the
        // buffer, so most valid draws need no scan of their own.
        if (!ib->maxIndexValid) {
            ib->maxIndex = MaxIndex(ib->data.data(), ib->data.size() / indexBytes, indexBytes);
            ib->maxIndexValid = true;
        }
        std::uint64_t maxIndex = ib->maxIndex;
        // The buffer's largest index is known; only when it does not fit is the drawn range read.
        if (baseVertex >= 0 && maxIndex + static_cast<std::uint64_t>(baseVertex) >= vertices)
            maxIndex = MaxIndex(ib->data.data() + static_cast<std::size_t>(startIndex) * indexBytes, n, indexBytes);
        // With 100 vertices and baseVertex 20, a buffer maximum of 90 reaches 110 and triggers the
        // range scan; if the drawn range peaks at 70, the sum is 90 and the draw passes. A
        // negative baseVertex is refused, which also keeps the unsigned cast valid.
        if (baseVertex < 0 || maxIndex + static_cast<std::uint64_t>(baseVertex) >= vertices) return false;
        (void)numVertices;
        if (!d.EnsureBuffer(*vb, GL_ARRAY_BUFFER)) return false;
        vbo = vb->gl;
        d.gl.vbo = ~0u;
        if (!ib->gl || ib->dirty) {
            // The element buffer binding is stored in the bound vertex array, so the device's own
            // must be bound before EnsureBuffer works on that target.
            glBindVertexArray(d.vao);
            if (!d.EnsureBuffer(*ib, GL_ELEMENT_ARRAY_BUFFER)) return false;
        }
        ibo = ib->gl;
        indexType = indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    }
    if (!d.PrepareDraw(*layout, vbo, d.state.streamOffset, stride)) return false;
    // Bound on each draw without asking the cache, because the upload above may have been skipped
    // and StreamIndices binds its own buffer to the same target.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    glDrawElementsBaseVertex(PrimitiveToGl(type), static_cast<GLsizei>(n), indexType,
                             reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * indexBytes),
                             baseVertex);
    return true;
}

// Draws from caller memory through the stream buffer, leaving the bound stream source untouched. A
// stride below the layout's is refused, since attributes would then reach past the end of the last
// vertex.
bool Device::DrawPrimitiveUP(Primitive type, std::uint32_t count, const void* vertices, std::uint32_t stride) {
    if (impl_->drawProbe) impl_->drawProbe();
    if (!OnMainThread("Device::DrawPrimitiveUP") || count == 0 || !vertices || stride == 0) return false;
    Impl& d = *impl_;
    d.FreeDeadNames();
    const VertexLayout* layout = d.CurrentLayout();
    if (!layout || stride < layout->stride) return false;
    std::uint64_t bytes = VertexCount(type, count) * stride;
    // The 256 MiB ceiling keeps the size within the 32 bits StreamVertices takes; at stride 32 it
    // allows 8388608 vertices.
    if (bytes > (256u << 20)) return false;
    std::uint32_t at = d.StreamVertices(vertices, static_cast<std::uint32_t>(bytes));
    // The stream offset goes in as base, so the draw below starts at vertex 0.
    if (!d.PrepareDraw(*layout, d.streamVbo, at, stride)) return false;
    glDrawArrays(PrimitiveToGl(type), 0, static_cast<GLsizei>(VertexCount(type, count)));
    return true;
}

// Draws indexed geometry from caller memory. Every index is checked before anything is uploaded,
// so one bad index rejects the whole draw; numVertices of 0 rejects it too, as no index can fit.
bool Device::DrawIndexedPrimitiveUP(Primitive type, std::uint32_t minIndex, std::uint32_t numVertices,
                                    std::uint32_t count, const void* indices, IndexFormat indexFormat,
                                    const void* vertices, std::uint32_t stride) {
    if (impl_->drawProbe) impl_->drawProbe();
    if (!OnMainThread("Device::DrawIndexedPrimitiveUP") || count == 0 || !indices || !vertices || stride == 0)
        return false;
    Impl& d = *impl_;
    d.FreeDeadNames();
    const VertexLayout* layout = d.CurrentLayout();
    if (!layout || stride < layout->stride) return false;
    std::uint64_t n = VertexCount(type, count);
    std::uint32_t indexBytes = indexFormat == IndexFormat::Index32 ? 4 : 2;
    // The vertices the indices may reach are minIndex .. minIndex + numVertices - 1; any other
    // index would read outside what the caller gave.
    std::uint64_t limit = static_cast<std::uint64_t>(minIndex) + numVertices;
    const std::uint8_t* ip = static_cast<const std::uint8_t*>(indices);
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint32_t v;
        if (indexBytes == 2) {
            std::uint16_t s;
            std::memcpy(&s, ip + i * 2, 2);
            v = s;
        } else {
            std::memcpy(&v, ip + i * 4, 4);
        }
        if (v < minIndex || v >= limit) return false;
    }
    // Counts from vertex 0, not minIndex, so the indices can be used unchanged. With minIndex 4
    // and numVertices 8, indices 4 to 11 pass and 12 vertices are copied; the caller's array must
    // be readable from its start.
    std::uint64_t vbytes = limit * stride;
    if (vbytes > (256u << 20)) return false;
    std::uint32_t at = d.StreamVertices(vertices, static_cast<std::uint32_t>(vbytes));
    if (!d.PrepareDraw(*layout, d.streamVbo, at, stride)) return false;
    // Indices are streamed after PrepareDraw, so a refused draw uses no index space; the returned
    // offset is where glDrawElements starts reading.
    std::uint32_t iat = d.StreamIndices(indices, static_cast<std::uint32_t>(n * indexBytes));
    glDrawElements(PrimitiveToGl(type), static_cast<GLsizei>(n), indexBytes == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(iat)));
    return true;
}

}  // namespace plat::gfx
