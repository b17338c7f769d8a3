// The ZVP reader on arbitrary bytes. A refused image must leave the record as it was; an accepted
// one must leave a record whose indices all address something and that saves, reads back and
// saves again to the same bytes. An accepted record then goes the way a loaded model goes: the
// load's tail, and per VB_TYPE a build without a device, a motion step, the pose and the skin.
#include <memory>

#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_motion.h"
#include "runtime/model3/model3_normals.h"
#include "runtime/model3/model3_pose.h"
#include "runtime/model3/model3_skin.h"
#include "runtime/model3/model3_zvp.h"

#include "model3_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto m = Model3_Alloc();
    std::vector<std::uint8_t> before;
    Check(Model3_WriteZvpBytes(*m, before));

    if (Model3_ReadZvpBytes(*m, data, size) != ZvpStatus::Ok) {
        std::vector<std::uint8_t> after;
        Check(Model3_WriteZvpBytes(*m, after) && after == before);
        return 0;
    }

    Check(m->positions.size() >= static_cast<std::size_t>(m->positionCount) && !m->positions.empty());
    Check(m->normals.size() >= static_cast<std::size_t>(m->positionCount));
    Check(m->bindings.size() >= static_cast<std::size_t>(m->positionCount));
    Check(m->skinnedNormals.size() >= static_cast<std::size_t>(m->positionCount));
    Check(m->faces.size() >= static_cast<std::size_t>(m->faceCount) && !m->faces.empty());
    for (std::int32_t f = 0; f < m->faceCount; ++f) {
        const Model3Face& face = m->faces[f];
        Check(face.cornerCount >= 1 && face.cornerCount <= 4 && IndexOk(face.group, m->groupCount));
        for (int c = 0; c < face.cornerCount; ++c) {
            Check(IndexOk(face.corners[c].position, m->positionCount));
            Check(static_cast<std::size_t>(face.corners[c].normal) < m->normals.size());
            Check(static_cast<std::size_t>(face.corners[c].colour) < m->colours.size());
            Check(static_cast<std::size_t>(face.corners[c].uv) < m->uvs.size());
        }
    }
    for (const Model3Bone& bone : m->bones) {
        Check(bone.parent >= 0 && bone.parent < kModel3MaxBones);
        Check(bone.tracks.size() == m->motions.size());
    }

    std::vector<std::uint8_t> first, second;
    Check(Model3_WriteZvpBytes(*m, first));
    auto back = Model3_Alloc();
    Check(Model3_ReadZvpBytes(*back, first.data(), first.size()) == ZvpStatus::Ok);
    Check(Model3_WriteZvpBytes(*back, second) && second == first);

    // As the loader finishes it (textures aside: there is no device) and as the frame update
    // animates it; the last motion is played from the fifth type on, so chains and ends are met.
    Model3_ComputeNormals(*m, false);
    m->normalSkinning = 1;
    auto gpu = std::make_unique<Model3Gpu>();
    Model3_FinishLoad(*m, gpu->pose, true);
    for (int type = 0; type <= 9; ++type) {
        if (type == 5) Model3_SetMotion(*m, static_cast<int>(m->motions.size()) - 1);
        m->vbType = type;
        m->rebuild = 1;
        Check(Model3_RebuildBuffers(m.get(), gpu.get(), nullptr));
        Model3_AdvanceMotion(*m, 3.0f);
        Model3_ComputeBindMatrices(*m, gpu->pose);
        Check(Model3_UpdatePose(*m, gpu->pose));
        Check(Model3_SkinVertices(*m, *gpu, nullptr));
    }
    Model3Gpu_ReleaseResources(*gpu, nullptr);
    return 0;
}
