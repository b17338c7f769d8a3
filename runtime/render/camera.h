// The camera and view transform, the projection of a world point to screen pixels, the world
// transform from a placement, immediate 3D points, lines, triangles and quads, and the capture of
// the back buffer into a BMP file.
//
// Does: store the camera in LibRegistry and build the view transform from it at once; read the
// device's transforms and viewport back where a result depends on them.
// Does not: set the projection (its callers do) or the light (scene_render.h).
#pragma once

#include <string>

#include "runtime/core/lib_core.h"

// Store the camera's eye or target (LibRegistry) and rebuild the view transform.
void Render_SetCameraEye(float x, float y, float z);
void Render_SetCameraTarget(float x, float y, float z);
// View transform := look-at of eye, target and up. When that has no direction (eye at the target,
// or up along the line of sight) the previous view transform stays and the result is false.
bool Render_UpdateViewMatrix();
// A look-at of these, or false when it would be degenerate.
bool Render_LookAt(const float eye[3], const float target[3], const float up[3], plat::gfx::Matrix& out);

// Screen position of a world point through the device's view and projection, the viewport's size
// and none of its offset; z is the projected depth before the division by w. Sets the world
// transform to the identity.
float* Render_ProjectToScreen(float out[3], float x, float y, float z);

// World transform := the placement's matrix (angles in degrees; z turns the other way).
void World3DSet(float px, float py, float pz, float rx, float ry, float rz, float sx, float sy, float sz);

// One 3D vertex as callers give it; colours 0..255, low 8 bits used.
struct Point3D {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    int r = 255, g = 255, b = 255, a = 255;
    float u = 0, v = 0;
};
// Points and lines are drawn unlit and leave lighting on; triangles use the current lighting.
void Render_DrawPoint3D(float x, float y, float z, int r, int g, int b, int a, float u, float v);
void Render_DrawLine3D(const Point3D& p1, const Point3D& p2);
void Render_DrawTriangle3D(const Point3D& p1, const Point3D& p2, const Point3D& p3);
// (first, second, third) then (first, third, fourth).
void Render_DrawQuad3D(const Point3D& p1, const Point3D& p2, const Point3D& p3, const Point3D& p4);

// Writes the back buffer (or a rectangle of it) as a BMP file named relative to the program
// folder. False, nothing written, when the path does not fit the 255-byte path the files were
// named with (it is refused, never cut), or the device cannot write it.
bool Render_SaveBackBuffer(const std::string& fileName);
bool Render_SaveBackBufferRect(const std::string& fileName, int left, int top, int right, int bottom);
inline constexpr std::size_t kCapturePathLimit = 255;
