/*
 * Reads the user's locale from the environment and serves two needs with it: nl_langinfo texts as
 * UTF-16, and upper or lower case of single UTF-16 units. LocaleInfoText opens the named locale,
 * decodes the text under it and frees it within the call. The case functions instead share one
 * LC_CTYPE locale, chosen at the first call and kept for the rest of the run.
 */
#include "system/user_locale.h"

#include <locale.h>
#include <wchar.h>
#include <wctype.h>

#include <cstdlib>
#include <string_view>

namespace veilscript {
namespace {

// Owns a locale_t for the length of one query.
class LocaleHandle {
public:
    // newlocale gives nullptr for a locale that is not installed, so get() has to be tested before
    // use.
    explicit LocaleHandle(const std::string& name) : handle_(newlocale(LC_ALL_MASK, name.c_str(), nullptr)) {}
    ~LocaleHandle() {
        if (handle_ != nullptr) freelocale(handle_);
    }
    // A copy would free the same locale_t twice.
    LocaleHandle(const LocaleHandle&) = delete;
    LocaleHandle& operator=(const LocaleHandle&) = delete;

    locale_t get() const { return handle_; }

private:
    locale_t handle_;
};

void AppendCodePoint(std::u16string& out, char32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give 0xD83D and the lower ten, 0x200,
    // give 0xDE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// The multibyte text is in the charset of the locale it came from, so decode it under that locale.
std::optional<std::u16string> DecodeInLocale(const char* text, locale_t locale) {
    // mbrtowc reads the calling thread's locale. The old one must be back before the caller frees
    // this handle, so the loop leaves by break, not by return.
    const locale_t previous = uselocale(locale);
    std::u16string out;
    mbstate_t state{};
    std::string_view rest(text);
    bool ok = true;
    while (!rest.empty()) {
        wchar_t wide = 0;
        const std::size_t used = mbrtowc(&wide, rest.data(), rest.size(), &state);
        // -1 is an invalid sequence, -2 an unfinished one; 0 would leave rest unshortened and the
        // loop endless.
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) || used == 0) {
            ok = false;
            break;
        }
        AppendCodePoint(out, static_cast<char32_t>(wide));
        rest.remove_prefix(used);
    }
    uselocale(previous);
    if (!ok) return std::nullopt;
    return out;
}

bool IsPlainCLocale(const std::string& name) { return name.empty() || name == "C" || name == "POSIX"; }

// The plain C locale maps only ASCII letters, so fall back to C.UTF-8, whose tables cover Unicode;
// nullptr leaves the built-in Latin-1 mapping below.
locale_t CaseLocale() {
    // Initialised once, so later changes to the environment have no effect on case mapping.
    static const locale_t locale = [] {
        const std::string name = UserLocaleName("LC_CTYPE");
        locale_t chosen = IsPlainCLocale(name) ? nullptr : newlocale(LC_CTYPE_MASK, name.c_str(), nullptr);
        if (chosen == nullptr) chosen = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        return chosen;
    }();
    return locale;
}

// 0xF7 is the division sign, and 0xFF stays out because its capital does not lie 0x20 below it.
bool IsLatin1Lower(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7);
}

bool IsLatin1Upper(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= 0xC0 && unit <= 0xDE && unit != 0xD7);
}

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// A mapping that leaves the Basic Multilingual Plane cannot be stored in one unit.
char16_t NarrowMapped(char16_t original, wint_t mapped) {
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : original;
}

}  // namespace

std::string UserLocaleName(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        // A variable set to an empty string counts as unset, and the search goes on.
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

std::optional<std::u16string> LocaleInfoText(const std::string& localeName, nl_item item) {
    const LocaleHandle locale(localeName);
    if (locale.get() == nullptr) return std::nullopt;
    return DecodeInLocale(nl_langinfo_l(item, locale.get()), locale.get());
}

char16_t LocaleUpperCase(char16_t unit) {
    // Half of a surrogate pair is no character and has no case of its own.
    if (IsSurrogate(unit)) return unit;
    if (const locale_t locale = CaseLocale(); locale != nullptr)
        return NarrowMapped(unit, towupper_l(unit, locale));
    return IsLatin1Lower(unit) ? static_cast<char16_t>(unit - 0x20) : unit;
}

char16_t LocaleLowerCase(char16_t unit) {
    if (IsSurrogate(unit)) return unit;
    if (const locale_t locale = CaseLocale(); locale != nullptr)
        return NarrowMapped(unit, towlower_l(unit, locale));
    return IsLatin1Upper(unit) ? static_cast<char16_t>(unit + 0x20) : unit;
}

}  // namespace veilscript
