// The renderer's own state: scene light and brightness, ambient and background colours, the
// 3D-scene switch, the text size, and what the editor shell tells the renderer.
//
// Does: hold plain values that the setters store and the next frame reads; `Render_ResetState`
// puts every one back to its start value (the library's start-up and tests call it).
// Does not: touch the device (the frame applies these values when it draws).
#pragma once

#include <cstdint>

inline constexpr int kEditorKindCount = 25;
inline constexpr int kDesignWidth = 1280;
inline constexpr int kDesignHeight = 720;

// The light of the scene and the screen brightness (1 full, 0 black).
struct SceneParamsRecord {
    float lightPosition[3] = {0, 0, 0};
    float lightColor[3] = {1, 1, 1};
    float brightness = 0.0f;
};
extern SceneParamsRecord SceneParams;

struct RenderValues {
    float ambient[3] = {0.125f, 0.125f, 0.125f};
    std::int32_t backColor[3] = {0, 0, 0};
    std::int32_t scene3D = 1;       // 0: no 3D drawing in the fixed path
    float textSize = 1.0f;          // copied into each queued text
    float lastBrightness = -1.0f;   // so that the first Render_SetBrightness always stores
};
extern RenderValues RenderVals;

// What the editor shell sets for the renderer (the runtime never includes the editor): the
// per-kind canvas switch, the canvas size and the current kind's two passes.
struct RenderShellState {
    std::int32_t design2DByKind[kEditorKindCount] = {};
    std::int16_t canvasWidth = 1280, canvasHeight = 720;
    void (*drawScene)() = nullptr;    // the kind's 3D scene pass, inside the scene
    void (*drawOverlay)() = nullptr;  // the kind's 2D overlay pass, before the texts
};
extern RenderShellState RenderShell;

void SceneParams_Construct();
// Start values of SceneParams, RenderVals and the 2D state (text queue, fonts, line batch).
// RenderShell is left as the shell set it.
void Render_ResetState();

// Setters: they store, and the next frame applies what they stored.
void Render_SetAmbientColor(float r, float g, float b);
bool Render_SetLightColor(float r, float g, float b);     // always true
bool Render_SetLightPosition(float x, float y, float z);  // always true
// Stores the level only when it differs from the last one stored.
void Render_SetBrightness(float level);
void Render_Enable3DScene(int on);
// Only the low 8 bits of each component reach the clear colour.
void Render_SetBackColor(int r, int g, int b);
