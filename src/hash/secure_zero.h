#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace veilscript {

// A memset the optimiser may not drop as a dead store: the empty asm claims to read the
// cleared memory, so the stores must happen even when the object dies right afterwards.
inline void SecureZero(void* data, std::size_t size) {
    std::memset(data, 0, size);
    __asm__ __volatile__("" : : "r"(data) : "memory");
}

// The same for a small object of known size, hashed thousands of times in a row: memset may
// become a string instruction whose start-up costs more than a few dozen plain stores.
template <typename T>
inline void SecureZeroSmall(T& object) {
    constexpr std::size_t kWordSize = sizeof(T) % 8 == 0 ? 8 : sizeof(T) % 4 == 0 ? 4 : 1;
    using Word = std::conditional_t<kWordSize == 8, std::uint64_t,
                                    std::conditional_t<kWordSize == 4, std::uint32_t, std::uint8_t>>;
    // The object may be a byte array at any address; word stores need no alignment here.
    typedef Word AliasingWord __attribute__((may_alias, aligned(1)));
    // volatile keeps the compiler from merging the stores back into a memset.
    volatile AliasingWord* words = reinterpret_cast<volatile AliasingWord*>(&object);
    for (std::size_t i = 0; i < sizeof(T) / kWordSize; ++i) {
        words[i] = 0;
    }
    __asm__ __volatile__("" : : "r"(&object) : "memory");
}

}  // namespace veilscript
