// Motion playback on a model record: choosing the current motion, advancing its frame with the
// loop and next-motion rules, and finding the key every track has reached.
//
// Does: the frame advance, the key index and fraction of every bone track and group track of the
// current motion. Does not: interpolate or pose (model3_pose.h).
#pragma once

#include "runtime/model3/model3.h"

// Makes the motion current (frame 0, motion ended 0) and sets the animate flag. False for a motion
// outside the list; false too, with only the animate flag set, when it is current already.
bool Model3_SetMotion(Model3& model, int motion);

// Sets the current key index and fraction of every bone track and group track of the current motion
// at the integer current frame. Nothing while the animate flag is 0.
void Model3_MotionKeySearch(Model3& model);

// Advances the frame by step frames (the frame delta, or 1), searching the keys after each frame
// (a step short of a whole frame still searches them once). At the end of
// the motion: its next motion starts, or a looping motion wraps to frame 0 and sets motion ended, or
// the frame rests at the frame count. A motion whose next motion is itself loops; a next motion
// outside the list counts as none. A step that is not a finite number advances nothing.
void Model3_AdvanceMotion(Model3& model, float step);
