#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "cli/interrupt_cleanup.h"
#include "cli/output_plan.h"
#include "system/descriptor.h"
#include "system/file_replace.h"

namespace veilscript::cli {

// The part of a regular file that this run wrote last, without anyone else writing in between:
// only that may be taken back on failure. Updated by whichever thread writes, read by a signal
// handler, hence atomics.
// A signal handler may read them only if no lock is involved.
static_assert(std::atomic<off_t>::is_always_lock_free);

struct WrittenTail {
    std::atomic<off_t> start{-1};  // -1 until Begin or the first write
    std::atomic<off_t> end{-1};
    // The size of the write under way, 0 between writes: a signal may come after the write has
    // put its bytes in the file and before they are recorded here.
    std::atomic<off_t> underWay{0};

    // Before the first write, which goes to offset unless someone else writes first.
    void Begin(off_t offset);
    void Writing(std::size_t size) { underWay.store(static_cast<off_t>(size)); }
    // After a write of size bytes that left the descriptor's offset at offsetAfter.
    void Wrote(off_t offsetAfter, std::size_t size);
    void WroteNothing() { underWay.store(0); }
};

// Cuts the file back to where this run's last uninterrupted stretch of writes began, but only if
// the file still ends where that stretch ended (nobody wrote after it), or within the write under
// way with the descriptor's offset at the end (that write was the last), and moves the
// descriptor's offset back too, so that later writes through it (an error message on a shared
// 2>&1) leave no hole. Safe in a signal handler.
void CutBackTail(int fd, const WrittenTail& tail);

// Carries out where a command's result goes (PlanOutput decides it, from what the kernel opened):
// the path is opened as the shell's > opens it (links followed only where open() follows them,
// permissions checked by open() itself), and the rest is decided from the descriptor.
// Without Commit, Abandon or the destructor undoes what it can.
class OutputTarget {
public:
    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    ~OutputTarget();

    // On failure returns false with errno's value in error; nothing is changed yet.
    bool Open(const std::string& path, int& error);
    // Whether the result would be written into the file the descriptor reads before that file has
    // been read to its end.
    bool WritesInto(int inputFd) const;
    // Makes the target ready for writing: the only step that may change an existing file before
    // Commit (a file written in place directly is cut to nothing here, as > does).
    bool Start(int& error);
    // The descriptor to write the result to, from Open on (into the file itself only after Start).
    int Fd() const { return writeFd_; }
    // For a regular file written through: where this run's writes go, for cutting them back.
    WrittenTail* Tail() { return tracksTail_ ? &tail_ : nullptr; }
    // Whether Commit syncs the result to disk before it takes the place of the old file.
    bool SyncsAtCommit() const { return staging_.Fd() >= 0; }
    bool Commit(int& error);
    // Undoes what the run did to the target; called before the failure is reported, so that the
    // report is not itself cut back.
    void Abandon();

private:
    bool Carry(const OutputPlan& plan, int& error);
    // Where this run's writes into the file itself begin, known before the first of them.
    void BeginTail();
    bool Stage(mode_t mode, int& error);
    bool CopyIn(int& error);

    OutputWay way_ = OutputWay::Refuse;
    int writeFd_ = -1;
    // The file as > opened it: written through, written in place, or copied into if renaming fails.
    Descriptor file_;
    // The folder the result is named in, and the name there.
    Descriptor folder_;
    std::string name_;
    const TemporaryNaming naming_ = ShortRandomNames();
    FileReplacement staging_;
    // A file the run made itself by opening a dangling link, to be removed again on failure.
    bool madeTarget_ = false;
    bool tracksTail_ = false;
    WrittenTail tail_;
    // What a fatal signal undoes: the named temporary, or what was written into the file itself.
    PendingUndo temporaryUndo_;
    PendingUndo tailUndo_;
    bool committed_ = false;
    bool abandoned_ = false;
};

}  // namespace veilscript::cli
