#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

namespace veilscript::cli {

struct WrittenTail;

// What a fatal signal must undo before the tool dies, all in one registry: a named temporary
// output file, a terminal left without echo, a regular file grown by a partial result. Each is
// registered while it exists and forgotten when the run has dealt with it; at a fatal signal
// whatever is registered is undone, in the order registered, and the tool dies of the signal.
// Handlers go on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ, except on those ignored at start:
// a tool started under nohup, or in the background of a script, must stay as deaf as it was
// started.
void InstallInterruptCleanup();

// The fatal signals go to the thread that writes the result while there is one: their undo then
// never runs beside a write under way, which would go on past the cut or land after it. While one
// of these lives, the thread that made it holds the fatal signals back, and so does every thread
// it starts until that thread calls TakeFatalSignals.
class FatalSignalsHeldBack {
public:
    FatalSignalsHeldBack();
    FatalSignalsHeldBack(const FatalSignalsHeldBack&) = delete;
    FatalSignalsHeldBack& operator=(const FatalSignalsHeldBack&) = delete;
    ~FatalSignalsHeldBack();

private:
    sigset_t former_{};
};
void TakeFatalSignals();

// One registered undo; forgotten when it goes.
class PendingUndo {
public:
    PendingUndo() = default;
    PendingUndo(const PendingUndo&) = delete;
    PendingUndo& operator=(const PendingUndo&) = delete;
    ~PendingUndo() { Forget(); }

    // The file name in the folder open as folderFd is removed (a name longer than NAME_MAX is not
    // registered).
    void RemoveFile(int folderFd, const char* name);
    // What this run wrote last to the regular file open as fd is cut back, as CutBackTail does.
    void CutBack(int fd, const WrittenTail* tail);
    // The terminal gets its own settings back.
    void RestoreTerminal(int fd, const termios& settings);
    void Forget();

private:
    int slot_ = -1;
};

// The terminal's own settings, given back at a fatal signal, and the prompt's quiet ones. While
// they are registered, a stop (Ctrl-Z) first gives the terminal its own settings back, so that
// the shell gets a terminal that echoes, and the quiet ones are put back when the tool is
// continued, whoever stopped it and whatever the shell did to the terminal meanwhile.
void RegisterTerminalSettings(int fd, const termios& settings, const termios& quiet);
void ForgetTerminalSettings();
// Whether the tool was continued after a stop since the last call. A read of the terminal that
// was under way then fails with EINTR.
bool TakeContinued();

// Standard input, output or error closed at start are opened on an empty file of the tool's own
// (/dev/null where there is none), so that no file the tool opens later takes their numbers (a
// result written "to standard output" would land in it). The tool still knows they were closed,
// also when a path such as /dev/stdin leads back to one of them.
void ReserveStandardDescriptors();
bool WasClosedAtStart(int fd);
bool IsClosedAtStartStandIn(const struct stat& status);

}  // namespace veilscript::cli
