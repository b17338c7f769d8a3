// The effect slots and their reload flags.
#include "runtime/render/effect_slots.h"

#include "platform/base/path.h"
#include "platform/gfx/device.h"
#include "platform/win/modal.h"
#include "runtime/core/device.h"
#include "runtime/core/lib_core.h"
#include "runtime/core/log.h"

namespace gfx = plat::gfx;

EffectSlot EffectSlots[kEffectSlotCount];

void Render_ReleaseDeviceResources() {
    gfx::Device* d = Lib_Device();
    for (EffectSlot& s : EffectSlots) {
        if (s.effect && d) d->DestroyEffect(s.effect);
        s.effect = gfx::EffectId{};
        s.reload = 1;
    }
}

gfx::EffectId Render_LoadEffectSlot(int slot, const std::string& name, const std::string& fallback) {
    if (slot < 0 || slot >= kEffectSlotCount) return gfx::EffectId{};
    EffectSlot& s = EffectSlots[slot];
    gfx::Device* d = Lib_Device();
    if (!s.reload || !d) return s.effect;
    // Lowered before the attempt: a file that fails is tried again only after the next reset.
    s.reload = 0;
    std::string error;
    std::string path = ZV.dataFolder + "/" + name;
    gfx::EffectId fx = d->CreateEffectFromFile(path, &error);
    if (!fx && !fallback.empty()) {
        std::string second;
        const std::string fallbackPath = ZV.dataFolder + "/" + fallback;
        fx = d->CreateEffectFromFile(fallbackPath, &second);
        // The box speaks of the file the user has: the source while it is there (a source that
        // does not compile says why, not that no compiled file was found), else the compiled one.
        if (!fx && !plat::PathExists(path) && plat::PathExists(fallbackPath)) {
            path = fallbackPath;
            error = second;
        }
    }
    if (!fx) {
        Log_Print("effect %s: %s\n", path.c_str(), error.c_str());
        plat::MessageBoxRequest box;
        box.text = error.empty() ? path : error;
        box.caption = "ERROR";
        plat::ShowMessageBox(box);
        return gfx::EffectId{};
    }
    if (s.effect) d->DestroyEffect(s.effect);
    s.effect = fx;
    return fx;
}
