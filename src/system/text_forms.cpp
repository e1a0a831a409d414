#include "system/text_forms.h"

#include <array>
#include <optional>

#include "codec/utf8_conversion.h"
#include "messages/digit_groups.h"
#include "messages/locale_id.h"
#include "system/user_locale.h"

namespace veilscript {
namespace {

constexpr std::uint32_t kSwedishLanguage = 0x1D;  // primary language bits of every Swedish locale id

constexpr std::array<std::u16string_view, 12> kEnglishMonths{
    u"January", u"February", u"March",     u"April",   u"May",      u"June",
    u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr std::array<std::u16string_view, 12> kSwedishMonths{
    u"januari", u"februari", u"mars",      u"april",   u"maj",      u"juni",
    u"juli",    u"augusti",  u"september", u"oktober", u"november", u"december"};
constexpr std::array<std::u16string_view, 7> kEnglishDays{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                          u"Thursday", u"Friday", u"Saturday"};
constexpr std::array<std::u16string_view, 7> kSwedishDays{u"söndag",  u"måndag", u"tisdag", u"onsdag",
                                                          u"torsdag", u"fredag", u"lördag"};

struct UptimeUnit {
    std::u16string_view singular;
    std::u16string_view plural;
};
// The order of the units must match the order of the counts in UptimeWords, which pairs them by
// index.
struct UptimeLanguage {
    std::array<UptimeUnit, 4> units;  // days, hours, minutes, seconds
    std::u16string_view lastJoin;
};
constexpr UptimeLanguage kSwedishUptime{
    {{{u"dag", u"dagar"}, {u"timme", u"timmar"}, {u"minut", u"minuter"}, {u"sekund", u"sekunder"}}},
    u" och "};
constexpr UptimeLanguage kEnglishUptime{
    {{{u"day", u"days"}, {u"hour", u"hours"}, {u"minute", u"minutes"}, {u"second", u"seconds"}}}, u" and "};

// Widens byte by byte, which is right for ASCII only; the callers pass the output of
// std::to_string.
std::u16string AsciiToUtf16(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

std::uint64_t Magnitude(std::int64_t value) {
    // Negating in unsigned arithmetic keeps the most negative value representable.
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

std::u16string ReadUserThousandsSeparator() {
    const std::string name = UserLocaleName("LC_NUMERIC");
    const auto separator = LocaleInfoText(name, THOUSEP);
    // Some locales, "C" among them, define no separator; digits are then grouped with a comma all
    // the same.
    if (!separator || separator->empty()) return u",";
    return *separator;
}

// The low ten bits hold the primary language and the bits above them the region. Both 0x041D
// (Sweden) and 0x081D (Finland) leave 0x1D, while 1033 (0x0409) leaves 9.
bool IsSwedishLocaleId(std::uint32_t localeId) { return (localeId & 0x3FF) == kSwedishLanguage; }

std::u16string LocaleNameOrBuiltIn(const std::string& localeName, nl_item item, std::u16string_view english,
                                   std::u16string_view swedish, std::uint32_t localeId) {
    auto name = LocaleInfoText(localeName, item);
    // The locale id matters only here, when the C library has no name to give.
    if (!name || name->empty()) name = std::u16string(IsSwedishLocaleId(localeId) ? swedish : english);
    // Built-in names pass through as well, so "januari" comes out as "Januari" from either source.
    return CapitalizeWords(*name, u" ");
}

// Every count stays below 1000 (at most 49 days), so no thousands separator ever shows and the
// words depend on nothing but their arguments.
void AppendUptimePart(std::u16string& out, std::uint32_t count, const UptimeUnit& unit) {
    out += FormatGrouped(count, u",");
    out += u' ';
    // Zero takes the plural, as in "0 days".
    out += count == 1 ? unit.singular : unit.plural;
}

}  // namespace

std::u16string FormatGrouped(std::int64_t value, std::u16string_view separator) {
    return GroupedDigits(Magnitude(value), separator);
}

std::u16string FormatGrouped(std::int64_t value) { return FormatGrouped(value, UserThousandsSeparator()); }

std::u16string UserThousandsSeparator() {
    // Read at the first call and then kept, so a later change of the environment has no effect.
    // Initialising a local static is thread-safe.
    static const std::u16string separator = ReadUserThousandsSeparator();
    return separator;
}

std::u16string DecimalText(std::int64_t value) { return AsciiToUtf16(std::to_string(value)); }

std::u16string ZeroPad(std::int64_t value, int width) {
    std::u16string digits = AsciiToUtf16(std::to_string(Magnitude(value)));
    const std::size_t signWidth = value < 0 ? 1 : 0;
    const std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
    // The sign counts towards the width: -5 at width 4 gets two zeros and becomes -005. A number
    // that is already wide enough is never cut.
    if (digits.size() + signWidth < wanted) digits.insert(0, wanted - signWidth - digits.size(), u'0');
    return value < 0 ? u"-" + digits : digits;
}

std::u16string HexUpper(std::uint32_t value, int digits) {
    constexpr std::u16string_view kHexDigits = u"0123456789ABCDEF";
    std::u16string out;
    // The body runs once even for 0, which would otherwise give no digit at all.
    do {
        out.insert(out.begin(), kHexDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    // The width is a minimum: 0x2A at width 4 becomes 002A, and a longer number keeps all its
    // digits.
    if (digits > 0 && out.size() < static_cast<std::size_t>(digits)) {
        out.insert(0, static_cast<std::size_t>(digits) - out.size(), u'0');
    }
    return out;
}

std::u16string CapitalizeWords(std::u16string_view text, std::u16string_view delimiters) {
    std::u16string out;
    out.reserve(text.size());
    bool raised = true;
    for (const char16_t unit : text) {
        out += raised ? LocaleUpperCase(unit) : LocaleLowerCase(unit);
        // An empty set means "every character delimits": the whole text comes out in upper case.
        raised = delimiters.empty() || delimiters.find(unit) != std::u16string_view::npos;
    }
    return out;
}

std::u16string WithTrailingBackslash(std::u16string_view path) {
    // An empty path stays empty; a lone separator would name the root instead.
    if (path.empty() || path.back() == u'\\') return std::u16string(path);
    return std::u16string(path) + u'\\';
}

std::u16string WithTrailingSlash(std::u16string_view path) {
    if (path.empty() || path.back() == u'/') return std::u16string(path);
    return std::u16string(path) + u'/';
}

std::u16string IsoDateText(const Timestamp& time) {
    return ZeroPad(time.year, 4) + u'-' + ZeroPad(time.month, 2) + u'-' + ZeroPad(time.day, 2);
}

std::u16string ClockTimeText(const Timestamp& time) {
    return ZeroPad(time.hour, 2) + u':' + ZeroPad(time.minute, 2) + u':' + ZeroPad(time.second, 2);
}

std::u16string LongMonthName(int month, const std::string& localeName, std::uint32_t localeId) {
    // A month outside 1 to 12 is treated as January, which keeps the table index in range.
    const auto index = static_cast<std::size_t>(month >= 1 && month <= 12 ? month - 1 : 0);
    // Adding the index relies on MON_1 to MON_12 being consecutive, as they are in glibc.
    return LocaleNameOrBuiltIn(localeName, static_cast<nl_item>(MON_1 + index), kEnglishMonths[index],
                               kSwedishMonths[index], localeId);
}

std::u16string LongDayName(int weekday, const std::string& localeName, std::uint32_t localeId) {
    // Weekdays count from 0 for Sunday, and DAY_1 is Sunday too, so no shift is needed.
    const auto index = static_cast<std::size_t>(weekday >= 0 && weekday <= 6 ? weekday : 0);
    return LocaleNameOrBuiltIn(localeName, static_cast<nl_item>(DAY_1 + index), kEnglishDays[index],
                               kSwedishDays[index], localeId);
}

std::u16string LongMonthName(const Timestamp& time) {
    return LongMonthName(time.month, UserLocaleName("LC_TIME"), SystemLocaleId());
}

std::u16string LongDayName(const Timestamp& time) {
    return LongDayName(time.weekday, UserLocaleName("LC_TIME"), SystemLocaleId());
}

std::u16string UptimeWords(std::uint32_t milliseconds, bool swedish) {
    constexpr std::uint32_t kDay = 86'400'000, kHour = 3'600'000, kMinute = 60'000, kSecond = 1000;
    // Each unit is taken from the remainder of the next larger one: 90,061,000 ms gives "1 day, 1
    // hour, 1 minute and 1 second". Milliseconds left over are dropped, and units of zero are
    // still written.
    const std::array<std::uint32_t, 4> counts{milliseconds / kDay, milliseconds % kDay / kHour,
                                              milliseconds % kHour / kMinute,
                                              milliseconds % kMinute / kSecond};
    const UptimeLanguage& language = swedish ? kSwedishUptime : kEnglishUptime;
    std::u16string out;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (i == counts.size() - 1) {
            out += language.lastJoin;
        } else if (i > 0) {
            out += u", ";
        }
        AppendUptimePart(out, counts[i], language.units[i]);
    }
    return out;
}

std::u16string OsNameText(int platformId, int majorVersion, int minorVersion) {
    struct Entry {
        int platformId, major, minor;
        std::u16string_view name;
    };
    constexpr std::array kTable{
        Entry{1, 4, 0, u"Windows 95"},    Entry{1, 4, 10, u"Windows 98"},  Entry{1, 4, 90, u"Windows ME"},
        Entry{2, 4, 0, u"Windows NT"},    Entry{2, 5, 0, u"Windows 2000"}, Entry{2, 5, 1, u"Windows XP"},
        Entry{2, 6, 0, u"Windows Vista"}, Entry{2, 6, 1, u"Windows 7"},
    };
    for (const Entry& entry : kTable) {
        // All three numbers must match exactly; a version between or after the entries is not
        // rounded to a neighbour and gives "N/A".
        if (entry.platformId == platformId && entry.major == majorVersion && entry.minor == minorVersion) {
            return std::u16string(entry.name);
        }
    }
    return u"N/A";
}

std::u16string ProgramFileTitle(std::u16string_view path) {
    // The directory is cut off first, so a dot in a directory name cannot be taken for the start
    // of an extension.
    const auto delimiter = path.find_last_of(u"/\\");
    const std::u16string_view fileName =
        delimiter == std::u16string_view::npos ? path : path.substr(delimiter + 1);
    // Only the last extension goes: "archive.tar.gz" gives "archive.tar". Without a dot, rfind
    // returns npos and the whole name is kept; ".profile" gives an empty title.
    return std::u16string(fileName.substr(0, fileName.rfind(u'.')));
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::optional<char32_t> character = FirstUtf8Character(text);
        if (!character) {
            out += u'\uFFFD';
            text.remove_prefix(1);
            continue;
        }
        if (*character < 0x10000) {
            out += static_cast<char16_t>(*character);
        } else {
            const char32_t offset = *character - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
        text.remove_prefix(Utf8SequenceLength(text.front()));
    }
    return out;
}

std::size_t FirstInvalidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); at += Utf8SequenceLength(text[at])) {
        if (!FirstUtf8Character(text.substr(at))) return at;
    }
    return std::string_view::npos;
}

}  // namespace veilscript
