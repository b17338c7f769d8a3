/*
 * Loads or saves a model's motion table by model ID, and copies the skeleton, motions and bindings
 * of another model file into a model. Each entry point looks the record up with Model3_Get and
 * gives up when there is none. The import keeps a strict order: load the source as a temporary
 * model, match vertices, copy bindings, resize and fill the motions, copy the bones, sanitize the
 * target, release the temporary.
 */
#include "runtime/import/motion3_load.h"

#include <algorithm>
#include <cmath>

#include "platform/base/path.h"
#include "runtime/core/log.h"
#include "runtime/import/zvm.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_sanitize.h"
#include "runtime/model3/model3_table.h"
#include "runtime/sound/sound.h"

// A missing model fails without any report. The sounds come after the table has been read, because
// their names are part of what Motion3_ReadFile puts in the record.
bool Motion3_Load(int modelId, const std::string& path, FileAsker asker) {
    Model3* model = Model3_Get(modelId);
    if (!model) return false;
    std::string why;
    const ZvmStatus status = Motion3_ReadFile(*model, path, &why);
    if (status != ZvmStatus::Ok) {
        if (Motion3_MessageIsBox(status))
            Lib_ShowMessage(Motion3_Message(status, path));
        else
            Lib_ReportCannotOpen(path, why, asker);
        return false;
    }
    // The names stay as the file spells them; the sounds are looked for below its folder.
    const std::string folder = plat::PathFolder(plat::NormalizeSlashes(path));
    // Bounded by the table size as well as the count in the record. A sound that does not load
    // leaves the result true.
    for (int slot = 1; slot < model->soundCount && slot < kModel3MaxSounds; ++slot) {
        const std::string& name = model->soundNames[static_cast<std::size_t>(slot)];
        Sound_LoadModelSound(modelId, slot, plat::FindNamedFile(name, folder));
    }
    return true;
}

bool Motion3_WriteById(int modelId, const std::string& path) {
    const Model3* model = Model3_Get(modelId);
    return model && Motion3_Write(*model, path);
}

namespace {

// The source vertex nearest each target vertex, -1 where none is within the bound and none came
// before it.
std::vector<int> NearestSources(const Model3& target, const Model3& source) {
    const int targets = std::min<int>(target.positionCount, static_cast<int>(target.positions.size()));
    const int sources = std::min<int>(source.positionCount, static_cast<int>(source.positions.size()));
    std::vector<int> nearest(static_cast<std::size_t>(std::max(targets, 0)), -1);
    int previous = -1;
    for (int v = 0; v < targets; ++v) {
        const Vec3& p = target.positions[static_cast<std::size_t>(v)];
        float best = 99999.9f;
        int found = previous;
        for (int u = 0; u < sources; ++u) {
            const Vec3& q = source.positions[static_cast<std::size_t>(u)];
            const float d = (std::fabs(q.y - p.y) + std::fabs(q.x - p.x)) + std::fabs(q.z - p.z);
            if (d < best) {
                best = d;
                found = u;
            }
        }
        nearest[static_cast<std::size_t>(v)] = found;
        previous = found;
    }
    return nearest;
}

}  // namespace

void Model3_ImportBonesAndMotions(int modelId, const std::string& path) {
    if (!Model3_Get(modelId)) return;
    const int tempId = Model3_LoadWait(path);
    // Looked up only after the wait, so that no pointer from before the load is used.
    Model3* target = Model3_Get(modelId);
    const Model3* source = Model3_Get(tempId);
    if (!target || !source || !Model3_IsLoaded(tempId) || tempId == modelId) {
        // When the temporary ID equals the target's, releasing it would throw away the model being
        // edited.
        if (tempId >= 0 && tempId != modelId) Model3_Release(tempId);
        return;
    }

    const std::vector<int> nearest = NearestSources(*target, *source);
    for (std::size_t v = 0; v < nearest.size(); ++v) {
        const int u = nearest[v];
        // The binding arrays can be shorter than the position arrays; such a vertex keeps the
        // binding it has.
        if (u < 0 || u >= static_cast<int>(source->bindings.size()) || v >= target->bindings.size()) continue;
        const Model3Binding& from = source->bindings[static_cast<std::size_t>(u)];
        Model3Binding& to = target->bindings[v];
        to.bone0 = from.bone0;
        to.bone1 = from.bone1;
        to.weight = from.weight;
        to.autoBind = 0;  // imported bindings are not to be recomputed
    }

    // Resizing keeps every bone (all 128) with one key track per motion; the copies below keep it.
    Model3_ResizeMotions(*target, static_cast<int>(source->motions.size()));
    // std::copy does not grow its destination, so the resize has to come first.
    std::copy(source->motions.begin(), source->motions.end(), target->motions.begin());
    target->boneCount = std::clamp(source->boneCount, 0, kModel3MaxBones);
    for (int j = 0; j < target->boneCount; ++j) {
        const Model3Bone& from = source->bones[static_cast<std::size_t>(j)];
        Model3Bone& to = target->bones[static_cast<std::size_t>(j)];
        to.name = from.name;
        to.position = from.position;
        to.rotation = from.rotation;
        to.scale = from.scale;
        to.parent = from.parent;
        // With three motions and a source bone of two tracks, the third track becomes an empty
        // one.
        for (std::size_t k = 0; k < to.tracks.size(); ++k)
            to.tracks[k] = k < from.tracks.size() ? from.tracks[k] : Model3BoneTrack{};
    }
    // The motion played and the bones the drawing data was built for may be gone.
    Model3_Sanitize(*target);
    target->rebuild = 1;
    // Last, because source points into this model up to here.
    Model3_Release(tempId);
}
