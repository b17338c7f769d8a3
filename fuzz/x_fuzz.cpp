// The X reader on arbitrary bytes, every form (text, binary, tzip, bzip) through the importer's
// byte-image entry. A refused image must leave the record as it was; an accepted one must leave a
// record whose indices all address something, whose export reads back, and that goes the way a
// loaded model goes: normals, the load's tail, a build without a device.
#include <memory>

#include "platform/gfx/xfile.h"
#include "runtime/import/x_file.h"
#include "runtime/model3/model3_gpu.h"
#include "runtime/model3/model3_load.h"
#include "runtime/model3/model3_normals.h"
#include "runtime/model3/model3_zvp.h"

#include "model3_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto m = Model3_Alloc();
    std::vector<std::uint8_t> before;
    Check(Model3_WriteZvpBytes(*m, before));

    if (X_ReadBytes(*m, data, size, "fuzz.x") != plat::gfx::XStatus::Ok) {
        std::vector<std::uint8_t> after;
        Check(Model3_WriteZvpBytes(*m, after) && after == before);
        return 0;
    }
    Check(m->groupCount >= 1 && m->groupCount <= kModel3MaxGroups);
    Check(m->textureCount >= 1 && m->textureCount <= kModel3MaxTextures);
    Check(m->positions.size() >= static_cast<std::size_t>(m->positionCount) && !m->positions.empty());
    Check(m->faces.size() >= static_cast<std::size_t>(m->faceCount) && !m->faces.empty());
    for (std::int32_t f = 0; f < m->faceCount; ++f) {
        const Model3Face& face = m->faces[static_cast<std::size_t>(f)];
        Check(face.cornerCount == 3 && IndexOk(face.group, m->groupCount));
        for (int c = 0; c < 3; ++c) Check(IndexOk(face.corners[c].position, m->positionCount));
    }
    for (int g = 0; g < m->groupCount; ++g) Check(m->groups[static_cast<std::size_t>(g)].texture < m->textureCount);

    std::vector<std::uint8_t> exported;
    Check(X_WriteBytes(*m, exported));
    plat::gfx::XMesh back;
    Check(plat::gfx::ReadXFile(exported.data(), exported.size(), back) == plat::gfx::XStatus::Ok);
    Check(back.triangles.size() == static_cast<std::size_t>(m->faceCount));

    Model3_ComputeNormals(*m, false);
    auto gpu = std::make_unique<Model3Gpu>();
    Model3_FinishLoad(*m, gpu->pose, true);
    m->rebuild = 1;
    Check(Model3_RebuildBuffers(m.get(), gpu.get(), nullptr));
    Model3Gpu_ReleaseResources(*gpu, nullptr);
    return 0;
}
