#include "runtime/model3/model3_settings.h"

bool Model3_SetLighting(Model3& m, std::uint8_t on) {
    m.lighting = on;
    return true;
}

bool Model3_SetVBType(Model3& m, std::int32_t type, bool toon) {
    // The toon ramp needs per-pixel shading that the blended and batched types do not give.
    if (toon && (type == 3 || type == 4)) type = 2;
    m.vbType = type;
    m.rebuild = 1;
    return true;
}
