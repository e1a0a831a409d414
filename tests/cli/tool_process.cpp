#include "tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace veilscript::cli::tooltest {

namespace {

bool IsLocaleVariable(std::string_view entry) {
    return entry.starts_with("LC_") || entry.starts_with("LANG=") || entry.starts_with("LANGUAGE=");
}

std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsLocaleVariable(*entry)) {
            result.emplace_back(*entry);
        }
    }
    // An English interface unless a test asks otherwise.
    if (!extra.contains("LANG") && !extra.contains("LC_ALL")) {
        result.emplace_back("LANG=C");
    }
    for (const auto& [name, value] : extra) {
        result.push_back(name + "=" + value);
    }
    return result;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

void MakePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

// Core files of the signals that leave them would only litter the build folder.
void NoCoreFiles() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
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

// In the child, before the tool starts; a step that fails ends the child with 126, which no run
// of the tool gives.
void HideProc() {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
        ::_exit(126);
    }
}

void BecomeUser(const RunAs& user) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0) {
        ::_exit(126);
    }
}

[[noreturn]] void ExecTool(std::vector<std::string> arguments, std::vector<std::string> environment,
                           const std::string& tool = VEILSCRIPT_CLI_PATH) {
    arguments.insert(arguments.begin(), tool);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);
    ::execve(tool.c_str(), argv.data(), envp.data());
    ::_exit(127);
}

// Asked of a child that has become the user: exec also needs every folder on the way.
bool UserCanRun(const std::string& path, const RunAs& user) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        BecomeUser(user);
        ::_exit(::access(path.c_str(), X_OK) == 0 ? 0 : 1);
    }
    return WaitForExit(pid) == 0;
}

// The built tool copied into a folder of root's that everyone may enter; gone when the test ends.
class ToolCopy {
public:
    ToolCopy() {
        std::string pattern = "/tmp/veilscript-cli-tool.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        const std::string path = folder_ + "/veilscript-cli";
        const int from = ::open(VEILSCRIPT_CLI_PATH, O_RDONLY | O_CLOEXEC);
        const int to = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        bool copied = from >= 0 && to >= 0;
        char buffer[65536];
        for (ssize_t got = 0; copied && (got = ::read(from, buffer, sizeof buffer)) != 0;) {
            copied = got > 0 && ::write(to, buffer, static_cast<std::size_t>(got)) == got;
        }
        // Made by root, the copy and its folder are the mode asked for, whatever the umask.
        copied = copied && ::fchmod(to, 0755) == 0 && ::chmod(folder_.c_str(), 0755) == 0;
        if (from >= 0) {
            ::close(from);
        }
        if (to >= 0 && ::close(to) != 0) {
            copied = false;
        }
        if (copied) {
            path_ = path;
        }
    }
    ToolCopy(const ToolCopy&) = delete;
    ToolCopy& operator=(const ToolCopy&) = delete;
    ~ToolCopy() {
        if (!folder_.empty()) {
            ::unlink((folder_ + "/veilscript-cli").c_str());
            ::rmdir(folder_.c_str());
        }
    }
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};

// Feeds the pending bytes to `to` and drains every descriptor in `from` until all are closed.
void Exchange(int to, std::string_view pending, std::vector<std::pair<int, std::string*>> from) {
    ::signal(SIGPIPE, SIG_IGN);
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
        std::size_t index = 0;
        if (to >= 0) {
            if (polls[index].revents != 0) {
                const ssize_t written =
                    pending.empty()
                        ? 0
                        : ::write(to, pending.data(), std::min<std::size_t>(pending.size(), 65536));
                if (written > 0) {
                    pending.remove_prefix(static_cast<std::size_t>(written));
                }
                if (pending.empty() || written < 0) {
                    ::close(to);
                    to = -1;
                }
            }
            ++index;
        }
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

void GiveDefaultSignals() {
    for (const int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGTSTP}) {
        ::signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::optional<std::string> ToolFor(const RunAs& user) {
    if (UserCanRun(VEILSCRIPT_CLI_PATH, user)) {
        return VEILSCRIPT_CLI_PATH;
    }
    static const ToolCopy copy;
    if (!copy.Path().empty() && UserCanRun(copy.Path(), user)) {
        return copy.Path();
    }
    return std::nullopt;
}

std::optional<RunAs> Nobody() {
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr) {
        return std::nullopt;
    }
    const group* nogroup = ::getgrnam("nogroup");
    return RunAs{user->pw_uid, nogroup != nullptr ? nogroup->gr_gid : user->pw_gid};
}

ToolResult RunTool(const ToolRun& run) {
    int in[2], out[2], err[2], extra[2] = {-1, -1};
    MakePipe(in);
    MakePipe(out);
    MakePipe(err);
    if (run.extraDescriptor) {
        MakePipe(extra);
    }
    std::vector<std::string> environment = BuildEnvironment(run.environment);
    std::string tool = VEILSCRIPT_CLI_PATH;
    if (run.user) {
        const auto runnable = ToolFor(*run.user);
        if (!runnable) {
            throw std::runtime_error("the user cannot run the tool, nor a copy of it in /tmp");
        }
        tool = *runnable;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        GiveDefaultSignals();
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        if (run.outputFile) {
            const int flags = O_WRONLY | O_CREAT | (run.appendOutput ? O_APPEND : O_TRUNC);
            const int file = ::open(run.outputFile->c_str(), flags, 0644);
            ::dup2(file, STDOUT_FILENO);
            ::close(file);
        }
        if (run.inputFile) {
            const int file = ::open(run.inputFile->c_str(), O_RDONLY);
            ::dup2(file, STDIN_FILENO);
            ::close(file);
        }
        if (run.errorToOutput) {
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
        }
        if (run.closeOutput) {
            ::close(STDOUT_FILENO);
        }
        if (run.closeInput) {
            ::close(STDIN_FILENO);
        }
        if (run.extraDescriptor) {
            // When the pipe already holds the wanted number, dup2 does nothing and the
            // close-on-exec flag would take the descriptor away from the tool.
            if (extra[0] == run.extraDescriptor->first) {
                ::fcntl(extra[0], F_SETFD, 0);
            } else {
                ::dup2(extra[0], run.extraDescriptor->first);
            }
        }
        if (run.fileSizeLimit) {
            const rlimit limit{static_cast<rlim_t>(*run.fileSizeLimit),
                               static_cast<rlim_t>(*run.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            NoCoreFiles();
        }
        if (run.hideProc) {
            HideProc();
        }
        if (run.user) {
            BecomeUser(*run.user);
        }
        // No controlling terminal: a prompt must fail, not hang.
        ::setsid();
        ExecTool(run.arguments, environment, tool);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ToolResult result;
    if (run.extraDescriptor) {
        ::close(extra[0]);
        // Small enough for the pipe's buffer, so it can be written before the tool reads.
        const std::string& bytes = run.extraDescriptor->second;
        if (::write(extra[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("write to extra descriptor failed");
        }
        ::close(extra[1]);
    }
    Exchange(in[1], run.input, {{out[0], &result.out}, {err[0], &result.err}});
    result.exitStatus = WaitForExit(pid);
    return result;
}

TerminalResult RunToolOnTerminal(const std::vector<std::string>& arguments, const std::string& input,
                                 const std::vector<std::string>& answers) {
    int in[2], out[2];
    MakePipe(in);
    MakePipe(out);
    std::vector<std::string> environment = BuildEnvironment({});
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        GiveDefaultSignals();
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ExecTool(arguments, environment);
    }
    ::close(in[0]);
    ::close(out[1]);
    TerminalResult result;
    // Answer the prompts as they appear; the terminal's output ends when the tool exits.
    std::size_t answered = 0;
    std::size_t searchFrom = 0;
    std::string_view pending = input;
    int to = in[1];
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
        pollfd polls[2] = {{masterOpen ? master : -1, POLLIN, 0}, {outOpen ? out[0] : -1, POLLIN, 0}};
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
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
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
    ::close(out[0]);
    ::close(master);
    result.exitStatus = WaitForExit(pid);
    return result;
}

RunningTool StartTool(const std::vector<std::string>& arguments, const StartOptions& options) {
    int in[2], out[2] = {-1, -1};
    MakePipe(in);
    if (options.captureOutput) {
        MakePipe(out);
    }
    std::vector<std::string> environment = BuildEnvironment({});
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        GiveDefaultSignals();
        ::dup2(in[0], STDIN_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(options.captureOutput ? out[1] : null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (options.appendOutputTo) {
            const int file = ::open(options.appendOutputTo->c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            ::dup2(file, STDOUT_FILENO);
            ::close(file);
        }
        if (options.hideProc) {
            HideProc();
        }
        for (const int signalNumber : options.ignoredSignals) {
            ::signal(signalNumber, SIG_IGN);
        }
        NoCoreFiles();
        ::setsid();
        ExecTool(arguments, environment);
    }
    ::close(in[0]);
    if (options.captureOutput) {
        ::close(out[1]);
    }
    return {pid, in[1], out[0]};
}

int InterruptTool(const RunningTool& tool, int signalNumber) {
    ::kill(tool.pid, signalNumber);
    int status = 0;
    while (::waitpid(tool.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(tool.input);
    if (tool.output >= 0) {
        ::close(tool.output);
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

int FinishTool(const RunningTool& tool) {
    ::close(tool.input);
    if (tool.output >= 0) {
        std::string ignored;
        Exchange(-1, {}, {{tool.output, &ignored}});
    }
    return WaitForExit(tool.pid);
}

InterruptedPrompt InterruptPrompt(const std::vector<std::string>& arguments, int signalNumber) {
    std::vector<std::string> environment = BuildEnvironment({});
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid == 0) {
        GiveDefaultSignals();
        NoCoreFiles();
        ExecTool(arguments, environment);
    }
    InterruptedPrompt result;
    std::string shown;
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
    ::kill(pid, signalNumber);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    termios settings{};
    result.echoOn = ::tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    ::close(master);
    return result;
}

}  // namespace veilscript::cli::tooltest
