#pragma once

#include <string>

namespace veilscript::cli {

// Where a command's result goes, so that a failed run leaves no trace there:
// - a path of a regular file (or of none yet): a temporary file beside it, renamed over it by
//   Commit;
// - standard output ("-") or a device or pipe named by path: written directly, or, when the
//   result may still turn out bad, spooled to an unlinked temporary file and copied out by Commit.
// Without Commit, the destructor removes whatever was made.
class OutputTarget {
public:
    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    ~OutputTarget();

    // On failure returns false with errno's value in error.
    bool Open(const std::string& path, bool mayFailLate, int& error);
    // The descriptor to write the result to.
    int Fd() const { return writeFd_; }
    bool Commit(int& error);

private:
    bool OpenTemporaryBeside(const std::string& path, int& error);
    bool OpenSpool(int& error);
    bool CopySpoolOut(int& error);
    void Abandon();

    int writeFd_ = -1;
    int destinationFd_ = -1;
    bool ownsDestination_ = false;
    bool spooled_ = false;
    std::string temporaryPath_;
    std::string finalPath_;
    bool committed_ = false;
};

// Removes a temporary output file when the run is interrupted by SIGINT, SIGTERM or SIGHUP.
void InstallInterruptCleanup();

}  // namespace veilscript::cli
