// What the model readers' fuzz targets assert: a failed check stops the run where it failed.
#pragma once

#include <cstdint>

inline void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// An index that addresses a table of count entries (entry 0 exists even when the count is 0).
inline bool IndexOk(std::int32_t i, std::int32_t count) {
    return i >= 0 && i < (count > 0 ? count : 1);
}
