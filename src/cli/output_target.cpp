#include "cli/output_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <random>
#include <string_view>
#include <vector>

#include "cli/interrupt_cleanup.h"

namespace veilscript::cli {

namespace {

// Temporary names are short, so that a target name of any length still leaves room, and do not
// contain the target's name. The tool knows its own leftovers by the prefix (and by the lock
// that a living run holds on its file).
constexpr std::string_view kTemporaryPrefix = ".veilscript-";
constexpr std::size_t kTemporaryRandomLength = 8;
constexpr const char* kAccessAcl = "system.posix_acl_access";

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

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameFile(int fd, const struct stat& other) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && SameFile(status, other);
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string TemporaryName() {
    static std::mt19937_64 generator{std::random_device{}()};
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryRandomLength; ++i) {
        name.push_back(kLetters[generator() % kLetters.size()]);
    }
    return name;
}

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file can be given a name only through /proc/self/fd.
bool CanNameUnnamedFiles() { return ::access("/proc/self/fd", F_OK) == 0; }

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

// Named temporaries of runs that were killed without a chance to clean up (SIGKILL, a power cut)
// where there is no /proc: the tool's own name, owned by this user, one link, and no living run
// holding its lock.
void RemoveLeftovers(int folderFd) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* folder = ::fdopendir(listFd);
    if (folder == nullptr) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kTemporaryPrefix) ||
            name.size() != kTemporaryPrefix.size() + kTemporaryRandomLength) {
            continue;
        }
        const int fd = ::openat(listFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat status {};
        struct stat named {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            status.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(listFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(status, named)) {
            ::unlinkat(listFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(folder);
}

// Copies what the staging file holds into the target from its start, then cuts the target to it.
bool CopyAll(int from, int to, int& error) {
    struct stat status {};
    if (::fstat(from, &status) != 0) {
        error = errno;
        return false;
    }
    const off_t length = status.st_size;
    off_t in = 0;
    off_t out = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (in < length) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(length - in, off_t{1} << 24));
        if (kernelCopy) {
            const ssize_t copied = ::copy_file_range(from, &in, to, &out, want, 0);
            if (copied > 0) {
                continue;
            }
            if (copied < 0 && errno == EINTR) {
                continue;
            }
            if (copied < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                error = errno;
                return false;
            }
            kernelCopy = false;
            buffer.resize(1 << 20);
        }
        const ssize_t got = ::pread(from, buffer.data(), std::min(want, buffer.size()), in);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            error = got < 0 ? errno : EIO;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written =
                ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), out);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                return false;
            }
            done += written;
            out += written;
        }
        in += got;
    }
    if (::ftruncate(to, length) != 0 || ::fdatasync(to) != 0) {
        error = errno;
        return false;
    }
    return true;
}

}  // namespace

void WrittenTail::Wrote(off_t offsetAfter, std::size_t size) {
    const off_t began = offsetAfter - static_cast<off_t>(size);
    // Someone else wrote since this run's last write: what lies before is not all this run's.
    if (end.load() != began) {
        start.store(began);
    }
    end.store(offsetAfter);
}

void CutBackTail(int fd, const WrittenTail& tail) {
    const off_t start = tail.start.load();
    const off_t end = tail.end.load();
    struct stat status {};
    if (start < 0 || ::fstat(fd, &status) != 0 || status.st_size != end) {
        return;
    }
    if (::ftruncate(fd, start) != 0) {
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) == 0) {
        ::lseek(fd, start, SEEK_SET);
    }
}

OutputTarget::~OutputTarget() {
    if (!committed_) {
        Abandon();
    }
    for (const int fd : {stagingFd_, targetFd_, folderFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (writeFd_ > STDERR_FILENO && writeFd_ != targetFd_ && writeFd_ != stagingFd_) {
        ::close(writeFd_);
    }
}

bool OutputTarget::Open(const std::string& path, int& error) {
    // An empty name is what an unset variable gives; the shell says there is no such file.
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    if (path == "-") {
        return OpenThrough(STDOUT_FILENO, error);
    }
    struct stat named {};
    if (::fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            error = errno;
            return false;
        }
        return OpenNewName(path, error);
    }
    // The tool's own standard output or error, however it is named: written through the
    // descriptor the tool holds, which the user may write whoever owns the file behind it.
    // Resolved by the kernel (O_PATH follows links as open() does, and reads and writes nothing).
    const int resolved = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (resolved >= 0) {
        struct stat status {};
        const bool known = ::fstat(resolved, &status) == 0;
        ::close(resolved);
        if (known && IsClosedAtStartStandIn(status)) {
            error = EBADF;
            return false;
        }
        for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
            if (known && !WasClosedAtStart(standard) && SameFile(standard, status)) {
                return OpenThrough(standard, error);
            }
        }
    }
    // Opened as > opens it, so that the kernel follows links, checks permissions and applies its
    // rules for files in shared folders; O_NONBLOCK only so that a named pipe without a reader
    // can be told from one with.
    constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    int fd = -1;
    if (S_ISLNK(named.st_mode)) {
        fd = ::open(path.c_str(), kFlags | O_NONBLOCK);
        // A link to a file not yet made: making it through the link keeps the link.
        madeTarget_ = fd < 0 && errno == ENOENT;
    }
    if (fd < 0) {
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_NONBLOCK, 0666);
    }
    if (fd < 0 && errno == ENXIO) {
        // A named pipe nobody reads yet: wait for a reader, as > does.
        fd = ::open(path.c_str(), kFlags | O_CREAT, 0666);
    }
    if (fd < 0) {
        error = errno;
        madeTarget_ = false;
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return OpenExisting(path, fd, error);
}

bool OutputTarget::OpenThrough(int fd, int& error) {
    struct stat status {};
    if (WasClosedAtStart(fd) || ::fstat(fd, &status) != 0) {
        error = EBADF;
        return false;
    }
    mode_ = Mode::Through;
    writeFd_ = fd;
    tracksTail_ = S_ISREG(status.st_mode);
    return true;
}

bool OutputTarget::OpenNewName(const std::string& path, int& error) {
    name_ = FileNameOf(path);
    if (name_.empty()) {
        // "name/" for a name not in use: what open(O_CREAT) says.
        error = EISDIR;
        return false;
    }
    folderFd_ = ::open(DirectoryOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        error = errno;
        return false;
    }
    // Made with the mode open() gives a new file, so that the kernel applies the umask or the
    // folder's default ACL exactly as for any new file; unnamed, it is nobody's to read meanwhile.
    if (!OpenStaging(true, 0666, error)) {
        return false;
    }
    mode_ = Mode::Replace;
    writeFd_ = stagingFd_;
    return true;
}

bool OutputTarget::OpenExisting(const std::string& path, int fd, int& error) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = errno;
        ::close(fd);
        return false;
    }
    if (IsClosedAtStartStandIn(status)) {
        error = EBADF;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        mode_ = Mode::Through;
        writeFd_ = fd;
        return true;
    }
    targetFd_ = fd;
    const bool named = FindName(path, fd);
    if (named && status.st_nlink == 1 && OpenStaging(false, 0600, error)) {
        mode_ = Mode::Replace;
    } else if (named && (stagingFd_ >= 0 || OpenStaging(false, 0600, error))) {
        mode_ = Mode::StagedInPlace;
    } else {
        mode_ = Mode::DirectInPlace;
    }
    writeFd_ = mode_ == Mode::DirectInPlace ? targetFd_ : stagingFd_;
    return true;
}

// The folder and name under which the open file can be replaced, found without following links
// by hand: the name given, if it is the file itself and not a link to it, else the name the
// kernel knows the file by. Either is checked to name this very file.
bool OutputTarget::FindName(const std::string& path, int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    std::vector<std::string> candidates{path};
    std::array<char, PATH_MAX + 1> kernelName{};
    const ssize_t length = ::readlink(ProcName(fd).c_str(), kernelName.data(), PATH_MAX);
    if (length > 0 && kernelName[0] == '/') {
        candidates.emplace_back(kernelName.data(), static_cast<std::size_t>(length));
    }
    for (const std::string& candidate : candidates) {
        const std::string name = FileNameOf(candidate);
        if (name.empty()) {
            continue;
        }
        const int folder = ::open(DirectoryOf(candidate).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat named {};
        if (folder >= 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(named, status)) {
            folderFd_ = folder;
            name_ = name;
            return true;
        }
        if (folder >= 0) {
            ::close(folder);
        }
    }
    return false;
}

bool OutputTarget::OpenStaging(bool wantsUnnamed, mode_t mode, int& error) {
    // Read back when the result is copied into an existing file.
    if (CanNameUnnamedFiles()) {
        stagingFd_ = ::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, wantsUnnamed ? mode : 0600);
        if (stagingFd_ >= 0) {
            return true;
        }
        error = errno;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
            return false;
        }
    }
    RemoveLeftovers(folderFd_);
    for (;;) {
        std::string name = TemporaryName();
        // Never wider than 0600 while it has a name and holds part of a result.
        stagingFd_ =
            ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (stagingFd_ < 0 && errno == EEXIST) {
            continue;
        }
        if (stagingFd_ < 0) {
            error = errno;
            return false;
        }
        // Held while the run lives: a later run tells a leftover from a file in use by it.
        ::flock(stagingFd_, LOCK_EX);
        stagingName_ = std::move(name);
        RegisterTemporaryFile(folderFd_, stagingName_.c_str());
        return true;
    }
}

bool OutputTarget::WritesInto(int inputFd) const {
    // A result made beside its target is read from nowhere; one written into the file itself
    // would read itself.
    const int written = mode_ == Mode::Through ? writeFd_ : mode_ == Mode::DirectInPlace ? targetFd_ : -1;
    struct stat output {};
    struct stat input {};
    return written >= 0 && ::fstat(written, &output) == 0 && ::fstat(inputFd, &input) == 0 &&
           S_ISREG(output.st_mode) && SameFile(output, input);
}

bool OutputTarget::Start(int& error) {
    if (mode_ == Mode::DirectInPlace) {
        // No file can be made beside it: written as > writes it.
        if (::ftruncate(targetFd_, 0) != 0) {
            error = errno;
            return false;
        }
        tracksTail_ = true;
    }
    if (tracksTail_) {
        RegisterTruncation(writeFd_, &tail_);
    }
    return true;
}

// Owner, group, ACL and mode of the file being replaced, given to the new one. Where the run may
// not give them (another user's file, a group the user is not in), the file is written in place.
bool OutputTarget::KeepAttributesOf(int fd) {
    struct stat old {};
    struct stat made {};
    if (::fstat(fd, &old) != 0 || ::fstat(stagingFd_, &made) != 0) {
        return false;
    }
    if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) &&
        ::fchown(stagingFd_, old.st_uid, old.st_gid) != 0) {
        return false;
    }
    const ssize_t size = ::fgetxattr(fd, kAccessAcl, nullptr, 0);
    if (size > 0) {
        std::vector<char> acl(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, kAccessAcl, acl.data(), acl.size());
        if (got < 0 ||
            ::fsetxattr(stagingFd_, kAccessAcl, acl.data(), static_cast<std::size_t>(got), 0) != 0) {
            return false;
        }
    } else if (::fremovexattr(stagingFd_, kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) {
        // The folder's default ACL, given to the new file, must not outlive the old file's none.
        return false;
    }
    return ::fchmod(stagingFd_, old.st_mode & 07777) == 0;
}

// The whole result reaches the disk before it has a name, so that even a power cut finds either
// the old file or the new one.
bool OutputTarget::LinkStaging(int& error) {
    const SignalsHeld held;
    std::string linked = stagingName_;
    if (linked.empty()) {
        for (;;) {
            linked = TemporaryName();
            if (::linkat(AT_FDCWD, ProcName(stagingFd_).c_str(), folderFd_, linked.c_str(),
                         AT_SYMLINK_FOLLOW) == 0) {
                break;
            }
            if (errno != EEXIST) {
                error = errno;
                return false;
            }
        }
    }
    if (::renameat(folderFd_, linked.c_str(), folderFd_, name_.c_str()) != 0) {
        error = errno;
        if (stagingName_.empty()) {
            ::unlinkat(folderFd_, linked.c_str(), 0);
        }
        return false;
    }
    if (!stagingName_.empty()) {
        ForgetTemporaryFile();
        stagingName_.clear();
    }
    return true;
}

bool OutputTarget::CopyStagingIn(int& error) {
    if (!CopyAll(stagingFd_, targetFd_, error)) {
        return false;
    }
    DropStaging();
    return true;
}

void OutputTarget::DropStaging() {
    if (!stagingName_.empty()) {
        ::unlinkat(folderFd_, stagingName_.c_str(), 0);
        ForgetTemporaryFile();
        stagingName_.clear();
    }
}

bool OutputTarget::Commit(int& error) {
    if (tracksTail_) {
        ForgetTruncation();
    }
    if (mode_ == Mode::Replace || mode_ == Mode::StagedInPlace) {
        if (::fdatasync(stagingFd_) != 0) {
            error = errno;
            return false;
        }
    }
    if (mode_ == Mode::Replace && targetFd_ < 0 && !stagingName_.empty()) {
        // A new file through a named temporary: it takes the mode a new file gets, unless the
        // folder's default ACL already gave it one.
        if (::fgetxattr(stagingFd_, kAccessAcl, nullptr, 0) < 0) {
            ::fchmod(stagingFd_, NewFileMode());
        }
    }
    if (mode_ == Mode::Replace && (targetFd_ < 0 || KeepAttributesOf(targetFd_))) {
        if (LinkStaging(error)) {
            committed_ = true;
            return true;
        }
        // A folder where the run may make files but not replace this one (a sticky folder, a
        // mount point): into the file itself.
        if (targetFd_ < 0 || (error != EPERM && error != EACCES && error != EBUSY)) {
            return false;
        }
    }
    if ((mode_ == Mode::Replace || mode_ == Mode::StagedInPlace) && !CopyStagingIn(error)) {
        return false;
    }
    committed_ = true;
    return true;
}

void OutputTarget::Abandon() {
    if (committed_ || abandoned_) {
        return;
    }
    abandoned_ = true;
    if (tracksTail_) {
        ForgetTruncation();
        CutBackTail(writeFd_, tail_);
        // Standard error on the same file through a description of its own would write the
        // report past the new end, leaving a hole of NUL bytes.
        struct stat status {};
        if (writeFd_ != STDERR_FILENO && !WasClosedAtStart(STDERR_FILENO) &&
            ::fstat(writeFd_, &status) == 0 && SameFile(STDERR_FILENO, status) &&
            (::fcntl(STDERR_FILENO, F_GETFL) & O_APPEND) == 0 &&
            ::lseek(STDERR_FILENO, 0, SEEK_CUR) > status.st_size) {
            ::lseek(STDERR_FILENO, 0, SEEK_END);
        }
    }
    DropStaging();
    if (madeTarget_ && folderFd_ >= 0) {
        // The empty file this run made through a dangling link goes again, if still untouched.
        struct stat made {};
        struct stat named {};
        if (::fstat(targetFd_, &made) == 0 && made.st_size == 0 &&
            ::fstatat(folderFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(made, named)) {
            ::unlinkat(folderFd_, name_.c_str(), 0);
        }
    }
}

}  // namespace veilscript::cli
