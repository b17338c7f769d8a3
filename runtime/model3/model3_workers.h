// Spreading the per-frame vertex work of a large model over a few threads.
//
// Does: run a range function over [0, n) in as many parts as there are workers plus the calling
// thread, returning when every part is done. Small ranges, a machine without spare processors and
// a call while another one runs (the loader thread and the frame update) run on the caller alone.
// Does not: order the parts; each part must write only what its own range owns.
#pragma once

#include <functional>

// Calls fn(begin, end) for parts covering [0, n) in order, in parallel when n is at least minimum.
void Model3_ParallelFor(int n, int minimum, const std::function<void(int, int)>& fn);
