/*
 * Builds the texts the tool shows by filling catalog entries with the facts a caller hands over: a
 * place, an errno value, an option name, a piece of CLI11's error text. The functions only return
 * strings and keep no state here; writing them out is the caller's part. The wording follows the
 * interface language, so main settles that before it builds its options or parses. Usage errors
 * take a longer path: main sorts the CLI11 exception into a UsageProblem, and the option names are
 * then cut out of the exception's text.
 */
#include "cli/messages.h"

#include <cstring>

#include "messages/interface_language.h"
#include "messages/refusal_messages.h"

namespace veilscript::cli {

// The refusals share their words with the window and the page.

namespace {

using enum MessageId;

std::string PlaceText(const TextPlace& place) {
    // Only the fields of the chosen unit are read, so a caller may leave the others at zero.
    if (place.inBytes) {
        return UserText(PlaceByte, {place.byteOffset});
    }
    return LineAndColumnText(place.line, place.column);
}

// Copied into a string at once, since a later strerror call may overwrite the text it returned.
std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::string NonAnsiTextMessage(char32_t character, const TextPlace& place) {
    // The shared wording takes a line and a column, which raw bytes don't have; for those the
    // general sentence is followed by one with the byte offset.
    if (!place.inBytes) {
        return veilscript::NonAnsiTextMessage(character, place.line, place.column);
    }
    return NonAnsiMessage() + " " + UserText(TextHasCharacter, {CodePointText(character), PlaceText(place)});
}

// The password's own characters are never shown: standard error may end up in a log.

std::string IllegalCharactersMessage(std::optional<char32_t> character, unsigned char byte,
                                     const TextPlace& place) {
    // Named by code point: many illegal characters (a byte-order mark, a control character) look
    // like nothing at all. In text, worded as the window and the page word it.
    if (character && !place.inBytes) {
        return veilscript::IllegalCharactersMessage(*character, place.line, place.column);
    }
    if (character) {
        return veilscript::IllegalCharactersMessage() + " " +
               UserText(FirstIllegalIs, {CodePointText(*character), PlaceText(place)});
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    // The high four bits give the first digit and the low four the second: 0xE5 gives kHex[14] and
    // kHex[5], so "0xE5". The byte is unsigned, which keeps both indexes within 0 to 15.
    const std::string value = {'0', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    return veilscript::IllegalCharactersMessage() + " " +
           UserText(FirstIllegalIsByte, {value, PlaceText(place)});
}

std::string InvalidUtf8Message(const TextPlace& place) { return UserText(InvalidUtf8, {PlaceText(place)}); }

// The name goes in as it stands, so a "-" has to pass through InputName first. The error is an
// errno value, to be saved before another call can change it.
std::string CannotReadMessage(const std::string& what, int error) {
    return UserText(CannotRead, {what, Reason(error)});
}

std::string CannotWriteMessage(const std::string& what, int error) {
    return UserText(CannotWrite, {what, Reason(error)});
}

std::string NoTerminalMessage(int error) { return UserText(NoTerminal, {Reason(error)}); }

std::string ProgressLine(bool encrypting, int percent) {
    return UserText(encrypting ? ProgressEncrypting : ProgressDecrypting, {percent});
}

std::string UnknownCommandMessage(const std::string& name) { return UserText(UnknownCommand, {name}); }

std::string UnknownOptionMessage(const std::string& name) { return UserText(UnknownOption, {name}); }

std::string RepeatedOptionMessage(const std::string& name) { return UserText(RepeatedOption, {name}); }

std::string NotAnAlphabetMessage(const std::string& value) { return UserText(NotAnAlphabet, {value}); }

std::string NotAMethodMessage(const std::string& value) { return UserText(NotAMethod, {value}); }

std::string NotADescriptorMessage(const std::string& value) { return UserText(NotADescriptor, {value}); }

namespace {

// The option a CLI11 message starts with ("--alphabet: ..." or "--password-file excludes ...").
std::string LeadingOption(const std::string& text) { return text.substr(0, text.find_first_of(": ")); }

// Cuts at the first ": " only, so a later one stays in the result: "a: b: c" gives "b: c". Text
// without one comes back whole.
std::string AfterColon(const std::string& text) {
    const auto colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace

// Leans on the shape of CLI11's English sentences, so a change in their wording changes what is
// cut out here.
std::string UsageErrorMessage(UsageProblem problem, const std::string& cliText) {
    switch (problem) {
        case UsageProblem::UnexpectedArguments: {
            const std::string arguments = AfterColon(cliText);
            // Only the first leftover decides: "--foo bar" is reported as the unknown option
            // "--foo", while "bar --foo" is listed whole as unexpected arguments.
            if (arguments.starts_with('-')) {
                return UnknownOptionMessage(arguments.substr(0, arguments.find(' ')));
            }
            return UserText(MessageId::UnexpectedArguments, {arguments});
        }
        case UsageProblem::InvalidValue:
            return cliText;  // "--option: " and the tool's own validator's words
        case UsageProblem::MissingValue:
            return UserText(MessageId::MissingValue, {LeadingOption(cliText)});
        case UsageProblem::Excluded: {
            const std::string first = LeadingOption(cliText);
            // The excluded option is the last word: "--password-file excludes --password-fd" gives
            // "--password-fd". With no space in the text, rfind's npos plus one wraps to 0 and the
            // whole text is taken.
            const std::string second = cliText.substr(cliText.rfind(' ') + 1);
            return UserText(MessageId::ExcludedOptions, {first, second});
        }
        case UsageProblem::MissingCommand:
            return UserText(MessageId::MissingCommand);
        case UsageProblem::Other:
            break;
    }
    // With no category of its own, the problem keeps CLI11's English text inside the tool's
    // sentence, so the detail isn't lost.
    return UserText(MessageId::WrongUse, {cliText});
}

std::string InputName(const std::string& path) {
    // Only a bare "-" is the stream; "./-" stays the name of a file.
    return path == "-" ? UserText(MessageId::StandardInputName) : path;
}

std::string OutputName(const std::string& path) {
    if (path.empty()) {
        return "\"\"";  // an unset variable in a script: say so visibly
    }
    return path == "-" ? UserText(MessageId::StandardOutputName) : path;
}

}  // namespace veilscript::cli
