#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace veilscript::cli::tooltest {

// One thread of a child process held under ptrace, so that a test can stop it exactly where it
// needs it (right after a system call has done something) and let it go on from there.
class TracedThread {
public:
    TracedThread() = default;
    TracedThread(const TracedThread&) = delete;
    TracedThread& operator=(const TracedThread&) = delete;
    ~TracedThread() { Release(); }

    // Takes hold of the thread and stops it; 0, or errno (EPERM where tracing is not allowed).
    int Seize(pid_t thread);
    // Lets the thread run from system call to system call until reached() holds when it stops at
    // one; false if it ended first.
    bool RunUntil(const std::function<bool()>& reached);
    // Whether the thread has ended; waits for nothing.
    bool Ended();
    // Lets the thread go on by itself from where it stands.
    void Release();

private:
    pid_t thread_ = -1;
    bool held_ = false;
};

// The process's threads; none once it has gone.
std::vector<pid_t> ThreadsOf(pid_t pid);

// Whether the signal waits for the process as a whole and every thread but the one given holds
// it back, so that only that one can take it.
bool LeftForThreadAlone(pid_t pid, pid_t thread, int signalNumber);

}  // namespace veilscript::cli::tooltest
