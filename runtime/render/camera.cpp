// Camera, projection, placement, immediate 3D primitives and the back-buffer capture.
#include "runtime/render/camera.h"

#include <cmath>

#include "platform/base/path.h"
#include "platform/base/text.h"
#include "runtime/core/device.h"
#include "runtime/core/log.h"
#include "runtime/core/math3d.h"

namespace gfx = plat::gfx;

namespace {

// Has to describe the members of ImmediateVertex in the order Make fills them: position, normal,
// diffuse, specular, one texture coordinate pair.
constexpr std::uint32_t kFormat3D =
    gfx::vf::kPosition | gfx::vf::kNormal | gfx::vf::kDiffuse | gfx::vf::kSpecular | gfx::vf::kTex1;

ImmediateVertex Make(const Point3D& p) {
    // MakeColor takes alpha first, unlike the r, g, b, a order of Point3D. The 0 is the specular
    // colour.
    return ImmediateVertex{p.x, p.y, p.z, p.nx, p.ny, p.nz, gfx::MakeColor(p.a, p.r, p.g, p.b), 0u, p.u, p.v};
}

// Draws a single primitive, so `v` must hold as many vertices as that type needs: one for a point,
// two for a line.
void DrawUnlit(gfx::Primitive type, const ImmediateVertex* v) {
    gfx::Device* d = Lib_Device();
    if (!d) return;
    d->SetRenderState(gfx::RS::Lighting, gfx::kFalse);
    d->SetVertexFormat(kFormat3D);
    d->DrawPrimitiveUP(type, 1, v, sizeof(ImmediateVertex));
    d->SetRenderState(gfx::RS::Lighting, gfx::kTrue);
}

bool SaveCapture(const std::string& fileName, const gfx::Rect* rect) {
    gfx::Device* d = Lib_Device();
    if (!d) return false;
    const std::string path = plat::PathJoin(ZV.programFolder, fileName);
    std::string cp932;
    // The limit applies to the path's CP932 length, where a kanji takes 2 bytes instead of the 3
    // of UTF-8. A path that cannot be converted is measured by its UTF-8 length.
    const std::size_t bytes = plat::Utf8ToCp932(path, cp932) ? cp932.size() : path.size();
    if (bytes > kCapturePathLimit) {
        // Cut, it would name another file, or one without its extension.
        Log_Print("キャプチャのパスが長すぎます: %s", path.c_str());
        return false;
    }
    return d->SaveBackBufferBmp(path, rect);
}

}  // namespace

bool Render_LookAt(const float eye[3], const float target[3], const float up[3], gfx::Matrix& out) {
    const gfx::Vec3 e{eye[0], eye[1], eye[2]}, t{target[0], target[1], target[2]}, u{up[0], up[1], up[2]};
    const gfx::Vec3 dir{t.x - e.x, t.y - e.y, t.z - e.z};
    const float dirLength = gfx::Vec3Length(dir), upLength = gfx::Vec3Length(u);
    // Written as !(a > b) so that a NaN length, which fails every comparison, is refused as well.
    if (!(dirLength > 1e-6f) || !(upLength > 1e-6f)) return false;
    const float side = gfx::Vec3Length(gfx::Vec3Cross(u, dir));
    // The cross product's length is both lengths times the sine of the angle between them, so
    // scaling the limit by the lengths makes this a test of the angle alone. With a line of sight
    // 1000 long and a unit up, the side must exceed 0.001.
    if (!(side > 1e-6f * dirLength * upLength)) return false;
    out = gfx::MatrixLookAtLH(e, t, u);
    return true;
}

bool Render_UpdateViewMatrix() {
    gfx::Device* d = Lib_Device();
    gfx::Matrix view;
    if (!Render_LookAt(LibRegistry.eye, LibRegistry.target, LibRegistry.up, view)) return false;
    // The result tells whether the camera is usable; without a device it can still be true.
    if (d) d->SetTransform(gfx::TS::View, view);
    return true;
}

void Render_SetCameraEye(float x, float y, float z) {
    // The eye is stored even when the view cannot be rebuilt. Moving the eye onto the old target
    // keeps the former view, and setting a new target then builds one from both.
    LibRegistry.eye[0] = x, LibRegistry.eye[1] = y, LibRegistry.eye[2] = z;
    Render_UpdateViewMatrix();
}

void Render_SetCameraTarget(float x, float y, float z) {
    LibRegistry.target[0] = x, LibRegistry.target[1] = y, LibRegistry.target[2] = z;
    Render_UpdateViewMatrix();
}

float* Render_ProjectToScreen(float out[3], float x, float y, float z) {
    gfx::Device* d = Lib_Device();
    if (!d) {
        out[0] = out[1] = out[2] = 0.0f;
        return out;
    }
    const gfx::Matrix world = gfx::Matrix::Identity();
    d->SetTransform(gfx::TS::World, world);
    const gfx::Viewport vp = d->GetViewport();
    const float hw = vp.width * 0.5f, hh = vp.height * 0.5f;
    // Points are row vectors here, so the product reads from left to right: world, view,
    // projection.
    const gfx::Matrix m = gfx::MatrixMultiply(gfx::MatrixMultiply(world, d->GetTransform(gfx::TS::View)),
                                              d->GetTransform(gfx::TS::Projection));
    const gfx::Vec4 p = gfx::Vec3Transform(gfx::Vec3{x, y, z}, m);
    // Maps -1..1 to pixels, with y turned over because screen rows count downwards. In a 1280 x
    // 720 viewport, a quotient of 0.5 on both axes gives x = 1.5 x 640 = 960 and y = 0.5 x 360 =
    // 180.
    out[0] = (p.x / p.w + 1.0f) * hw;
    out[1] = (1.0f - p.y / p.w) * hh;
    out[2] = p.z;
    return out;
}

void World3DSet(float px, float py, float pz, float rx, float ry, float rz, float sx, float sy, float sz) {
    ::Matrix m;
    // Matrix_ComposeEulerDeg takes the turn about Y first, then X, then -Z. Hence ry and rx change
    // places, and the sign of rz is flipped to turn about +Z.
    Matrix_ComposeEulerDeg(m, px, py, pz, ry, rx, -rz, sx, sy, sz);
    gfx::Matrix world;
    // The runtime's Matrix and the device's are different types, so the elements are copied one by
    // one.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) world.m[r][c] = m.m[r][c];
    if (gfx::Device* d = Lib_Device()) d->SetTransform(gfx::TS::World, world);
}

void Render_DrawPoint3D(float x, float y, float z, int r, int g, int b, int a, float u, float v) {
    Point3D p;
    p.x = x, p.y = y, p.z = z, p.r = r, p.g = g, p.b = b, p.a = a, p.u = u, p.v = v;
    ImmediateVertex vert = Make(p);
    DrawUnlit(gfx::Primitive::PointList, &vert);
}

void Render_DrawLine3D(const Point3D& p1, const Point3D& p2) {
    Point3D a = p1, b = p2;
    // The normals are cleared on copies, as the caller's points are const; with lighting off they
    // do not affect the colour.
    a.nx = a.ny = a.nz = b.nx = b.ny = b.nz = 0.0f;
    ImmediateVertex v[2] = {Make(a), Make(b)};
    DrawUnlit(gfx::Primitive::LineList, v);
}

void Render_DrawTriangle3D(const Point3D& p1, const Point3D& p2, const Point3D& p3) {
    gfx::Device* d = Lib_Device();
    if (!d) return;
    ImmediateVertex v[3] = {Make(p1), Make(p2), Make(p3)};
    // Unlike DrawUnlit this leaves the lighting state alone, so the normals in the points count
    // when lighting is on.
    d->SetVertexFormat(kFormat3D);
    d->DrawPrimitiveUP(gfx::Primitive::TriangleList, 1, v, sizeof(ImmediateVertex));
}

void Render_DrawQuad3D(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& p4) {
    // Both halves share the diagonal from p1 to p3 and keep the same winding, provided that the
    // corners are given in order around the quad.
    Render_DrawTriangle3D(p1, p2, p3);
    Render_DrawTriangle3D(p1, p3, p4);
}

bool Render_SaveBackBuffer(const std::string& fileName) { return SaveCapture(fileName, nullptr); }

bool Render_SaveBackBufferRect(const std::string& fileName, int left, int top, int right, int bottom) {
    const gfx::Rect rect{left, top, right, bottom};
    return SaveCapture(fileName, &rect);
}
