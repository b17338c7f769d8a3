// The ZVM reader on arbitrary bytes: a refused image leaves the model as it was; an accepted one
// leaves every bone a track per motion and writes back to an image that reads the same.
#include "runtime/import/zvm.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto m = Model3_Alloc();
    std::vector<std::uint8_t> before;
    Check(Motion3_WriteBytes(*m, before));
    if (Motion3_ReadBytes(*m, data, size) != ZvmStatus::Ok) {
        std::vector<std::uint8_t> after;
        Check(Motion3_WriteBytes(*m, after) && after == before);
        return 0;
    }
    Check(!m->motions.empty() && m->soundCount >= 0 && m->soundCount <= kModel3MaxSounds);
    for (const Model3Bone& bone : m->bones) Check(bone.tracks.size() == m->motions.size());
    std::vector<std::uint8_t> first, second;
    Check(Motion3_WriteBytes(*m, first));
    auto back = Model3_Alloc();
    Check(Motion3_ReadBytes(*back, first.data(), first.size()) == ZvmStatus::Ok);
    Check(Motion3_WriteBytes(*back, second) && second == first);
    return 0;
}
