#pragma once

#include <string>
#include <string_view>

#include "cipher/cipher_method.h"
#include "messages/messages.h"

namespace veilscript {

// What a password is worth against this format: there is no salt, so a list of the keys of the
// most common passwords is made once and serves against every code; beyond that list, every guess
// costs one key derivation of the method. The figures and their grounds are in the README.

// Guesses up to this many are "found at once", whatever the method: they are the common
// passwords that such a list holds.
inline constexpr double kFoundAtOnceGuesses = 1e6;
// A verdict below this is weak: many graphics cards together would get there in a year or less.
inline constexpr double kWeakBelowYears = 1000;

// The key derivations per second assumed for one current graphics card (see the README).
double GraphicsCardDerivationsPerSecond(CipherMethod method);

struct StrengthVerdict {
    double guessBits = 0;  // log2 of the estimated guesses
    bool foundAtOnce = false;
    double seconds = 0;  // one graphics card, trying every estimated guess
    bool weak = true;
};

StrengthVerdict JudgeGuessBits(double guessBits, CipherMethod method);
// The password as its 8-bit text.
StrengthVerdict JudgePassword(std::string_view password, CipherMethod method);

// "about 3 hours", "less than a second", "more than a thousand years".
std::string DurationText(const MessageLanguage& language, double seconds);
// The sentence a front end shows: "One graphics card would find this password in about 3 hours."
std::string VerdictText(const MessageLanguage& language, const StrengthVerdict& verdict);
// The tool's one line on standard error for a weak password, without its line end.
std::string WeakPasswordWarning(const MessageLanguage& language, const StrengthVerdict& verdict);
// A number with one decimal in the language's way: "64.6", "64,6".
std::string OneDecimal(const MessageLanguage& language, double value);

}  // namespace veilscript
