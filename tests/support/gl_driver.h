// Test programs that start GL on Mesa's software driver call this first. Mesa keeps some
// allocations for the life of the process; keeping the driver and the vendor libraries loaded at
// exit lets those leaks keep their module names for the suppressions defined beside this, which
// also set the LeakSanitizer options the GL tests need.
#pragma once

void Test_KeepGlDriverLoaded();
