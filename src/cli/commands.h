#pragma once

#include <optional>
#include <string>

#include "cipher/cipher_method.h"
#include "codec/alphabet_choices.h"

namespace veilscript::cli {

enum class Command { Encode, Decode, Qr };

using Method = veilscript::CipherMethod;

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitBadInput = 1,
    kExitUsage = 2,
    kExitNotDecryptable = 3,
};

struct CommandOptions {
    Command command = Command::Encode;
    int alphabetItem = kDefaultAlphabetItem;  // the window's encoding list: hex, letters, symbols
    Method method = kDefaultCipherMethod;
    bool methodGiven = false;
    std::optional<std::string> passwordFile;
    std::optional<int> passwordFd;
    bool askPassword = false;
    bool bytes = false;
    std::string input = "-";
    std::string output = "-";
};

// Runs one command to the end (encode, decode or qr), reporting on standard error; returns the
// exit status.
int RunCommand(const CommandOptions& options);

}  // namespace veilscript::cli
