/*
 * Stages new content in a file beside its target, then moves it onto the target's name or copies
 * it into a target that cannot be renamed over. The usual path is FindReplaceableName for the
 * folder and name, Stage, writing to Fd(), KeepAttributesOf or TakeNewFileMode, and last Replace
 * or CopyInto. An empty temporaryName_ tells the later steps that the staged file has no name:
 * Replace must first link it and Drop has nothing to remove. The folder descriptor and the naming
 * passed to Stage are only borrowed and must outlive the replacement.
 */
#include "system/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <random>
#include <vector>

namespace veilscript {

namespace {

constexpr std::string_view kShortPrefix = ".veilscript-";
constexpr std::size_t kShortRandomLength = 8;
constexpr const char* kAccessAcl = "system.posix_acl_access";

std::string ProcName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file can be given a name only through /proc/self/fd.
bool CanNameUnnamedFiles() { return ::access("/proc/self/fd", F_OK) == 0; }

// umask() tells the old mask only in exchange for a new one, so it is set to 0 and put back at
// once. A mask of 022 gives 0644.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Ten digits are enough for any 32-bit number (4294967295) and keep std::stoll from throwing for a
// value out of range.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Signals held off for the few system calls that give the staged file its name, which must not
// be parted.
class SignalsHeld {
public:
    // The mask found here is kept for the destructor, which lets a signal that arrived meanwhile
    // through. SIGKILL and SIGSTOP cannot be held off.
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

TemporaryNaming ShortRandomNames() {
    return {[] {
                static std::mt19937_64 generator{std::random_device{}()};
                constexpr std::string_view kLetters =
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
                std::string name(kShortPrefix);
                for (std::size_t i = 0; i < kShortRandomLength; ++i) {
                    name.push_back(kLetters[generator() % kLetters.size()]);
                }
                return name;
            },
            [](std::string_view name) {
                // Only the shape is tested, 12 characters of prefix and 8 more. Whether a run
                // still uses the file is settled by the lock in RemoveLeftovers.
                return name.starts_with(kShortPrefix) &&
                       name.size() == kShortPrefix.size() + kShortRandomLength;
            }};
}

TemporaryNaming ProcessNumberedNames(std::string_view fileName) {
    // Copied into both functions, since the view given may not live as long as they do. For
    // "a.txt" and process 4711 the first name is "a.txt.tmp-4711-0" if the counter is still
    // unused.
    const std::string prefix = std::string(fileName) + ".tmp-";
    return {[prefix] {
                // No other writer, in this process or another, picks the same name at the same time.
                static std::atomic<unsigned> counter{0};
                return prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++);
            },
            [prefix](std::string_view name) {
                if (!name.starts_with(prefix)) {
                    return false;
                }
                const std::string_view rest = name.substr(prefix.size());
                // The first dash parts the two numbers: "4711-3" passes, while "4711-3-1" fails
                // because "3-1" is not all digits.
                const std::size_t dash = rest.find('-');
                if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) ||
                    !AllDigits(rest.substr(dash + 1))) {
                    return false;
                }
                // A process still running may be saving right now, this one on another thread too.
                const long long pid = std::stoll(std::string(rest.substr(0, dash)));
                // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone
                // means that it is gone; EPERM means it runs as another user. The range test comes
                // first because 0 would address this process's own group.
                return !(pid > 0 && pid <= INT32_MAX &&
                         (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH));
            }};
}

void RemoveLeftovers(int folderFd, const TemporaryNaming& naming) {
    // Opened anew because folderFd may be an O_PATH descriptor, which cannot be listed. From
    // fdopendir() on the stream owns listFd, so closedir() has to wait until the last use of it
    // below.
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return;
    }
    DIR* folder = ::fdopendir(listFd);
    if (folder == nullptr) {
        ::close(listFd);
        return;
    }
    // Collected before any is removed, so that the listing is not changed while it is being read.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        if (naming.mayBeLeftover(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    for (const std::string& name : names) {
        // O_NONBLOCK keeps a FIFO of a matching name from stalling the open, and O_NOFOLLOW
        // refuses a symbolic link.
        const int fd = ::openat(listFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat status {};
        struct stat named {};
        // The name is looked up again once the lock is won: between the open and the lock it may
        // have come to mean another file. A lock that is taken makes flock() fail at once instead
        // of waiting.
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            status.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(listFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(status, named)) {
            ::unlinkat(listFd, name.c_str(), 0);
        }
        ::close(fd);
    }
    ::closedir(folder);
}

// "dir/sub/a" gives "dir/sub"; "/a" gives "/", as cutting at the slash would leave nothing.
std::string FolderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameInPath(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// On success the caller owns folderFd and closes it; on failure folderFd and name are left as they
// were.
bool FindReplaceableName(const std::string& path, int fd, int& folderFd, std::string& name) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    std::vector<std::string> candidates{path};
    std::array<char, PATH_MAX + 1> kernelName{};
    const ssize_t length = ::readlink(ProcName(fd).c_str(), kernelName.data(), PATH_MAX);
    // A pipe or socket has a kernel name such as "pipe:[123]", which is no path. readlink() writes
    // no final zero, hence the length.
    if (length > 0 && kernelName[0] == '/') {
        candidates.emplace_back(kernelName.data(), static_cast<std::size_t>(length));
    }
    for (const std::string& candidate : candidates) {
        const std::string last = NameInPath(candidate);
        if (last.empty()) {
            continue;
        }
        const int folder = ::open(FolderOfPath(candidate).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat named {};
        // Without following links, a path that is a symbolic link shows the link's own inode and
        // fails the comparison; the kernel's name for the file is then tried.
        if (folder >= 0 && ::fstatat(folder, last.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(named, status)) {
            folderFd = folder;
            name = last;
            return true;
        }
        if (folder >= 0) {
            ::close(folder);
        }
    }
    return false;
}

FileReplacement::~FileReplacement() { Drop(); }

bool FileReplacement::Stage(int folderFd, const TemporaryNaming& naming, bool wantsUnnamed,
                            mode_t unnamedMode, mode_t namedMode, int& error) {
    folderFd_ = folderFd;
    naming_ = &naming;
    if (CanNameUnnamedFiles() && wantsUnnamed) {
        // An unnamed file vanishes with its last descriptor, so even a killed run leaves nothing
        // behind.
        fd_ = Descriptor(::openat(folderFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, unnamedMode));
        if (fd_.Valid()) {
            return true;
        }
        // These three errors are how a kernel or file system without O_TMPFILE answers, and a
        // named file is tried instead. error may thus hold a value although Stage succeeds, and
        // counts only when it returns false.
        error = errno;
        if (error != EOPNOTSUPP && error != EISDIR && error != EINVAL) {
            return false;
        }
    }
    RemoveLeftovers(folderFd_, naming);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = naming.next();
        // O_EXCL makes sure that the file is newly made here; only a taken name leads to another
        // try. Reading is asked for too, as CopyInto reads the content back.
        fd_ = Descriptor(
            ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, namedMode));
        if (!fd_.Valid() && errno == EEXIST) {
            continue;
        }
        if (!fd_.Valid()) {
            error = errno;
            return false;
        }
        // Held while the run lives: a later run tells a leftover from a file in use by it.
        ::flock(fd_.Get(), LOCK_EX);
        // Set only once the file exists, so Drop cannot remove a file that this object did not
        // make.
        temporaryName_ = std::move(name);
        return true;
    }
    error = EEXIST;
    return false;
}

// A step that fails is noted and the rest still run, so the staged file gets as much as can be
// given. Only a failed fstat() ends it before anything is changed.
bool FileReplacement::KeepAttributesOf(int fd) {
    struct stat old {};
    struct stat made {};
    if (::fstat(fd, &old) != 0 || ::fstat(fd_.Get(), &made) != 0) {
        return false;
    }
    bool kept = true;
    if ((old.st_uid != made.st_uid || old.st_gid != made.st_gid) &&
        ::fchown(fd_.Get(), old.st_uid, old.st_gid) != 0) {
        kept = false;
    }
    const ssize_t size = ::fgetxattr(fd, kAccessAcl, nullptr, 0);
    if (size > 0) {
        std::vector<char> acl(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, kAccessAcl, acl.data(), acl.size());
        if (got < 0 ||
            ::fsetxattr(fd_.Get(), kAccessAcl, acl.data(), static_cast<std::size_t>(got), 0) != 0) {
            kept = false;
        }
    } else if (::fremovexattr(fd_.Get(), kAccessAcl) != 0 && errno != ENODATA && errno != EOPNOTSUPP) {
        // The folder's default ACL, given to the new file, must not outlive the old file's none.
        kept = false;
    }
    // Comes last because fchown() can clear the set-user-ID and set-group-ID bits and an ACL
    // changes the group bits. The mask drops the file type: 0100644 becomes 0644.
    return ::fchmod(fd_.Get(), old.st_mode & 07777) == 0 && kept;
}

void FileReplacement::TakeNewFileMode() {
    // An unnamed file already got its mode from open() in Stage.
    if (temporaryName_.empty()) {
        return;
    }
    // Only the kernel knows what open() gives a new file here: the umask, or the folder's default
    // ACL met with the mode asked for. An empty file made as > makes one shows it, and the named
    // temporary, made private while it held part of the content, takes that.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = naming_->next();
        const Descriptor probe(
            ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!probe.Valid() && errno == EEXIST) {
            continue;
        }
        if (probe.Valid()) {
            ::unlinkat(folderFd_, name.c_str(), 0);
            // The probe's name is already gone, but its descriptor still answers for owner, mode
            // and ACL.
            KeepAttributesOf(probe.Get());
            return;
        }
        break;
    }
    // Reached when no probe could be made: the umask then decides, unless the staged file has an
    // ACL, which is left alone.
    if (::fgetxattr(fd_.Get(), kAccessAcl, nullptr, 0) < 0) {
        ::fchmod(fd_.Get(), NewFileMode());
    }
}

bool FileReplacement::Replace(const std::string& name, int& error) {
    // Synced before the rename, so that the name cannot come to stand for content that is not yet
    // on the disk. It also comes before the signals are held, as it may take long.
    if (::fdatasync(fd_.Get()) != 0) {
        error = errno;
        return false;
    }
    const SignalsHeld held;
    std::string linked = temporaryName_;
    // linkat() cannot replace an existing name, so the unnamed file first gets a temporary one,
    // which the rename then moves over the target. AT_SYMLINK_FOLLOW is needed because the /proc
    // entry is itself a link to the file.
    if (linked.empty()) {
        for (;;) {
            linked = naming_->next();
            if (::linkat(AT_FDCWD, ProcName(fd_.Get()).c_str(), folderFd_, linked.c_str(),
                         AT_SYMLINK_FOLLOW) == 0) {
                break;
            }
            if (errno != EEXIST) {
                error = errno;
                return false;
            }
        }
    }
    if (::renameat(folderFd_, linked.c_str(), folderFd_, name.c_str()) != 0) {
        error = errno;
        // A name linked just now is unknown to Drop and must go here. A named temporary stays, so
        // the caller can still turn to CopyInto.
        if (temporaryName_.empty()) {
            ::unlinkat(folderFd_, linked.c_str(), 0);
        }
        return false;
    }
    // The temporary name no longer exists, and the destructor must not try to remove it.
    temporaryName_.clear();
    return true;
}

// The target is overwritten in place, so a failure midway can leave it partly new; the staged file
// is then still there.
bool FileReplacement::CopyInto(int targetFd, int& error) {
    struct stat status {};
    if (::fstat(fd_.Get(), &status) != 0) {
        error = errno;
        return false;
    }
    const off_t length = status.st_size;
    off_t in = 0;
    off_t out = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (in < length) {
        // At most 16 MiB a step: 40 MiB are asked for as 16, 16 and 8. copy_file_range() moves in
        // and out forward itself.
        const auto want = static_cast<std::size_t>(std::min<off_t>(length - in, off_t{1} << 24));
        if (kernelCopy) {
            const ssize_t copied = ::copy_file_range(fd_.Get(), &in, targetFd, &out, want, 0);
            if (copied > 0 || (copied < 0 && errno == EINTR)) {
                continue;
            }
            if (copied < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                error = errno;
                return false;
            }
            // The kernel cannot copy between these two files, or copied nothing, so the rest goes
            // through a 1 MiB buffer from the offsets reached so far.
            kernelCopy = false;
            buffer.resize(1 << 20);
        }
        const ssize_t got = ::pread(fd_.Get(), buffer.data(), std::min(want, buffer.size()), in);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            // The end came before the length measured at the start, so the staged file has shrunk;
            // read() sets no errno for that.
            error = got < 0 ? errno : EIO;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t written =
                ::pwrite(targetFd, buffer.data() + done, static_cast<std::size_t>(got - done), out);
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
    // Cuts off what an older, longer content left behind: 10 bytes written over 25 would otherwise
    // keep the last 15.
    if (::ftruncate(targetFd, length) != 0 || ::fdatasync(targetFd) != 0) {
        error = errno;
        return false;
    }
    Drop();
    return true;
}

// May be called repeatedly, as clearing the name makes the next call do nothing. The descriptor
// stays open until the object goes.
void FileReplacement::Drop() {
    if (!temporaryName_.empty()) {
        ::unlinkat(folderFd_, temporaryName_.c_str(), 0);
        temporaryName_.clear();
    }
}

}  // namespace veilscript
