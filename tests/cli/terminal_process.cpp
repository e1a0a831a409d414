#include "terminal_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "tool_launcher.h"

namespace veilscript::cli::tooltest {

namespace {

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Gives up without a word: with SIGPIPE ignored, writing to a tool that has already quit
        // fails here, and the test learns the rest from the exit status and output.
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Reads whatever the descriptor offers within the wait; false at its end.
bool ReadSome(int fd, std::string& into, int waitMilliseconds) {
    pollfd poll{fd, POLLIN, 0};
    // True means only that the end was not seen; a wait that ran out or was interrupted counts
    // too, with nothing added.
    if (::poll(&poll, 1, waitMilliseconds) <= 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // On Linux the master side of a terminal fails with EIO once the other side is closed, so an
    // error has to count as the end, just like 0.
    if (got <= 0) {
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Reads until text appears after from, the descriptor ends, or about the given time has gone by.
bool WaitForText(int fd, std::string& into, std::size_t from, std::string_view text, int seconds) {
    // Twenty rounds of at most 50 ms make a second. Rounds that bring data are shorter, so a
    // chatty tool can use them up sooner.
    for (int round = 0; round < seconds * 20; ++round) {
        if (into.find(text, from) != std::string::npos) {
            return true;
        }
        if (!ReadSome(fd, into, 50)) {
            break;
        }
    }
    // Looks once more, because the text may have come with the last read.
    return into.find(text, from) != std::string::npos;
}

// Reads to the end; a tool silent for 20 seconds is taken as hanging, and left to the test.
void Drain(int fd, std::string& into) {
    for (;;) {
        pollfd poll{fd, POLLIN, 0};
        // The limit starts afresh with each wait, so a slow tool that keeps writing is not cut
        // off.
        if (::poll(&poll, 1, 20000) <= 0) {
            return;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        into.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string ReadFile(const std::string& path) {
    // Read as a stream because files under /proc report a size of 0. A file that cannot be opened
    // gives an empty string.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard input and output through pipes, standard error on the terminal, as for a prompt.
Launched LaunchOnTerminalForStandardError(const std::vector<std::string>& arguments) {
    LaunchPlan plan;
    plan.arguments = arguments;
    plan.terminal = true;
    plan.error.kind = Stream::Kind::Terminal;
    return Launch(plan);
}

}  // namespace

TerminalOutputResult RunToolWritingToTerminal(const std::vector<std::string>& arguments,
                                              const std::string& input,
                                              std::optional<std::pair<int, int>> size) {
    LaunchPlan plan;
    plan.arguments = arguments;
    plan.terminal = true;
    plan.terminalSize = size;
    plan.output.kind = Stream::Kind::Terminal;
    const Launched tool = Launch(plan);
    const int master = tool.terminal;
    ::signal(SIGPIPE, SIG_IGN);
    // Small inputs only: they fit the pipe, so writing cannot wait for the tool.
    WriteAll(tool.input, input);
    ::close(tool.input);
    TerminalOutputResult result;
    Drain(master, result.terminal);
    Drain(tool.error, result.err);
    ::close(master);
    ::close(tool.error);
    result.exitStatus = WaitForExit(tool.pid);
    return result;
}

PromptedRun RunToolAnswering(const std::vector<std::string>& arguments, const std::string& input,
                             const std::vector<std::pair<std::string, std::string>>& promptsAndAnswers) {
    const Launched tool = LaunchOnTerminalForStandardError(arguments);
    const int master = tool.terminal;
    const pid_t pid = tool.pid;
    ::signal(SIGPIPE, SIG_IGN);
    WriteAll(tool.input, input);
    ::close(tool.input);
    PromptedRun result;
    std::size_t from = 0;
    for (const auto& [prompt, answer] : promptsAndAnswers) {
        if (!WaitForText(master, result.terminal, from, prompt, 20)) {
            break;
        }
        from = result.terminal.find(prompt, from) + prompt.size();
        WriteAll(master, answer + "\n");
    }
    Drain(master, result.terminal);
    Drain(tool.output, result.out);
    ::close(master);
    ::close(tool.output);
    result.exitStatus = WaitForExit(pid);
    return result;
}

ContinuedPromptResult StopAndContinueAtPrompt(const std::vector<std::string>& arguments,
                                              const std::string& input,
                                              const std::vector<std::string>& answers) {
    const Launched tool = LaunchOnTerminalForStandardError(arguments);
    const int master = tool.terminal;
    const pid_t pid = tool.pid;
    ::signal(SIGPIPE, SIG_IGN);
    WriteAll(tool.input, input);
    ::close(tool.input);
    ContinuedPromptResult result;
    WaitForText(master, result.terminal, 0, ": ", 20);
    ::kill(pid, SIGSTOP);
    int status = 0;
    ::waitpid(pid, &status, WUNTRACED);
    // What a shell does when it takes the terminal back.
    termios settings{};
    ::tcgetattr(master, &settings);
    settings.c_lflag |= ECHO | ICANON;
    ::tcsetattr(master, TCSANOW, &settings);
    const std::size_t before = result.terminal.size();
    ::kill(pid, SIGCONT);
    result.promptedAgain = WaitForText(master, result.terminal, before, ": ", 5);
    std::size_t from = result.terminal.size();
    for (const std::string& answer : answers) {
        ::tcgetattr(master, &settings);
        result.echoOffAfterwards = (settings.c_lflag & ECHO) == 0;
        WriteAll(master, answer + "\n");
        // The next prompt, or the end.
        WaitForText(master, result.terminal, from, ": ", 5);
        from = result.terminal.size();
    }
    Drain(master, result.terminal);
    Drain(tool.output, result.out);
    ::close(master);
    ::close(tool.output);
    result.exitStatus = WaitForExit(pid);
    return result;
}

WaitingForPassword LookAtToolReadingPassword(const std::vector<std::string>& arguments,
                                             const std::string& input, const std::string& password) {
    const bool root = ::geteuid() == 0;
    const std::optional<RunAs> nobody = root ? Nobody() : std::nullopt;
    if (root && !nobody) {
        throw std::runtime_error("no user nobody to run the tool as");
    }
    LaunchPlan plan;
    plan.arguments = arguments;
    plan.extraDescriptor = 3;
    // Core dumps allowed at start, whatever the test itself runs with.
    plan.coreLimit = 1 << 20;
    plan.user = nobody;
    const Launched tool = Launch(plan);
    const pid_t pid = tool.pid;
    WaitingForPassword result;
    const std::string proc = "/proc/" + std::to_string(pid);
    // Root, and the tool's own user while the tool may still dump core, see "0 0x3 ..." in its
    // system call while it sits in read(3, ...). Once it may not, only root may look there; another
    // user sees it asleep, twice in a row, and takes that for the wait: no password has been
    // written yet, so whatever it shows then it shows before a password is read.
    bool asleepBefore = false;
    for (int round = 0; round < 400 && !result.reached; ++round) {
        const int call = ::open((proc + "/syscall").c_str(), O_RDONLY | O_CLOEXEC);
        if (call >= 0) {
            ::close(call);
            result.reached = ReadFile(proc + "/syscall").starts_with("0 0x3 ");
        } else {
            const bool asleep = ReadFile(proc + "/status").find("\nState:\tS") != std::string::npos;
            result.reached = asleep && asleepBefore;
            asleepBefore = asleep;
        }
        if (!result.reached) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    if (result.reached) {
        std::istringstream limits(ReadFile(proc + "/limits"));
        for (std::string line; std::getline(limits, line);) {
            if (line.starts_with("Max core file size")) {
                std::istringstream fields(line.substr(std::string_view("Max core file size").size()));
                std::string soft, hard;
                fields >> soft >> hard;
                result.coreLimitZero = soft == "0" && hard == "0";
            }
        }
        struct stat status {};
        const uid_t toolUser = nobody ? nobody->uid : ::geteuid();
        result.notDumpable =
            ::stat((proc + "/status").c_str(), &status) == 0 && status.st_uid == 0 && toolUser != 0;
    }
    ::signal(SIGPIPE, SIG_IGN);
    WriteAll(tool.extra, password);
    ::close(tool.extra);
    WriteAll(tool.input, input);
    ::close(tool.input);
    std::string ignored;
    Drain(tool.output, ignored);
    ::close(tool.output);
    result.exitStatus = WaitForExit(pid);
    return result;
}

}  // namespace veilscript::cli::tooltest
