#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veilscript::cli::tooltest {

// The tool with its standard output on a new pseudo-terminal (which is also its controlling
// terminal), standard input and error through pipes.
struct TerminalOutputResult {
    int exitStatus = -1;
    std::string terminal;  // what reached the terminal
    std::string err;
};
// The terminal as large as size (columns, lines), or telling no size.
TerminalOutputResult RunToolWritingToTerminal(const std::vector<std::string>& arguments,
                                              const std::string& input,
                                              std::optional<std::pair<int, int>> size = std::nullopt);

// The tool on a new pseudo-terminal that is its controlling terminal and standard error,
// standard input and output through pipes. Each answer is typed once its prompt has shown after
// the previous one.
struct PromptedRun {
    int exitStatus = -1;
    std::string terminal;
    std::string out;
};
PromptedRun RunToolAnswering(const std::vector<std::string>& arguments, const std::string& input,
                             const std::vector<std::pair<std::string, std::string>>& promptsAndAnswers);

// The tool asking for a password on a new pseudo-terminal is stopped at its first prompt
// (SIGSTOP, as a shell's job control would stop it), finds the terminal echoing as a shell leaves
// it, and is continued. Then, once it has shown a prompt again or a few seconds have gone by, it
// gets each answer in turn.
struct ContinuedPromptResult {
    int exitStatus = -1;
    bool promptedAgain = false;      // a prompt showed after the continue
    bool echoOffAfterwards = false;  // the terminal did not echo when the answers were typed
    std::string terminal;
    std::string out;
};
ContinuedPromptResult StopAndContinueAtPrompt(const std::vector<std::string>& arguments,
                                              const std::string& input,
                                              const std::vector<std::string>& answers);

// The tool reading its password from a pipe on descriptor 3 that stays empty, looked at from
// outside while it waits there. Run as nobody when the test runs as root, so that whether the
// kernel would write a core dump of it shows in who owns its /proc entries (root, not the user
// it runs as). Without root it runs as the test's own user, and shows the same way.
struct WaitingForPassword {
    bool reached = false;        // it was seen waiting in the read of descriptor 3
    bool coreLimitZero = false;  // RLIMIT_CORE soft and hard limits 0
    bool notDumpable = false;    // its /proc entries belong to root, not to the user it runs as
    int exitStatus = -1;
};
WaitingForPassword LookAtToolReadingPassword(const std::vector<std::string>& arguments,
                                             const std::string& input, const std::string& password);

}  // namespace veilscript::cli::tooltest
