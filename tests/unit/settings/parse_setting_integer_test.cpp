/*
 * Checks how the text of a setting becomes a signed 32-bit integer, with the caller's default
 * returned when the text as a whole is not a number in range. One parameterised test runs over
 * three tables, for decimal, hexadecimal and rejected texts, and a separate test covers the
 * default itself. The accepted form is leading spaces, an optional sign, an optional hexadecimal
 * prefix and digits up to the end of the text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "settings/settings_file.h"

namespace veilscript {
namespace {

// No row expects 77 as a parsed number, so 77 in a result means the default came back.
constexpr std::int32_t kDefault = 77;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct ParseCase {
    // A std::string rather than a character pointer, so that a row can hold a zero byte inside its
    // text.
    std::string text;
    std::int32_t expected;
};

// GoogleTest finds this through the namespace of ParseCase, and a failure then shows the text and
// the number instead of raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << "\" -> " << c.expected; }

class ParseSettingIntegerTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingIntegerTest, GivesTheNumberOrTheDefault) {
    EXPECT_EQ(ParseSettingInteger(GetParam().text, kDefault), GetParam().expected);
}

// The digits of -2147483648 alone exceed kMax, so the range check has to take the sign into
// account. Leading zeros don't count against the range, however many there are.
INSTANTIATE_TEST_SUITE_P(Decimal, ParseSettingIntegerTest,
                         testing::Values(ParseCase{"2", 2}, ParseCase{"0", 0}, ParseCase{"-0", 0},
                                         ParseCase{"+2", 2}, ParseCase{"-1", -1}, ParseCase{"007", 7},
                                         ParseCase{" 2", 2}, ParseCase{"   -3", -3},
                                         ParseCase{"2147483647", kMax}, ParseCase{"+2147483647", kMax},
                                         ParseCase{"-2147483648", kMin},
                                         ParseCase{"00000000000000000000000000000042", 42}));

// The digits are read as 32 bits and the sign is applied afterwards: $FFFFFFFF is −1, so
// -$FFFFFFFF is 1, and negating $80000000 wraps back to the minimum.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, ParseSettingIntegerTest,
                         testing::Values(ParseCase{"0x2", 2}, ParseCase{"0X2", 2}, ParseCase{"$2", 2},
                                         ParseCase{"x2", 2}, ParseCase{"X2", 2}, ParseCase{"0xF", 15},
                                         ParseCase{"$ff", 255}, ParseCase{"$Ab", 171}, ParseCase{"-x10", -16},
                                         ParseCase{"+$10", 16}, ParseCase{" $10", 16},
                                         ParseCase{"$000000000000000001", 1}, ParseCase{"$7FFFFFFF", kMax},
                                         // Hexadecimal runs to FFFFFFFF as the two's complement.
                                         ParseCase{"0x80000000", kMin}, ParseCase{"$FFFFFFFF", -1},
                                         ParseCase{"$FFFFFFFE", -2}, ParseCase{"-$1", -1},
                                         ParseCase{"-$FFFFFFFF", 1}, ParseCase{"-$80000000", kMin}));

// Nothing may follow the digits, and a tab before them is refused although spaces are accepted.
// $100000000 needs 33 bits, one more than the hexadecimal form allows. The last row passes length
// 2, so its zero byte belongs to the text and counts as a trailing character.
INSTANTIATE_TEST_SUITE_P(
    NotANumber, ParseSettingIntegerTest,
    testing::Values(ParseCase{"", kDefault}, ParseCase{" ", kDefault}, ParseCase{"abc", kDefault},
                    ParseCase{"2.0", kDefault}, ParseCase{"1e3", kDefault}, ParseCase{"2a", kDefault},
                    ParseCase{"+", kDefault}, ParseCase{"-", kDefault}, ParseCase{"+-2", kDefault},
                    ParseCase{"- 2", kDefault}, ParseCase{"2 ", kDefault}, ParseCase{"2\n", kDefault},
                    ParseCase{"\t2", kDefault}, ParseCase{"2147483648", kDefault},
                    ParseCase{"-2147483649", kDefault}, ParseCase{"99999999999999999999", kDefault},
                    // "0x" becomes "$" only in a text of three or more characters, and only at its start.
                    ParseCase{"0x", kDefault}, ParseCase{"0X", kDefault}, ParseCase{" 0x2", kDefault},
                    ParseCase{"-0x2", kDefault}, ParseCase{"00x2", kDefault}, ParseCase{"$", kDefault},
                    ParseCase{"x", kDefault}, ParseCase{"-$", kDefault}, ParseCase{"$$2", kDefault},
                    ParseCase{"0x-2", kDefault}, ParseCase{"x 1", kDefault}, ParseCase{"$G", kDefault},
                    ParseCase{"0x1g", kDefault}, ParseCase{"$100000000", kDefault},
                    ParseCase{"-$100000000", kDefault}, ParseCase{std::string("2\0", 2), kDefault}));

// A negative default and the minimum come back as given, without clamping. In the last check the
// text is valid, so its −5 wins over the default.
TEST(ParseSettingInteger, ReturnsTheCallersDefaultUntouched) {
    EXPECT_EQ(ParseSettingInteger("", -5), -5);
    EXPECT_EQ(ParseSettingInteger("junk", kMin), kMin);
    EXPECT_EQ(ParseSettingInteger("-5", kDefault), -5);
}

}  // namespace
}  // namespace veilscript
