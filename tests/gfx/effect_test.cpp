// Effects: our file format, passes and named parameters, errors, nesting and separate binding.
#include <fstream>

#include "tests/gfx/gfx_fixture.h"

namespace gfxtest {
namespace {

// Compiles small effect texts on the test device, draws simple shapes with them and judges the
// result by pixels read back from the 64 x 64 target. Parameters are set by name, then a draw runs
// inside BeginEffect, BeginPass, EndPass and EndEffect, in that order. A stage that a pass leaves
// out comes from whatever is bound at the time: an enclosing effect's program or the fixed
// function. The tests share the projection set before each of them, which the fixed stage uses
// directly and most vertex programs receive as WVP. The last test draws nothing and checks error
// texts instead.
const char* kTwoPass = R"(@effect 1
// Two passes over the same triangle; the second is blended on top by the caller.
@param float4 Tint = 1 0 0 1
@param float Gain
@param matrix WVP
@param bool bTex
@technique Two
@pass P0 vertex=VS fragment=Solid
@pass P1 vertex=VS fragment=Scaled
@technique ScreenOnly
@pass P0 fragment=Solid
@common
vec4 Opaque(vec3 c) { return vec4(c, 1.0); }
@vertex VS
void main() { gl_Position = WVP * vec4(a_position.xyz, 1.0); }
@fragment Solid
void main() { o_color = Tint; }
@fragment Scaled
void main() { o_color = bTex ? Opaque(Tint.rgb * Gain) : vec4(0.0, 0.0, 1.0, 1.0); }
)";

// There is no vertex stage here, so when this is begun inside another effect's pass, that pass's
// vertex program keeps running.
const char* kInner = R"(@effect 1
@param float4 Color
@technique T
@pass P0 fragment=F
@fragment F
void main() { o_color = Color; }
)";

// The pixel positions probed in the tests depend on this projection together with the depth of the
// shapes, so a change to either one moves the expected edges.
class EffectTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // With a 45 degree field of view the visible half-height at depth z is z * 0.414. At z = 3
        // that is about 1.24, so one unit spans about 25.7 pixels on the 64-pixel target.
        dev->SetTransform(TS::Projection, MatrixPerspectiveFovLH(3.14159265f / 4, 1.0f, 0.1f, 100.0f));
        dev->Clear(clear::kTarget | clear::kDepth, 0xFF000000, 1.0f, 0);
    }
    // Projected, the top corners land near (6, 6) and (58, 6) and the tip near (32, 58), so pixel
    // (32, 30) is well inside. Vertices carry a position only, so any colour comes from the bound
    // stages. A failed assertion here leaves only this helper, and the calling test runs on.
    void Triangle() {
        struct P { float x, y, z; } t[3] = {{-1, 1, 3}, {1, 1, 3}, {0, -1, 3}};
        dev->SetVertexFormat(vf::kPosition);
        ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleList, 1, t, sizeof(P)));
    }
    // A fatal assertion needs a void function, so failure is only recorded here along with the
    // compile error; callers assert on the returned id where they cannot go on without it.
    EffectId Load(const char* text) {
        std::string error;
        EffectId fx = dev->CreateEffectFromText(text, "test.fx", &error);
        EXPECT_TRUE(fx) << error;
        return fx;
    }
};

TEST_F(EffectTest, TwoPassesWithNamedParameters) {
    EffectId fx = Load(kTwoPass);
    ASSERT_TRUE(fx);
    // No technique has been chosen yet, so the first one in the text is current.
    EXPECT_EQ(dev->GetTechniqueName(fx), "Two");
    ASSERT_TRUE(dev->SetMatrix(fx, "WVP", dev->GetTransform(TS::Projection)));
    ASSERT_TRUE(dev->SetVector(fx, "Tint", {0.2f, 0.1f, 0.0f, 1.0f}));
    ASSERT_TRUE(dev->SetFloat(fx, "Gain", 2.0f));
    ASSERT_TRUE(dev->SetBool(fx, "bTex", true));
    EXPECT_FALSE(dev->SetFloat(fx, "Missing", 1.0f));
    EXPECT_FALSE(dev->SetFloat(fx, "Tint", 1.0f));  // a float4, not a float
    // The return value is the number of passes in the current technique.
    ASSERT_EQ(dev->BeginEffect(fx), 2);
    ASSERT_TRUE(dev->BeginPass(fx, 0));
    Triangle();
    dev->EndPass(fx);
    // Source and destination factors of one make the second pass add to the first instead of
    // covering it.
    dev->SetRenderState(RS::AlphaBlendEnable, kTrue);
    dev->SetRenderState(RS::SrcBlend, kBlendOne);
    dev->SetRenderState(RS::DestBlend, kBlendOne);
    ASSERT_TRUE(dev->BeginPass(fx, 1));
    Triangle();
    dev->EndPass(fx);
    // Valid pass indices are 0 and 1; a refused index must still leave the effect open so that
    // EndEffect succeeds.
    EXPECT_FALSE(dev->BeginPass(fx, 2));
    ASSERT_TRUE(dev->EndEffect(fx));
    // Pass 0 writes Tint, 0.2 and 0.1 of 255, about 51 and 26. Pass 1 adds Tint times Gain, 0.4
    // and 0.2, about 102 and 51. The sum is 153 and 77.
    EXPECT_TRUE(Near(Pixel(32, 30), 51 + 102, 26 + 51, 0));
    // After End the fixed function draws again (white, unlit, no colour).
    dev->SetRenderState(RS::AlphaBlendEnable, kFalse);
    dev->SetTransform(TS::World, Matrix::Identity());
    Triangle();
    EXPECT_TRUE(Near(Pixel(32, 30), 255, 255, 255));
    // A changed parameter reaches the next draw.
    dev->SetVector(fx, "Tint", {0, 1, 0, 1});
    dev->BeginEffect(fx);
    dev->BeginPass(fx, 0);
    Triangle();
    dev->EndPass(fx);
    dev->EndEffect(fx);
    EXPECT_TRUE(Near(Pixel(32, 30), 0, 255, 0));
}

TEST_F(EffectTest, FragmentOnlyPassOnPretransformedQuadUsesTheFixedVertexStage) {
    EffectId fx = Load(kTwoPass);
    ASSERT_TRUE(dev->SetTechnique(fx, "ScreenOnly"));
    EXPECT_FALSE(dev->SetTechnique(fx, "Nope"));
    dev->SetVector(fx, "Tint", {0.0f, 0.0f, 1.0f, 1.0f});
    // One pass, not two, shows that the refused name left ScreenOnly selected.
    ASSERT_EQ(dev->BeginEffect(fx), 1);
    dev->BeginPass(fx, 0);
    // The quad's own colour is white, so blue pixels can only come from the fragment program's
    // Tint.
    ASSERT_TRUE(Quad(10, 10, 30, 20, 0xFFFFFFFF));
    dev->EndPass(fx);
    dev->EndEffect(fx);
    EXPECT_TRUE(Near(Pixel(10, 10), 0, 0, 255));
    EXPECT_TRUE(Near(Pixel(29, 19), 0, 0, 255));
    // The right edge at x = 30 is exclusive: column 29 is the last one filled.
    EXPECT_TRUE(Near(Pixel(30, 19), 0, 0, 0));
    EXPECT_TRUE(Near(Pixel(9, 10), 0, 0, 0));
}

// An effect begun inside another's pass binds only what its pass has; End gives the outer
// programs back; unbinding the vertex program in the middle hands it to the fixed function.
TEST_F(EffectTest, NestedEffectsAndSeparateBinding) {
    EffectId outer = Load(kTwoPass);
    EffectId inner = Load(kInner);
    ASSERT_TRUE(outer && inner);
    // The outer vertex program moves the triangle right (and the fixed one does not).
    dev->SetMatrix(outer, "WVP", MatrixMultiply(MatrixTranslation(1.0f, 0, 0), dev->GetTransform(TS::Projection)));
    dev->SetVector(outer, "Tint", {1, 0, 0, 1});
    dev->SetVector(inner, "Color", {0, 1, 0, 1});
    dev->BeginEffect(outer);
    dev->BeginPass(outer, 0);
    // The outer pass is still open here, and the inner pair must be closed before it.
    dev->BeginEffect(inner);
    dev->BeginPass(inner, 0);
    Triangle();  // outer vertex program, inner fragment program
    dev->EndPass(inner);
    dev->EndEffect(inner);
    // On row 30 the centred triangle covers roughly x 18 to 45 and the shifted one 44 to 71. Pixel
    // 47 is therefore lit only by the outer vertex program, and pixel 20 only by the fixed one.
    EXPECT_TRUE(Near(Pixel(47, 30), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(20, 30), 0, 0, 0));
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    Triangle();  // the outer pass again
    EXPECT_TRUE(Near(Pixel(47, 30), 255, 0, 0));
    dev->UnbindVertexProgram();
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    Triangle();  // fixed vertex stage (centred), outer fragment program
    EXPECT_TRUE(Near(Pixel(32, 30), 255, 0, 0));
    // Column 52 lies only in the shifted triangle, so black here shows that the outer vertex
    // program is gone.
    EXPECT_TRUE(Near(Pixel(52, 30), 0, 0, 0));
    dev->EndPass(outer);
    dev->EndEffect(outer);
    dev->Clear(clear::kTarget, 0xFF000000, 1.0f, 0);
    Triangle();
    EXPECT_TRUE(Near(Pixel(32, 30), 255, 255, 255));
}

// A vertex-only pass feeds the fixed fragment stage through the shared varyings.
TEST_F(EffectTest, VertexOnlyPassFeedsTheFixedFragmentStage) {
    EffectId fx = Load(R"(@effect 1
@param matrix WVP
@technique T
@pass P0 vertex=V
@vertex V
void main() { v_diffuse = vec4(0.0, 1.0, 0.5, 1.0); v_specular = vec4(0.0); v_tex0 = vec4(0.0); v_tex1 = vec4(0.0);
  gl_Position = WVP * vec4(a_position.xyz, 1.0); }
)");
    ASSERT_TRUE(fx);
    dev->SetMatrix(fx, "WVP", dev->GetTransform(TS::Projection));
    dev->BeginEffect(fx);
    dev->BeginPass(fx, 0);
    Triangle();
    dev->EndPass(fx);
    dev->EndEffect(fx);
    // The 0.5 in v_diffuse becomes 127.5 of 255, which the tolerance of Near absorbs.
    EXPECT_TRUE(Near(Pixel(32, 30), 0, 255, 128));
}

TEST_F(EffectTest, TextureAndMatrixArrayParameters) {
    EffectId fx = Load(R"(@effect 1
@param texture Tex1 point clamp
@param matrix[4] Bones
@technique T
@pass P0 vertex=V fragment=F
@vertex V
out vec2 uv;
void main() { uv = a_texcoord0; gl_Position = Bones[2] * vec4(a_position.xyz, 1.0); }
@fragment F
in vec2 uv;
void main() { o_color = texture(Tex1, uv); }
)");
    ASSERT_TRUE(fx);
    // Only element 2 projects the quad into view. The others push it 50 units aside, so an array
    // uploaded at the wrong offset or stride leaves the screen black.
    Matrix bones[4] = {MatrixTranslation(50, 0, 0), MatrixTranslation(50, 0, 0), dev->GetTransform(TS::Projection),
                       MatrixTranslation(50, 0, 0)};
    ASSERT_TRUE(dev->SetMatrixArray(fx, "Bones", bones, 4));
    TextureId tex = Texture2x2(0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF);
    ASSERT_TRUE(dev->SetEffectTexture(fx, "Tex1", tex));
    // At z = 2.4 the visible half-height is about 0.994, so the quad just overfills the target and
    // each of the four texels covers about one 32 x 32 quadrant.
    struct V { float x, y, z, u, v; } q[4] = {{-1, 1, 2.4f, 0, 0}, {1, 1, 2.4f, 1, 0}, {1, -1, 2.4f, 1, 1}, {-1, -1, 2.4f, 0, 1}};
    dev->SetVertexFormat(vf::kPosition | vf::kTex1);
    dev->BeginEffect(fx);
    dev->BeginPass(fx, 0);
    ASSERT_TRUE(dev->DrawPrimitiveUP(Primitive::TriangleFan, 2, q, sizeof(V)));
    dev->EndPass(fx);
    dev->EndEffect(fx);
    EXPECT_TRUE(Near(Pixel(20, 20), 255, 0, 0));
    EXPECT_TRUE(Near(Pixel(44, 20), 0, 255, 0));
    EXPECT_TRUE(Near(Pixel(20, 44), 0, 0, 255));
}

TEST_F(EffectTest, BrokenEffectsGiveTheirErrorText) {
    std::string error;
    // GLSL that does not compile: the compiler's text, with the line of the file.
    EXPECT_FALSE(dev->CreateEffectFromText("@effect 1\n@technique T\n@pass P fragment=F\n@fragment F\nvoid main() {\n"
                                           "  o_color = undeclared_thing;\n}\n",
                                           "broken.fx", &error));
    EXPECT_NE(error.find("broken.fx"), std::string::npos) << error;
    EXPECT_NE(error.find("fragment code F"), std::string::npos) << error;
    EXPECT_NE(error.find("undeclared_thing"), std::string::npos) << error;
    EXPECT_NE(error.find("6"), std::string::npos) << error;
    struct Case {
        const char* text;
        const char* says;
    };
    // The last four texts also have no technique, yet the expected message is about the bad line,
    // so that error has to be reported ahead of the missing technique.
    const Case cases[] = {
        {"@technique T\n", "@effect"},
        {"@effect 2\n@technique T\n", "version"},
        {"@effect 1\n", "no technique"},
        {"@effect 1\n@technique T\n", "no pass"},
        {"@effect 1\n@technique T\n@pass P vertex=Missing\n", "Missing"},
        {"@effect 1\n@param float3 X\n", "unknown parameter type"},
        {"@effect 1\n@param float X = 1 2\n", "wrong number"},
        {"@effect 1\nstray text\n", "outside"},
        {"@effect 1\n@bogus\n", "@bogus"},
    };
    for (const Case& c : cases) {
        // Cleared so that a message left by the previous case cannot satisfy this one.
        error.clear();
        EXPECT_FALSE(dev->CreateEffectFromText(c.text, "bad.fx", &error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
    }
    // Stages that do not link: the two sides of a varying disagree on its type.
    error.clear();
    EXPECT_FALSE(dev->CreateEffectFromText("@effect 1\n@technique T\n@pass P vertex=V fragment=F\n@vertex V\n"
                                           "out vec2 shared;\nvoid main() { shared = vec2(1.0); gl_Position = vec4(0.0); }\n"
                                           "@fragment F\nin vec3 shared;\nvoid main() { o_color = vec4(shared, 1.0); }\n",
                                           "link.fx", &error));
    EXPECT_NE(error.find("link.fx"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(dev->CreateEffectFromFile("/nonexistent/HLSL_3D.fx", &error));
    EXPECT_NE(error.find("/nonexistent/HLSL_3D.fx"), std::string::npos);
    // From a file that is fine.
    std::string path = ::testing::TempDir() + "gfx_inner.fx";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the device opens it.
    std::ofstream(path) << kInner;
    EXPECT_TRUE(dev->CreateEffectFromFile(path, &error)) << error;
}

}  // namespace
}  // namespace gfxtest
