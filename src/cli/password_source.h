#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veilscript::cli {

// The window's password box takes no more.
inline constexpr std::size_t kPasswordCharacterLimit = 8192;

// The password as typed, still UTF-8: everything the source holds but one trailing line break
// (CR LF or LF).
struct PasswordRead {
    std::optional<std::string> text;
    int error = 0;         // errno's value when text is empty and the source failed
    bool tooLong = false;  // more than kPasswordCharacterLimit characters; text is empty
};

std::string_view WithoutTrailingLineBreak(std::string_view text);

PasswordRead ReadPasswordFile(const std::string& path);
PasswordRead ReadPasswordDescriptor(int fd);

// Whether the file at path, or the open descriptor, is the very file standard input reads (a
// pipe, a terminal or a file): then password and text would be taken from one stream.
bool IsStandardInput(const std::string& path);
bool IsStandardInput(int fd);

// Asks on the controlling terminal with echo off. With a confirmation prompt the password is
// asked twice; mismatch is reported through mismatch.
PasswordRead AskPasswordOnTerminal(std::string_view prompt, std::optional<std::string_view> confirmation,
                                   bool& mismatch);

}  // namespace veilscript::cli
