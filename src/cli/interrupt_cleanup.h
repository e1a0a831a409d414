#pragma once

#include <sys/types.h>
#include <termios.h>

namespace veilscript::cli {

// What a fatal signal must undo before the tool dies: a named temporary output file, a
// terminal left without echo, a regular file on standard output grown by a partial result.
// Each is registered while it exists and forgotten when the run has dealt with it. Handlers go
// on SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGXFSZ, except on those ignored at start: a tool
// started under nohup, or in the background of a script, must stay as deaf as it was started.
void InstallInterruptCleanup();

// A path longer than PATH_MAX is not registered.
void RegisterTemporaryFile(const char* path);
void ForgetTemporaryFile();

// The terminal's own settings, given back at a fatal signal, and the prompt's quiet ones. While
// they are registered, a stop (Ctrl-Z) first gives the terminal its own settings back, so that
// the shell gets a terminal that echoes, and the quiet ones are put back when the tool is
// continued, whoever stopped it and whatever the shell did to the terminal meanwhile.
void RegisterTerminalSettings(int fd, const termios& settings, const termios& quiet);
void ForgetTerminalSettings();
// Whether the tool was continued after a stop since the last call. A read of the terminal that
// was under way then fails with EINTR.
bool TakeContinued();

void RegisterTruncation(int fd, off_t length);
void ForgetTruncation();

// Standard input, output or error closed at start are opened on /dev/null, so that no file the
// tool opens later takes their numbers (a result written "to standard output" would land in
// it). The tool still knows they were closed.
void ReserveStandardDescriptors();
bool WasClosedAtStart(int fd);

}  // namespace veilscript::cli
