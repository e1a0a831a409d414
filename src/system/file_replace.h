#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "system/descriptor.h"

namespace veilscript {

// How the temporaries a program makes beside a file are named, and how it knows its own among the
// names of a folder. Both replacements of the program name theirs so; the names are part of what
// a user sees of a killed run, and a later run clears what was left with them.
struct TemporaryNaming {
    // A name to try; called again while the name is taken.
    std::function<std::string()> next;
    // Whether a name is of this program's pattern and, as far as the name can tell (a process
    // number that no longer runs), left behind rather than in use.
    std::function<bool(std::string_view name)> mayBeLeftover;
};

// ".veilscript-" and 8 random letters: short, so that a target name of any length still leaves
// room, and free of the target's name. A living run holds the lock of its file.
TemporaryNaming ShortRandomNames();
// "<file>.tmp-<pid>-<n>": a file of the process pid, gone once that process is.
TemporaryNaming ProcessNumberedNames(std::string_view fileName);

// Named temporaries of runs that were killed without a chance to clean up (SIGKILL, a power cut):
// a name of the naming's pattern, a regular file of this user with one name, and no living run
// holding its lock.
void RemoveLeftovers(int folderFd, const TemporaryNaming& naming);

// The folder (opened O_PATH) and the name under which the open file fd can be replaced, found
// without following links by hand: the name given, if it is the file itself and not a link to it,
// else the name the kernel knows the file by. Either is checked to name this very file.
bool FindReplaceableName(const std::string& path, int fd, int& folderFd, std::string& name);

// The path's folder and last name as given ("." for a bare name, an empty name for "dir/").
std::string FolderOfPath(const std::string& path);
std::string NameInPath(const std::string& path);

// New content for the file name in a folder, made beside it and put in its place only when whole:
// a failure, a kill or a power cut leaves the old file or the new one, never part of one.
// The content is staged in an unnamed file where the system allows and the caller wants, else in
// a named temporary of the naming given (locked while it lives). Without Replace or CopyInto,
// the destructor removes the temporary.
class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // The staging file, readable and writable, in the folder open as folderFd (which must stay
    // open). An unnamed one, if wanted, gets unnamedMode as open() gives it (umask or default
    // ACL); a named one namedMode, never wider than the caller asks while it holds part of the
    // content. On failure returns false with errno's value in error.
    bool Stage(int folderFd, const TemporaryNaming& naming, bool wantsUnnamed, mode_t unnamedMode,
               mode_t namedMode, int& error);
    int Fd() const { return fd_.Get(); }
    // The temporary's name in the folder; empty for an unnamed file.
    const std::string& TemporaryName() const { return temporaryName_; }

    // Owner, group, ACL and mode of the file open as fd, given to the staged one; false when one
    // of them could not be given (another user's file, a group the user is not in).
    bool KeepAttributesOf(int fd);
    // Without an old file to take them from: the mode and ACL open() gives a new file in the
    // folder (the umask, or the folder's default ACL), for a named temporary made private.
    void TakeNewFileMode();
    // Gives the staged content the name in its folder in one rename, after a sync that takes it to
    // the disk: even a power cut then finds either the old file or the new one.
    bool Replace(const std::string& name, int& error);
    // Copies the staged content into the file open as targetFd, from its start, and cuts it there:
    // for a file that cannot be renamed over.
    bool CopyInto(int targetFd, int& error);
    // Removes a named temporary now.
    void Drop();

private:
    int folderFd_ = -1;
    Descriptor fd_;
    std::string temporaryName_;
    const TemporaryNaming* naming_ = nullptr;
};

}  // namespace veilscript
