// A typed password, any bytes: the estimate gives a finite, non-negative number of bits and a
// verdict sentence for every method. Passwords past 32 bytes add only zxcvbn-c's long-password
// tail and cost the fuzzer its speed.

#include "strength/password_strength.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "strength/strength_verdict.h"

namespace {

using namespace veilscript;

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 32) return 0;
    const std::string_view password(reinterpret_cast<const char*>(data), size);
    const double bits = PasswordGuessBits(password);
    Require(std::isfinite(bits) && bits >= 0);
    for (int item = 0; item < 5; ++item) {
        const StrengthVerdict verdict = JudgeGuessBits(bits, *CipherMethodForItem(item));
        Require(verdict.guessBits == bits);
        Require(!VerdictText(EnglishMessages(), verdict).empty() &&
                !VerdictText(SwedishMessages(), verdict).empty());
        Require(verdict.foundAtOnce || verdict.seconds > 0);
    }
    return 0;
}
