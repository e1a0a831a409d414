/*
 * Turns the POSIX locale set in the environment into a Windows locale identifier. SystemLocaleId
 * reads the environment on its first call and keeps the answer; LocaleIdFromName cuts the name
 * into language and territory and looks them up in a fixed table. United States English, 1033, is
 * the answer wherever no table entry fits.
 */
#include "messages/locale_id.h"

#include <array>
#include <cstdlib>
#include <string>

namespace veilscript {
namespace {

constexpr std::uint32_t kEnglishUnitedStates = 1033;

// Several entries may share a language, and two languages may share an id, as "nb" and "no" do
// with 1044, so the table maps names to ids but not back.
struct LocaleEntry {
    std::string_view language;
    std::string_view territory;
    std::uint32_t id;
};

// Per language, the entry listed first is the one a bare language name ("sv") stands for.
constexpr std::array kLocaleTable{
    LocaleEntry{"af", "ZA", 1078}, LocaleEntry{"ar", "SA", 1025},  LocaleEntry{"ar", "EG", 3073},
    LocaleEntry{"be", "BY", 1059}, LocaleEntry{"bg", "BG", 1026},  LocaleEntry{"ca", "ES", 1027},
    LocaleEntry{"cs", "CZ", 1029}, LocaleEntry{"cy", "GB", 1106},  LocaleEntry{"da", "DK", 1030},
    LocaleEntry{"de", "DE", 1031}, LocaleEntry{"de", "CH", 2055},  LocaleEntry{"de", "AT", 3079},
    LocaleEntry{"de", "LU", 4103}, LocaleEntry{"de", "LI", 5127},  LocaleEntry{"el", "GR", 1032},
    LocaleEntry{"en", "US", 1033}, LocaleEntry{"en", "GB", 2057},  LocaleEntry{"en", "AU", 3081},
    LocaleEntry{"en", "CA", 4105}, LocaleEntry{"en", "NZ", 5129},  LocaleEntry{"en", "IE", 6153},
    LocaleEntry{"en", "ZA", 7177}, LocaleEntry{"en", "IN", 16393}, LocaleEntry{"es", "ES", 3082},
    LocaleEntry{"es", "MX", 2058}, LocaleEntry{"es", "AR", 11274}, LocaleEntry{"es", "CL", 13322},
    LocaleEntry{"es", "CO", 9226}, LocaleEntry{"es", "US", 21514}, LocaleEntry{"et", "EE", 1061},
    LocaleEntry{"eu", "ES", 1069}, LocaleEntry{"fa", "IR", 1065},  LocaleEntry{"fi", "FI", 1035},
    LocaleEntry{"fo", "FO", 1080}, LocaleEntry{"fr", "FR", 1036},  LocaleEntry{"fr", "BE", 2060},
    LocaleEntry{"fr", "CA", 3084}, LocaleEntry{"fr", "CH", 4108},  LocaleEntry{"fr", "LU", 5132},
    LocaleEntry{"ga", "IE", 2108}, LocaleEntry{"gl", "ES", 1110},  LocaleEntry{"he", "IL", 1037},
    LocaleEntry{"hi", "IN", 1081}, LocaleEntry{"hr", "HR", 1050},  LocaleEntry{"hu", "HU", 1038},
    LocaleEntry{"hy", "AM", 1067}, LocaleEntry{"id", "ID", 1057},  LocaleEntry{"is", "IS", 1039},
    LocaleEntry{"it", "IT", 1040}, LocaleEntry{"it", "CH", 2064},  LocaleEntry{"ja", "JP", 1041},
    LocaleEntry{"ka", "GE", 1079}, LocaleEntry{"kk", "KZ", 1087},  LocaleEntry{"ko", "KR", 1042},
    LocaleEntry{"lt", "LT", 1063}, LocaleEntry{"lv", "LV", 1062},  LocaleEntry{"mk", "MK", 1071},
    LocaleEntry{"ms", "MY", 1086}, LocaleEntry{"mt", "MT", 1082},  LocaleEntry{"nb", "NO", 1044},
    LocaleEntry{"no", "NO", 1044}, LocaleEntry{"nl", "NL", 1043},  LocaleEntry{"nl", "BE", 2067},
    LocaleEntry{"nn", "NO", 2068}, LocaleEntry{"pl", "PL", 1045},  LocaleEntry{"pt", "BR", 1046},
    LocaleEntry{"pt", "PT", 2070}, LocaleEntry{"ro", "RO", 1048},  LocaleEntry{"ru", "RU", 1049},
    LocaleEntry{"sk", "SK", 1051}, LocaleEntry{"sl", "SI", 1060},  LocaleEntry{"sq", "AL", 1052},
    LocaleEntry{"sv", "SE", 1053}, LocaleEntry{"sv", "FI", 2077},  LocaleEntry{"sw", "KE", 1089},
    LocaleEntry{"th", "TH", 1054}, LocaleEntry{"tr", "TR", 1055},  LocaleEntry{"uk", "UA", 1058},
    LocaleEntry{"ur", "PK", 1056}, LocaleEntry{"vi", "VN", 1066},  LocaleEntry{"zh", "CN", 2052},
    LocaleEntry{"zh", "TW", 1028}, LocaleEntry{"zh", "HK", 3076},  LocaleEntry{"zh", "SG", 4100},
};

// "sv_SE.UTF-8@euro" -> language "sv", territory "SE"; codeset and modifier say nothing about
// the language.
struct LocaleParts {
    // Both are views into the name that was split and live only as long as its characters.
    std::string_view language;
    std::string_view territory;
};

LocaleParts SplitLocaleName(std::string_view name) {
    // The codeset goes first, so that an underscore in it cannot be taken for the territory's;
    // without "." or "@" the whole name stays.
    name = name.substr(0, name.find_first_of(".@"));
    const auto underscore = name.find('_');
    // "sv" leaves the territory empty, which LocaleIdFromName takes as any territory.
    if (underscore == std::string_view::npos) return {name, {}};
    return {name.substr(0, underscore), name.substr(underscore + 1)};
}

std::uint32_t ReadSystemLocaleId() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even if its name is unknown:
        // LC_ALL=C gives 1033 although LANG may be sv_SE.
        if (value != nullptr && *value != '\0') return LocaleIdFromName(value);
    }
    return kEnglishUnitedStates;
}

}  // namespace

std::uint32_t LocaleIdFromName(std::string_view localeName) {
    const LocaleParts parts = SplitLocaleName(localeName);
    if (parts.language.empty()) return kEnglishUnitedStates;
    for (const LocaleEntry& entry : kLocaleTable) {
        if (entry.language != parts.language) continue;
        // "de" stops at the first German entry, 1031, while "de_CH" passes it and stops at 2055. A
        // known language with an unlisted territory, such as "de_BE", runs to the end and gives
        // 1033. Upper and lower case must match.
        if (parts.territory.empty() || entry.territory == parts.territory) return entry.id;
    }
    return kEnglishUnitedStates;
}

std::uint32_t SystemLocaleId() {
    // The static is initialised once, even with several threads calling, so later changes to the
    // environment have no effect.
    static const std::uint32_t id = ReadSystemLocaleId();
    return id;
}

}  // namespace veilscript
