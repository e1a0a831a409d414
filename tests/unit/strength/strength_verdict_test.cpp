#include "strength/strength_verdict.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "password_table.h"
#include "strength/password_strength.h"

namespace veilscript {
namespace {

using strength_test::Latin1Of;
using strength_test::ReadPasswordTable;

std::string EnglishDuration(const StrengthVerdict& verdict) {
    return verdict.foundAtOnce ? "at once" : DurationText(EnglishMessages(), verdict.seconds);
}

TEST(PasswordTableTest, EveryPasswordGetsItsWrittenVerdict) {
    const auto rows = ReadPasswordTable();
    ASSERT_GE(rows.size(), 40u);
    for (const auto& row : rows) {
        const StrengthVerdict verdict = JudgePassword(Latin1Of(row.password), row.method);
        EXPECT_EQ(EnglishDuration(verdict), row.duration) << row.password << " (" << row.what << ")";
        EXPECT_EQ(verdict.weak, row.duration != "more than a thousand years") << row.password;
    }
}

// The window runs in the user's locale, the tool and the page in others: the estimate must not
// follow it, or one password would get two verdicts.
TEST(PasswordTableTest, TheLocaleChangesNoVerdict) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    bool changed = false;
    for (const char* name :
         {"sv_SE.ISO-8859-1", "sv_SE.iso88591", "en_US.ISO-8859-1", "C.UTF-8", "en_US.UTF-8"}) {
        if (!std::setlocale(LC_ALL, name)) continue;
        changed = true;
        for (const auto& row : ReadPasswordTable()) {
            EXPECT_EQ(EnglishDuration(JudgePassword(Latin1Of(row.password), row.method)), row.duration)
                << row.password << " under " << name;
        }
    }
    std::setlocale(LC_ALL, before.c_str());
    if (!changed) GTEST_SKIP() << "no other locale on this machine";
}

TEST(PasswordStrengthTest, SwedishWordsAreKnownWithAndWithoutTheirDotsAndInCapitals) {
    // Each is a word of the lists; as brute force its eight or nine letters would be near 40 bits.
    for (const char* word : {"l\xF6senord", "losenord", "G\xD6TEBORG", "g\xF6teborg", "midsommar", "Kalle"}) {
        EXPECT_LT(PasswordGuessBits(word), 14) << word;
    }
}

TEST(PasswordStrengthTest, AZeroByteDoesNotEndThePassword) {
    EXPECT_GT(PasswordGuessBits(std::string("password\0Xq7#pL2!vB", 19)), PasswordGuessBits("password") + 20);
}

TEST(PasswordStrengthTest, AVeryLongPasswordIsEstimatedQuickly) {
    // The window's password box takes 8192 characters; the estimate looks at the first hundred in
    // detail, so this is one call of about that size, not a blow-up.
    const std::string password(8192, 'q');
    EXPECT_GE(PasswordGuessBits(password), 0);
}

// Rounded to the nearest whole unit, and a unit that would reach the next says the next.
TEST(DurationTextTest, EachUnitInBothLanguages) {
    struct Case {
        double seconds;
        const char* english;
        const char* swedish;
    };
    const double year = 365.25 * 86400;
    const Case cases[] = {
        {0.2, "less than a second", "mindre än en sekund"},
        {1, "about 1 second", "ungefär 1 sekund"},
        {59.4, "about 59 seconds", "ungefär 59 sekunder"},
        {59.6, "about 1 minute", "ungefär 1 minut"},
        {150, "about 3 minutes", "ungefär 3 minuter"},
        {3 * 3600, "about 3 hours", "ungefär 3 timmar"},
        {23.4 * 3600, "about 23 hours", "ungefär 23 timmar"},
        {23.6 * 3600, "about 1 day", "ungefär 1 dag"},
        {10 * 86400, "about 10 days", "ungefär 10 dagar"},
        {31 * 86400, "about 1 month", "ungefär 1 månad"},
        {11.4 * year / 12, "about 11 months", "ungefär 11 månader"},
        {11.6 * year / 12, "about 1 year", "ungefär 1 år"},
        {250 * year, "about 250 years", "ungefär 250 år"},
        {999.4 * year, "about 999 years", "ungefär 999 år"},
        {999.6 * year, "more than a thousand years", "mer än tusen år"},
        {1e30, "more than a thousand years", "mer än tusen år"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DurationText(EnglishMessages(), c.seconds), c.english) << c.seconds;
        EXPECT_EQ(DurationText(SwedishMessages(), c.seconds), c.swedish) << c.seconds;
    }
}

// The README's grounds: a card's derivations per second for each key length, the common passwords
// found at once whatever the method, and what follows for a password of a given number of guesses.
TEST(StrengthVerdictTest, TheReadmeFigures) {
    struct Case {
        double guesses;
        CipherMethod method;
        const char* english;
    };
    const Case cases[] = {
        {1e6, CipherMethod::Aes128, "at once"},
        {1e6, CipherMethod::Blowfish384, "at once"},
        {1.1e6, CipherMethod::Aes128, "about 2 minutes"},   // 100 s at 11,000 a second
        {1e8, CipherMethod::Aes128, "about 3 hours"},       // 9,091 s
        {1e8, CipherMethod::Blowfish128, "about 3 hours"},  // the same derivation
        {1e8, CipherMethod::Aes256, "about 6 hours"},       // 20,000 s at 5,000 a second
        {1e8, CipherMethod::Blowfish256, "about 6 hours"},
        {1e8, CipherMethod::Blowfish384, "about 9 hours"},  // 33,333 s at 3,000 a second
        {std::exp2(40), CipherMethod::Aes128, "about 3 years"},
        {std::exp2(40), CipherMethod::Aes256, "about 7 years"},  // 2.2e8 s
        {std::exp2(40), CipherMethod::Blowfish384, "about 12 years"},
        {std::exp2(48), CipherMethod::Aes128, "about 811 years"},  // 2.6e10 s
        {std::exp2(48), CipherMethod::Aes256, "more than a thousand years"},
        {std::exp2(48), CipherMethod::Blowfish384, "more than a thousand years"},
        {std::exp2(50), CipherMethod::Aes128, "more than a thousand years"},
    };
    for (const Case& c : cases) {
        const StrengthVerdict verdict = JudgeGuessBits(std::log2(c.guesses), c.method);
        EXPECT_EQ(EnglishDuration(verdict), c.english) << c.guesses;
    }
}

TEST(StrengthVerdictTest, SentencesAndTheToolsWarning) {
    const StrengthVerdict common = JudgeGuessBits(3, CipherMethod::Aes256);
    EXPECT_EQ(VerdictText(EnglishMessages(), common),
              "Found at once: it is among the most common passwords.");
    EXPECT_EQ(VerdictText(SwedishMessages(), common),
              "Hittas genast: det är bland de vanligaste lösenorden.");
    const StrengthVerdict hours = JudgeGuessBits(std::log2(1e8), CipherMethod::Aes128);
    EXPECT_EQ(WeakPasswordWarning(EnglishMessages(), hours),
              "Warning: weak password. One graphics card would find this password in about 3 hours.");
    EXPECT_EQ(WeakPasswordWarning(SwedishMessages(), hours),
              "Varning: svagt lösenord. Ett grafikkort skulle hitta lösenordet på ungefär 3 timmar.");
    EXPECT_FALSE(JudgeGuessBits(64, CipherMethod::Aes128).weak);
}

TEST(StrengthVerdictTest, OneDecimalInTheLanguagesWay) {
    EXPECT_EQ(OneDecimal(EnglishMessages(), 64.624), "64.6");
    EXPECT_EQ(OneDecimal(SwedishMessages(), 64.624), "64,6");
    EXPECT_EQ(OneDecimal(EnglishMessages(), 60), "60.0");
}

}  // namespace
}  // namespace veilscript
