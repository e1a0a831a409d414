/*
 * Binds each key size to the hash whose digest has that length, then runs all steps on a local
 * derivation object, whose destructor wipes the buffer and both digests.
 */
#include "keys/key_derivation.h"

#include "keys/hash_policies.h"
#include "keys/key_derivation_steps.h"

namespace veilscript {
namespace {

template <typename Hash, std::size_t kSize>
void Derive(std::string_view password, std::span<std::uint8_t, kSize> key) {
    // Run writes kDigestSize bytes through a bare pointer, so a longer digest would overrun key.
    static_assert(Hash::kDigestSize == kSize);
    derivation_detail::PoolKeyDerivation<Hash> derivation;
    derivation.Run(password, key.data());
}

}  // namespace

void DeriveKey128(std::string_view password, std::span<std::uint8_t, 16> key) {
    Derive<derivation_detail::Md5Hash>(password, key);
}

void DeriveKey256(std::string_view password, std::span<std::uint8_t, 32> key) {
    Derive<derivation_detail::Sha256Hash>(password, key);
}

void DeriveKey384(std::string_view password, std::span<std::uint8_t, 48> key) {
    Derive<derivation_detail::Sha384Hash>(password, key);
}

}  // namespace veilscript
