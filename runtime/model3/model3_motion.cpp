#include "runtime/model3/model3_motion.h"

#include <algorithm>
#include <cmath>

namespace {

// The key index and fraction of one track of n keys at frame f in a motion of frameCount frames.
// Past the last key (or before the first) the segment runs from the last key across the end of
// the motion to the first.
template <class FrameOf>
void SearchTrack(int n, FrameOf frameOf, int f, int frameCount, std::int32_t& key, float& fraction) {
    if (n <= 1) {
        key = 0;
        fraction = 0.0f;
        return;
    }
    int k = key;
    bool found = false;
    for (int i = 0; i < n; ++i) {
        if (frameOf(i) <= f) {
            k = i;
            found = true;
        }
    }
    const int first = frameOf(0);
    if (found && k != n - 1 && f >= first) {
        key = k;
        const int span = frameOf(k + 1) - frameOf(k);
        fraction = span == 0 ? 0.0f : static_cast<float>(f - frameOf(k)) / static_cast<float>(span);
        return;
    }
    key = n - 1;
    const int last = frameOf(n - 1);
    const int span = frameCount + first - last;
    const int into = f < first ? frameCount + f - last : f - last;
    fraction = span == 0 ? 0.0f : static_cast<float>(into) / static_cast<float>(span);
}

bool MotionOk(const Model3& m, int motion) {
    return motion >= 0 && motion < static_cast<int>(m.motions.size());
}

}  // namespace

bool Model3_SetMotion(Model3& m, int motion) {
    if (!MotionOk(m, motion)) return false;
    m.animate = 1;
    if (motion == m.currentMotion) return false;
    m.currentMotion = motion;
    m.currentFrame = 0;
    m.motionEnded = 0;
    return true;
}

void Model3_MotionKeySearch(Model3& m) {
    if (!m.animate || !MotionOk(m, m.currentMotion)) return;
    const int cm = m.currentMotion;
    Model3Motion& motion = m.motions[static_cast<std::size_t>(cm)];
    const int f = m.currentFrame;
    const int bones = std::clamp(m.boneCount, 0, kModel3MaxBones);
    for (int b = 0; b < bones; ++b) {
        Model3Bone& bone = m.bones[b];
        if (static_cast<std::size_t>(cm) >= bone.tracks.size()) {
            bone.currentKey = 0;
            bone.fraction = 0.0f;
            continue;
        }
        const Model3BoneTrack& track = bone.tracks[static_cast<std::size_t>(cm)];
        SearchTrack(
            static_cast<int>(track.size()), [&](int i) { return track[static_cast<std::size_t>(i)].frame; }, f,
            motion.frameCount, bone.currentKey, bone.fraction);
    }
    for (Model3GroupTrack& track : motion.groupTracks) {
        const int n = std::clamp(track.keyCount, 0, kModel3GroupKeys);
        SearchTrack(
            n, [&](int i) { return track.keys[i].frame; }, f, motion.frameCount, track.currentKey,
            track.fraction);
    }
}

void Model3_AdvanceMotion(Model3& m, float step) {
    if (!std::isfinite(step)) return;
    m.frameFraction += step;
    if (!(m.frameFraction >= 1.0f)) return Model3_MotionKeySearch(m);
    // Whole frames counted first: subtracting 1 at a time from a large float would never end.
    const float whole = std::floor(m.frameFraction);
    m.frameFraction -= whole;
    for (double n = 0; n < whole; n += 1) {
        m.currentFrame += 1;
        if (m.currentFrame < 0) m.currentFrame = 0;
        if (!MotionOk(m, m.currentMotion)) continue;
        const Model3Motion& motion = m.motions[static_cast<std::size_t>(m.currentMotion)];
        if (m.currentFrame < motion.frameCount) continue;
        int next = motion.next;
        if (!MotionOk(m, next)) next = -1;
        if (next == m.currentMotion || (next == -1 && motion.loop)) {
            m.currentFrame = 0;
            m.motionEnded = 1;
        } else if (next != -1) {
            Model3_SetMotion(m, next);
        } else {
            m.currentFrame = motion.frameCount;
        }
    }
    Model3_MotionKeySearch(m);
}
