// Test programs that start GL on Mesa's software driver call this first. Mesa keeps some
// allocations for the life of the process, and libglvnd unloads the vendor libraries at exit while
// threads still hold their thread-local blocks, which crashes LeakSanitizer's scan. Keeping the
// driver and the vendor libraries loaded fixes both: the leaks keep their module names for the
// suppressions (defined beside this), and the thread-local blocks stay valid.
#pragma once

void Test_KeepGlDriverLoaded();
