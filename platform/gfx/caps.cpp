// The device's capabilities: fixed by what the GL 3.3 emulation does.
#include "platform/gfx/caps.h"

#include <cstdio>

#include "platform/gfx/types.h"

namespace plat::gfx {

DeviceCaps MakeDeviceCaps(int maxSamples, const char* renderer) {
    DeviceCaps c;
    // The fixed-function emulation blends up to four world matrices, indexed from a palette.
    c.maxVertexBlendMatrices = 4;
    c.maxVertexBlendMatrixIndex = kMaxWorldMatrices - 1;
    c.maxPrimitiveCount = 0x00FFFFFF;
    c.maxVertexIndex = 0x00FFFFFF;
    // GLSL 3.30 covers everything the effect files use; reported as the third shader generation.
    c.vertexShaderMajor = 3;
    c.pixelShaderMajor = 3;
    c.multisample4 = maxSamples >= 4;
    c.renderTargetR32F = true;
    c.renderTargetR16F = true;
    c.stencilBits = 8;
    c.depthBits = 24;
    c.textureAlpha = true;
    c.maxTextureSize = 8192;
    c.maxSimultaneousTextures = kMaxStages;
    c.maxActiveLights = kMaxLights;
    std::snprintf(c.adapterDescription, sizeof c.adapterDescription, "OpenGL 3.3: %s",
                  renderer ? renderer : "unknown");
    return c;
}

}  // namespace plat::gfx
