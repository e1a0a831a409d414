#pragma once

#include "cipher/cipher_method.h"

namespace veilscript::cli {

// The passphrase command: a suggested passphrase in the interface language on standard output
// (one line, UTF-8, nothing else, so that a script can take it), its strength for method on
// standard error. Returns the exit status.
int RunPassphrase(int words, CipherMethod method);

// The weak-password warning of encode, on standard error, when the password is weak for method.
void WarnOfWeakPassword(std::string_view password, CipherMethod method);

}  // namespace veilscript::cli
