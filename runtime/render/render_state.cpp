// The renderer's values and their setters: they only store; the next frame applies them.
#include "runtime/render/render_state.h"

#include "runtime/core/pending.h"
#include "runtime/render/render2d.h"

// Holds the renderer's shared records as globals and fills them through small setters.
// Render_ResetState puts the scene parameters and render values back to their defaults and resets
// flat drawing, but leaves RenderShell as it is.
SceneParamsRecord SceneParams;
RenderValues RenderVals;
RenderShellState RenderShell;

void SceneParams_Construct() { SceneParams = SceneParamsRecord{}; }

void Render_ResetState() {
    SceneParams_Construct();
    RenderVals = RenderValues{};
    Render2D_Reset();
}

void Render_SetAmbientColor(float r, float g, float b) {
    RenderVals.ambient[0] = r, RenderVals.ambient[1] = g, RenderVals.ambient[2] = b;
}

bool Render_SetLightColor(float r, float g, float b) {
    SceneParams.lightColor[0] = r, SceneParams.lightColor[1] = g, SceneParams.lightColor[2] = b;
    return true;
}

bool Render_SetLightPosition(float x, float y, float z) {
    SceneParams.lightPosition[0] = x, SceneParams.lightPosition[1] = y, SceneParams.lightPosition[2] = z;
    return true;
}

void Render_SetBrightness(float level) {
    // A repeated level is ignored, so a brightness written straight into SceneParams stays until a
    // different level is set here. Render_ResetState resets both records together.
    if (level == RenderVals.lastBrightness) return;
    RenderVals.lastBrightness = level;
    SceneParams.brightness = level;
}

void Render_Enable3DScene(int on) { RenderVals.scene3D = on; }

void Render_SetBackColor(int r, int g, int b) {
    RenderVals.backColor[0] = r, RenderVals.backColor[1] = g, RenderVals.backColor[2] = b;
}
