#include "cli/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

#include "cli/interrupt_cleanup.h"

namespace veilscript::cli {

namespace {

// As the kernel allows when it resolves a path.
constexpr int kMaxLinkHops = 40;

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

std::optional<int> DescriptorNumber(std::string_view digits) {
    int number = -1;
    const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || problem != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

// The names under which a shell or a script hands over an open descriptor. Opening them would
// reach the file behind the descriptor by its path, and replacing that file would overwrite what
// a >> meant to keep, so they are taken for the descriptor itself.
std::optional<int> NamedDescriptor(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    if (path == "/dev/stdin") {
        return STDIN_FILENO;
    }
    const std::string ownProcess = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                          std::string_view("/proc/thread-self/fd/"), std::string_view(ownProcess)}) {
        if (path.starts_with(prefix)) {
            return DescriptorNumber(std::string_view(path).substr(prefix.size()));
        }
    }
    return std::nullopt;
}

// The file a chain of symbolic links ends at, existing or not: writing through a link to a
// file not yet made must make that file, not replace the link.
std::optional<std::string> FollowLinks(std::string path, int& error) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return path;
        }
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (length < 0) {
            error = errno;
            return std::nullopt;
        }
        const std::string next(target.data(), static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : DirectoryOf(path) + "/" + next;
    }
    error = ELOOP;
    return std::nullopt;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string TemporaryNameBeside(const std::string& path) {
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = DirectoryOf(path) + "/." + FileNameOf(path) + ".";
    for (int i = 0; i < 8; ++i) {
        name.push_back(kLetters[generator() % kLetters.size()]);
    }
    return name;
}

// Signals held off for a few system calls that must not be parted.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        ::sigfillset(&all);
        ::sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

}  // namespace

OutputTarget::~OutputTarget() {
    if (!committed_) {
        Abandon();
    }
    if (ownsFd_ && writeFd_ >= 0) {
        ::close(writeFd_);
    }
}

bool OutputTarget::Open(const std::string& path, int& error) {
    if (const auto fd = NamedDescriptor(path)) {
        return OpenDescriptor(*fd, error);
    }
    return OpenReplacement(path, error);
}

bool OutputTarget::OpenDescriptor(int fd, int& error) {
    struct stat status {};
    if (fd < 0 || WasClosedAtStart(fd) || ::fstat(fd, &status) != 0) {
        error = EBADF;
        return false;
    }
    writeFd_ = fd;
    if (S_ISREG(status.st_mode)) {
        truncateOnFailure_ = true;
        startLength_ = status.st_size;
        RegisterTruncation(fd, startLength_);
    }
    return true;
}

bool OutputTarget::OpenReplacement(const std::string& path, int& error) {
    const std::optional<std::string> resolved = FollowLinks(path, error);
    if (!resolved) {
        return false;
    }
    finalPath_ = *resolved;
    struct stat status {};
    if (::stat(finalPath_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        if (S_ISDIR(status.st_mode)) {
            error = EISDIR;
            return false;
        }
        finalPath_.clear();
        writeFd_ = ::open(resolved->c_str(), O_WRONLY | O_CLOEXEC);
        if (writeFd_ < 0) {
            error = errno;
            return false;
        }
        ownsFd_ = true;
        return true;
    }
    if (!OpenUnnamed(error) && !OpenNamedTemporary(error)) {
        return false;
    }
    ownsFd_ = true;
    struct stat existing {};
    ::fchmod(writeFd_, ::stat(finalPath_.c_str(), &existing) == 0 ? existing.st_mode & 07777 : NewFileMode());
    return true;
}

bool OutputTarget::OpenUnnamed(int& error) {
    // Naming the file at the end goes through /proc/self/fd, without which it could never be
    // named; error stays untouched so that the named fallback reports its own failure.
    if (::access("/proc/self/fd", F_OK) != 0) {
        return false;
    }
    writeFd_ = ::open(DirectoryOf(finalPath_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (writeFd_ < 0) {
        error = errno;
        return false;
    }
    unnamed_ = true;
    return true;
}

bool OutputTarget::OpenNamedTemporary(int& error) {
    std::string pattern = DirectoryOf(finalPath_) + "/." + FileNameOf(finalPath_) + ".XXXXXX";
    writeFd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (writeFd_ < 0) {
        error = errno;
        return false;
    }
    temporaryPath_ = pattern;
    RegisterTemporaryFile(temporaryPath_.c_str());
    return true;
}

bool OutputTarget::WritesInto(int inputFd) const {
    struct stat output {};
    struct stat input {};
    return finalPath_.empty() && ::fstat(writeFd_, &output) == 0 && ::fstat(inputFd, &input) == 0 &&
           S_ISREG(output.st_mode) && output.st_dev == input.st_dev && output.st_ino == input.st_ino;
}

// The whole result reaches the disk before the file has a name, so that even a power cut finds
// either the old file or the new one.
bool OutputTarget::LinkUnnamed(int& error) {
    const std::string source = "/proc/self/fd/" + std::to_string(writeFd_);
    for (;;) {
        temporaryPath_ = TemporaryNameBeside(finalPath_);
        const SignalsHeld held;
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temporaryPath_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            error = errno;
            temporaryPath_.clear();
            return false;
        }
        if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
            error = errno;
            ::unlink(temporaryPath_.c_str());
            temporaryPath_.clear();
            return false;
        }
        temporaryPath_.clear();
        return true;
    }
}

bool OutputTarget::Commit(int& error) {
    if (truncateOnFailure_) {
        ForgetTruncation();
    }
    if (!finalPath_.empty()) {
        if (::fdatasync(writeFd_) != 0) {
            error = errno;
            return false;
        }
        if (unnamed_) {
            if (!LinkUnnamed(error)) {
                return false;
            }
        } else if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
            error = errno;
            return false;
        } else {
            ForgetTemporaryFile();
            temporaryPath_.clear();
        }
    }
    committed_ = true;
    return true;
}

void OutputTarget::Abandon() {
    if (truncateOnFailure_) {
        // Best effort: the failure that brought us here is what the user is told about.
        [[maybe_unused]] const int ignored = ::ftruncate(writeFd_, startLength_);
        ForgetTruncation();
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        ForgetTemporaryFile();
    }
}

}  // namespace veilscript::cli
