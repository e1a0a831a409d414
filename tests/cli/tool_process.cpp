/*
 * Runs a command-line program as a child process, feeds it input, collects what it writes and
 * reports how it ended. Each function that starts a child fills in a LaunchPlan, and Launch hands
 * back the pid and this side's descriptors. RunTool moves the bytes through Exchange and waits for
 * the exit afterwards, while the two terminal functions poll the terminal themselves. StartTool
 * returns with the child still running, and its caller ends it with one call of either
 * InterruptTool or FinishTool, since both close the descriptors and reap the pid.
 */
#include "tool_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace veilscript::cli::tooltest {

namespace {

// Makes a single attempt: a short write throws just like an error, because no loop sends the rest.
void WriteExactly(int fd, const std::string& bytes, const char* what) {
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error(what);
    }
}

// Feeds the pending bytes to `to` and drains every descriptor in `from` until all are closed.
void Exchange(int to, std::string_view pending, std::vector<std::pair<int, std::string*>> from) {
    ::signal(SIGPIPE, SIG_IGN);
    // Feeding and draining share one loop because a child stuck on a full output pipe stops
    // reading its input.
    while (to >= 0 || !from.empty()) {
        std::vector<pollfd> polls;
        if (to >= 0) {
            polls.push_back({to, POLLOUT, 0});
        }
        for (const auto& [fd, sink] : from) {
            polls.push_back({fd, POLLIN, 0});
        }
        if (::poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        // Walks polls in the order it was built above: the input descriptor first, if open, then
        // the entries of from.
        std::size_t index = 0;
        if (to >= 0) {
            if (polls[index].revents != 0) {
                const ssize_t written =
                    pending.empty()
                        ? 0
                        : ::write(to, pending.data(), std::min<std::size_t>(pending.size(), 65536));
                if (written > 0) {
                    // Each pass sends at most 65536 bytes, so 150000 bytes take at least three:
                    // 65536, 65536 and 18928.
                    pending.remove_prefix(static_cast<std::size_t>(written));
                }
                // Closing is what shows the child the end of its input, so empty input closes here
                // without a write. A failed write, as when the child has stopped reading, also
                // ends the feeding but not the draining.
                if (pending.empty() || written < 0) {
                    ::close(to);
                    to = -1;
                }
            }
            // Steps past the input's slot even if it was closed just now, as polls still holds it.
            ++index;
        }
        // index advances on every pass, but the iterator stays put after an erase. With input and
        // two outputs in slots 0, 1 and 2, erasing the first output leaves the iterator on the
        // second just as index becomes 2.
        for (auto it = from.begin(); it != from.end(); ++index) {
            if (polls[index].revents == 0) {
                ++it;
                continue;
            }
            char buffer[65536];
            const ssize_t got = ::read(it->first, buffer, sizeof buffer);
            if (got > 0) {
                it->second->append(buffer, static_cast<std::size_t>(got));
                ++it;
            } else if (got < 0 && errno == EINTR) {
                ++it;
            } else {
                ::close(it->first);
                it = from.erase(it);
            }
        }
    }
}

}  // namespace

ToolResult RunTool(const ToolRun& run) {
    LaunchPlan plan;
    plan.arguments = run.arguments;
    plan.environment = run.environment;
    // A closed stream wins over a file when both are asked for, here and for the output.
    if (run.closeInput) {
        plan.input.kind = Stream::Kind::Closed;
    } else if (run.inputFile) {
        plan.input = {Stream::Kind::File, *run.inputFile};
    }
    if (run.closeOutput) {
        plan.output.kind = Stream::Kind::Closed;
    } else if (run.outputFile) {
        plan.output = {Stream::Kind::File, *run.outputFile, run.appendOutput};
    }
    // Sending errors to the output takes precedence over closing them.
    if (run.errorToOutput) {
        plan.error.kind = Stream::Kind::Output;
    } else if (run.closeError) {
        plan.error.kind = Stream::Kind::Closed;
    }
    if (run.extraDescriptor) {
        plan.extraDescriptor = run.extraDescriptor->first;
    }
    if (run.fileSizeLimit) {
        plan.fileSizeLimit = *run.fileSizeLimit;
        // The signal that stops the tool at the limit would leave a core file in the build folder.
        plan.coreLimit = 0;
    }
    plan.hideProc = run.hideProc;
    plan.user = run.user;
    const Launched tool = Launch(plan);
    ToolResult result;
    if (tool.extra >= 0) {
        // Small enough for the pipe's buffer, so it can be written before the tool reads.
        WriteExactly(tool.extra, run.extraDescriptor->second, "write to extra descriptor failed");
        ::close(tool.extra);
    }
    // Holds pointers into result, so result has to stay in place until Exchange returns.
    std::vector<std::pair<int, std::string*>> from;
    if (tool.output >= 0) {
        from.emplace_back(tool.output, &result.out);
    }
    if (tool.error >= 0) {
        from.emplace_back(tool.error, &result.err);
    }
    Exchange(tool.input, run.input, std::move(from));
    // Waiting comes after the draining: a child with more output than a pipe holds could not exit
    // before someone reads it.
    result.exitStatus = WaitForExit(tool.pid);
    return result;
}

TerminalResult RunToolOnTerminal(const std::vector<std::string>& arguments, const std::string& input,
                                 const std::vector<std::string>& answers) {
    LaunchPlan plan;
    plan.arguments = arguments;
    plan.terminal = true;
    plan.error.kind = Stream::Kind::Terminal;
    const Launched tool = Launch(plan);
    const int master = tool.terminal;
    TerminalResult result;
    // Answer the prompts as they appear; the terminal's output ends when the tool exits.
    std::size_t answered = 0;
    // Where the next prompt search begins, so that an answered prompt is not matched again. For
    // "Password: " the match is at 8 and the search resumes at 10.
    std::size_t searchFrom = 0;
    std::string_view pending = input;
    int to = tool.input;
    bool masterOpen = true, outOpen = true;
    ::signal(SIGPIPE, SIG_IGN);
    while (masterOpen || outOpen) {
        if (to >= 0) {
            const ssize_t written = pending.empty() ? 0 : ::write(to, pending.data(), pending.size());
            if (written > 0) {
                pending.remove_prefix(static_cast<std::size_t>(written));
            }
            if (pending.empty() || written < 0) {
                ::close(to);
                to = -1;
            }
        }
        // poll skips an entry with a negative descriptor, which keeps both slots at fixed
        // positions after one side has closed.
        pollfd polls[2] = {{masterOpen ? master : -1, POLLIN, 0}, {outOpen ? tool.output : -1, POLLIN, 0}};
        if (::poll(polls, 2, 20000) <= 0) {
            break;  // a tool that waits for more than the answers given
        }
        char buffer[4096];
        if (masterOpen && polls[0].revents != 0) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) {
                masterOpen = false;  // EIO once the last holder of the terminal is gone
            } else {
                result.terminal.append(buffer, static_cast<std::size_t>(got));
                // Searches the collected text, not just this read, so a prompt split between two
                // reads is still found.
                const auto prompt = result.terminal.find(": ", searchFrom);
                if (prompt != std::string::npos && answered < answers.size()) {
                    searchFrom = prompt + 2;
                    const std::string line = answers[answered++] + "\n";
                    if (::write(master, line.data(), line.size()) < 0) {
                        masterOpen = false;
                    }
                }
            }
        }
        if (outOpen && polls[1].revents != 0) {
            const ssize_t got = ::read(tool.output, buffer, sizeof buffer);
            if (got <= 0) {
                outOpen = false;
            } else {
                result.out.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    if (to >= 0) {
        ::close(to);
    }
    ::close(tool.output);
    ::close(master);
    // The descriptors are closed before this wait, so a tool still waiting after the timeout gets
    // end of file on its input and a hang-up on its terminal.
    result.exitStatus = WaitForExit(tool.pid);
    return result;
}

// The descriptors in the result belong to the caller. A file to append to takes precedence over
// captureOutput, and with neither the output is discarded.
RunningTool StartTool(const std::vector<std::string>& arguments, const StartOptions& options) {
    LaunchPlan plan;
    plan.arguments = arguments;
    if (options.appendOutputTo) {
        plan.output = {Stream::Kind::File, *options.appendOutputTo, true};
    } else if (!options.captureOutput) {
        plan.output.kind = Stream::Kind::Null;
    }
    plan.error.kind = Stream::Kind::Null;
    plan.hideProc = options.hideProc;
    plan.ignoredSignals = options.ignoredSignals;
    // Core files of the signals that end it would only litter the build folder.
    plan.coreLimit = 0;
    const Launched tool = Launch(plan);
    return {tool.pid, tool.input, tool.output};
}

// Input stays open until the child is reaped, so that end of file cannot end the tool before the
// signal does.
int InterruptTool(const RunningTool& tool, int signalNumber) {
    ::kill(tool.pid, signalNumber);
    int status = 0;
    while (::waitpid(tool.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(tool.input);
    if (tool.output >= 0) {
        ::close(tool.output);
    }
    // A tool killed by SIGINT gives 2; one that catches it and exits with status 130 gives 0.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

int FinishTool(const RunningTool& tool) {
    ::close(tool.input);
    if (tool.output >= 0) {
        std::string ignored;
        // Nothing is fed here. The output is read and dropped so the tool cannot block on a full
        // pipe, and Exchange closes the descriptor.
        Exchange(-1, {}, {{tool.output, &ignored}});
    }
    return WaitForExit(tool.pid);
}

InterruptedPrompt InterruptPrompt(const std::vector<std::string>& arguments, int signalNumber) {
    LaunchPlan plan;
    plan.arguments = arguments;
    plan.terminal = true;
    plan.input.kind = plan.output.kind = plan.error.kind = Stream::Kind::Terminal;
    plan.coreLimit = 0;
    const Launched tool = Launch(plan);
    const int master = tool.terminal;
    InterruptedPrompt result;
    std::string shown;
    // Ends without a prompt after 20 seconds of silence or when the terminal closes; the signal is
    // sent even then, and prompted stays false.
    while (shown.find(": ") == std::string::npos) {
        pollfd poll{master, POLLIN, 0};
        char buffer[256];
        if (::poll(&poll, 1, 20000) <= 0) {
            break;
        }
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    result.prompted = shown.find(": ") != std::string::npos;
    ::kill(tool.pid, signalNumber);
    int status = 0;
    while (::waitpid(tool.pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    termios settings{};
    // Read after the tool has ended, to see what it left behind, and before master is closed, as
    // the settings are reached through it. If they cannot be read, echo counts as off.
    result.echoOn = ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    ::close(master);
    return result;
}

}  // namespace veilscript::cli::tooltest
