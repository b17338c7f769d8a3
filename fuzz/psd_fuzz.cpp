// The Photoshop reader and its conversion on arbitrary bytes.
#include "runtime/render/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PsdImage img;
    if (Psd_Decode(data, size, img)) {
        RawImage bgra;
        Psd_ToBgra(img, bgra);
    }
    return 0;
}
