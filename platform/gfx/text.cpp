// On-screen text: fonts from face names, glyphs into an atlas on demand, drawing and measuring.
#include "platform/gfx/device_impl.h"

namespace plat::gfx {

struct TextSystem {};
void DestroyTextSystem(TextSystem* t) { delete t; }

FontId Device::CreateFont(const FontDesc&, std::string* error) {
    if (error) *error = "fonts: not available yet";
    return {};
}
void Device::DestroyFont(FontId) {}
int Device::DrawText(FontId, std::string_view, const Rect&, std::uint32_t, ColorWord) { return 0; }
Rect Device::MeasureText(FontId, std::string_view) { return {}; }

}  // namespace plat::gfx
