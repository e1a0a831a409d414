#pragma once

#include <sys/types.h>

#include <string>

namespace veilscript::cli {

// Where a command's result goes, so that a failed run leaves no trace there:
// - a path of a regular file, of none yet, or of a symbolic link to either: an unnamed file in
//   the folder of the file the link names, given that name by Commit (a named temporary where
//   the file system has no unnamed files), so no signal, crash or power cut can leave a
//   half-written file under any name. A link stays a link.
// - standard output ("-"), or a name that stands for an open descriptor (/dev/stdout,
//   /dev/stderr, /dev/fd/N, /proc/self/fd/N): written through, never replaced. A regular file
//   there is cut back on failure to the length it had when the run began (a shell's >> keeps
//   what was there); a pipe or terminal has what was written before the failure.
// - any other existing path that is not a regular file (a device, a named pipe): written
//   through.
// Without Commit, the destructor undoes what it can.
class OutputTarget {
public:
    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    ~OutputTarget();

    // On failure returns false with errno's value in error.
    bool Open(const std::string& path, int& error);
    // The descriptor to write the result to.
    int Fd() const { return writeFd_; }
    // Whether the result goes into the file the descriptor reads, which would read its own
    // output back.
    bool WritesInto(int inputFd) const;
    bool Commit(int& error);
    // Whether Commit syncs the result to disk before naming it.
    bool SyncsAtCommit() const { return !finalPath_.empty(); }

private:
    bool OpenDescriptor(int fd, int& error);
    bool OpenReplacement(const std::string& path, int& error);
    bool OpenUnnamed(int& error);
    bool OpenNamedTemporary(int& error);
    bool LinkUnnamed(int& error);
    void Abandon();

    int writeFd_ = -1;
    bool ownsFd_ = false;
    // A regular file written through: its length at the start, to go back to on failure.
    bool truncateOnFailure_ = false;
    off_t startLength_ = 0;
    // A replacement: the file to replace and, for the named fallback, the temporary's name.
    std::string finalPath_;
    bool unnamed_ = false;
    std::string temporaryPath_;
    bool committed_ = false;
};

}  // namespace veilscript::cli
