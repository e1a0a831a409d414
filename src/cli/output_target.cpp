#include "cli/output_target.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace veilscript::cli {

namespace {

// The temporary file of the running command, for the signal handler: a fixed buffer, since a
// handler may not allocate.
std::array<char, PATH_MAX + 1> gInterruptedTemporary{};
volatile std::sig_atomic_t gHasTemporary = 0;

void RegisterTemporary(const std::string& path) {
    if (path.size() < gInterruptedTemporary.size()) {
        std::memcpy(gInterruptedTemporary.data(), path.c_str(), path.size() + 1);
        gHasTemporary = 1;
    }
}

void ForgetTemporary() { gHasTemporary = 0; }

extern "C" void RemoveTemporaryAndDie(int signalNumber) {
    if (gHasTemporary != 0) {
        ::unlink(gInterruptedTemporary.data());
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const char* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

void InstallInterruptCleanup() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        ::signal(signalNumber, RemoveTemporaryAndDie);
    }
}

OutputTarget::~OutputTarget() {
    if (!committed_) {
        Abandon();
    }
    if (spooled_ && writeFd_ >= 0) {
        ::close(writeFd_);
    }
    if (ownsDestination_) {
        ::close(destinationFd_);
    }
}

bool OutputTarget::Open(const std::string& path, bool mayFailLate, int& error) {
    if (path == "-") {
        destinationFd_ = STDOUT_FILENO;
    } else {
        struct stat status {};
        if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            if (S_ISDIR(status.st_mode)) {
                error = EISDIR;
                return false;
            }
            destinationFd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (destinationFd_ < 0) {
                error = errno;
                return false;
            }
            ownsDestination_ = true;
        } else {
            return OpenTemporaryBeside(path, error);
        }
    }
    if (mayFailLate) {
        return OpenSpool(error);
    }
    writeFd_ = destinationFd_;
    return true;
}

bool OutputTarget::OpenTemporaryBeside(const std::string& path, int& error) {
    // Through a symbolic link the file it names is replaced, not the link.
    std::vector<char> resolved(PATH_MAX + 1);
    finalPath_ = ::realpath(path.c_str(), resolved.data()) != nullptr ? std::string(resolved.data()) : path;
    std::string pattern = DirectoryOf(finalPath_) + "/." + FileNameOf(finalPath_) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    temporaryPath_ = pattern;
    RegisterTemporary(temporaryPath_);
    struct stat existing {};
    const mode_t mode = ::stat(finalPath_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : NewFileMode();
    ::fchmod(fd, mode);
    writeFd_ = fd;
    return true;
}

bool OutputTarget::OpenSpool(int& error) {
    const char* directory = std::getenv("TMPDIR");
    if (directory == nullptr || *directory == '\0') {
        directory = "/tmp";
    }
    int fd = ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        // File systems without O_TMPFILE: a named file, unlinked at once.
        std::string pattern = std::string(directory) + "/veilscript-spool.XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            return false;
        }
        ::unlink(pattern.c_str());
    }
    writeFd_ = fd;
    spooled_ = true;
    return true;
}

bool OutputTarget::CopySpoolOut(int& error) {
    const off_t size = ::lseek(writeFd_, 0, SEEK_END);
    if (size < 0) {
        error = errno;
        return false;
    }
    off_t offset = 0;
    while (offset < size) {
        const ssize_t sent =
            ::sendfile(destinationFd_, writeFd_, &offset, static_cast<std::size_t>(size - offset));
        if (sent > 0) {
            continue;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && errno != EINVAL && errno != ENOSYS) {
            error = errno;
            return false;
        }
        break;
    }
    // Destinations sendfile cannot write to get plain reads and writes.
    std::vector<char> buffer(1024 * 1024);
    while (offset < size) {
        const ssize_t got = ::pread(writeFd_, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            error = got < 0 ? errno : EIO;
            return false;
        }
        if (!WriteAll(destinationFd_, buffer.data(), static_cast<std::size_t>(got), error)) {
            return false;
        }
        offset += got;
    }
    return true;
}

bool OutputTarget::Commit(int& error) {
    if (spooled_) {
        if (!CopySpoolOut(error)) {
            return false;
        }
    } else if (!temporaryPath_.empty()) {
        if (::close(writeFd_) != 0) {
            writeFd_ = -1;
            error = errno;
            return false;
        }
        writeFd_ = -1;
        if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
            error = errno;
            return false;
        }
        ForgetTemporary();
    }
    committed_ = true;
    return true;
}

void OutputTarget::Abandon() {
    if (!temporaryPath_.empty()) {
        if (writeFd_ >= 0) {
            ::close(writeFd_);
            writeFd_ = -1;
        }
        ::unlink(temporaryPath_.c_str());
        ForgetTemporary();
    }
}

}  // namespace veilscript::cli
