// How every test of the built tool starts it: what its descriptors are, who it runs as, in which
// session, with which limits and signals. The tests' exchanges with it live with them.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veilscript::cli::tooltest {

// A user to run the tool as, instead of the test's own (which needs root).
struct RunAs {
    uid_t uid = 0;
    gid_t gid = 0;
};
// The unprivileged user "nobody" with the group "nogroup", if this system has them.
std::optional<RunAs> Nobody();

// The tool as that user can start it: the built one, or, when a folder above the build is closed
// to the user (a checkout in a private home or a mktemp -d folder), a copy in a folder of its own
// under /tmp that lasts as long as the test. Nothing when neither can be run by the user.
std::optional<std::string> ToolFor(const RunAs& user);

// What one of the tool's standard descriptors is when it starts.
struct Stream {
    enum class Kind {
        Pipe,      // a pipe whose other end the test gets
        Terminal,  // the new pseudo-terminal (only with LaunchPlan::terminal)
        Null,      // /dev/null
        File,      // a file opened as the shell's < FILE, > FILE or >> FILE opens it
        Closed,    // as by <&- or >&-
        Output,    // standard error only: the same as standard output, as by 2>&1
    };
    Kind kind = Kind::Pipe;
    std::string path;     // for File
    bool append = false;  // for File as output
};

struct LaunchPlan {
    std::vector<std::string> arguments;
    // Extra environment; the test's locale variables are dropped and LANG=C is added unless
    // LANG or LC_ALL is given here: English messages.
    std::map<std::string, std::string> environment;
    Stream input, output, error;
    // A pipe on this descriptor number too, for the test to write into.
    std::optional<int> extraDescriptor;
    // A new pseudo-terminal that becomes the controlling terminal; without it the tool starts in
    // a session of its own with none, so that a prompt fails instead of waiting.
    bool terminal = false;
    // The new terminal's size, columns by lines, as a terminal window sets it; without it the
    // terminal tells none (0 by 0, as a serial line).
    std::optional<std::pair<int, int>> terminalSize;
    // With terminal: the tool runs as a job-control shell runs a foreground job, in a process
    // group of its own under a stand-in shell that owns the session, so that Ctrl-Z really stops
    // it (the kernel drops a terminal's stop signals to a group with no shell above it). The
    // stand-in reports each stop on Launched::stops and exits with the tool's exit status.
    bool jobControl = false;
    // Limits as ulimit -c and ulimit -f set them, soft and hard alike.
    std::optional<long> coreLimit;
    std::optional<long> fileSizeLimit;
    // A mount namespace of its own where /proc is an empty folder, as in a minimal container
    // (needs root).
    bool hideProc = false;
    // Another user, with no supplementary groups (needs root); the tool is then what ToolFor
    // gives.
    std::optional<RunAs> user;
    // Ignored when it starts, as nohup and a script's background jobs leave them. Every other
    // signal the tests send or rely on is at its default, and none is blocked, whatever the test
    // itself was started with: the tool rightly keeps an ignored signal ignored.
    std::vector<int> ignoredSignals;
};

// The started tool and the test's ends of its pipes (-1 where there is none). A step of the
// set-up that fails in the child ends it with 126, which no run of the tool gives.
struct Launched {
    pid_t pid = -1;
    int input = -1;     // write end
    int output = -1;    // read end
    int error = -1;     // read end
    int extra = -1;     // write end
    int terminal = -1;  // the pseudo-terminal's master side
    // With jobControl: the tool itself (pid is then its stand-in shell), and a pipe that gets one
    // byte each time the tool stops.
    pid_t tool = -1;
    int stops = -1;
};
Launched Launch(const LaunchPlan& plan);

// Waits for the tool; its exit status, or -1 when a signal ended it.
int WaitForExit(pid_t pid);

}  // namespace veilscript::cli::tooltest
