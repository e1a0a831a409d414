/*
 * Turns a guess count, given as log2, into a time on one graphics card and then into words.
 * JudgePassword gets the bits from PasswordGuessBits and passes them to JudgeGuessBits, whose
 * verdict the text functions render through FormatMessage. No state is kept between calls.
 */
#include "strength/strength_verdict.h"

#include <cmath>
#include <cstdint>

#include "strength/password_strength.h"

namespace veilscript {
namespace {

using enum MessageId;

struct DurationUnit {
    double seconds;
    std::int64_t largest;  // beyond this the next unit says it better
    MessageId one;
    MessageId many;
};

constexpr double kYear = 365.25 * 86400;
// Ordered from short to long, because DurationText takes the first row whose rounded count fits.
constexpr DurationUnit kUnits[] = {
    {1, 59, StrengthAboutSecond, StrengthAboutSeconds},
    {60, 59, StrengthAboutMinute, StrengthAboutMinutes},
    {3600, 23, StrengthAboutHour, StrengthAboutHours},
    {86400, 30, StrengthAboutDay, StrengthAboutDays},
    {kYear / 12, 11, StrengthAboutMonth, StrengthAboutMonths},
    {kYear, 999, StrengthAboutYear, StrengthAboutYears},
};

}  // namespace

double GraphicsCardDerivationsPerSecond(CipherMethod method) {
    // Methods with equal key lengths share a rate; lengths other than 16 and 32 get the lowest.
    switch (KeyLengthOf(method)) {
        case 16:
            return 11000;
        case 32:
            return 5000;
        default:
            return 3000;
    }
}

StrengthVerdict JudgeGuessBits(double guessBits, CipherMethod method) {
    StrengthVerdict verdict;
    verdict.guessBits = guessBits;
    verdict.foundAtOnce = guessBits <= std::log2(kFoundAtOnceGuesses);
    // Above the at-once limit, 40 bits at 5000 a second are 2^40 / 5000, about 2.2e8 seconds or 7
    // years.
    verdict.seconds =
        verdict.foundAtOnce ? 0 : std::exp2(guessBits) / GraphicsCardDerivationsPerSecond(method);
    verdict.weak = verdict.foundAtOnce || verdict.seconds < kWeakBelowYears * kYear;
    return verdict;
}

StrengthVerdict JudgePassword(std::string_view password, CipherMethod method) {
    return JudgeGuessBits(PasswordGuessBits(password), method);
}

std::string DurationText(const MessageLanguage& language, double seconds) {
    if (seconds < 0.5) return FormatMessage(language, StrengthLessThanSecond);
    for (const DurationUnit& unit : kUnits) {
        // Rounded before the comparison, so 3599 seconds gives 60 minutes, passes that row's 59
        // and becomes one hour. The half-second check above keeps the count from rounding to 0.
        const double count = std::round(seconds / unit.seconds);
        if (count > static_cast<double>(unit.largest)) continue;
        const auto whole = static_cast<std::int64_t>(count);
        return whole == 1 ? FormatMessage(language, unit.one) : FormatMessage(language, unit.many, {whole});
    }
    return FormatMessage(language, StrengthMoreThanThousandYears);
}

std::string VerdictText(const MessageLanguage& language, const StrengthVerdict& verdict) {
    if (verdict.foundAtOnce) return FormatMessage(language, StrengthFoundAtOnce);
    return FormatMessage(language, StrengthFoundIn, {DurationText(language, verdict.seconds)});
}

std::string WeakPasswordWarning(const MessageLanguage& language, const StrengthVerdict& verdict) {
    return FormatMessage(language, StrengthWeakWarning, {VerdictText(language, verdict)});
}

std::string OneDecimal(const MessageLanguage& language, double value) {
    // Cut off, not rounded, so the figure never overstates the value: 59.99 gives 599 tenths,
    // shown as 59 and 9.
    const auto tenths = static_cast<std::int64_t>(std::floor(value * 10));
    return FormatMessage(language, DecimalNumber, {tenths / 10, tenths % 10});
}

}  // namespace veilscript
