#include "cli/interrupt_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "cli/output_target.h"

namespace veilscript::cli {

namespace {

constexpr std::array kFatalSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

sigset_t FatalSignalSet() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signalNumber : kFatalSignals) {
        ::sigaddset(&set, signalNumber);
    }
    return set;
}

// A handler may neither allocate nor lock, so everything it needs lies in fixed storage, each
// entry switched on by its kind, written last.
enum UndoKind : std::sig_atomic_t { kFree, kRemoveFile, kCutBack, kRestoreTerminal };

struct Undo {
    volatile std::sig_atomic_t kind = kFree;
    int fd = -1;
    std::array<char, NAME_MAX + 1> name{};
    const WrittenTail* tail = nullptr;
    termios terminal{};
};

// A run has at most a temporary, a file it writes into, and the terminal of its prompt.
std::array<Undo, 4> gUndo;

void Perform(const Undo& undo) {
    switch (undo.kind) {
        case kRemoveFile:
            ::unlinkat(undo.fd, undo.name.data(), 0);
            break;
        case kCutBack:
            CutBackTail(undo.fd, *undo.tail);
            break;
        case kRestoreTerminal:
            ::tcsetattr(undo.fd, TCSAFLUSH, &undo.terminal);
            break;
        default:
            break;
    }
}

// The prompt's settings for while it reads; its own come back from its registered undo.
int gTerminalFd = -1;
termios gTerminalSettings{};
termios gQuietSettings{};
volatile std::sig_atomic_t gHasTerminal = 0;
volatile std::sig_atomic_t gContinued = 0;
struct sigaction gFormerStop {};
struct sigaction gFormerContinue {};
PendingUndo gTerminalUndo;

std::array<bool, 3> gClosedAtStart{};
dev_t gStandInDevice = 0;
ino_t gStandInInode = 0;
bool gHasStandIn = false;

extern "C" void CleanUpAndDie(int signalNumber) {
    for (const Undo& undo : gUndo) {
        Perform(undo);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

extern "C" void NoteContinued(int) {
    gContinued = 1;
    if (gHasTerminal != 0) {
        ::tcsetattr(gTerminalFd, TCSANOW, &gQuietSettings);
    }
}

// Ctrl-Z: the terminal echoes again while the tool is stopped, then is quiet again. Without a
// handler the shell would find echo off, and some shells would give it back on by the time the
// tool goes on reading a password.
extern "C" void StopWithTerminalGivenBack(int signalNumber) {
    const int savedErrno = errno;
    if (gHasTerminal != 0) {
        ::tcsetattr(gTerminalFd, TCSANOW, &gTerminalSettings);
    }
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    ::sigemptyset(&stop.sa_mask);
    ::sigaction(signalNumber, &stop, nullptr);
    ::raise(signalNumber);
    sigset_t pending;
    ::sigemptyset(&pending);
    ::sigaddset(&pending, signalNumber);
    // The stop takes effect here, and the tool goes on from here when continued. (In a process
    // group without a shell to continue it the kernel drops the stop, and it goes on at once.)
    ::sigprocmask(SIG_UNBLOCK, &pending, nullptr);
    stop.sa_handler = StopWithTerminalGivenBack;
    ::sigaction(signalNumber, &stop, nullptr);
    NoteContinued(SIGCONT);
    errno = savedErrno;
}

bool IgnoredAtStart(int signalNumber) {
    struct sigaction current {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void InstallInterruptCleanup() {
    for (const int signalNumber : kFatalSignals) {
        if (IgnoredAtStart(signalNumber)) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = CleanUpAndDie;
        // One undo at a time: a second signal waits for the first one's.
        action.sa_mask = FatalSignalSet();
        ::sigaction(signalNumber, &action, nullptr);
    }
}

FatalSignalsHeldBack::FatalSignalsHeldBack() {
    const sigset_t fatal = FatalSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &fatal, &former_);
}

FatalSignalsHeldBack::~FatalSignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &former_, nullptr); }

void TakeFatalSignals() {
    const sigset_t fatal = FatalSignalSet();
    ::pthread_sigmask(SIG_UNBLOCK, &fatal, nullptr);
}

namespace {

// Takes a free entry, filled by fill before it counts; -1 when none is free.
template <typename Fill>
int Register(UndoKind kind, Fill fill) {
    for (std::size_t slot = 0; slot < gUndo.size(); ++slot) {
        if (gUndo[slot].kind == kFree) {
            fill(gUndo[slot]);
            gUndo[slot].kind = kind;
            return static_cast<int>(slot);
        }
    }
    return -1;
}

}  // namespace

void PendingUndo::RemoveFile(int folderFd, const char* name) {
    Forget();
    const std::size_t length = std::strlen(name);
    if (length < NAME_MAX + 1) {
        slot_ = Register(kRemoveFile, [&](Undo& undo) {
            undo.fd = folderFd;
            std::memcpy(undo.name.data(), name, length + 1);
        });
    }
}

void PendingUndo::CutBack(int fd, const WrittenTail* tail) {
    Forget();
    slot_ = Register(kCutBack, [&](Undo& undo) {
        undo.fd = fd;
        undo.tail = tail;
    });
}

void PendingUndo::RestoreTerminal(int fd, const termios& settings) {
    Forget();
    slot_ = Register(kRestoreTerminal, [&](Undo& undo) {
        undo.fd = fd;
        undo.terminal = settings;
    });
}

void PendingUndo::Forget() {
    if (slot_ >= 0) {
        gUndo[static_cast<std::size_t>(slot_)].kind = kFree;
        slot_ = -1;
    }
}

void RegisterTerminalSettings(int fd, const termios& settings, const termios& quiet) {
    gHasTerminal = 0;
    gTerminalFd = fd;
    gTerminalSettings = settings;
    gQuietSettings = quiet;
    gContinued = 0;
    gHasTerminal = 1;
    gTerminalUndo.RestoreTerminal(fd, settings);
    // No SA_RESTART: the read of the terminal must come back to find the prompt continued.
    struct sigaction action {};
    ::sigemptyset(&action.sa_mask);
    action.sa_handler = NoteContinued;
    ::sigaction(SIGCONT, &action, &gFormerContinue);
    if (IgnoredAtStart(SIGTSTP)) {
        gFormerStop.sa_handler = SIG_IGN;
    } else {
        action.sa_handler = StopWithTerminalGivenBack;
        ::sigaction(SIGTSTP, &action, &gFormerStop);
    }
}

void ForgetTerminalSettings() {
    gTerminalUndo.Forget();
    gHasTerminal = 0;
    ::sigaction(SIGTSTP, &gFormerStop, nullptr);
    ::sigaction(SIGCONT, &gFormerContinue, nullptr);
}

bool TakeContinued() {
    const bool continued = gContinued != 0;
    gContinued = 0;
    return continued;
}

void ReserveStandardDescriptors() {
    int standIn = -1;
    for (int fd = 0; fd < 3; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        gClosedAtStart[static_cast<std::size_t>(fd)] = true;
        // The lower numbers are open by now, so this very number is the one given. One file of
        // the tool's own tells /dev/stdin of a closed standard input from a real /dev/null.
        if (standIn >= 0) {
            // Should even that fail, the number stays closed, as it was given.
            ::dup2(standIn, fd);
            continue;
        }
        standIn = ::memfd_create("veilscript-closed", 0);
        struct stat status {};
        if (standIn < 0) {
            ::open("/dev/null", O_RDWR);
        } else if (::fstat(standIn, &status) == 0) {
            gStandInDevice = status.st_dev;
            gStandInInode = status.st_ino;
            gHasStandIn = true;
        }
    }
}

bool WasClosedAtStart(int fd) { return fd >= 0 && fd < 3 && gClosedAtStart[static_cast<std::size_t>(fd)]; }

bool IsClosedAtStartStandIn(const struct stat& status) {
    return gHasStandIn && status.st_dev == gStandInDevice && status.st_ino == gStandInInode;
}

}  // namespace veilscript::cli
