#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veilscript::cli {

// Every text the tool shows, in the interface language of the run, worded by the catalog
// (messages/messages.h) that the window and the page share.

// Where a refused character stands: line and column (in characters, both from 1) in text, or
// the byte offset (from 0) in raw bytes.
struct TextPlace {
    bool inBytes = false;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    std::uint64_t byteOffset = 0;
};

std::string NonAnsiTextMessage(char32_t character, const TextPlace& place);
// The first illegal character of a code: a character, or a byte that is not UTF-8.
std::string IllegalCharactersMessage(std::optional<char32_t> character, unsigned char byte,
                                     const TextPlace& place);
std::string InvalidUtf8Message(const TextPlace& place);
std::string CannotReadMessage(const std::string& what, int error);
std::string CannotWriteMessage(const std::string& what, int error);
std::string NoTerminalMessage(int error);
std::string ProgressLine(bool encrypting, int percent);

// Usage errors. CLI11 words its own in English; these are the tool's, in either language.
std::string UnknownCommandMessage(const std::string& name);
std::string UnknownOptionMessage(const std::string& name);
std::string RepeatedOptionMessage(const std::string& name);
std::string NotAnAlphabetMessage(const std::string& value);
std::string NotAMethodMessage(const std::string& value);
std::string NotADescriptorMessage(const std::string& value);
// The usage errors CLI11 finds, worded by the tool from the option names in CLI11's text.
enum class UsageProblem { UnexpectedArguments, InvalidValue, MissingValue, Excluded, MissingCommand, Other };
std::string UsageErrorMessage(UsageProblem problem, const std::string& cliText);

// How a file is named in messages: "-" is standard input or output.
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

}  // namespace veilscript::cli
