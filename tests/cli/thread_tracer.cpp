#include "thread_tracer.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace veilscript::cli::tooltest {

namespace fs = std::filesystem;

namespace {

// Stopped at a system call's entry or exit, as PTRACE_O_TRACESYSGOOD marks it.
constexpr int kSystemCallStop = SIGTRAP | 0x80;

// A signal mask from a line of a /proc status file ("SigBlk:", "ShdPnd:"); 0 if there is none.
std::uint64_t MaskIn(const std::string& statusFile, const std::string& field) {
    std::ifstream in(statusFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stoull(line.substr(field.size()), nullptr, 16);
        }
    }
    return 0;
}

bool InMask(std::uint64_t mask, int signalNumber) { return ((mask >> (signalNumber - 1)) & 1) != 0; }

}  // namespace

int TracedThread::Seize(pid_t thread) {
    if (::ptrace(PTRACE_SEIZE, thread, nullptr, PTRACE_O_TRACESYSGOOD) != 0) {
        return errno;
    }
    thread_ = thread;
    held_ = true;
    int status = 0;
    if (::ptrace(PTRACE_INTERRUPT, thread, nullptr, nullptr) != 0 ||
        ::waitpid(thread, &status, __WALL) != thread) {
        return errno;
    }
    if (!WIFSTOPPED(status)) {
        held_ = false;
        return ESRCH;
    }
    return 0;
}

bool TracedThread::RunUntil(const std::function<bool()>& reached) {
    int passOn = 0;
    while (held_) {
        if (::ptrace(PTRACE_SYSCALL, thread_, nullptr, passOn) != 0) {
            return false;
        }
        int status = 0;
        if (::waitpid(thread_, &status, __WALL) != thread_ || !WIFSTOPPED(status)) {
            held_ = false;
            return false;
        }
        const int stop = WSTOPSIG(status);
        // A signal meant for the thread is handed on; the tracer's own stops are not signals.
        passOn = stop == kSystemCallStop || stop == SIGTRAP || (status >> 16) != 0 ? 0 : stop;
        if (stop == kSystemCallStop && reached()) {
            return true;
        }
    }
    return false;
}

bool TracedThread::Ended() {
    if (!held_) {
        return true;
    }
    int status = 0;
    const pid_t got = ::waitpid(thread_, &status, __WALL | WNOHANG);
    if (got == thread_ && !WIFSTOPPED(status)) {
        held_ = false;
    }
    return got < 0 || !held_;
}

void TracedThread::Release() {
    // A thread that is not stopped just now is on its way somewhere (killed with its process, as
    // a rule): it is waited for, let go at its next stop or reaped at its end.
    while (held_ && ::ptrace(PTRACE_DETACH, thread_, nullptr, 0) != 0) {
        int status = 0;
        if (::waitpid(thread_, &status, __WALL) != thread_ || !WIFSTOPPED(status)) {
            break;
        }
    }
    held_ = false;
}

std::vector<pid_t> ThreadsOf(pid_t pid) {
    std::vector<pid_t> threads;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        threads.push_back(static_cast<pid_t>(std::stol(task.path().filename().string())));
    }
    return threads;
}

bool LeftForThreadAlone(pid_t pid, pid_t thread, int signalNumber) {
    const std::string process = "/proc/" + std::to_string(pid);
    if (!InMask(MaskIn(process + "/status", "ShdPnd:"), signalNumber)) {
        return false;
    }
    const std::vector<pid_t> threads = ThreadsOf(pid);
    return !threads.empty() && std::all_of(threads.begin(), threads.end(), [&](pid_t other) {
        return other == thread ||
               InMask(MaskIn(process + "/task/" + std::to_string(other) + "/status", "SigBlk:"),
                      signalNumber);
    });
}

}  // namespace veilscript::cli::tooltest
