#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veilscript {

// A local date and time to the millisecond; the date and time texts take one from their caller
// so that every item of an assembled text describes the same instant.
struct Timestamp {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;  // 0 = Sunday .. 6 = Saturday
};

// Digits of the absolute value in groups of three, "0" for zero, never a sign.
std::u16string FormatGrouped(std::int64_t value, std::u16string_view separator);
// The same with the thousands separator of the user's LC_NUMERIC locale.
std::u16string FormatGrouped(std::int64_t value);
// The user's thousands separator, read once per run; "," when the locale is not installed or
// names none (the plain C locale).
std::u16string UserThousandsSeparator();

std::u16string DecimalText(std::int64_t value);
// Zeros in front until the text is at least width characters; never cut.
std::u16string ZeroPad(std::int64_t value, int width);
// Upper-case hexadecimal with at least the given number of digits, no prefix.
std::u16string HexUpper(std::uint32_t value, int digits);
// Each character upper-cased when first or after a delimiter, lower-cased otherwise.
std::u16string CapitalizeWords(std::u16string_view text, std::u16string_view delimiters);
std::u16string WithTrailingBackslash(std::u16string_view path);
std::u16string WithTrailingSlash(std::u16string_view path);

std::u16string IsoDateText(const Timestamp& time);    // 2012-07-10
std::u16string ClockTimeText(const Timestamp& time);  // 09:05:07

// Full month and weekday names, capitalised: from the user's LC_TIME locale when installed,
// else built-in English or Swedish names chosen by SystemLocaleId.
std::u16string LongMonthName(const Timestamp& time);
std::u16string LongDayName(const Timestamp& time);
// The same from a given locale name and locale id (for the built-in fallback).
std::u16string LongMonthName(int month, const std::string& localeName, std::uint32_t localeId);
std::u16string LongDayName(int weekday, const std::string& localeName, std::uint32_t localeId);

// Days, hours, minutes and seconds of a millisecond count, all four always written.
std::u16string UptimeWords(std::uint32_t milliseconds, bool swedish);

// Windows name from the platform id and version; "N/A" for anything outside the table.
std::u16string OsNameText(int platformId, int majorVersion, int minorVersion);

// File name of a path (after the last "/" or "\") without its extension.
std::u16string ProgramFileTitle(std::u16string_view path);

// Invalid sequences become U+FFFD, one per offending byte.
std::u16string Utf8ToUtf16(std::string_view text);
// The offset of the first byte that starts no well-formed UTF-8 character (the first that
// Utf8ToUtf16 replaces); npos when every one does.
std::size_t FirstInvalidUtf8(std::string_view text);

}  // namespace veilscript
