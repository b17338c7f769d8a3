#include "runtime/model3/model3_motion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// The key index and fraction of one track of n keys at frame f in a motion of frameCount frames.
// Past the last key (or before the first) the segment runs from the last key across the end of
// the motion to the first. Frames come from files: the differences are taken in 64 bits, where
// no frame, count or sum of three of them can overflow.
template <class FrameOf>
void SearchTrack(int n, FrameOf frameOf, std::int32_t f, std::int32_t frameCount, std::int32_t& key,
                 float& fraction) {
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
    const std::int64_t first = frameOf(0);
    if (found && k != n - 1 && f >= first) {
        key = k;
        const std::int64_t span = std::int64_t{frameOf(k + 1)} - frameOf(k);
        fraction = span == 0 ? 0.0f : static_cast<float>(std::int64_t{f} - frameOf(k)) / static_cast<float>(span);
        return;
    }
    key = n - 1;
    const std::int64_t last = frameOf(n - 1);
    const std::int64_t span = std::int64_t{frameCount} + first - last;
    const std::int64_t into = f < first ? std::int64_t{frameCount} + f - last : std::int64_t{f} - last;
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
    std::int64_t left = whole < 4.0e18f ? static_cast<std::int64_t>(whole) : std::int64_t{4000000000000000000};
    if (!MotionOk(m, m.currentMotion)) {
        // No motion: the frame only counts up, and there are no keys to search.
        const std::int64_t frame = std::max<std::int64_t>(m.currentFrame, -1) + std::min<std::int64_t>(left, INT32_MAX);
        m.currentFrame = static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, 0, INT32_MAX));
        return;
    }
    // The frames depend on nothing but the motion and the frame, so a motion begun at its frame 0
    // a second time closes a cycle: whole cycles would only repeat the same frames and key
    // searches, and are skipped. The start is looked for at the 1st, 2nd, 4th, 8th... motion end.
    int cycleMotion = -1;
    std::int64_t cycleLeft = 0;
    int ends = 0, nextLook = 1;
    while (left > 0) {
        --left;
        const Model3Motion& motion = m.motions[static_cast<std::size_t>(m.currentMotion)];
        // In 64 bits: a frame at the top of the range still steps without overflow.
        std::int64_t frame = std::int64_t{m.currentFrame} + 1;
        if (frame < 0) frame = 0;
        if (frame < motion.frameCount) {
            m.currentFrame = static_cast<std::int32_t>(frame);
            Model3_MotionKeySearch(m);
            continue;
        }
        int next = motion.next;
        if (!MotionOk(m, next)) next = -1;
        if (next == m.currentMotion || (next == -1 && motion.loop)) {
            m.currentFrame = 0;
            m.motionEnded = 1;
        } else if (next != -1) {
            Model3_SetMotion(m, next);
        } else {
            // Held at the frame count: every further frame is this one again.
            m.currentFrame = motion.frameCount;
            Model3_MotionKeySearch(m);
            return;
        }
        Model3_MotionKeySearch(m);
        if (m.currentMotion == cycleMotion) {
            left %= cycleLeft - left;
        } else if (++ends == nextLook) {
            cycleMotion = m.currentMotion;
            cycleLeft = left;
            nextLook *= 2;
            ends = 0;
        }
    }
}
