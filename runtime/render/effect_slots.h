// The renderer's effect slots: each holds an effect loaded on first use and a reload flag that a
// device reset raises, so the next use loads it again.
//
// Does: the slots, their release before a reset, the load of one slot from the data folder.
// Does not: use the effects (the model drawing and the shader path do).
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/types.h"

inline constexpr int kEffectSlotCount = 8;
inline constexpr int kEffectSlotBone = 2;
inline constexpr int kEffectSlotBumpMap = 3;
inline constexpr int kEffectSlotBumpGround = 4;

struct EffectSlot {
    plat::gfx::EffectId effect{};
    std::uint8_t reload = 1;  // an empty slot loads on first use
};
extern EffectSlot EffectSlots[kEffectSlotCount];

// Releases every slot's effect and raises every reload flag (before each device reset).
void Render_ReleaseDeviceResources();
// When the slot's reload flag is up: lowers it, then loads `name` (a path under the data folder,
// e.g. "System/HLSL/Bone.fx"), trying `fallback` too when it is not empty. A failure shows, in a
// message box, the error of the file that is there (`name`'s while it exists) and leaves the slot
// empty until the next reset. The slot's effect.
plat::gfx::EffectId Render_LoadEffectSlot(int slot, const std::string& name, const std::string& fallback);
