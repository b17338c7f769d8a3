// Scene objects: an OBJECT places a model in the scene (position, Euler angles or a quaternion,
// scale, visible flag, the renderer's cull state and the collision state), and its ObjectMatrix
// beside it holds the rotation mode and the world matrix rebuilt every frame.
//
// Does: the object table (objects are never freed while the program runs; a deleted one is
// reused by the next ObjectCreate), the setters and the world matrices. Does not: draw or cull.
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/core/math3d.h"

// The scene holds at most this many objects (IDs 0..255).
inline constexpr int kObjectMax = 256;

struct OBJECT {
    std::uint8_t inUse = 0;
    std::int32_t id = -1;
    std::int32_t modelId = -1;
    std::uint8_t visible = 1;
    std::uint8_t cullTest = 0;
    std::uint8_t culled = 0;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 euler{0.0f, 0.0f, 0.0f};  // degrees: about Y, X and -Z
    Quat quaternion{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
    // Kept for the collision set-up and resolver.
    std::uint8_t collisionFlag = 0;
    Vec3 collisionVector{0.0f, 0.0f, 0.0f};
    std::int32_t collisionA = -1;
    std::int32_t collisionB = -1;
    std::uint8_t collisionC = 1;
    std::uint8_t collisionD = 0;
    float collisionValue = 0.0f;
    std::uint8_t collisionOn = 0;

    virtual ~OBJECT() = default;
    virtual void Hook0() {}
    virtual void Hook1() {}
};

struct ObjectMatrix {
    std::uint8_t rotationMode = 0;  // 0 Euler angles, 1 quaternion
    Matrix world{};
};

// The first object not in use, else a new one; reset to the start placement, Euler mode, and
// its model ID is its own ID. -1, with a log line, when all 256 IDs are in use.
int ObjectCreate();
int Object_Count();
OBJECT* Object_Get(int id);
ObjectMatrix* Object_GetMatrix(int id);
// Clears the in-use flag; the object keeps its placement and matrix. Null for no object.
OBJECT* Object_Delete(int id);
bool Object_SetPosition(OBJECT* o, float x, float y, float z);
bool Object_SetRotation(OBJECT* o, float x, float y, float z);  // Euler mode
bool Object_SetQuaternion(OBJECT* o, float x, float y, float z, float w);  // quaternion mode
bool Object_SetScale(OBJECT* o, float x, float y, float z);
bool Object_SetVisible(OBJECT* o, std::uint8_t visible);
void Object_UpdateMatrix(int id);
// Every object's world matrix, in ID order, in use or not.
void Object_UpdateAllMatrices();
// Frees every object (library shutdown).
void Object_FreeAll();
