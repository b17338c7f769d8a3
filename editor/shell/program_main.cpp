// The suite's program entry. The shell's start sequence grows here as the runtime and the editor
// shell land; for now it only proves that the layers link.
#include <cstdio>

int main() {
    std::printf("Quillon 2009.02\n");
    return 0;
}
