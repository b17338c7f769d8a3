// The fixed-function emulation against the lighting formula, texture stages, coordinate
// generation, vertex blending, buffers and declarations.
#include <algorithm>
#include <cmath>

#include "tests/gfx/gfx_fixture.h"

namespace gfxtest {
namespace {

// Per-vertex lighting written from the formula: one point light, camera space = world space.
struct LightCase {
    Material material;
    Light light;
    // Packed 0xAARRGGBB; Reference reads the three colour bytes and ignores alpha.
    std::uint32_t globalAmbient;
    bool specular;
};

// The two parts are clamped separately because the device adds specular only after the texture
// stages. The caller adds them up and limits the sum to 1 again.
struct Lit {
    float r, g, b;  // diffuse + ambient + emissive, clamped
    float sr, sg, sb;  // specular, clamped
};

// Evaluates one vertex on the processor. n must have unit length, and the camera sits at the
// origin, so the direction to the eye is just -p. A null vertexDiffuse selects the material's
// diffuse colour. light.type is not looked at: the light is treated as a point at light.position.
Lit Reference(const LightCase& c, Vec3 p, Vec3 n, const Color4* vertexDiffuse) {
    Color4 d = vertexDiffuse ? *vertexDiffuse : c.material.diffuse;
    Vec3 L{c.light.position[0] - p.x, c.light.position[1] - p.y, c.light.position[2] - p.z};
    float dist = Vec3Length(L);
    L = Vec3Normalize(L);
    // Past the range the light contributes nothing at all, its ambient part included. Inside it
    // the three factors form the divisor: with attenuation0 = 1 and attenuation1 = 0.2, a point 3
    // units away gets 1 / 1.6 = 0.625.
    float att = dist > c.light.range ? 0.0f
                                     : 1.0f / (c.light.attenuation0 + c.light.attenuation1 * dist +
                                               c.light.attenuation2 * dist * dist);
    float nl = std::max(0.0f, Vec3Dot(n, L));
    float ga[3] = {((c.globalAmbient >> 16) & 255) / 255.0f, ((c.globalAmbient >> 8) & 255) / 255.0f,
                   (c.globalAmbient & 255) / 255.0f};
    float la[3] = {c.light.ambient.r, c.light.ambient.g, c.light.ambient.b};
    float ld[3] = {c.light.diffuse.r, c.light.diffuse.g, c.light.diffuse.b};
    float ls[3] = {c.light.specular.r, c.light.specular.g, c.light.specular.b};
    float md[3] = {d.r, d.g, d.b};
    float ma[3] = {c.material.ambient.r, c.material.ambient.g, c.material.ambient.b};
    float me[3] = {c.material.emissive.r, c.material.emissive.g, c.material.emissive.b};
    float ms[3] = {c.material.specular.r, c.material.specular.g, c.material.specular.b};
    float spec = 0.0f;
    // Without the nl test, a surface turned away from the light could still catch a highlight,
    // since the half vector can lie in front of it.
    if (c.specular && nl > 0.0f) {
        Vec3 v = Vec3Normalize({-p.x, -p.y, -p.z});
        Vec3 h = Vec3Normalize({v.x + L.x, v.y + L.y, v.z + L.z});
        spec = std::pow(std::max(0.0f, Vec3Dot(n, h)), c.material.power);
    }
    float out[6];
    for (int i = 0; i < 3; ++i) {
        // Emissive and global ambient stay outside the attenuation; the light's own ambient is
        // inside it but does not depend on the angle.
        out[i] = std::clamp(me[i] + ma[i] * (ga[i] + att * la[i]) + md[i] * att * nl * ld[i], 0.0f, 1.0f);
        out[3 + i] = std::clamp(ms[i] * att * spec * ls[i], 0.0f, 1.0f);
    }
    return {out[0], out[1], out[2], out[3], out[4], out[5]};
}

// Gives each test a camera at the origin looking down +z with a 45-degree view, and a black target
// with depth 1. As the view starts as identity, world and camera space agree until a test changes
// TS::View, so tests can place geometry and probe pixels with the same coordinates.
class PipelineTest : public DeviceTest {
protected:
    void SetUp() override {
        // Has to come first: the calls below already go through dev.
        DeviceTest::SetUp();
        dev->SetTransform(TS::Projection, MatrixPerspectiveFovLH(3.14159265f / 4, 1.0f, 0.1f, 100.0f));
        dev->SetTransform(TS::View, Matrix::Identity());
        dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    }
    // Pixel under a camera-space point.
    std::uint32_t PixelAt(Vec3 p) {
        // Reads the view and projection the device holds at the time of the call, so a test that
        // changes them after drawing would look at the wrong pixel. The world matrix is taken as
        // identity: p is where the point ends up, after any world transform.
        Vec3 s = Vec3Project(p, dev->GetViewport(), dev->GetTransform(TS::Projection), dev->GetTransform(TS::View),
                             Matrix::Identity());
        return Pixel(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
    }
};

// A small triangle around `c`, clockwise seen from the camera at the origin.
void SmallTriangle(Vec3 c, Vec3 n, std::uint32_t color, LitVertex out[3]) {
    const float s = 0.15f;
    // Top left, top right, bottom: this order is clockwise with y up, so the triangle faces the
    // camera and is not lost to back-face culling.
    Vec3 p[3] = {{c.x - s, c.y + s, c.z}, {c.x + s, c.y + s, c.z}, {c.x, c.y - s, c.z}};
    for (int i = 0; i < 3; ++i) out[i] = {p[i].x, p[i].y, p[i].z, n.x, n.y, n.z, color, 0.5f, 0.5f};
}

// Each case is a variation of one base setup, drawn as three small triangles and compared at the
// centroid with Reference evaluated at the three corners. Device state is set from the same
// LightCase that Reference reads, so a new case only has to fill in that struct.
TEST_F(PipelineTest, LitTriangleMatchesTheLightingFormula) {
    LightCase base;
    base.material.diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    base.material.ambient = {1, 1, 1, 1};
    base.material.power = 20.0f;
    base.light.type = LightType::Point;
    base.light.position[0] = 0.5f;
    base.light.position[1] = 1.0f;
    base.light.position[2] = 0.0f;
    base.light.diffuse = {1.0f, 0.9f, 0.7f, 0};
    base.light.range = 65000.0f;
    base.light.attenuation0 = 1.0f;
    base.globalAmbient = 0;
    base.specular = false;

    struct Case {
        const char* name;
        LightCase c;
        bool vertexColour;
    };
    std::vector<Case> cases;
    cases.push_back({"diffuse", base, false});
    LightCase amb = base;
    // Both ambient sources at once: red comes to 0.5 * (32 / 255 + 0.1) = 0.113 before diffuse is
    // added, with attenuation 1.
    amb.globalAmbient = MakeColor(0, 32, 48, 64);
    amb.light.ambient = {0.1f, 0.1f, 0.2f, 0};
    amb.material.ambient = {0.5f, 1.0f, 1.0f, 1};
    cases.push_back({"ambient", amb, false});
    LightCase spec = base;
    spec.specular = true;
    spec.light.specular = {1, 1, 1, 0};
    spec.material.specular = {0.6f, 0.6f, 0.6f, 1};
    // With the light at the eye, the half vector equals the direction to both, so the highlight
    // depends only on how far the normal tilts from it.
    spec.light.position[0] = 0.0f;
    spec.light.position[1] = 0.0f;
    cases.push_back({"specular", spec, false});
    LightCase att = base;
    att.light.attenuation1 = 0.2f;
    cases.push_back({"attenuation", att, false});
    LightCase range = base;
    range.light.range = 2.0f;  // the probe points are farther than this: ambient only
    range.globalAmbient = MakeColor(0, 40, 40, 40);
    // Every corner is at least 3 away, so diffuse drops out and 40 is expected in each channel,
    // whatever the normal.
    cases.push_back({"range", range, false});
    cases.push_back({"vertex colour as diffuse", base, true});

    const Vec3 centres[3] = {{-0.6f, 0.3f, 3.0f}, {0.4f, -0.5f, 3.0f}, {0.0f, 0.0f, 4.0f}};
    const Vec3 normals[3] = {Vec3Normalize({0.2f, 0.3f, -1.0f}), {0, 0, -1}, Vec3Normalize({-0.4f, 0.1f, -1.0f})};
    const std::uint32_t vcolor = MakeColor(255, 51, 204, 102);
    // The same colour as vcolor, in the form Reference takes; the two must be changed together.
    const Color4 vc{51 / 255.0f, 204 / 255.0f, 102 / 255.0f, 1};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases draw at the same places, so colour and depth left by the previous one must go.
        dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
        dev->SetRenderState(RS::Lighting, kTrue);
        dev->SetRenderState(RS::SpecularEnable, k.c.specular);
        dev->SetRenderState(RS::Ambient, k.c.globalAmbient);
        dev->SetMaterial(k.c.material);
        // Slot 1 is used while slot 0 is never enabled here, so the device has to go by the
        // enabled lights and not by the first slot.
        dev->SetLight(1, k.c.light);
        dev->LightEnable(1, true);
        // Without a diffuse component the material's diffuse is used.
        dev->SetVertexFormat(k.vertexColour ? kLitFormat : (vf::kPosition | vf::kNormal | vf::kTex1));
        for (int t = 0; t < 3; ++t) {
            LitVertex v[3];
            SmallTriangle(centres[t], normals[t], vcolor, v);
            if (k.vertexColour) {
                ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, v, sizeof(LitVertex)));
            } else {
                // The same corners without a colour. The layout must match position, normal and
                // one coordinate set: 8 floats, a stride of 32 bytes.
                struct PNT { float x, y, z, nx, ny, nz, u, v; } w[3];
                for (int i = 0; i < 3; ++i) w[i] = {v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz, 0, 0};
                ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, w, sizeof(PNT)));
            }
            // Gouraud: the centroid carries the mean of the three vertex results.
            float r = 0, g = 0, b = 0;
            for (int i = 0; i < 3; ++i) {
                Lit l = Reference(k.c, {v[i].x, v[i].y, v[i].z}, normals[t], k.vertexColour ? &vc : nullptr);
                r += (l.r + l.sr) / 3;
                g += (l.g + l.sg) / 3;
                b += (l.b + l.sb) / 3;
            }
            // The three corners share one depth, so perspective does not bend the interpolation
            // and the centroid gets exactly a third of each corner.
            Vec3 cen{(v[0].x + v[1].x + v[2].x) / 3, (v[0].y + v[1].y + v[2].y) / 3, centres[t].z};
            EXPECT_TRUE(Near(PixelAt(cen), int(std::min(r, 1.f) * 255 + 0.5f), int(std::min(g, 1.f) * 255 + 0.5f),
                             int(std::min(b, 1.f) * 255 + 0.5f), 4))
                << "triangle " << t;
        }
        dev->LightEnable(1, false);
    }
}

// Specular is added after the texture stages: a dark texture darkens the diffuse part only.
TEST_F(PipelineTest, SpecularAddsAfterTexturingAlsoUnlit) {
    TextureId grey = Texture2x2(0xFF404040, 0xFF404040, 0xFF404040, 0xFF404040);
    dev->SetTexture(0, grey);
    dev->SetRenderState(RS::SpecularEnable, kTrue);
    // Unlit vertices with a specular colour, as the immediate draws carry.
    struct V { float x, y, z, rhw; std::uint32_t diffuse, specular; float u, v; };
    V q[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0xFF305070, 0, 0}, {64, 0, 0, 1, 0xFFFFFFFF, 0xFF305070, 1, 0},
              {64, 64, 0, 1, 0xFFFFFFFF, 0xFF305070, 1, 1}, {0, 64, 0, 1, 0xFFFFFFFF, 0xFF305070, 0, 1}};
    dev->SetVertexFormat(vf::kPositionRhw | vf::kDiffuse | vf::kSpecular | vf::kTex1);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof(V)));
    // White times 0x40 is 0x40, then the specular is added, giving 0x70, 0x90 and 0xB0. Added
    // before the texture, it would be lost in the clamp at white and each channel would read 0x40.
    EXPECT_TRUE(Near(Pixel(20, 20), 0x40 + 0x30, 0x40 + 0x50, 0x40 + 0x70));
    dev->SetRenderState(RS::SpecularEnable, kFalse);
    dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof(V));
    EXPECT_TRUE(Near(Pixel(20, 20), 0x40, 0x40, 0x40));

    // Lit: the specular of the light lands on top of the texture-modulated diffuse.
    dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    Material m;
    m.diffuse = {1, 1, 1, 1};
    m.specular = {1, 1, 1, 1};
    m.power = 20;
    Light l;
    l.type = LightType::Directional;
    l.direction[0] = 0;
    l.direction[1] = 0;
    // The light travels along +z, straight onto normals that point to -z, so diffuse is full at
    // every corner.
    l.direction[2] = 1;
    l.diffuse = {1, 1, 1, 0};
    l.specular = {0.5f, 0.25f, 0.0f, 0};
    dev->SetMaterial(m);
    dev->SetLight(0, l);
    dev->LightEnable(0, true);
    dev->SetRenderState(RS::Lighting, kTrue);
    dev->SetRenderState(RS::SpecularEnable, kTrue);
    // 0x1D2-style vertices: the vertex specular is the specular material (colour source 2).
    struct W { float x, y, z, nx, ny, nz; std::uint32_t d, s; float u, v; };
    W t[3] = {{-0.3f, 0.3f, 2, 0, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, {0.3f, 0.3f, 2, 0, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0},
              {0, -0.3f, 2, 0, 0, -1, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1}};
    dev->SetVertexFormat(vf::kPosition | vf::kNormal | vf::kDiffuse | vf::kSpecular | vf::kTex1);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, t, sizeof(W)));
    // N.L = 1, the half vector is close to the normal near the centre: specular near (0.5, 0.25, 0).
    Rgba c = Split(PixelAt({0, 0.1f, 2}));
    // By the same half-vector formula as in Reference, the corner highlights are about 0.90, 0.90
    // and 0.95, so this point gets about 0.91: 0.91 * 0.5 * 255 = 116 on top of 0x40. The
    // tolerance of 12 around 120 covers that.
    EXPECT_NEAR(c.r, 0x40 + 120, 12);
    EXPECT_NEAR(c.g, 0x40 + 60, 12);
    EXPECT_NEAR(c.b, 0x40, 4);
    dev->SetTexture(0, {});
}

TEST_F(PipelineTest, TextureModulatesAndAnUnboundStageReadsWhite) {
    TextureId tex = Texture2x2(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
    dev->SetTexture(0, tex);
    ScreenTexVertex q[4] = {{0, 0, 0, 1, 0xFF808080, 0, 0}, {64, 0, 0, 1, 0xFF808080, 1, 0},
                            {64, 64, 0, 1, 0xFF808080, 1, 1}, {0, 64, 0, 1, 0xFF808080, 0, 1}};
    dev->SetVertexFormat(kScreenTexFormat);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]));
    EXPECT_TRUE(Near(Pixel(10, 10), 128, 0, 0));
    EXPECT_TRUE(Near(Pixel(50, 10), 0, 128, 0));
    EXPECT_TRUE(Near(Pixel(10, 50), 0, 0, 128));
    EXPECT_TRUE(Near(Pixel(50, 50), 128, 128, 128));
    dev->SetTexture(0, {});
    dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]);
    EXPECT_TRUE(Near(Pixel(10, 10), 128, 128, 128));
    // Stage 1 left disabled for alpha while it modulates colour: the alpha of stage 0 passes.
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(1, TSS::ColorOp, kOpModulate);
    dev->SetTextureStageState(1, TSS::ColorArg1, kArgTexture);
    dev->SetTextureStageState(1, TSS::ColorArg2, kArgCurrent);
    // All four texels are equal, so the coordinates stage 1 gets do not matter. Its alpha is a low
    // 0x10: if that reached the blender, the 64 expected below would shrink to about 4.
    TextureId half = Texture2x2(0x10808080, 0x10808080, 0x10808080, 0x10808080);
    dev->SetTexture(1, half);
    // Blending over black turns alpha into brightness, which is how a colour probe can show an
    // alpha value.
    dev->SetRenderState(RS::AlphaBlendEnable, kTrue);
    dev->SetRenderState(RS::SrcBlend, kBlendSrcAlpha);
    dev->SetRenderState(RS::DestBlend, kBlendInvSrcAlpha);
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]);
    EXPECT_TRUE(Near(Pixel(50, 50), 64, 64, 64));  // 0.5 x 0.5 x white, alpha 1 from stage 0
    // The same with stage 1 bound to nothing: reads white, colour unchanged.
    dev->SetTexture(1, {});
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]);
    EXPECT_TRUE(Near(Pixel(50, 50), 128, 128, 128));
}

TEST_F(PipelineTest, AMissingCoordinateSetReadsZero) {
    TextureId tex = Texture2x2(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
    dev->SetTexture(0, tex);
    Quad(0, 0, 64, 64, 0xFFFFFFFF);  // no coordinates: every pixel samples (0, 0)
    EXPECT_TRUE(Near(Pixel(50, 50), 255, 0, 0));
    // Stage 0 told to read set 1 of a vertex that has only set 0.
    dev->SetTextureStageState(0, TSS::TexCoordIndex, 1);
    // All corners hold 0.9, so with set 0 the whole quad would read the last texel, white. Red at
    // the probe shows that the absent set 1 was read as zeros; pointing the stage back to set 0
    // brings white.
    ScreenTexVertex q[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0.9f, 0.9f}, {64, 0, 0, 1, 0xFFFFFFFF, 0.9f, 0.9f},
                            {64, 64, 0, 1, 0xFFFFFFFF, 0.9f, 0.9f}, {0, 64, 0, 1, 0xFFFFFFFF, 0.9f, 0.9f}};
    dev->SetVertexFormat(kScreenTexFormat);
    dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]);
    EXPECT_TRUE(Near(Pixel(50, 50), 255, 0, 0));
    dev->SetTextureStageState(0, TSS::TexCoordIndex, 0);
    dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]);
    EXPECT_TRUE(Near(Pixel(50, 50), 255, 255, 255));
}

TEST_F(PipelineTest, DeviceDefaultStageSelectsTextureAlpha) {
    // The device's own default (before the renderer sets its states): colour modulates, alpha is the
    // texture's, which is 1 for an unbound stage.
    dev->SetTextureStageState(0, TSS::AlphaOp, kOpSelectArg1);
    dev->SetRenderState(RS::AlphaTestEnable, kTrue);
    dev->SetRenderState(RS::AlphaFunc, kCmpGreaterEqual);
    // The quad's own alpha is 10, below the limit, so its pixels would be rejected if vertex alpha
    // were used. The unbound stage's alpha of 1 counts as 255 and passes.
    dev->SetRenderState(RS::AlphaRef, 200);
    Quad(0, 0, 64, 64, MakeColor(10, 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(30, 30), 255, 0, 0));
}

TEST_F(PipelineTest, MinificationWithFilterNoneStillBlendsMipLevels) {
    // Level 0 red, level 1 blue: drawn at half size the two levels mix with a linear mip filter.
    TextureDesc d;
    d.width = 64;
    d.height = 64;
    TextureId t = dev->CreateTexture(d);
    ASSERT_EQ(dev->TextureLevelCount(t), 7);
    for (int level = 0; level < 7; ++level) {
        LockedRect r;
        ASSERT_TRUE(dev->LockRect(t, level, r));
        LevelDesc ld;
        dev->GetLevelDesc(t, level, ld);
        // pitch is in bytes, so the row is found on a byte pointer before the cast to 32-bit
        // pixels.
        for (int y = 0; y < ld.height; ++y)
            for (int x = 0; x < ld.width; ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(r.bits) + y * r.pitch)[x] =
                    level == 0 ? 0xFFFF0000 : 0xFF0000FF;
        ASSERT_TRUE(dev->UnlockRect(t, level));
    }
    dev->SetTexture(0, t);
    dev->SetSamplerState(0, SS::MinFilter, kFilterNone);
    dev->SetSamplerState(0, SS::MagFilter, kFilterNone);
    dev->SetSamplerState(0, SS::MipFilter, kFilterLinear);
    // 64 texels over 45 pixels is a ratio of 1.42, whose base-2 logarithm is about 0.51: halfway
    // between levels 0 and 1, so red and blue are both present in similar amounts.
    ScreenTexVertex q[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {45, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                            {45, 45, 0, 1, 0xFFFFFFFF, 1, 1}, {0, 45, 0, 1, 0xFFFFFFFF, 0, 1}};
    dev->SetVertexFormat(kScreenTexFormat);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]));
    Rgba c = Split(Pixel(20, 20));
    EXPECT_GT(c.r, 40);
    EXPECT_GT(c.b, 40);
    dev->SetSamplerState(0, SS::MipFilter, kFilterNone);
    dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof q[0]);
    EXPECT_TRUE(Near(Pixel(20, 20), 255, 0, 0));
}

// Camera-space normals through a texture matrix pick texels by direction (the toon ramp's set-up).
TEST_F(PipelineTest, CameraSpaceNormalCoordinatesThroughTheTextureMatrix) {
    TextureId tex = Texture2x2(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00);
    dev->SetTexture(0, tex);
    dev->SetTextureStageState(0, TSS::TexCoordIndex, kTciCameraSpaceNormal);
    dev->SetTextureStageState(0, TSS::TextureTransformFlags, kTtffCount2);
    // Maps a normal's -1..1 to 0..1 and flips y, because v runs down while camera y runs up.
    dev->SetTransform(TS::Texture0, MatrixMultiply(MatrixScaling(0.5f, -0.5f, 1), MatrixTranslation(0.5f, 0.5f, 0)));
    // The view turns the world: camera-space normals differ from the world ones.
    Matrix view = MatrixRotationY(3.14159265f / 2);  // world +z becomes camera -x... checked below
    dev->SetTransform(TS::View, view);
    struct PN { float x, y, z, nx, ny, nz; };
    // Takes centre and normal in camera space and undoes the view to get the vertices, so what the
    // device computes must come back to cameraNormal. If the device used the world normal instead,
    // nx would be 0.196 for all three triangles, u about 0.6, and the first would read the right
    // column.
    auto draw = [&](Vec3 cameraCentre, Vec3 cameraNormal) {
        Matrix inv;
        MatrixInverse(view, inv);
        Vec3 n = Vec3TransformNormal(cameraNormal, inv);  // world normal that becomes `cameraNormal`
        PN v[3];
        const float s = 0.2f;
        Vec3 c[3] = {{cameraCentre.x - s, cameraCentre.y + s, cameraCentre.z},
                     {cameraCentre.x + s, cameraCentre.y + s, cameraCentre.z},
                     {cameraCentre.x, cameraCentre.y - s, cameraCentre.z}};
        for (int i = 0; i < 3; ++i) {
            Vec3 w = Vec3TransformCoord(c[i], inv);
            v[i] = {w.x, w.y, w.z, n.x, n.y, n.z};
        }
        dev->SetVertexFormat(vf::kPosition | vf::kNormal);
        ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, v, sizeof(PN)));
    };
    // u = 0.5 nx + 0.5, v = -0.5 ny + 0.5: up-left normals read texel (0, 0), down-right (1, 1).
    draw({-0.5f, 0.3f, 3}, Vec3Normalize({-0.8f, 0.6f, -0.2f}));
    draw({0.5f, -0.3f, 3}, Vec3Normalize({0.8f, -0.6f, -0.2f}));
    draw({0.5f, 0.5f, 3}, Vec3Normalize({0.8f, 0.6f, -0.2f}));
    dev->SetTransform(TS::View, Matrix::Identity());
    auto at = [&](Vec3 p) {
        Vec3 s = Vec3Project(p, dev->GetViewport(), dev->GetTransform(TS::Projection), Matrix::Identity(), Matrix::Identity());
        return Pixel(static_cast<int>(std::lround(s.x)), static_cast<int>(std::lround(s.y)));
    };
    EXPECT_TRUE(Near(at({-0.5f, 0.25f, 3}), 255, 0, 0, 0));
    EXPECT_TRUE(Near(at({0.5f, -0.35f, 3}), 255, 255, 0, 0));
    EXPECT_TRUE(Near(at({0.5f, 0.45f, 3}), 0, 255, 0, 0));
}

// The same mesh blended by two world matrices on the device and on the processor.
TEST_F(PipelineTest, VertexBlendingWithTwoWorldMatricesMatchesTheCpu) {
    Matrix w0 = MatrixTranslation(-0.5f, 0, 3);
    Matrix w1 = MatrixMultiply(MatrixRotationZ(0.6f), MatrixTranslation(0.7f, 0.2f, 4));
    // The one stored weight belongs to the first matrix; the second gets the remainder, 1 - w.
    // Member order has to follow the vertex format: position, weight, normal, colour, coordinates.
    struct BV { float x, y, z, w; float nx, ny, nz; std::uint32_t c; float u, v; };
    struct PV { float x, y, z, nx, ny, nz; std::uint32_t c; float u, v; };
    std::vector<BV> mesh;
    const float ws[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            float x0 = -0.6f + i * 0.3f, y0 = -0.6f + j * 0.3f;
            // The corner weights are picked at different steps through ws, so corners of one
            // triangle follow the two matrices to different degrees and the triangles are really
            // deformed.
            BV a{x0, y0, 0, ws[(i + j) % 4], 0, 0, -1, 0xFFFFFFFF, 0, 0};
            BV b{x0 + 0.28f, y0, 0, ws[(i + j + 1) % 4], 0, 0, -1, 0xFFFFFFFF, 0, 0};
            BV c{x0, y0 + 0.28f, 0, ws[(i + 2 * j) % 4], 0, 0, -1, 0xFFFFFFFF, 0, 0};
            // Clockwise on screen (y up in the world): a, c, b.
            mesh.push_back(a);
            mesh.push_back(c);
            mesh.push_back(b);
        }
    // Blending may turn a triangle over; with culling off, facing plays no part in the comparison.
    dev->SetRenderState(RS::CullMode, kCullNone);
    dev->SetTransform(TS::World, w0);
    dev->SetTransform(WorldMatrix(1), w1);
    dev->SetRenderState(RS::VertexBlend, kBlend1Weights);
    dev->SetVertexFormat(vf::kPosition | vf::kWeights1 | vf::kNormal | vf::kDiffuse | vf::kTex1);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, static_cast<std::uint32_t>(mesh.size() / 3), mesh.data(), sizeof(BV)));
    // Must be copied before the Clear below, as the reference is drawn to the same target.
    plat::Bitmap32 gpu = Frame();
    std::vector<PV> cpu;
    for (const BV& v : mesh) {
        // Each vertex goes through both matrices and the results are mixed by w: the origin with w
        // = 0.3 lands at x = 0.3 * -0.5 + 0.7 * 0.7 = 0.34 and z = 0.3 * 3 + 0.7 * 4 = 3.7.
        Vec3 a = Vec3TransformCoord({v.x, v.y, v.z}, w0), b = Vec3TransformCoord({v.x, v.y, v.z}, w1);
        cpu.push_back({v.w * a.x + (1 - v.w) * b.x, v.w * a.y + (1 - v.w) * b.y, v.w * a.z + (1 - v.w) * b.z, 0, 0, -1,
                       0xFFFFFFFF, 0, 0});
    }
    dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    dev->SetRenderState(RS::VertexBlend, kBlendDisable);
    // The vertices in cpu are already in world space; leaving w0 set would move them twice.
    dev->SetTransform(TS::World, Matrix::Identity());
    dev->SetVertexFormat(kLitFormat);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, static_cast<std::uint32_t>(cpu.size() / 3), cpu.data(), sizeof(PV)));
    plat::Bitmap32 ref = Frame();
    int covered = 0, differ = 0;
    for (std::size_t i = 0; i < ref.pixels.size(); ++i) {
        covered += (ref.pixels[i] & 0xFFFFFF) != 0;
        differ += (ref.pixels[i] & 0xFFFFFF) != (gpu.pixels[i] & 0xFFFFFF);
    }
    // Guards against two empty frames agreeing with each other.
    EXPECT_GT(covered, 200);
    EXPECT_LE(differ, covered / 50 + 2);  // edges may round differently, nothing more
}

// Each vertex names its own matrices by index, with weight w for the first and 1 - w for the
// second. The unused indices are 0, and matrix 0 moves things 100 aside, so a vertex that wrongly
// picks it leaves the view.
TEST_F(PipelineTest, IndexedBlendingReadsThePaletteByBoneIndex) {
    dev->SetTransform(WorldMatrix(0), MatrixTranslation(100, 0, 0));  // must not be used
    dev->SetTransform(WorldMatrix(5), MatrixTranslation(-0.4f, 0, 3));
    dev->SetTransform(WorldMatrix(7), MatrixTranslation(0.4f, 0, 3));
    struct V { float x, y, z, w; std::uint8_t idx[4]; std::uint32_t c; float u, v; };
    auto tri = [](std::uint8_t b0, std::uint8_t b1, float w, std::uint32_t col, V out[3]) {
        const float p[3][2] = {{-0.2f, 0.2f}, {0.2f, 0.2f}, {0, -0.2f}};
        for (int i = 0; i < 3; ++i) out[i] = {p[i][0], p[i][1], 0, w, {b0, b1, 0, 0}, col, 0, 0};
    };
    V a[3], b[3];
    tri(5, 7, 1.0f, 0xFFFF0000, a);  // all on bone 5
    tri(5, 7, 0.0f, 0xFF00FF00, b);  // all on bone 7
    dev->SetRenderState(RS::IndexedVertexBlendEnable, kTrue);
    dev->SetRenderState(RS::VertexBlend, kBlend1Weights);
    dev->SetVertexFormat(vf::kPosition | vf::kWeights1 | vf::kBoneIndices | vf::kDiffuse | vf::kTex1);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, a, sizeof(V)));
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, b, sizeof(V)));
    EXPECT_TRUE(Near(PixelAt({-0.4f, 0.05f, 3}), 255, 0, 0));
    EXPECT_TRUE(Near(PixelAt({0.4f, 0.05f, 3}), 0, 255, 0));
}

TEST_F(PipelineTest, BuffersDrawIndexedWith16And32BitIndicesAndFans) {
    struct V { float x, y, z, rhw; std::uint32_t c; };
    // Vertices 0 to 3 are a red square at the top left, 4 to 7 a green one further down right, so
    // the colour of a probe tells which half was drawn.
    VertexBufferId vb = dev->CreateVertexBuffer(8 * sizeof(V));
    ASSERT_TRUE(vb);
    V* v = static_cast<V*>(dev->LockVertexBuffer(vb, 0, 0));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(dev->LockVertexBuffer(vb, 0, 0), nullptr);  // already locked
    const V quad[8] = {{0, 0, 0, 1, 0xFFFF0000}, {32, 0, 0, 1, 0xFFFF0000}, {32, 32, 0, 1, 0xFFFF0000}, {0, 32, 0, 1, 0xFFFF0000},
                       {32, 32, 0, 1, 0xFF00FF00}, {64, 32, 0, 1, 0xFF00FF00}, {64, 64, 0, 1, 0xFF00FF00}, {32, 64, 0, 1, 0xFF00FF00}};
    std::copy(quad, quad + 8, v);
    // Drawing while locked is refused.
    dev->SetStreamSource(vb, 0, sizeof(V));
    dev->SetVertexFormat(kScreenFormat);
    EXPECT_FALSE(dev->DrawPrimitive(Primitive::TriangleFan, 0, 2));
    ASSERT_TRUE(dev->UnlockVertexBuffer(vb));
    ASSERT_TRUE(dev->DrawPrimitive(Primitive::TriangleFan, 0, 2));
    EXPECT_TRUE(Near(Pixel(10, 10), 255, 0, 0));
    IndexBufferId ib16 = dev->CreateIndexBuffer(6 * 2, IndexFormat::Index16);
    auto* i16 = static_cast<std::uint16_t*>(dev->LockIndexBuffer(ib16, 0, 0));
    const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    std::copy(idx, idx + 6, i16);
    dev->UnlockIndexBuffer(ib16);
    dev->SetIndices(ib16);
    // The base of 4 is added to each index, so 0 to 3 fetch the green vertices 4 to 7.
    ASSERT_TRUE(dev->DrawIndexedPrimitive(Primitive::TriangleList, 4, 0, 4, 0, 2));
    EXPECT_TRUE(Near(Pixel(50, 50), 0, 255, 0));
    // 32-bit indices, drawn from user memory and from a buffer.
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    const std::uint32_t idx32[6] = {4, 5, 6, 4, 6, 7};
    ASSERT_TRUE(dev->DrawIndexedPrimitiveUP(Primitive::TriangleList, 0, 8, 2, idx32, IndexFormat::Index32, quad, sizeof(V)));
    EXPECT_TRUE(Near(Pixel(50, 50), 0, 255, 0));
    IndexBufferId ib32 = dev->CreateIndexBuffer(6 * 4, IndexFormat::Index32);
    std::copy(idx32, idx32 + 6, static_cast<std::uint32_t*>(dev->LockIndexBuffer(ib32, 0, 0)));
    dev->UnlockIndexBuffer(ib32);
    dev->SetIndices(ib32);
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    ASSERT_TRUE(dev->DrawIndexedPrimitive(Primitive::TriangleList, 0, 0, 8, 0, 2));
    EXPECT_TRUE(Near(Pixel(50, 50), 0, 255, 0));
    // An index past the vertices, or a range past the index buffer, is refused.
    EXPECT_FALSE(dev->DrawIndexedPrimitive(Primitive::TriangleList, 4, 0, 4, 0, 2));
    // Starting at index 3, two triangles need entries 3 to 8, and the buffer holds 6.
    EXPECT_FALSE(dev->DrawIndexedPrimitive(Primitive::TriangleList, 0, 0, 8, 3, 2));
    const std::uint16_t far[3] = {0, 1, 9};
    EXPECT_FALSE(dev->DrawIndexedPrimitiveUP(Primitive::TriangleList, 0, 8, 1, far, IndexFormat::Index16, quad, sizeof(V)));
    // A strip from user memory.
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    const V strip[4] = {{0, 40, 0, 1, 0xFF0000FF}, {20, 40, 0, 1, 0xFF0000FF}, {0, 60, 0, 1, 0xFF0000FF}, {20, 60, 0, 1, 0xFF0000FF}};
    dev->SetRenderState(RS::CullMode, kCullNone);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleStrip, 2, strip, sizeof(V)));
    EXPECT_TRUE(Near(Pixel(5, 55), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(15, 45), 0, 0, 255));
    // A destroyed buffer's handle is stale: the draw is skipped.
    dev->DestroyVertexBuffer(vb);
    EXPECT_FALSE(dev->DrawPrimitive(Primitive::TriangleFan, 0, 2));
    EXPECT_EQ(dev->LockVertexBuffer(vb, 0, 0), nullptr);
}

TEST_F(PipelineTest, DeclarationWithTangentFeedsAnEffectAndTheFixedStage) {
    // Offsets follow struct V below: three Float3 members at 0, 12 and 24, coordinates at 36, 44
    // bytes in all.
    const VertexElement el[4] = {{0, DeclType::Float3, DeclUsage::Position, 0}, {12, DeclType::Float3, DeclUsage::Normal, 0},
                                 {24, DeclType::Float3, DeclUsage::Tangent, 0}, {36, DeclType::Float2, DeclUsage::TexCoord, 0}};
    DeclarationId decl = dev->CreateVertexDeclaration(el, 4);
    ASSERT_TRUE(decl);
    std::string error;
    // The text declares neither a_position, a_tangent nor o_color; CreateEffectFromText has to
    // supply them.
    EffectId fx = dev->CreateEffectFromText(R"(@effect 1
@param matrix mWVP
@technique BumpMapDraw
@pass P0 vertex=VS fragment=FS
@vertex VS
out vec3 tangent;
void main() { tangent = a_tangent; gl_Position = mWVP * vec4(a_position.xyz, 1.0); }
@fragment FS
in vec3 tangent;
void main() { o_color = vec4(tangent, 1.0); }
)", "bump", &error);
    ASSERT_TRUE(fx) << error;
    // The effect does its own transform, so world and projection are multiplied here; the view is
    // identity and can be left out.
    Matrix wvp = MatrixMultiply(MatrixTranslation(0, 0, 3), dev->GetTransform(TS::Projection));
    ASSERT_TRUE(dev->SetMatrix(fx, "mWVP", wvp));
    struct V { float p[3], n[3], t[3], uv[2]; };
    V tri[3] = {{{-1, 1, 0}, {0, 0, -1}, {1, 0.5f, 0}, {0, 0}}, {{1, 1, 0}, {0, 0, -1}, {1, 0.5f, 0}, {1, 0}},
                {{0, -1, 0}, {0, 0, -1}, {1, 0.5f, 0}, {0, 1}}};
    dev->SetVertexDeclaration(decl);
    ASSERT_EQ(dev->BeginEffect(fx), 1);
    ASSERT_TRUE(dev->BeginPass(fx, 0));
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, tri, sizeof(V)));
    dev->EndPass(fx);
    dev->EndEffect(fx);
    EXPECT_TRUE(Near(PixelAt({0, 0.2f, 3}), 255, 128, 0));
    // The same declaration through the fixed stage: unlit, no colour -> white.
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    // Without this the triangle would lie at z = 0, on the camera's side of the near plane at 0.1.
    dev->SetTransform(TS::World, MatrixTranslation(0, 0, 3));
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, tri, sizeof(V)));
    EXPECT_TRUE(Near(PixelAt({0, 0.2f, 3}), 255, 255, 255));
    const VertexElement twice[2] = {{0, DeclType::Float3, DeclUsage::Position, 0}, {12, DeclType::Float3, DeclUsage::Position, 0}};
    // Two elements with the same usage and index are ambiguous, so no declaration is made.
    EXPECT_FALSE(dev->CreateVertexDeclaration(twice, 2, &error));
}

TEST_F(PipelineTest, ProgramsAreCachedPerStateKey) {
    auto draw = [&] { Quad(0, 0, 10, 10, 0xFFFFFFFF); };
    draw();
    // Taken after a first draw, which may have to build the program.
    int n = dev->FixedProgramCount();
    for (int i = 0; i < 20; ++i) draw();
    EXPECT_EQ(dev->FixedProgramCount(), n);
    // Flat shading needs a different program, so the count goes up; switching back finds the old
    // one still cached, and the count stays.
    dev->SetRenderState(RS::ShadeMode, kShadeFlat);
    draw();
    EXPECT_GT(dev->FixedProgramCount(), n);
    int m = dev->FixedProgramCount();
    dev->SetRenderState(RS::ShadeMode, kShadeGouraud);
    draw();
    EXPECT_EQ(dev->FixedProgramCount(), m);
}

}  // namespace
}  // namespace gfxtest
