// The zvi reader on arbitrary bytes.
#include "runtime/render/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RawImage img;
    if (Zvi_Decode(data, size, img) && img.bgra.size() != std::size_t(img.width) * img.height * 4) __builtin_trap();
    return 0;
}
