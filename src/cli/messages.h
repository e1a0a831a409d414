#pragma once

#include <cstdint>
#include <string>

namespace veilscript::cli {

// Every text the tool shows, in the interface language of the run.
std::string NonAnsiMessage();
std::string IllegalCharactersMessage();
std::string NotWholeMessageMessage();
std::string InvalidUtf8Message(std::uint64_t offset);
std::string PasswordInvalidUtf8Message();
std::string CannotReadMessage(const std::string& what, int error);
std::string CannotWriteMessage(const std::string& what, int error);
std::string PasswordMismatchMessage();
std::string NoTerminalMessage(int error);
std::string PasswordPrompt();
std::string PasswordRepeatPrompt();
std::string CreatingKeyStatus();
std::string ProgressLine(bool encrypting, int percent);

// How a file is named in messages: "-" is standard input or output.
std::string InputName(const std::string& path);
std::string OutputName(const std::string& path);

}  // namespace veilscript::cli
