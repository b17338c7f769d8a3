// What the device reports about itself, in one place.
//
// Does: give the numbers the runtime's start-up reads to choose its feature level (vertex blending,
// shader versions, 4-sample multisampling, float render targets, stencil, texture alpha).
// Does not: probe per call; the values are fixed for the GL 3.3 implementation, except
// multisampling, which asks the context once.
#pragma once

#include <cstdint>

namespace plat::gfx {

struct DeviceCaps {
    std::uint32_t maxVertexBlendMatrices = 0;
    std::uint32_t maxVertexBlendMatrixIndex = 0;
    std::uint32_t maxPrimitiveCount = 0;
    std::uint32_t maxVertexIndex = 0;
    int vertexShaderMajor = 0, vertexShaderMinor = 0;
    int pixelShaderMajor = 0, pixelShaderMinor = 0;
    bool multisample4 = false;
    bool renderTargetR32F = false;
    bool renderTargetR16F = false;
    int stencilBits = 0;
    int depthBits = 0;
    bool textureAlpha = false;
    int maxTextureSize = 0;
    int maxSimultaneousTextures = 0;
    int maxActiveLights = 0;
    char adapterDescription[128] = {};
};

// The caps of this implementation; `maxSamples` is what the GL context allows.
DeviceCaps MakeDeviceCaps(int maxSamples, const char* renderer);

}  // namespace plat::gfx
