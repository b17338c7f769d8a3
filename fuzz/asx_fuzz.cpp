// Feeds arbitrary bytes to the ASX playlist reader and the URL test of its entries.
#include "platform/media/asx.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input, so that a read past its end is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    for (const std::string& ref : plat::AsxReadRefs(bytes.data(), bytes.size())) {
        bool url = plat::AsxIsUrl(ref);
        if (url && ref.find(':') == std::string::npos) std::abort();
    }
    return 0;
}
