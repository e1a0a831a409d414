#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veilscript::cli::tooltest {

struct ToolResult {
    int exitStatus = -1;  // -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

struct ToolRun {
    std::vector<std::string> arguments;
    std::string input;
    // Extra environment (the locale variables are cleared unless given here).
    std::map<std::string, std::string> environment;
    // Bytes offered to the tool on this descriptor number, through a pipe.
    std::optional<std::pair<int, std::string>> extraDescriptor;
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
    int input = -1;  // write end of its standard input
};
RunningTool StartTool(const std::vector<std::string>& arguments);
// Sends the signal and waits; returns the signal that ended the tool, or 0 if it exited.
int InterruptTool(const RunningTool& tool, int signalNumber);

}  // namespace veilscript::cli::tooltest
