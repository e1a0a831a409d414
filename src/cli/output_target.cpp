#include "cli/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/interrupt_cleanup.h"

namespace veilscript::cli {

namespace {

// The facts of what -o names, asked of the kernel in order, and the file opened as > opens it
// (none where no open was needed or it failed). madeThroughLink: the open made the file a link
// named, which a failed run removes again.
Descriptor GatherFacts(const std::string& path, OutputFacts& facts, bool& madeThroughLink) {
    if (path == "-") {
        struct stat status {};
        facts.dash = true;
        facts.closedStandIn = WasClosedAtStart(STDOUT_FILENO) || ::fstat(STDOUT_FILENO, &status) != 0;
        facts.regular = S_ISREG(status.st_mode);
        return {};
    }
    struct stat named {};
    if (::fstatat(AT_FDCWD, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        facts.lookupError = errno == ENOENT ? 0 : errno;
        facts.nameInUse = false;
        facts.newNameEmpty = NameInPath(path).empty();
        return {};
    }
    // Resolved by the kernel (O_PATH follows links as open() does, and reads and writes nothing).
    if (const Descriptor resolved(::open(path.c_str(), O_PATH | O_CLOEXEC)); resolved.Valid()) {
        struct stat status {};
        const bool known = ::fstat(resolved.Get(), &status) == 0;
        facts.closedStandIn = known && IsClosedAtStartStandIn(status);
        for (const int standard : {STDOUT_FILENO, STDERR_FILENO}) {
            if (known && facts.standardFd < 0 && !WasClosedAtStart(standard) && SameFile(standard, status)) {
                facts.standardFd = standard;
                facts.regular = S_ISREG(status.st_mode);
            }
        }
        if (facts.closedStandIn || facts.standardFd >= 0) {
            return {};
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
        madeThroughLink = fd < 0 && errno == ENOENT;
    }
    if (fd < 0) {
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_NONBLOCK, 0666);
    }
    if (fd < 0 && errno == ENXIO) {
        // A named pipe nobody reads yet: wait for a reader, as > does.
        fd = ::open(path.c_str(), kFlags | O_CREAT, 0666);
    }
    Descriptor opened(fd);
    struct stat status {};
    if (!opened.Valid() || ::fstat(fd, &status) != 0) {
        facts.openError = errno;
        madeThroughLink = false;
        return {};
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) != 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    facts.closedStandIn = IsClosedAtStartStandIn(status);
    facts.regular = S_ISREG(status.st_mode);
    facts.links = status.st_nlink;
    return opened;
}

}  // namespace

void WrittenTail::Begin(off_t offset) {
    start.store(offset);
    end.store(offset);
}

void WrittenTail::Wrote(off_t offsetAfter, std::size_t size) {
    const off_t began = offsetAfter - static_cast<off_t>(size);
    // Someone else wrote since this run's last write: what lies before is not all this run's.
    if (end.load() != began) {
        start.store(began);
    }
    end.store(offsetAfter);
    underWay.store(0);
}

namespace {

// Whether the file still ends with this run's last stretch of writes. Past its recorded end there
// may be the write under way, when it was the last write through the descriptor; what anyone
// else wrote after the stretch would leave the file longer than that, or the offset short of it.
bool EndsWithThisRun(int fd, off_t size, const WrittenTail& tail) {
    const off_t end = tail.end.load();
    if (size == end) {
        return true;
    }
    const off_t underWay = tail.underWay.load();
    return underWay > 0 && end >= 0 && size > end && size - end <= underWay &&
           ::lseek(fd, 0, SEEK_CUR) == size;
}

}  // namespace

void CutBackTail(int fd, const WrittenTail& tail) {
    const off_t start = tail.start.load();
    struct stat status {};
    if (start < 0 || ::fstat(fd, &status) != 0 || !EndsWithThisRun(fd, status.st_size, tail)) {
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
}

bool OutputTarget::Open(const std::string& path, int& error) {
    // An empty name is what an unset variable gives; the shell says there is no such file.
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    OutputFacts facts;
    file_ = GatherFacts(path, facts, madeTarget_);
    if (file_.Valid() && facts.regular) {
        int folderFd = -1;
        facts.replaceableName = FindReplaceableName(path, file_.Get(), folderFd, name_);
        folder_ = Descriptor(folderFd);
    }
    if (!facts.nameInUse && !facts.newNameEmpty && facts.lookupError == 0) {
        name_ = NameInPath(path);
        folder_ = Descriptor(::open(FolderOfPath(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder_.Valid()) {
            error = errno;
            return false;
        }
    }
    return Carry(PlanOutput(facts), error);
}

bool OutputTarget::Carry(const OutputPlan& plan, int& error) {
    way_ = plan.way;
    tracksTail_ = plan.tracksTail;
    switch (way_) {
        case OutputWay::Refuse:
            file_.Close();
            error = plan.error;
            madeTarget_ = false;
            return false;
        case OutputWay::Through:
            writeFd_ = plan.fd >= 0 ? plan.fd : file_.Get();
            return true;
        case OutputWay::Create:
            // Made with the mode open() gives a new file, so that the kernel applies the umask or
            // the folder's default ACL exactly as for any new file; unnamed, it is nobody's to
            // read meanwhile.
            if (!Stage(0666, error)) {
                return false;
            }
            break;
        case OutputWay::Replace:
        case OutputWay::StagedInPlace:
            if (!Stage(0600, error)) {
                way_ = FallBack(way_, OutputSetback::NoStaging);
            }
            break;
        case OutputWay::DirectInPlace:
            break;
    }
    writeFd_ = way_ == OutputWay::DirectInPlace ? file_.Get() : staging_.Fd();
    return true;
}

bool OutputTarget::Stage(mode_t mode, int& error) {
    if (!staging_.Stage(folder_.Get(), naming_, true, mode, 0600, error)) {
        return false;
    }
    if (!staging_.TemporaryName().empty()) {
        temporaryUndo_.RemoveFile(folder_.Get(), staging_.TemporaryName().c_str());
    }
    return true;
}

bool OutputTarget::WritesInto(int inputFd) const {
    // A result made beside its target is read from nowhere; one written into the file itself
    // would read itself.
    const int written = way_ == OutputWay::Through         ? writeFd_
                        : way_ == OutputWay::DirectInPlace ? file_.Get()
                                                           : -1;
    struct stat output {};
    struct stat input {};
    return written >= 0 && ::fstat(written, &output) == 0 && ::fstat(inputFd, &input) == 0 &&
           S_ISREG(output.st_mode) && SameFile(output, input);
}

bool OutputTarget::Start(int& error) {
    if (way_ == OutputWay::DirectInPlace) {
        // No file can be made beside it: written as > writes it.
        if (::ftruncate(file_.Get(), 0) != 0) {
            error = errno;
            return false;
        }
        tracksTail_ = true;
    }
    if (tracksTail_) {
        BeginTail();
        tailUndo_.CutBack(writeFd_, &tail_);
    }
    return true;
}

void OutputTarget::BeginTail() {
    // Appended writes go to the end, whatever the offset says.
    struct stat status {};
    const int flags = ::fcntl(writeFd_, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND) != 0) {
        if (::fstat(writeFd_, &status) == 0) {
            tail_.Begin(status.st_size);
        }
    } else if (const off_t offset = ::lseek(writeFd_, 0, SEEK_CUR); offset >= 0) {
        tail_.Begin(offset);
    }
}

bool OutputTarget::CopyIn(int& error) {
    if (!staging_.CopyInto(file_.Get(), error)) {
        return false;
    }
    temporaryUndo_.Forget();
    return true;
}

bool OutputTarget::Commit(int& error) {
    if (tracksTail_) {
        tailUndo_.Forget();
    }
    if (way_ == OutputWay::Create) {
        // A new file through a named temporary: it takes what > would have given it there.
        staging_.TakeNewFileMode();
    }
    if (way_ == OutputWay::Replace && !staging_.KeepAttributesOf(file_.Get())) {
        // Another user's file, a group the user is not in: into the file itself.
        way_ = FallBack(way_, OutputSetback::AttributesRefused);
    }
    if (way_ == OutputWay::Create || way_ == OutputWay::Replace) {
        if (staging_.Replace(name_, error)) {
            temporaryUndo_.Forget();
            committed_ = true;
            return true;
        }
        // A folder where the run may make files but not replace this one (a sticky folder, a
        // mount point): into the file itself.
        if (way_ == OutputWay::Create || (error != EPERM && error != EACCES && error != EBUSY)) {
            return false;
        }
        way_ = FallBack(way_, OutputSetback::RenameRefused);
    }
    if (way_ == OutputWay::StagedInPlace && !CopyIn(error)) {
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
        tailUndo_.Forget();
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
    temporaryUndo_.Forget();
    staging_.Drop();
    if (madeTarget_ && folder_.Valid()) {
        // The empty file this run made through a dangling link goes again, if still untouched.
        struct stat made {};
        struct stat named {};
        if (::fstat(file_.Get(), &made) == 0 && made.st_size == 0 &&
            ::fstatat(folder_.Get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(made, named)) {
            ::unlinkat(folder_.Get(), name_.c_str(), 0);
        }
    }
}

}  // namespace veilscript::cli
