// Fixed-function emulation: the state key of a draw, and the GLSL generated once per key.
//
// Conventions every generated or effect program shares:
//   attributes a_position, a_weights, a_indices, a_normal, a_diffuse, a_specular, a_texcoord0/1,
//   a_tangent, a_binormal (locations fixed by the device);
//   varyings v_diffuse, v_specular, v_tex0, v_tex1 between the vertex and fragment stage, so an effect
//   stage pairs with a generated one;
//   the framebuffer holds the top row at GL row 0, so clip y is negated and depth 0..w becomes
//   -w..w; the half-pixel shift puts pixel centres on integer coordinates, as Direct3D 9 does.
//   The shift is 1/256 pixel short of a half, so a centre that lies exactly on an edge goes to the
//   top and left edges' side whatever tie rule the GL rasterizer has.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gfx/device_impl.h"

namespace plat::gfx {

namespace {

std::uint32_t Rs(const DeviceState& s, RS k) { return s.rs[static_cast<int>(k)]; }
std::uint32_t Tss(const DeviceState& s, int st, TSS k) { return s.stage[st].tss[static_cast<int>(k)]; }

// Bit positions of the vertex key.
enum : int {
    // Fields are packed without gaps, and a field's width is the distance to the next start: one
    // bit each up to kVkColorVertex, two bits per material source, eight per light mask, two for
    // the weight count and six per texture stage. Stage 1 therefore ends at bit 48. Widening a
    // field means moving all the starts after it and changing the widths passed to Bits in
    // VertexSource.
    kVkRhw = 0, kVkNormal, kVkDiffuse, kVkSpecular, kVkLighting, kVkSpecularOn, kVkLocalViewer, kVkNormalize,
    kVkColorVertex, kVkDiffSrc = 9, kVkSpecSrc = 11, kVkAmbSrc = 13, kVkEmisSrc = 15, kVkLightOn = 17,
    kVkLightPoint = 25, kVkWeights = 33, kVkIndexed = 35, kVkFlat = 36, kVkStage0 = 37, kVkStage1 = 43,
};
// Bit positions of the fragment key.
enum : int { kFkStage0 = 0, kFkStage1 = 14, kFkSpecular = 28, kFkFlat = 29, kFkWhite0 = 30, kFkWhite1 = 31 };

// Reads back an n-bit field as a plain number. n must stay below 64, since shifting a 64-bit value
// by its full width is undefined.
std::uint64_t Bits(std::uint64_t key, int at, int n) { return (key >> at) & ((1ull << n) - 1); }

}  // namespace

// The key must hold everything that changes the text VertexSource generates, because draws with
// equal keys share one compiled shader. Values that only feed uniforms, such as light colours or
// matrices, stay out, so changing them needs no new shader.
FixedVsKey Device::Impl::MakeVsKey(const VertexLayout& l) const {
    const DeviceState& s = state;
    std::uint64_t k = 0;
    // Values are ORed in without a mask, so each must already fit its field and each field may be
    // set only once; an oversized value would spill into its neighbour.
    auto set = [&](int at, std::uint64_t v) { k |= v << at; };
    set(kVkRhw, l.rhw);
    set(kVkNormal, l.attr[kAttrNormal].present);
    set(kVkDiffuse, l.attr[kAttrDiffuse].present);
    set(kVkSpecular, l.attr[kAttrSpecular].present);
    set(kVkFlat, Rs(s, RS::ShadeMode) == kShadeFlat);
    // Pretransformed vertices bypass lighting, normalizing and blending, so those bits stay zero
    // and changes to these states do not multiply the shaders for such draws.
    if (!l.rhw) {
        bool lit = Rs(s, RS::Lighting) != 0;
        set(kVkLighting, lit);
        set(kVkNormalize, Rs(s, RS::NormalizeNormals) != 0);
        if (lit) {
            set(kVkSpecularOn, Rs(s, RS::SpecularEnable) != 0);
            set(kVkLocalViewer, Rs(s, RS::LocalViewer) != 0);
            set(kVkColorVertex, Rs(s, RS::ColorVertex) != 0);
            set(kVkDiffSrc, Rs(s, RS::DiffuseMaterialSource) & 3);
            set(kVkSpecSrc, Rs(s, RS::SpecularMaterialSource) & 3);
            set(kVkAmbSrc, Rs(s, RS::AmbientMaterialSource) & 3);
            set(kVkEmisSrc, Rs(s, RS::EmissiveMaterialSource) & 3);
            for (int i = 0; i < kMaxLights; ++i) {
                // A light that is off leaves both its bits zero, so its type cannot split the key.
                if (!s.lightOn[i]) continue;
                set(kVkLightOn + i, 1);
                set(kVkLightPoint + i, s.lights[i].type == LightType::Point);
            }
        }
        std::uint32_t blend = Rs(s, RS::VertexBlend);
        // Blend modes above kBlend3Weights count as zero weights, which also keeps the number
        // within its two-bit field.
        int weights = blend <= kBlend3Weights ? static_cast<int>(blend) : 0;
        // A non-indexed draw cannot use more weights than the vertex carries. With three requested
        // and one present, the key says one and the shader blends two matrices.
        if (weights > l.weights) weights = l.weights;
        bool indexed = Rs(s, RS::IndexedVertexBlendEnable) != 0 && l.attr[kAttrIndices].present;
        // Indexed blending takes the count from the render state again, undoing the limit set by
        // the layout just above.
        if (indexed && blend <= kBlend3Weights) weights = static_cast<int>(blend);
        set(kVkWeights, static_cast<std::uint64_t>(weights));
        set(kVkIndexed, indexed);
    }
    for (int st = 0; st < kMaxStages; ++st) {
        std::uint32_t tci = Tss(s, st, TSS::TexCoordIndex);
        // Mode 2 feeds the camera-space normal to the stage; otherwise the low bit picks texture
        // coordinate set 0 or 1.
        std::uint64_t mode = (tci & 0xFFFF0000u) == kTciCameraSpaceNormal ? 2 : (tci & 1);
        // With pretransformed positions the generated shader leaves N at zero, so a normal-based
        // coordinate would be constant; set 0 is used in its place.
        if (l.rhw && mode == 2) mode = 0;
        // Only the low three flag bits are kept, and they sit above the mode, leaving bit 2 of the
        // six-bit field unused. Mode 1 with a flag value of 2 gives 1 + 16 = 17.
        std::uint64_t ttff = Tss(s, st, TSS::TextureTransformFlags) & 7;
        set(st == 0 ? kVkStage0 : kVkStage1, mode | (ttff << 3));
    }
    return FixedVsKey{k};
}

// Packs each stage into 14 bits: colour op in 0-2, its arguments in 3-4 and 5-6, alpha op in 7-9,
// its arguments in 10-11 and 12-13. FragmentSource unpacks them with the same shifts, so the two
// must change together. Alpha test state is left out because the shader reads it from uniforms.
FixedFsKey Device::Impl::MakeFsKey() const {
    const DeviceState& s = state;
    std::uint64_t k = 0;
    bool enabled = true;
    for (int st = 0; st < kMaxStages; ++st) {
        std::uint32_t cop = Tss(s, st, TSS::ColorOp);
        // An op outside the supported range counts as disabled, and the first disabled stage turns
        // off the ones after it, whatever their own ops say.
        if (!enabled || cop < kOpDisable || cop > kOpModulate) cop = kOpDisable;
        if (cop == kOpDisable) enabled = false;
        std::uint64_t v = 0;
        if (cop != kOpDisable) {
            std::uint32_t aop = Tss(s, st, TSS::AlphaOp);
            if (aop < kOpDisable || aop > kOpModulate) aop = kOpDisable;
            v = cop | ((Tss(s, st, TSS::ColorArg1) & 3ull) << 3) | ((Tss(s, st, TSS::ColorArg2) & 3ull) << 5) |
                (static_cast<std::uint64_t>(aop) << 7) | ((Tss(s, st, TSS::AlphaArg1) & 3ull) << 10) |
                ((Tss(s, st, TSS::AlphaArg2) & 3ull) << 12);
        } else {
            // A disabled stage drops its arguments and alpha op, so leftover values there do not
            // produce further keys for the same shader.
            v = kOpDisable;
        }
        k |= v << (st == 0 ? kFkStage0 : kFkStage1);
        // A stage without a texture reads the white texture: exactly 1.0 wherever it is sampled.
        if (!s.stage[st].texture) k |= 1ull << (st == 0 ? kFkWhite0 : kFkWhite1);
    }
    k |= static_cast<std::uint64_t>(Rs(s, RS::SpecularEnable) != 0) << kFkSpecular;
    k |= static_cast<std::uint64_t>(Rs(s, RS::ShadeMode) == kShadeFlat) << kFkFlat;
    return FixedFsKey{k};
}

// Both stages get their varyings from here so the declarations agree; GLSL 3.30 requires the
// interpolation qualifiers to match when linking. Only the colours can be flat, while texture
// coordinates stay interpolated. Both keys take the flat bit from the same ShadeMode test.
std::string FixedVaryings(bool vertex, bool flat) {
    const char* io = vertex ? "out" : "in";
    std::string q = flat ? "flat " : "";
    return q + io + " vec4 v_diffuse;\n" + q + io + " vec4 v_specular;\n" + io + " vec4 v_tex0;\n" + io +
           " vec4 v_tex1;\n";
}

// Returns a shader object that the caller owns, or 0 on failure, after deleting the object and
// copying the log to error if one was given. On success error is left untouched.
GLuint CompileShader(GLenum type, const std::string& source, std::string* error) {
    GLuint sh = glCreateShader(type);
    const char* src = source.c_str();
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
        // The reported length includes the terminating zero. An empty log still gets a one-byte
        // buffer, so error becomes an empty string.
        std::string log(static_cast<std::size_t>(len > 0 ? len : 1), '\0');
        glGetShaderInfoLog(sh, len, nullptr, log.data());
        if (error) *error = log.c_str();
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

namespace {

// Yields the GLSL expression for one material colour. The choice is made while generating, so the
// shader itself has no branch for it.
std::string MaterialSource(std::uint64_t src, bool colorVertex, bool hasDiffuse, bool hasSpecular, const char* mat) {
    // A colour source that the vertex does not carry falls back to the material.
    if (colorVertex && src == kMcsColor1 && hasDiffuse) return "a_diffuse";
    if (colorVertex && src == kMcsColor2 && hasSpecular) return "a_specular";
    return mat;
}

std::string VertexSource(std::uint64_t k) {
    const bool rhw = Bits(k, kVkRhw, 1), lit = Bits(k, kVkLighting, 1), flat = Bits(k, kVkFlat, 1);
    const bool hasDiffuse = Bits(k, kVkDiffuse, 1), hasSpecular = Bits(k, kVkSpecular, 1);
    const int weights = static_cast<int>(Bits(k, kVkWeights, 2));
    const bool indexed = Bits(k, kVkIndexed, 1);
    // An indexed draw may address the whole palette; otherwise at most three weights plus the
    // remainder need four matrices.
    const int matrices = indexed ? kMaxWorldMatrices : 4;
    std::string s = "#version 330 core\n";
    for (int i = 0; i < kAttrCount; ++i) {
        // The types run parallel to kAttribNames, so reordering either list alone would declare
        // attributes with the wrong type. All attributes are declared whatever the layout carries;
        // the GLSL compiler drops the ones not used.
        static const char* types[kAttrCount] = {"vec4", "vec4", "vec4", "vec3", "vec4", "vec4", "vec2", "vec2", "vec3", "vec3"};
        s += std::string("in ") + types[i] + " " + kAttribNames[i] + ";\n";
    }
    s += "uniform mat4 q_WorldView[" + std::to_string(matrices) + "];\n";
    s += "uniform mat3 q_NormalMat[4];\n";
    s += "uniform mat4 q_Proj;\nuniform vec4 q_Viewport;\nuniform mat4 q_TexMat0;\nuniform mat4 q_TexMat1;\n"
         "uniform float q_PointSize;\n"
         "uniform vec4 q_MatDiffuse, q_MatAmbient, q_MatSpecular, q_MatEmissive;\nuniform float q_MatPower;\n"
         "uniform vec4 q_GlobalAmbient;\n"
         "uniform vec4 q_LightPos[8], q_LightDir[8], q_LightDiffuse[8], q_LightSpecular[8], q_LightAmbient[8], "
         "q_LightAtten[8];\n";
    s += FixedVaryings(true, flat);
    s += "void main() {\n  vec3 P = vec3(0.0);\n  vec3 N = vec3(0.0);\n";
    if (rhw) {
        // a_position.w holds the reciprocal of w, so w is recovered and multiplied back in: the
        // divide by w then restores the screen position, and varyings interpolate with
        // perspective. In a viewport at 0 and 640 wide, x = 320 lands at window x 320.49609375,
        // just short of the pixel centre at 320.5. Here y is not negated, since screen y already
        // grows downwards from row 0.
        s += "  float w = a_position.w > 0.0 ? 1.0 / a_position.w : 1.0;\n"
             "  vec2 ndc = (a_position.xy + 0.49609375 - q_Viewport.xy) / q_Viewport.zw * 2.0 - 1.0;\n"
             "  gl_Position = vec4(ndc * w, (2.0 * a_position.z - 1.0) * w, w);\n";
    } else {
        s += "  vec4 pos = vec4(a_position.xyz, 1.0);\n";
        // Without weights or indices one matrix does the work, so the blending loop is skipped.
        if (weights == 0 && !indexed) {
            s += "  P = (q_WorldView[0] * pos).xyz;\n  N = q_NormalMat[0] * a_normal;\n";
        } else {
            // The last matrix takes what the given weights leave.
            s += "  float wsum = 0.0;\n  vec4 acc = vec4(0.0);\n  vec3 nacc = vec3(0.0);\n";
            // Runs once more than there are weights. Two weights of 0.5 and 0.3 give three terms,
            // the last weighing 0.2. An indexed draw with no weights gets a single term of weight
            // 1.0 through its first index.
            for (int i = 0; i <= weights; ++i) {
                std::string w = i < weights ? "a_weights[" + std::to_string(i) + "]" : "(1.0 - wsum)";
                std::string m = indexed ? "q_WorldView[int(a_indices[" + std::to_string(i) + "])]"
                                        : "q_WorldView[" + std::to_string(i) + "]";
                // A palette index can exceed the four entries of q_NormalMat, so indexed draws
                // take the normal through the upper 3x3 of the world-view matrix itself.
                std::string n = indexed ? "mat3(" + m + ")" : "q_NormalMat[" + std::to_string(i) + "]";
                s += "  { float wi = " + w + ";\n    acc += wi * (" + m + " * pos);\n    nacc += wi * (" + n +
                     " * a_normal);\n";
                // The sum stops before the last term, which reads it to find its own share.
                if (i < weights) s += "    wsum += wi;\n";
                s += "  }\n";
            }
            s += "  P = acc.xyz;\n  N = nacc;\n";
        }
        // The zero test is needed because normalize of a zero vector is undefined in GLSL. Without
        // this state the normal keeps any scale from the matrices, and that scale carries into the
        // lighting.
        if (Bits(k, kVkNormalize, 1)) s += "  N = length(N) > 0.0 ? normalize(N) : N;\n";
        // The shift is twice 0.49609375 pixel because clip space spans two units across the
        // viewport: at width 640, 0.9921875 / 640 times 320 pixels is 0.49609375. It is multiplied
        // by clip.w so that it survives the perspective divide as a constant screen offset.
        s += "  vec4 clip = q_Proj * vec4(P, 1.0);\n"
             "  gl_Position = vec4(clip.x + clip.w * 0.9921875 / q_Viewport.z, -clip.y + clip.w * 0.9921875 / q_Viewport.w,\n"
             "                     2.0 * clip.z - clip.w, clip.w);\n";
    }
    s += "  gl_PointSize = q_PointSize;\n";
    if (lit) {
        const bool cv = Bits(k, kVkColorVertex, 1);
        std::string diff = MaterialSource(Bits(k, kVkDiffSrc, 2), cv, hasDiffuse, hasSpecular, "q_MatDiffuse");
        std::string spec = MaterialSource(Bits(k, kVkSpecSrc, 2), cv, hasDiffuse, hasSpecular, "q_MatSpecular");
        std::string amb = MaterialSource(Bits(k, kVkAmbSrc, 2), cv, hasDiffuse, hasSpecular, "q_MatAmbient");
        std::string emis = MaterialSource(Bits(k, kVkEmisSrc, 2), cv, hasDiffuse, hasSpecular, "q_MatEmissive");
        const bool specOn = Bits(k, kVkSpecularOn, 1);
        s += "  vec4 cd = " + diff + ";\n  vec4 cs = " + spec + ";\n  vec4 ca = " + amb + ";\n  vec4 ce = " + emis +
             ";\n";
        s += "  vec3 dsum = vec3(0.0), ssum = vec3(0.0), asum = vec3(0.0);\n";
        // Lighting happens in camera space with the viewer at the origin, so -P points to the eye.
        // Without a local viewer one fixed direction serves all vertices, which is also the
        // fallback for a vertex exactly at the eye.
        s += "  vec3 V = ";
        s += Bits(k, kVkLocalViewer, 1) ? "length(P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);\n"
                                        : "vec3(0.0, 0.0, -1.0);\n";
        for (int i = 0; i < kMaxLights; ++i) {
            if (!Bits(k, kVkLightOn + i, 1)) continue;
            std::string I = "[" + std::to_string(i) + "]";
            s += "  {\n    vec3 L; float att = 1.0;\n";
            // Beyond the range in w the light contributes nothing. Factors 1, 0 and 0.25 at
            // distance 2 give a denominator of 2 and an attenuation of 0.5. A vertex at the
            // light's own position gets a zero L, hence no diffuse or specular, and avoids
            // dividing by zero.
            if (Bits(k, kVkLightPoint + i, 1)) {
                s += "    vec3 d = q_LightPos" + I + ".xyz - P;\n    float dist = length(d);\n"
                     "    L = dist > 0.0 ? d / dist : vec3(0.0);\n"
                     "    float den = q_LightAtten" + I + ".x + q_LightAtten" + I + ".y * dist + q_LightAtten" + I +
                     ".z * dist * dist;\n"
                     "    att = dist > q_LightAtten" + I + ".w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n";
            } else {
                // Any type other than point is treated as directional: no attenuation, and the
                // direction is negated because L must point towards the light.
                s += "    L = -normalize(q_LightDir" + I + ".xyz);\n";
            }
            // The light's ambient part is added even to surfaces facing away; only the diffuse
            // part depends on the angle.
            s += "    float nl = dot(N, L);\n"
                 "    dsum += att * max(nl, 0.0) * q_LightDiffuse" + I + ".rgb;\n"
                 "    asum += att * q_LightAmbient" + I + ".rgb;\n";
            if (specOn) {
                // Surfaces turned away from the light get no highlight. A power of zero is handled
                // apart because pow(0, 0) is undefined in GLSL.
                s += "    if (nl > 0.0) {\n      vec3 H = normalize(V + L);\n"
                     "      float nh = max(dot(N, H), 0.0);\n"
                     "      ssum += att * (q_MatPower > 0.0 ? pow(nh, q_MatPower) : 1.0) * q_LightSpecular" + I +
                     ".rgb;\n    }\n";
            }
            s += "  }\n";
        }
        // Clamping per vertex, before interpolation, is part of the result: an overbright corner
        // fades from 1.0, not from its raw value. Alpha comes from the diffuse source alone and is
        // not affected by the lights.
        s += "  v_diffuse = vec4(clamp(ce.rgb + ca.rgb * (q_GlobalAmbient.rgb + asum) + cd.rgb * dsum, 0.0, 1.0), "
             "clamp(cd.a, 0.0, 1.0));\n";
        s += specOn ? "  v_specular = vec4(clamp(cs.rgb * ssum, 0.0, 1.0), clamp(cs.a, 0.0, 1.0));\n"
                    : "  v_specular = vec4(0.0);\n";
    } else {
        // Unlit: the vertex colours pass through (white and black when absent, set as constants).
        s += "  v_diffuse = a_diffuse;\n  v_specular = a_specular;\n";
    }
    for (int st = 0; st < kMaxStages; ++st) {
        std::uint64_t sk = Bits(k, st == 0 ? kVkStage0 : kVkStage1, 6);
        std::uint64_t mode = sk & 3, ttff = sk >> 3;
        // A two-component coordinate is extended to (u, v, 1, 0), so the third matrix column acts
        // as the 2D translation. The normal gets w = 1 and so takes its translation from the
        // fourth column.
        std::string in = mode == 2 ? "vec4(N, 1.0)" : mode == 1 ? "vec4(a_texcoord1, 1.0, 0.0)" : "vec4(a_texcoord0, 1.0, 0.0)";
        std::string out = "v_tex" + std::to_string(st);
        if (ttff != kTtffDisable) s += "  " + out + " = q_TexMat" + std::to_string(st) + " * " + in + ";\n";
        else s += "  " + out + " = " + in + ";\n";
    }
    s += "}\n";
    return s;
}

// Arguments that are neither texture nor diffuse read cur, the result of the stages so far. For
// stage 0 that is v_diffuse, the value cur starts with.
std::string StageArg(std::uint64_t arg, int st) {
    if (arg == kArgTexture) return "t" + std::to_string(st);
    if (arg == kArgDiffuse) return "v_diffuse";
    return "cur";
}

// The swizzle sw lets one function build both the colour and the alpha expression. The default
// case hands cur on unchanged.
std::string StageOp(std::uint64_t op, const std::string& a1, const std::string& a2, const char* sw) {
    switch (op) {
        case kOpSelectArg1: return a1 + sw;
        case kOpSelectArg2: return a2 + sw;
        case kOpModulate: return a1 + sw + " * " + a2 + sw;
        default: return std::string("cur") + sw;
    }
}

// Chains the stages through cur, then adds specular and applies the alpha test to the final alpha,
// in that order.
std::string FragmentSource(std::uint64_t k) {
    std::string s = "#version 330 core\n";
    s += FixedVaryings(false, Bits(k, kFkFlat, 1));
    s += "uniform sampler2D q_Stage0;\nuniform sampler2D q_Stage1;\nuniform int q_AlphaFunc;\nuniform float q_AlphaRef;\n"
         "out vec4 o_color;\n";
    s += "void main() {\n  vec4 cur = v_diffuse;\n";
    for (int st = 0; st < kMaxStages; ++st) {
        std::uint64_t sk = Bits(k, st == 0 ? kFkStage0 : kFkStage1, 14);
        std::uint64_t cop = sk & 7;
        // Stopping here is enough, since MakeFsKey marks the stages after a disabled one as
        // disabled too.
        if (cop == kOpDisable) break;
        std::string S = std::to_string(st);
        std::string c = StageOp(cop, StageArg((sk >> 3) & 3, st), StageArg((sk >> 5) & 3, st), ".rgb");
        std::uint64_t aop = (sk >> 7) & 7;
        // An alpha op left disabled under an enabled colour op passes the current alpha through.
        std::string a = StageOp(aop, StageArg((sk >> 10) & 3, st), StageArg((sk >> 12) & 3, st), ".a");
        if (Bits(k, st == 0 ? kFkWhite0 : kFkWhite1, 1))
            s += "  { vec4 t" + S + " = vec4(1.0);\n";
        else
            s += "  { vec4 t" + S + " = texture(q_Stage" + S + ", v_tex" + S + ".xy);\n";
        // Colour and alpha are assigned in one constructor, so the alpha expression still sees the
        // previous cur and not this stage's colour. The braces keep each sampled value local to
        // its stage.
        s += "    cur = vec4(" + c + ", " + a + "); }\n";
    }
    // Specular is added after texturing, so textures do not darken it, and alpha stays as it was.
    if (Bits(k, kFkSpecular, 1)) s += "  cur.rgb = min(cur.rgb + v_specular.rgb, vec3(1.0));\n";
    // Alpha is rounded to a whole number from 0 to 255 before comparing, so the equality tests are
    // exact and q_AlphaRef must use the same scale. An alpha of 0.5 becomes floor(128.0) = 128.
    // Function 0 skips the test, and values above 7 pass.
    s += "  if (q_AlphaFunc != 0) {\n"
         "    float a = floor(clamp(cur.a, 0.0, 1.0) * 255.0 + 0.5);\n"
         "    bool pass = q_AlphaFunc == 1 ? false : q_AlphaFunc == 2 ? a < q_AlphaRef : q_AlphaFunc == 3 ? a == q_AlphaRef :\n"
         "      q_AlphaFunc == 4 ? a <= q_AlphaRef : q_AlphaFunc == 5 ? a > q_AlphaRef : q_AlphaFunc == 6 ? a != q_AlphaRef :\n"
         "      q_AlphaFunc == 7 ? a >= q_AlphaRef : true;\n"
         "    if (!pass) discard;\n  }\n";
    s += "  o_color = cur;\n}\n";
    return s;
}

}  // namespace

// Returns the cached shader for the key or builds it on first use. A failure returns 0 and is not
// cached, so the next call with that key compiles again.
GLuint Device::Impl::FixedVertexShader(FixedVsKey key, std::string* error) {
    auto it = fixedVs.find(key.bits);
    if (it != fixedVs.end()) return it->second;
    GLuint sh = CompileShader(GL_VERTEX_SHADER, VertexSource(key.bits), error);
    if (sh) fixedVs[key.bits] = sh;
    return sh;
}

// Follows the same caching as FixedVertexShader, with its own map, since the two kinds of key can
// have equal bits.
GLuint Device::Impl::FixedFragmentShader(FixedFsKey key, std::string* error) {
    auto it = fixedFs.find(key.bits);
    if (it != fixedFs.end()) return it->second;
    GLuint sh = CompileShader(GL_FRAGMENT_SHADER, FragmentSource(key.bits), error);
    if (sh) fixedFs[key.bits] = sh;
    return sh;
}

// Links a vertex and a fragment shader once per pair and returns a pointer into programs, so the
// entry must stay there while the caller uses it. The result is null on failure.
LinkedProgram* Device::Impl::Link(GLuint vs, GLuint fs, std::string* error) {
    auto key = std::make_pair(vs, fs);
    auto it = programs.find(key);
    // A pair that failed before returns null here without touching error; the log is delivered
    // only by the first attempt.
    if (it != programs.end()) return it->second.program ? &it->second : nullptr;
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Attribute and output locations take effect only at link time, so they must be bound before
    // glLinkProgram.
    for (int i = 0; i < kAttrCount; ++i) glBindAttribLocation(p, static_cast<GLuint>(i), kAttribNames[i]);
    glBindFragDataLocation(p, 0, "o_color");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    LinkedProgram lp;
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string log(static_cast<std::size_t>(len > 0 ? len : 1), '\0');
        glGetProgramInfoLog(p, len, nullptr, log.data());
        if (error) *error = log.c_str();
        glDeleteProgram(p);
        programs[key] = lp;  // remembered as failed, so it is not linked again every draw
        return nullptr;
    }
    lp.program = p;
    // A uniform that the program lacks or that the linker removed yields -1. GL ignores uploads to
    // location -1, but the sampler setup below tests for it anyway.
    auto loc = [&](const char* n) { return glGetUniformLocation(p, n); };
    FixedUniforms& u = lp.u;
    u.worldView = loc("q_WorldView");
    u.normalMat = loc("q_NormalMat");
    u.proj = loc("q_Proj");
    u.viewport = loc("q_Viewport");
    u.texMat0 = loc("q_TexMat0");
    u.texMat1 = loc("q_TexMat1");
    u.pointSize = loc("q_PointSize");
    u.matDiffuse = loc("q_MatDiffuse");
    u.matAmbient = loc("q_MatAmbient");
    u.matSpecular = loc("q_MatSpecular");
    u.matEmissive = loc("q_MatEmissive");
    u.matPower = loc("q_MatPower");
    u.globalAmbient = loc("q_GlobalAmbient");
    u.lightPos = loc("q_LightPos");
    u.lightDir = loc("q_LightDir");
    u.lightDiffuse = loc("q_LightDiffuse");
    u.lightSpecular = loc("q_LightSpecular");
    u.lightAmbient = loc("q_LightAmbient");
    u.lightAtten = loc("q_LightAtten");
    u.stage0 = loc("q_Stage0");
    u.stage1 = loc("q_Stage1");
    u.alphaRef = loc("q_AlphaRef");
    u.alphaFunc = loc("q_AlphaFunc");
    GLint active = 0;
    glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &active);
    for (GLint i = 0; i < active; ++i) {
        char name[64];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        // GL reports arrays with a suffix, as in q_WorldView[0], so only the first 11 characters
        // are compared. The size is the active one, which can be smaller than the declared array
        // when the shader uses only its first elements.
        if (std::strncmp(name, "q_WorldView", 11) == 0) u.worldViewCount = size;
        if (std::strncmp(name, "q_NormalMat", 11) == 0) u.normalMatCount = size;
    }
    // glUniform1i writes to the current program, so this one must be bound first, and gl.program
    // is updated to keep the tracked binding true. Only a fresh link does this; a cached result
    // leaves the binding alone, so callers must still bind the program themselves.
    glUseProgram(p);
    gl.program = p;
    // Sampler units are fixed for the program's life, stage 0 on unit 0 and stage 1 on unit 1, so
    // this is done once per link.
    if (u.stage0 >= 0) glUniform1i(u.stage0, 0);
    if (u.stage1 >= 0) glUniform1i(u.stage1, 1);
    auto [pos, inserted] = programs.emplace(key, lp);
    (void)inserted;
    return &pos->second;
}

}  // namespace plat::gfx
