#pragma once

#include <cstddef>
#include <cstring>

namespace veilscript {

// A memset the optimiser may not drop as a dead store: the empty asm claims to read the
// cleared memory, so the stores must happen even when the object dies right afterwards.
inline void SecureZero(void* data, std::size_t size) {
    std::memset(data, 0, size);
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace veilscript
