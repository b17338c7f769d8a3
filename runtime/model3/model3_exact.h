// Exact-equality lookups of float tuples for the operations that merge equal vertex data: equal
// means equal as values (0 and -0 are equal, a NaN equals nothing), as a linear search with == would
// find, at the cost of a hash lookup.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

template <int N>
struct Model3ExactKey {
    std::array<std::uint32_t, N> bits{};
};

template <int N>
bool operator==(const Model3ExactKey<N>& a, const Model3ExactKey<N>& b) {
    return a.bits == b.bits;
}

template <int N>
struct Model3ExactHash {
    std::size_t operator()(const Model3ExactKey<N>& k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t w : k.bits) h = (h ^ w) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// The first index given for each distinct tuple.
template <int N>
class Model3ExactIndex {
public:
    // The index stored for values, or -1 (a tuple holding a NaN is never found).
    int Find(const float (&values)[N]) const {
        Model3ExactKey<N> key;
        if (!MakeKey(values, key)) return -1;
        auto it = map_.find(key);
        return it == map_.end() ? -1 : it->second;
    }
    void Add(const float (&values)[N], int index) {
        Model3ExactKey<N> key;
        if (MakeKey(values, key)) map_.emplace(key, index);
    }
    void Reserve(std::size_t n) { map_.reserve(n); }

private:
    static bool MakeKey(const float (&values)[N], Model3ExactKey<N>& key) {
        for (int i = 0; i < N; ++i) {
            if (values[i] != values[i]) return false;
            const float v = values[i] + 0.0f;  // -0 becomes +0
            std::memcpy(&key.bits[static_cast<std::size_t>(i)], &v, 4);
        }
        return true;
    }
    std::unordered_map<Model3ExactKey<N>, int, Model3ExactHash<N>> map_;
};
