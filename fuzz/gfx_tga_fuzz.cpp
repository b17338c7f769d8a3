// Fuzz target: the TGA decoder, then the texture levels of what it accepts.
#include "gfx_image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return FuzzImageDecoder(plat::gfx::DecodeTga, data, size);
}
