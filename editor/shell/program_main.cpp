// The suite's program entry: everything is in the shell's program routine.
#include "editor/shell/program.h"

int main(int argc, char** argv) { return Shell_RunProgram(argc, argv); }
