#pragma once

#include <cstdint>

namespace veilscript::hash_detail {

// The address, known to the compiler only once `after` is; reads through it wait for that.
template <typename T>
[[gnu::always_inline]] inline const T* AddressAfter(const T* address, [[maybe_unused]] std::uint32_t after) {
#if defined(__wasm__)
    __asm__("" : "+r"(address) : "r"(after));
#endif
    return address;
}

// *word, read no earlier than `after` is known. A WebAssembly compiler issues every load of a
// straight run of rounds at its start, and an engine that turns the module into machine code in
// that order holds eighty words at once, which do not fit in registers and go to the stack and
// back.
// Tying a round's word to a value of a round or two before keeps its load near its use without
// putting the load on the rounds' chain. Native compilers place the loads well on their own, so
// there it is a plain load.
[[gnu::always_inline]] inline std::uint32_t LoadAfter(const std::uint32_t* word, std::uint32_t after) {
    return *AddressAfter(word, after);
}

}  // namespace veilscript::hash_detail
