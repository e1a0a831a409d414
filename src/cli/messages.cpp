#include "cli/messages.h"

#include <cstring>

#include "system/interface_language.h"

namespace veilscript::cli {

namespace {

std::string Pick(std::string_view swedish, std::string_view english) {
    return std::string(PickText(swedish, english));
}

}  // namespace

std::string NonAnsiMessage() {
    return Pick("Programmet är endast kompatibelt med ANSI-tecken.",
                "This program is only compatible with ANSI chars.");
}

std::string IllegalCharactersMessage() {
    return Pick("Texten innehåller otillåtna tecken för denna kodning.",
                "The text contains illegal characters for this encoding.");
}

std::string NotWholeMessageMessage() {
    return Pick("Lösenordet, metoden eller koden är fel: koden dekrypteras inte till ett helt meddelande.",
                "The password, method or code is wrong: the code does not decrypt to a whole message.");
}

std::string InvalidUtf8Message(std::uint64_t offset) {
    const std::string where = std::to_string(offset);
    return Pick("Texten är inte giltig UTF-8 (byte " + where + ").",
                "The text is not valid UTF-8 (byte " + where + ").");
}

std::string PasswordInvalidUtf8Message() {
    return Pick("Lösenordet är inte giltig UTF-8.", "The password is not valid UTF-8.");
}

std::string CannotReadMessage(const std::string& what, int error) {
    const std::string reason = std::strerror(error);
    return Pick("Kan inte läsa " + what + ": " + reason, "Cannot read " + what + ": " + reason);
}

std::string CannotWriteMessage(const std::string& what, int error) {
    const std::string reason = std::strerror(error);
    return Pick("Kan inte skriva " + what + ": " + reason, "Cannot write " + what + ": " + reason);
}

std::string PasswordMismatchMessage() {
    return Pick("Lösenorden stämmer inte överens.", "The passwords do not match.");
}

std::string NoTerminalMessage(int error) {
    const std::string reason = std::strerror(error);
    return Pick("Ingen terminal att fråga efter lösenordet på: " + reason,
                "No terminal to ask for the password on: " + reason);
}

std::string PasswordPrompt() { return Pick("Lösenord: ", "Password: "); }

std::string PasswordRepeatPrompt() { return Pick("Lösenord igen: ", "Password again: "); }

std::string CreatingKeyStatus() { return Pick("Skapar nyckel...", "Creating key..."); }

std::string ProgressLine(bool encrypting, int percent) {
    const std::string figure = std::to_string(percent);
    if (encrypting) {
        return Pick("Krypterar... " + figure + " %", "Encrypting... " + figure + "%");
    }
    return Pick("Dekrypterar... " + figure + " %", "Decrypting... " + figure + "%");
}

std::string InputName(const std::string& path) {
    return path == "-" ? Pick("standardinmatningen", "standard input") : path;
}

std::string OutputName(const std::string& path) {
    return path == "-" ? Pick("standardutmatningen", "standard output") : path;
}

}  // namespace veilscript::cli
