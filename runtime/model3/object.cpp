/*
 * Keeps the scene's objects in LibRegistry, where an object's ID is its index both in the object
 * table and in the matrix array beside it. ObjectCreate hands out a slot, the setters store
 * placement and rotation mode, and Object_UpdateMatrix turns those into the world matrix. A setter
 * does not rebuild the matrix, so it stays at its former value until the next update. Deleting
 * lowers a flag and leaves the slot in place, which keeps the other IDs stable.
 */
#include "runtime/model3/object.h"

#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"

int ObjectCreate() {
    auto& table = LibRegistry.objects;
    int id = -1;
    // The lowest free ID wins: with 0 to 4 in use and 2 deleted, the next object is 2 again.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i]->inUse) {
            id = static_cast<int>(i);
            break;
        }
    }
    if (id < 0) {
        if (static_cast<int>(table.size()) >= kObjectMax) {
            Log_Print("*** エラー *** オブジェクトは %d 個までです。", kObjectMax);
            return -1;
        }
        // The table holds pointers, so its growth does not move the objects and an OBJECT* taken
        // earlier stays good.
        table.push_back(std::make_unique<OBJECT>());
        id = static_cast<int>(table.size()) - 1;
        // Made just for a new slot; a reused one still has the matrix record from its first
        // creation.
        LibRegistry.objectMatrices[static_cast<std::size_t>(id)] = std::make_unique<ObjectMatrix>();
    }
    OBJECT& o = *table[static_cast<std::size_t>(id)];
    o.inUse = 1;
    o.visible = 1;
    o.id = id;
    o.modelId = id;
    o.position = {0.0f, 0.0f, 0.0f};
    o.euler = {0.0f, 0.0f, 0.0f};
    o.quaternion = {0.0f, 0.0f, 0.0f, 1.0f};
    o.scale = {1.0f, 1.0f, 1.0f};
    // Callers that write the Euler fields directly expect them to count.
    LibRegistry.objectMatrices[static_cast<std::size_t>(id)]->rotationMode = 0;
    return id;
}

// Counts slots, deleted objects included, so it serves as the upper bound for IDs and not as the
// number in use.
int Object_Count() { return static_cast<int>(LibRegistry.objects.size()); }

// Returns deleted objects too; a caller that cares has to test inUse.
OBJECT* Object_Get(int id) {
    if (id < 0 || id >= Object_Count()) return nullptr;
    return LibRegistry.objects[static_cast<std::size_t>(id)].get();
}

ObjectMatrix* Object_GetMatrix(int id) {
    // The bound is the fixed size of the matrix array, so an ID that has no object yet passes it
    // and yields null.
    if (id < 0 || id >= kObjectMax) return nullptr;
    return LibRegistry.objectMatrices[static_cast<std::size_t>(id)].get();
}

OBJECT* Object_Delete(int id) {
    OBJECT* o = Object_Get(id);
    if (o) o->inUse = 0;
    return o;
}

bool Object_SetPosition(OBJECT* o, float x, float y, float z) {
    if (!o) return false;
    o->position = {x, y, z};
    return true;
}

bool Object_SetRotation(OBJECT* o, float x, float y, float z) {
    if (!o) return false;
    o->euler = {x, y, z};
    // The last rotation setter called decides the mode. The quaternion keeps its value here, but
    // is ignored until Object_SetQuaternion switches back.
    if (ObjectMatrix* m = Object_GetMatrix(o->id)) m->rotationMode = 0;
    return true;
}

bool Object_SetQuaternion(OBJECT* o, float x, float y, float z, float w) {
    if (!o) return false;
    o->quaternion = {x, y, z, w};
    if (ObjectMatrix* m = Object_GetMatrix(o->id)) m->rotationMode = 1;
    return true;
}

bool Object_SetScale(OBJECT* o, float x, float y, float z) {
    if (!o) return false;
    o->scale = {x, y, z};
    return true;
}

bool Object_SetVisible(OBJECT* o, std::uint8_t visible) {
    if (!o) return false;
    o->visible = visible;
    return true;
}

void Object_UpdateMatrix(int id) {
    OBJECT* o = Object_Get(id);
    ObjectMatrix* m = Object_GetMatrix(id);
    if (!o || !m) return;
    if (m->rotationMode == 1) {
        Quat q = o->quaternion;  // the stored quaternion stays as it was given
        // The rotation formula expects a unit quaternion, while the setter accepts any length.
        Quat_Normalize(q);
        Matrix_FromQuatPosScale(m->world, o->position.x, o->position.y, o->position.z, q.x, q.y, q.z, q.w,
                                o->scale.x, o->scale.y, o->scale.z);
    } else {
        // The first field turns about Y, the second about X, the third about -Z.
        Matrix_ComposeEulerDeg(m->world, o->position.x, o->position.y, o->position.z, o->euler.x, o->euler.y,
                               o->euler.z, o->scale.x, o->scale.y, o->scale.z);
    }
}

void Object_UpdateAllMatrices() {
    const int n = Object_Count();
    for (int id = 0; id < n; ++id) Object_UpdateMatrix(id);
}

void Object_FreeAll() {
    // IDs start from 0 again afterwards, and each OBJECT* or ObjectMatrix* still held is dangling.
    LibRegistry.objects.clear();
    for (auto& m : LibRegistry.objectMatrices) m.reset();
}
