#pragma once

#include <string_view>

namespace veilscript {

// How many guesses a password needs at most against an attacker who tries the likeliest
// passwords first, as log2: zxcvbn-c's estimate over its dictionaries (common passwords, English
// words, names, words of films and TV) and the project's Swedish words, with keyboard walks,
// dates, years, repeats, sequences and l33t. The password is its 8-bit text, as the key
// derivation takes it; nothing of it outlives the call. A cleverer attacker may need fewer.
double PasswordGuessBits(std::string_view password);

}  // namespace veilscript
