#include "terminal_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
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

#include "tool_process.h"

extern char** environ;

namespace veilscript::cli::tooltest {

namespace {

// The locale variables of the test's own environment are dropped: English messages.
std::vector<std::string> ToolEnvironment() {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        if (!text.starts_with("LC_") && !text.starts_with("LANG=") && !text.starts_with("LANGUAGE=")) {
            result.emplace_back(text);
        }
    }
    result.emplace_back("LANG=C");
    return result;
}

[[noreturn]] void Exec(std::vector<std::string> arguments, std::vector<std::string> environment,
                       const std::string& tool = VEILSCRIPT_CLI_PATH) {
    GiveDefaultSignals();
    arguments.insert(arguments.begin(), tool);
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    ::execve(tool.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

void MakePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

int WaitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Reads whatever the descriptor offers within the wait; false at its end.
bool ReadSome(int fd, std::string& into, int waitMilliseconds) {
    pollfd poll{fd, POLLIN, 0};
    if (::poll(&poll, 1, waitMilliseconds) <= 0) {
        return true;
    }
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Reads until text appears after from, the descriptor ends, or about the given time has gone by.
bool WaitForText(int fd, std::string& into, std::size_t from, std::string_view text, int seconds) {
    for (int round = 0; round < seconds * 20; ++round) {
        if (into.find(text, from) != std::string::npos) {
            return true;
        }
        if (!ReadSome(fd, into, 50)) {
            break;
        }
    }
    return into.find(text, from) != std::string::npos;
}

// Reads to the end; a tool silent for 20 seconds is taken as hanging, and left to the test.
void Drain(int fd, std::string& into) {
    for (;;) {
        pollfd poll{fd, POLLIN, 0};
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
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TerminalOutputResult RunToolWritingToTerminal(const std::vector<std::string>& arguments,
                                              const std::string& input) {
    int in[2], err[2];
    MakePipe(in);
    MakePipe(err);
    std::vector<std::string> environment = ToolEnvironment();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        Exec(arguments, environment);
    }
    ::close(in[0]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    // Small inputs only: they fit the pipe, so writing cannot wait for the tool.
    WriteAll(in[1], input);
    ::close(in[1]);
    TerminalOutputResult result;
    Drain(master, result.terminal);
    Drain(err[0], result.err);
    ::close(master);
    ::close(err[0]);
    result.exitStatus = WaitForExit(pid);
    return result;
}

PromptedRun RunToolAnswering(const std::vector<std::string>& arguments, const std::string& input,
                             const std::vector<std::pair<std::string, std::string>>& promptsAndAnswers) {
    int in[2], out[2];
    MakePipe(in);
    MakePipe(out);
    std::vector<std::string> environment = ToolEnvironment();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        Exec(arguments, environment);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    WriteAll(in[1], input);
    ::close(in[1]);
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
    Drain(out[0], result.out);
    ::close(master);
    ::close(out[0]);
    result.exitStatus = WaitForExit(pid);
    return result;
}

ContinuedPromptResult StopAndContinueAtPrompt(const std::vector<std::string>& arguments,
                                              const std::string& input,
                                              const std::vector<std::string>& answers) {
    int in[2], out[2];
    MakePipe(in);
    MakePipe(out);
    std::vector<std::string> environment = ToolEnvironment();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        Exec(arguments, environment);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::signal(SIGPIPE, SIG_IGN);
    WriteAll(in[1], input);
    ::close(in[1]);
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
    Drain(out[0], result.out);
    ::close(master);
    ::close(out[0]);
    result.exitStatus = WaitForExit(pid);
    return result;
}

WaitingForPassword LookAtToolReadingPassword(const std::vector<std::string>& arguments,
                                             const std::string& input, const std::string& password) {
    const bool root = ::geteuid() == 0;
    std::optional<RunAs> nobody;
    std::string tool = VEILSCRIPT_CLI_PATH;
    if (root) {
        nobody = Nobody();
        const auto runnable = nobody ? ToolFor(*nobody) : std::nullopt;
        if (!runnable) {
            throw std::runtime_error("the tool cannot be run as nobody here");
        }
        tool = *runnable;
    }
    int in[2], out[2], secret[2];
    MakePipe(in);
    MakePipe(out);
    MakePipe(secret);
    std::vector<std::string> environment = ToolEnvironment();
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        if (secret[0] == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else {
            ::dup2(secret[0], 3);
        }
        // Core dumps allowed at start, whatever the test itself runs with.
        const rlimit some{1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_CORE, &some);
        if (nobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody->gid) != 0 || ::setuid(nobody->uid) != 0)) {
            ::_exit(126);
        }
        ::setsid();
        Exec(arguments, environment, tool);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(secret[0]);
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
    WriteAll(secret[1], password);
    ::close(secret[1]);
    WriteAll(in[1], input);
    ::close(in[1]);
    std::string ignored;
    Drain(out[0], ignored);
    ::close(out[0]);
    result.exitStatus = WaitForExit(pid);
    return result;
}

}  // namespace veilscript::cli::tooltest
