#include "cli/interrupt_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace veilscript::cli {

namespace {

// A handler may neither allocate nor lock, so everything it needs lies in fixed storage and
// is switched on by a flag written last.
std::array<char, PATH_MAX + 1> gTemporaryPath{};
volatile std::sig_atomic_t gHasTemporary = 0;

int gTerminalFd = -1;
termios gTerminalSettings{};
volatile std::sig_atomic_t gHasTerminal = 0;

int gTruncateFd = -1;
off_t gTruncateLength = 0;
volatile std::sig_atomic_t gHasTruncation = 0;

std::array<bool, 3> gClosedAtStart{};

extern "C" void CleanUpAndDie(int signalNumber) {
    if (gHasTerminal != 0) {
        ::tcsetattr(gTerminalFd, TCSAFLUSH, &gTerminalSettings);
    }
    if (gHasTemporary != 0) {
        ::unlink(gTemporaryPath.data());
    }
    if (gHasTruncation != 0) {
        // Best effort: nothing is left to report a failure to.
        [[maybe_unused]] const int ignored = ::ftruncate(gTruncateFd, gTruncateLength);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

bool IgnoredAtStart(int signalNumber) {
    struct sigaction current {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void InstallInterruptCleanup() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) {
        if (IgnoredAtStart(signalNumber)) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = CleanUpAndDie;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void RegisterTemporaryFile(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length < gTemporaryPath.size()) {
        gHasTemporary = 0;
        std::memcpy(gTemporaryPath.data(), path, length + 1);
        gHasTemporary = 1;
    }
}

void ForgetTemporaryFile() { gHasTemporary = 0; }

void RegisterTerminalSettings(int fd, const termios& settings) {
    gHasTerminal = 0;
    gTerminalFd = fd;
    gTerminalSettings = settings;
    gHasTerminal = 1;
}

void ForgetTerminalSettings() { gHasTerminal = 0; }

void RegisterTruncation(int fd, off_t length) {
    gHasTruncation = 0;
    gTruncateFd = fd;
    gTruncateLength = length;
    gHasTruncation = 1;
}

void ForgetTruncation() { gHasTruncation = 0; }

void ReserveStandardDescriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        gClosedAtStart[static_cast<std::size_t>(fd)] = true;
        // The lower numbers are open by now, so open gives this very number.
        ::open("/dev/null", O_RDWR);
    }
}

bool WasClosedAtStart(int fd) { return fd >= 0 && fd < 3 && gClosedAtStart[static_cast<std::size_t>(fd)]; }

}  // namespace veilscript::cli
