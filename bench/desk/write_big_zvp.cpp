// Writes the ZVP benchmarks' large model (big_zvp_model.h) to the file named by the argument, for
// bench/desk_bench.sh to open in the suite.
#include "../big_zvp_model.h"
#include "runtime/model3/model3_zvp.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_big_zvp <file.zvp>\n");
        return 2;
    }
    auto m = bigzvp::MakeModel();
    if (!Model3_Save(*m, argv[1])) {
        std::fprintf(stderr, "write_big_zvp: cannot save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
