/*
 * Sends the suggested passphrase to standard output and remarks on strength or failure to standard
 * error through one helper; the strength is told only once the passphrase has been written.
 */
#include "cli/passphrase_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/interrupt_cleanup.h"
#include "cli/messages.h"
#include "codec/utf8_conversion.h"
#include "hash/secure_zero.h"
#include "messages/interface_language.h"
#include "strength/passphrase.h"
#include "strength/strength_verdict.h"
#include "system/descriptor.h"

namespace veilscript::cli {
namespace {

void Say(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

int RunPassphrase(int words, CipherMethod method) {
    const MessageLanguage& language = InterfaceMessages();
    const Passphrase passphrase = SuggestPassphrase(words, language.code);
    std::string line = AnsiToUtf8(passphrase.Text(), false);
    line.push_back('\n');
    // A standard output closed at start counts as EBADF with no write tried. Otherwise errno is
    // taken right after the failed write, before later calls can change it.
    const int error = WasClosedAtStart(STDOUT_FILENO) ? EBADF : WriteAll(STDOUT_FILENO, line) ? 0 : errno;
    // Wiped before the error check, so that both returns leave this buffer cleared.
    SecureZero(line.data(), line.size());
    if (error != 0) {
        Say(CannotWriteMessage(OutputName("-"), error));
        return kExitBadInput;
    }
    Say(PassphraseStrengthText(language, passphrase, method));
    return kExitSuccess;
}

// Returns nothing, so a weak password does not stop the caller.
void WarnOfWeakPassword(std::string_view password, CipherMethod method) {
    const StrengthVerdict verdict = JudgePassword(password, method);
    if (verdict.weak) Say(WeakPasswordWarning(InterfaceMessages(), verdict));
}

}  // namespace veilscript::cli
