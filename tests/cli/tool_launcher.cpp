/*
 * Starts the built tool in a child process whose descriptors, signals, limits, user and terminal
 * follow a launch plan, and hands the test its ends of the pipes. Launch prepares strings and
 * pipes, forks, and in the child sets default signals, descriptors, limits and mounts before it
 * changes the user, since those steps may need root. With job control a second process stays
 * between the test and the tool. A failed set-up step ends the child with 126, a failed exec with
 * 127.
 */
#include "tool_launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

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
    if (!extra.contains("LANG") && !extra.contains("LC_ALL")) {
        result.emplace_back("LANG=C");
    }
    for (const auto& [name, value] : extra) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The result points into the strings, so they must outlive it and stay unchanged until the exec.
// The null pointer is how execve finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// Close-on-exec on both ends: the tool gets only what the child puts in place.
void MakePipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

// Called only in forked children. _exit skips the exit handlers and buffered output copied from
// the test process, which would otherwise run or be written twice.
void Fail() { ::_exit(126); }

void BecomeUser(const RunAs& user) {
    // Groups go first and the user last: once root's user id is given up, the right to change
    // groups goes with it. Setting real, effective and saved ids leaves no way back, which is why
    // UserCanRun does this in a throwaway child.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0) {
        Fail();
    }
}

// Asked of a child that has become the user: exec also needs every folder on the way.
bool UserCanRun(const std::string& path, const RunAs& user) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        // access checks with the real user id, which BecomeUser has changed too. If that change
        // fails, its 126 also reads as no.
        BecomeUser(user);
        ::_exit(::access(path.c_str(), X_OK) == 0 ? 0 : 1);
    }
    return WaitForExit(pid) == 0;
}

// The built tool copied into a folder of root's that everyone may enter; gone when the test ends.
class ToolCopy {
public:
    // Any failure leaves path_ empty, which ToolFor takes as no copy. folder_ is set as soon as
    // the folder exists, so the destructor clears up after a half-made copy too.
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
        // Ends at a read of 0 bytes; a read error or a short write clears copied. A file of
        // 150,000 bytes goes in pieces of 65,536, 65,536 and 18,928.
        for (ssize_t got = 0; copied && (got = ::read(from, buffer, sizeof buffer)) != 0;) {
            copied = got > 0 && ::write(to, buffer, static_cast<std::size_t>(got)) == got;
        }
        // Made by root, the copy and its folder are the mode asked for, whatever the umask.
        copied = copied && ::fchmod(to, 0755) == 0 && ::chmod(folder_.c_str(), 0755) == 0;
        if (from >= 0) {
            ::close(from);
        }
        // A write error may show only at close, so its result counts. The file must also be closed
        // before it is run, as Linux refuses to execute a file open for writing.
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

void GiveDefaultSignals() {
    // Ignored signals and the blocked mask both survive exec, so without this the tool would
    // inherit them from the test.
    for (const int signalNumber : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGTSTP}) {
        ::signal(signalNumber, SIG_DFL);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SetLimit(int resource, long value) {
    const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
    if (::setrlimit(resource, &limit) != 0) {
        Fail();
    }
}

void HideProc() {
    // Mounts are made private before the tmpfs goes on: with shared mounts, hiding /proc here
    // would spread to the rest of the system.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
        Fail();
    }
}

// Puts one standard descriptor in place in the child; pipe is the child's end, if any.
void PlaceStream(const Stream& stream, int number, int pipe) {
    int fd = -1;
    switch (stream.kind) {
        case Stream::Kind::Pipe:
            fd = pipe;
            break;
        case Stream::Kind::Terminal:
            return;
        case Stream::Kind::Null:
            fd = ::open("/dev/null", number == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            break;
        case Stream::Kind::File:
            fd = number == STDIN_FILENO
                     ? ::open(stream.path.c_str(), O_RDONLY)
                     : ::open(stream.path.c_str(), O_WRONLY | O_CREAT | (stream.append ? O_APPEND : O_TRUNC),
                              0644);
            break;
        case Stream::Kind::Closed:
            ::close(number);
            return;
        case Stream::Kind::Output:
            // Launch places descriptor 1 before 2, and this depends on it: what is copied is the
            // tool's own output, not the test's.
            fd = STDOUT_FILENO;
            break;
    }
    if (fd < 0 || ::dup2(fd, number) < 0) {
        Fail();
    }
}

// When the pipe already holds the wanted number, dup2 does nothing and the close-on-exec flag
// would take the descriptor away from the tool.
void PlaceDescriptor(int fd, int number) {
    if (fd == number ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(fd, number) < 0) {
        Fail();
    }
}

// The stand-in shell: the tool in a process group of its own, in the foreground; each stop told
// on the pipe; its end passed on as this process's own exit status. The tool's number is the
// first thing written.
[[noreturn]] void RunAsForegroundJob(const std::string& tool, char** argv, char** envp, int stops) {
    ::signal(SIGTTOU, SIG_IGN);
    ::signal(SIGTSTP, SIG_IGN);
    // Nothing but the tool may hold the test's ends of its pipes: its input would never end.
    ::close_range(3, static_cast<unsigned>(stops) - 1, 0);
    ::close_range(static_cast<unsigned>(stops) + 1, ~0u, 0);
    const pid_t job = ::fork();
    if (job < 0) {
        Fail();
    }
    if (job == 0) {
        ::setpgid(0, 0);
        // Taking the terminal from a background group raises SIGTTOU, which would stop this
        // process, so the signals get their defaults back only afterwards.
        const int terminal = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
        if (terminal < 0 || ::tcsetpgrp(terminal, ::getpgrp()) != 0) {
            ::_exit(126);
        }
        ::close(terminal);
        ::signal(SIGTTOU, SIG_DFL);
        ::signal(SIGTSTP, SIG_DFL);
        ::execve(tool.c_str(), argv, envp);
        ::_exit(127);
    }
    ::setpgid(job, job);
    [[maybe_unused]] ssize_t told = ::write(stops, &job, sizeof job);
    for (;;) {
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::_exit(126);
        }
        // After a stop the loop waits on, and continuing the tool is left to others. Past this
        // block it has ended: its own status is passed on, or 128 plus the signal, so 130 for
        // SIGINT.
        if (WIFSTOPPED(status)) {
            told = ::write(stops, "S", 1);
            continue;
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
}

}  // namespace

std::optional<RunAs> Nobody() {
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr) {
        return std::nullopt;
    }
    const group* nogroup = ::getgrnam("nogroup");
    // Without a nogroup, the user's own primary group serves.
    return RunAs{user->pw_uid, nogroup != nullptr ? nogroup->gr_gid : user->pw_gid};
}

std::optional<std::string> ToolFor(const RunAs& user) {
    if (UserCanRun(VEILSCRIPT_CLI_PATH, user)) {
        return VEILSCRIPT_CLI_PATH;
    }
    // Made at the first need, shared by later calls and removed when the test program exits.
    static const ToolCopy copy;
    if (!copy.Path().empty() && UserCanRun(copy.Path(), user)) {
        return copy.Path();
    }
    return std::nullopt;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    // A signal caught by the test can break off the wait, so EINTR tries again; another failure
    // also gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Launched Launch(const LaunchPlan& plan) {
    std::string tool = VEILSCRIPT_CLI_PATH;
    if (plan.user) {
        const auto runnable = ToolFor(*plan.user);
        if (!runnable) {
            throw std::runtime_error("the user cannot run the tool, nor a copy of it in /tmp");
        }
        tool = *runnable;
    }
    // The strings and arrays are built before the fork, because in the child of a program with
    // threads a heap lock may stay held for ever.
    std::vector<std::string> arguments = plan.arguments;
    arguments.insert(arguments.begin(), tool);
    std::vector<std::string> environment = BuildEnvironment(plan.environment);
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    const Stream* streams[3] = {&plan.input, &plan.output, &plan.error};
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    for (int number = 0; number < 3; ++number) {
        if (streams[number]->kind == Stream::Kind::Pipe) {
            MakePipe(pipes[number]);
        }
    }
    int extra[2] = {-1, -1};
    if (plan.extraDescriptor) {
        MakePipe(extra);
    }
    int stops[2] = {-1, -1};
    if (plan.jobControl && ::pipe2(stops, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    int master = -1;
    winsize size{};
    if (plan.terminalSize) {
        size.ws_col = static_cast<unsigned short>(plan.terminalSize->first);
        size.ws_row = static_cast<unsigned short>(plan.terminalSize->second);
    }
    // forkpty also gives the child a new session with the terminal as its controlling one and puts
    // it on descriptors 0 to 2, which is why setsid is called below only without a terminal.
    const pid_t pid =
        plan.terminal ? ::forkpty(&master, nullptr, nullptr, plan.terminalSize ? &size : nullptr) : ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        GiveDefaultSignals();
        // The read end of standard input, the write ends of the others.
        for (int number = 0; number < 3; ++number) {
            PlaceStream(*streams[number], number, pipes[number][number == STDIN_FILENO ? 0 : 1]);
        }
        if (plan.extraDescriptor) {
            PlaceDescriptor(extra[0], *plan.extraDescriptor);
        }
        if (plan.fileSizeLimit) {
            SetLimit(RLIMIT_FSIZE, *plan.fileSizeLimit);
        }
        if (plan.coreLimit) {
            SetLimit(RLIMIT_CORE, *plan.coreLimit);
        }
        if (plan.hideProc) {
            HideProc();
        }
        if (plan.user) {
            BecomeUser(*plan.user);
        }
        if (!plan.terminal && ::setsid() < 0) {
            Fail();
        }
        // Must come after GiveDefaultSignals, which would undo it.
        for (const int signalNumber : plan.ignoredSignals) {
            ::signal(signalNumber, SIG_IGN);
        }
        if (plan.jobControl) {
            ::close(stops[0]);
            RunAsForegroundJob(tool, argv.data(), envp.data(), stops[1]);
        }
        ::execve(tool.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    Launched launched;
    launched.pid = pid;
    launched.terminal = master;
    if (plan.jobControl) {
        ::close(stops[1]);
        launched.stops = stops[0];
        if (::read(launched.stops, &launched.tool, sizeof launched.tool) != sizeof launched.tool) {
            throw std::runtime_error("the stand-in shell did not start the tool");
        }
    }
    int* ends[3] = {&launched.input, &launched.output, &launched.error};
    for (int number = 0; number < 3; ++number) {
        if (pipes[number][0] >= 0) {
            // For standard input the child has end 0 and the test keeps 1; for the others it is
            // the reverse. Were the child's write ends left open here, the test would never read
            // an end of file.
            const int childEnd = number == STDIN_FILENO ? 0 : 1;
            ::close(pipes[number][childEnd]);
            *ends[number] = pipes[number][1 - childEnd];
        }
    }
    if (plan.extraDescriptor) {
        ::close(extra[0]);
        launched.extra = extra[1];
    }
    return launched;
}

}  // namespace veilscript::cli::tooltest
