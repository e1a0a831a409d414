/*
 * Settles whether the interface is Swedish or English and fetches texts in that language.
 * SetInterfaceArguments stores the arguments; the text functions decide afresh on each call from
 * those and the locale, so texts fetched before the arguments are stored follow the locale alone.
 */
#include "messages/interface_language.h"

#include <algorithm>
#include <mutex>

#include "messages/locale_id.h"

namespace veilscript {
namespace {

constexpr std::uint32_t kSwedishSweden = 1053;

std::mutex argumentsMutex;
std::vector<std::string> storedArguments;

// The switches are plain ASCII; a locale-aware upper case could turn other letters (the
// dotless i, the long s) into a false match.
bool EqualsIgnoringAsciiCase(std::string_view argument, std::string_view upperSwitch) {
    // The four-iterator form also compares lengths, so "/SWEDISHX" does not match.
    return std::equal(argument.begin(), argument.end(), upperSwitch.begin(), upperSwitch.end(),
                      [](char a, char b) {
                          const char upper = (a >= 'a' && a <= 'z') ? static_cast<char>(a - 'a' + 'A') : a;
                          return upper == b;
                      });
}

}  // namespace

void SetInterfaceArguments(std::vector<std::string> arguments) {
    const std::lock_guard lock(argumentsMutex);
    storedArguments = std::move(arguments);
}

bool IsSwedishInterface(const std::vector<std::string>& arguments, std::uint32_t localeId) {
    for (const std::string& argument : arguments) {
        if (EqualsIgnoringAsciiCase(argument, "/SWEDISH")) return true;
        if (EqualsIgnoringAsciiCase(argument, "/ENGLISH")) return false;
    }
    // Only Sweden's identifier counts: "sv_FI" gives 2077 and so English.
    return localeId == kSwedishSweden;
}

bool IsSwedishInterface() {
    // Held through the scan, since the vector is passed by reference and SetInterfaceArguments may
    // replace it from another thread.
    const std::lock_guard lock(argumentsMutex);
    return IsSwedishInterface(storedArguments, SystemLocaleId());
}

std::string_view PickText(std::string_view swedish, std::string_view english) {
    return IsSwedishInterface() ? swedish : english;
}

const MessageLanguage& InterfaceMessages() {
    return IsSwedishInterface() ? SwedishMessages() : EnglishMessages();
}

std::string UserText(MessageId id, std::initializer_list<MessageArgument> arguments) {
    return FormatMessage(InterfaceMessages(), id, arguments);
}

}  // namespace veilscript
