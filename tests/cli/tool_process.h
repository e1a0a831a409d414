#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tool_launcher.h"

namespace veilscript::cli::tooltest {

struct ToolResult {
    int exitStatus = -1;  // -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

struct ToolRun {
    ToolRun(std::vector<std::string> arguments_, std::string input_ = {},
            std::map<std::string, std::string> environment_ = {},
            std::optional<std::pair<int, std::string>> extraDescriptor_ = std::nullopt)
        : arguments(std::move(arguments_)),
          input(std::move(input_)),
          environment(std::move(environment_)),
          extraDescriptor(std::move(extraDescriptor_)) {}

    std::vector<std::string> arguments;
    std::string input;
    // Extra environment (the locale variables are cleared unless given here).
    std::map<std::string, std::string> environment;
    // Bytes offered to the tool on this descriptor number, through a pipe.
    std::optional<std::pair<int, std::string>> extraDescriptor;
    // Standard output as a shell's > FILE (or >> FILE with appendOutput) instead of a pipe, or
    // closed as by >&-.
    std::optional<std::string> outputFile;
    bool appendOutput = false;
    bool closeOutput = false;
    // Standard input as a shell's < FILE instead of a pipe; input is then not used.
    std::optional<std::string> inputFile;
    // A limit on the size of any file the tool writes (ulimit -f), in bytes.
    std::optional<long> fileSizeLimit;
    // Standard error on standard output, as the shell's 2>&1 after the output redirection.
    bool errorToOutput = false;
    // Standard input closed, as by <&-.
    bool closeInput = false;
    // Standard error closed, as by 2>&-.
    bool closeError = false;
    // Run as another user, with no supplementary groups.
    std::optional<RunAs> user;
    // Run in a mount namespace of its own where /proc is an empty folder, as in a minimal
    // container (needs root).
    bool hideProc = false;
};

// Runs the built tool with pipes on standard input, output and error.
ToolResult RunTool(const ToolRun& run);

// Runs the tool on a new pseudo-terminal that becomes its controlling terminal, answers each
// prompt that ends in ": " with the next of answers, and collects what it wrote to the terminal.
struct TerminalResult {
    int exitStatus = -1;
    std::string out;       // standard output, through a pipe
    std::string terminal;  // everything the tool wrote to the terminal
};
TerminalResult RunToolOnTerminal(const std::vector<std::string>& arguments, const std::string& input,
                                 const std::vector<std::string>& answers);

// A tool left running with its standard input open, for tests that interrupt it.
struct RunningTool {
    int pid = -1;
    int input = -1;   // write end of its standard input
    int output = -1;  // read end of its standard output, when captured
};
struct StartOptions {
    bool captureOutput = false;
    // Signals ignored before the tool starts, as nohup and a script's background jobs leave them.
    std::vector<int> ignoredSignals;
    // Standard output as a shell's >> FILE.
    std::optional<std::string> appendOutputTo;
    // As in ToolRun.
    bool hideProc = false;
};
RunningTool StartTool(const std::vector<std::string>& arguments, const StartOptions& options = {});
// Sends the signal and waits; returns the signal that ended the tool, or 0 if it exited.
int InterruptTool(const RunningTool& tool, int signalNumber);
// Closes the tool's input and waits; the exit status, or -1 if a signal ended it.
int FinishTool(const RunningTool& tool);

// Starts the tool on a new pseudo-terminal, waits for its first password prompt, sends the
// signal, and tells how the terminal was left.
struct InterruptedPrompt {
    int signalNumber = 0;   // what ended the tool
    bool echoOn = false;    // the terminal's echo after the tool ended
    bool prompted = false;  // the prompt appeared before the signal was sent
};
InterruptedPrompt InterruptPrompt(const std::vector<std::string>& arguments, int signalNumber);

}  // namespace veilscript::cli::tooltest
