/*
 * Keeps the model records and their render data in two parallel lists indexed by model ID, and
 * runs the per-frame work over them. Creation fills an empty slot or appends to both lists.
 * Release only raises a flag, and the record goes when its slot is freed. The frame functions look
 * each ID up again and skip models that are not ready, so the loader's lock is taken for the
 * lookups, not for the work on the model.
 */
#include "runtime/model3/model3_table.h"

#include "runtime/model3/model_pixels.h"

#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/loader.h"
#include "runtime/core/log.h"
#include "runtime/model3/model3_motion.h"
#include "runtime/model3/model3_copy.h"
#include "runtime/model3/model3_skin.h"
#include "runtime/sound/sound.h"

int Model3_Create() {
    plat::LockGuard hold(Lib_LoaderLock());
    auto& models = LibRegistry.models;
    auto& gpus = LibRegistry.modelGpus;
    // The lowest empty slot wins: with IDs 0 and 2 in use, the new model gets 1. The limit further
    // down is therefore reached only when no slot is free.
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (models[i]) continue;
        models[i] = Model3_Alloc();
        models[i]->id = static_cast<std::int32_t>(i);
        // The slot's render data and sounds outlived the previous model, so both are cleared
        // before the ID is handed out again.
        Model3Gpu_Reset(*gpus[i]);
        Sound_ClearModelSounds(static_cast<int>(i));
        return static_cast<int>(i);
    }
    if (static_cast<int>(models.size()) >= kModel3MaxIds) {
        Log_Print("*** エラー *** モデルは %d 個までです。", kModel3MaxIds);
        return -1;
    }
    const int id = static_cast<int>(models.size());
    models.push_back(Model3_Alloc());
    models.back()->id = id;
    // Appended under the same lock as the record, which keeps both lists the same length; other
    // functions index the render data after checking only the record list.
    gpus.push_back(std::make_unique<Model3Gpu>());
    Sound_ClearModelSounds(id);
    return id;
}

Model3* Model3_Get(int id) {
    plat::LockGuard hold(Lib_LoaderLock());
    if (id < 0 || id >= static_cast<int>(LibRegistry.models.size())) return nullptr;
    // The lock ends with this call, but the pointer lives on. It is valid until the slot is freed,
    // so callers must not keep it across that.
    return LibRegistry.models[static_cast<std::size_t>(id)].get();
}

Model3Gpu* Model3Gpu_Get(int id) {
    plat::LockGuard hold(Lib_LoaderLock());
    if (id < 0 || id >= static_cast<int>(LibRegistry.modelGpus.size())) return nullptr;
    return LibRegistry.modelGpus[static_cast<std::size_t>(id)].get();
}

int Model3_Count() {
    plat::LockGuard hold(Lib_LoaderLock());
    return static_cast<int>(LibRegistry.models.size());
}

bool Model3_IsLoaded(int id) { return Model3_IsReady(Model3_Get(id)); }

void Model3_Release(int id) {
    // Nothing is destroyed here, so pointers already handed out stay usable until the slot is
    // freed.
    if (Model3* m = Model3_Get(id)) m->releaseRequested = 1;
}

void Model3_ReleaseAll() {
    // The count is read once; models appended during the loop are not flagged.
    const int n = Model3_Count();
    for (int id = 0; id < n; ++id) Model3_Release(id);
}

void Model3Table_FreeSlot(int id) {
    plat::LockGuard hold(Lib_LoaderLock());
    if (id < 0 || id >= static_cast<int>(LibRegistry.models.size())) return;
    // The render data object itself stays in its list, since Model3_Create expects one at every
    // existing index.
    Model3Gpu_ReleaseResources(*LibRegistry.modelGpus[static_cast<std::size_t>(id)], Lib_Device());
    Model3_Free(LibRegistry.models[static_cast<std::size_t>(id)]);
    Sound_ClearModelSounds(id);
}

bool Model3_CopyById(int a, int b) {
    plat::LockGuard hold(Lib_LoaderLock());
    auto& models = LibRegistry.models;
    // Entry b must exist: the copy fills an ID, it never makes the table longer.
    const int count = static_cast<int>(models.size());
    if (a < 0 || a >= kModel3MaxIds || b < 0 || b >= kModel3MaxIds || a >= count || b >= count) return false;
    const Model3* src = models[static_cast<std::size_t>(a)].get();
    if (!src) return false;
    auto& dst = models[static_cast<std::size_t>(b)];
    // An existing record b skips this block, so its render data and sounds are not reset here.
    if (!dst) {
        // Raised before Model3_Alloc so that this very allocation can take the request.
        if (ZV.editorHost) PreallocateFlag = 1;
        dst = Model3_Alloc();
        dst->id = b;
        Model3Gpu_Reset(*LibRegistry.modelGpus[static_cast<std::size_t>(b)]);
        Sound_ClearModelSounds(b);
    }
    // A request no allocation has taken yet, or a record without arrays, gets exact sizes; a
    // preallocated one keeps its own, and a short one is grown by the copy.
    const bool realloc = PreallocateFlag != 0 || dst->positions.empty();
    Model3_CopyRecord(*src, *dst, realloc);
    return true;
}

void Model3Table_FreeAll() {
    plat::LockGuard hold(Lib_LoaderLock());
    // Device resources go first, because clearing the list destroys the objects that refer to
    // them.
    for (auto& gpu : LibRegistry.modelGpus) Model3Gpu_ReleaseResources(*gpu, Lib_Device());
    LibRegistry.models.clear();
    LibRegistry.modelGpus.clear();
    // The pixel copies are of models that are gone now.
    ModelPixelArrays = {};
    ModelPixelSourceId = -1;
}

void Model3Table_ReleaseAllResources() {
    plat::LockGuard hold(Lib_LoaderLock());
    for (auto& gpu : LibRegistry.modelGpus) Model3Gpu_ReleaseResources(*gpu, Lib_Device());
}

void Model3_AdvanceAllMotions(float step) {
    const int n = Model3_Count();
    for (int id = 0; id < n; ++id) {
        Model3* m = Model3_Get(id);
        if (Model3_IsReady(m)) Model3_AdvanceMotion(*m, step);
    }
}

void Model3_UpdateAll() {
    const int n = Model3_Count();
    for (int id = 0; id < n; ++id) {
        Model3* m = Model3_Get(id);
        if (!Model3_IsReady(m)) continue;
        Model3Gpu* gpu = Model3Gpu_Get(id);
        Model3_RebuildBuffers(m, gpu, Lib_Device());
        if (!gpu || !m->animate) continue;
        // The order is fixed: interpolation reads the base origins, and skinning reads both the
        // base and the current matrices.
        Model3_ComputeBindMatrices(*m, gpu->pose);
        Model3_UpdatePose(*m, gpu->pose);
        Model3_SkinVertices(*m, *gpu, Lib_Device());
    }
}
