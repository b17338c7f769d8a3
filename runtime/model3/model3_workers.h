// Spreading the per-frame vertex work of a large model over a few threads.
//
// Does: run a range function over [0, n) in as many parts as there are workers plus the calling
// thread, returning when every part is done; or start the parts on the workers alone and let the
// caller go on until it waits. Small ranges, a machine without spare processors and a call while
// another one runs (the loader thread and the frame update) run on the caller alone.
// Does not: order the parts; each part must write only what its own range owns. Allocates nothing:
// the range function is only referred to.
#pragma once

#include <mutex>
#include <type_traits>

// A reference to a callable taking (begin, end); the callable must outlive its use.
struct Model3RangeFn {
    void* object = nullptr;
    void (*call)(void*, int, int) = nullptr;
    void operator()(int begin, int end) const { call(object, begin, end); }
    template <class F>
    static Model3RangeFn Of(F& fn) {
        return {&fn, [](void* o, int begin, int end) { (*static_cast<F*>(o))(begin, end); }};
    }
};

void Model3_ParallelForRef(int n, int minimum, Model3RangeFn fn);

// Calls fn(begin, end) for parts covering [0, n) in order, in parallel when n is at least minimum.
template <class F>
void Model3_ParallelFor(int n, int minimum, F&& fn) {
    Model3_ParallelForRef(n, minimum, Model3RangeFn::Of(fn));
}

// The same on the workers alone, begun at construction and ended by Wait (or the destructor), the
// calling thread going on meanwhile: what fn reads or writes must not be touched by the caller
// until Wait, and fn must outlive it. Run on the caller alone, it is done at construction.
class Model3Parallel {
public:
    Model3Parallel(int n, int minimum, Model3RangeFn fn);
    ~Model3Parallel();
    Model3Parallel(const Model3Parallel&) = delete;
    Model3Parallel& operator=(const Model3Parallel&) = delete;
    void Wait();

private:
    std::unique_lock<std::mutex> busy_;
};
