// What -o does with a path: the kernel decides what the path names, and the tool writes where
// the shell's > may write and nowhere else. Cases that depend on who runs the tool run it as the
// unprivileged user nobody, which needs the tests to run as root; without root they skip.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;

constexpr const char* kAccessAcl = "system.posix_acl_access";

#define SKIP_UNLESS_ROOT()                                                             \
    if (::geteuid() != 0 || !Nobody()) {                                               \
        GTEST_SKIP() << "needs root, to run the tool as the unprivileged user nobody"; \
    }

// Also that nobody can start the tool: the built one, or its copy when the checkout is closed.
#define SKIP_UNLESS_NOBODY_RUNS_THE_TOOL()                                                     \
    SKIP_UNLESS_ROOT();                                                                        \
    if (!ToolFor(*Nobody())) {                                                                 \
        GTEST_SKIP() << "the user nobody cannot run the built tool, nor a copy of it in /tmp"; \
    }

// Uses lstat, so a symbolic link is described itself and not its target. A failure is recorded but
// does not stop the test, which then goes on with a zeroed status.
struct stat StatOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Gives nullopt for every failure: no such attribute, a file system without them, or a value
// longer than the 4096 bytes offered. Two absent values compare equal, so a comparison of two
// files also holds when neither has an ACL.
std::optional<std::string> XattrOf(const std::string& path, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (size < 0) {
        return std::nullopt;
    }
    // The value is binary and may contain zero bytes, so its length comes from the call and not
    // from a terminator.
    value.resize(static_cast<std::size_t>(size));
    return value;
}

bool HasSetfacl() { return std::system("command -v setfacl >/dev/null 2>&1") == 0; }

// The arguments pass through a shell, which is why callers put paths in single quotes. The ASSERT
// returns from this helper only; a calling test continues after a failure here.
void Setfacl(const std::string& arguments) {
    ASSERT_EQ(std::system(("setfacl " + arguments).c_str()), 0) << arguments;
}

// What the shell's > gets when it opens the path as the user: 0, or the errno it reports.
int ShellRedirectError(const std::string& path, const RunAs& user) {
    // The open is tried in a forked child, because root given up with setresuid cannot be taken
    // back and the test process still needs it. The child's errno returns through this pipe; -1
    // means that the trial itself did not work.
    int report[2];
    if (::pipe(report) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        int error = 0;
        // The order matters: groups first, then the group id, the user id last, since a process
        // that is no longer root may not change the others. Without the setgroups call, root's
        // supplementary groups would stay and could grant access the user does not have.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
            ::setresuid(user.uid, user.uid, user.uid) != 0) {
            error = -1;
        } else {
            // Only opened, never cut: what the file holds stays for the tool to find.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
            error = fd < 0 ? errno : 0;
        }
        // The child leaves through _exit right after this, so it neither flushes output buffers
        // copied from the test process nor runs its exit handlers.
        [[maybe_unused]] const ssize_t ignored = ::write(report[1], &error, sizeof error);
        ::_exit(0);
    }
    ::close(report[1]);
    // Stays -1 if the child ends without reporting. The parent has closed its own write end by
    // now; otherwise this read would wait forever in that case instead of seeing the end of the
    // pipe.
    int error = -1;
    [[maybe_unused]] const ssize_t got = ::read(report[0], &error, sizeof error);
    ::close(report[0]);
    ::waitpid(pid, nullptr, 0);
    return error;
}

// The default text "hi" is the bytes 68 and 69, so a successful run writes "6869" and a newline,
// the content most tests here look for. With nullopt no other user is set for the run.
ToolResult EncodeHexAs(const std::optional<RunAs>& user, const std::string& output,
                       const std::string& text = "hi") {
    ToolRun run{{"encode", "-a", "hex", "-o", output}, text, {}, std::nullopt};
    run.user = user;
    return RunTool(run);
}

// A scratch folder others may enter and write in.
struct OpenScratch : ScratchDirectory {
    // chmod is not reduced by the umask, so the folder gets exactly 0777 and the user nobody can
    // reach files by path and create new ones.
    OpenScratch() { ::chmod(Path().c_str(), 0777); }
};

// ---------------------------------------------------------------------------------------------
// Names.

TEST(OutputPaths, AnEmptyNameIsRefusedBeforeAnythingIsRead) {
    ScratchDirectory scratch;
    // Asking for a password without a terminal would fail first, were the name not refused first.
    const ToolResult result = RunPlain({"encode", "-p", "-o", ""}, "text");
    EXPECT_EQ(result.exitStatus, 1);
    // The wording is that of ENOENT, the error open() itself gives for an empty path.
    EXPECT_EQ(result.err, "Cannot write \"\": No such file or directory\n");
    EXPECT_EQ(result.out, "");
}

TEST(OutputPaths, ALongTargetNameIsNoProblem) {
    ScratchDirectory scratch;
    // 255 bytes is the longest name that common Linux file systems accept. A temporary named after
    // the target plus a suffix would fail at 255 with a single extra character, and at 246 with
    // ten, since 246 + 10 = 256.
    for (const std::size_t length : {std::size_t{246}, std::size_t{255}}) {
        const std::string name(length, 'n');
        const ToolResult result = EncodeHexAs(std::nullopt, scratch.PathOf(name));
        ASSERT_EQ(result.exitStatus, 0) << length << ": " << result.err;
        EXPECT_EQ(scratch.Read(name), "6869\n");
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{name});
        // Each length expects to find its file as the only entry, so the folder is emptied between
        // rounds.
        fs::remove(scratch.PathOf(name));
    }
}

// ---------------------------------------------------------------------------------------------
// The descriptors the shell handed over, however they are spelled.

std::vector<std::string> SpellingsOfStandardOutput(const ScratchDirectory& scratch) {
    // None of these equals "/dev/stdout" as text, yet the kernel resolves each to descriptor 1 of
    // the process that opens it. A tool that compared strings would take them for ordinary files;
    // the last one, a link with a name of its own, cannot be recognised by its spelling at all.
    const std::string link = scratch.PathOf("to-stdout");
    if (!fs::is_symlink(link)) {
        fs::create_symlink("/dev/stdout", link);
    }
    return {"//dev/stdout", "/dev/./stdout", "/dev/fd//1", "/proc/self/./fd/1", link};
}

TEST(OutputPaths, EverySpellingOfStandardOutputIsWrittenThrough) {
    ScratchDirectory scratch;
    for (const std::string& name : SpellingsOfStandardOutput(scratch)) {
        // Written afresh for every spelling, so each round starts from the same single line. Had
        // the tool replaced or truncated the log, only "6869" would be left; written through the
        // appending descriptor, it follows the kept line.
        const std::string log = scratch.Write("log.txt", "kept line\n");
        ToolRun run{{"encode", "-a", "hex", "-o", name}, "hi", {}, std::nullopt};
        run.outputFile = log;
        run.appendOutput = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
        EXPECT_EQ(scratch.Read("log.txt"), "kept line\n6869\n") << name;
    }
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"log.txt", "to-stdout"}));
}

TEST(OutputPaths, EverySpellingOfAClosedStandardOutputFails) {
    ScratchDirectory scratch;
    for (const std::string& name : SpellingsOfStandardOutput(scratch)) {
        ToolRun run{{"encode", "-a", "hex", "-o", name}, "hi", {}, std::nullopt};
        run.closeOutput = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 1) << name;
        // The message repeats the name as it was given, not what it resolves to. The reason is
        // EBADF, as for a write to a closed descriptor, although opening /dev/fd/1 with descriptor
        // 1 closed would report a missing file.
        EXPECT_EQ(result.err, "Cannot write " + name + ": Bad file descriptor\n");
    }
}

// The log the shell appends standard output or error to, named by its own name: written through
// the descriptor, so that >> keeps what was there.
TEST(OutputPaths, TheFileOnStandardOutputOrErrorIsWrittenThroughUnderItsOwnName) {
    ScratchDirectory scratch;
    for (const bool viaError : {false, true}) {
        const std::string log = scratch.Write("log.txt", "kept line\n");
        ToolRun run{{"encode", "-a", "hex", "-o", log}, "hi", {}, std::nullopt};
        run.outputFile = log;
        run.appendOutput = true;
        run.errorToOutput = viaError;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(scratch.Read("log.txt"), "kept line\n6869\n") << "through standard error " << viaError;
    }
}

// The shell opened the log for the user; the user need not be allowed to open it again.
TEST(OutputPaths, StandardOutputIsWrittenThroughWhoeverOwnsTheFileBehindIt) {
    SKIP_UNLESS_NOBODY_RUNS_THE_TOOL();
    OpenScratch scratch;
    std::vector<std::string> names = SpellingsOfStandardOutput(scratch);
    names.push_back(scratch.PathOf("log.txt"));
    for (const std::string& name : names) {
        const std::string log = scratch.Write("log.txt", "kept line\n");
        ::chmod(log.c_str(), 0644);
        ToolRun run{{"encode", "-a", "hex", "-o", name}, "hi", {}, std::nullopt};
        run.outputFile = log;
        run.appendOutput = true;
        run.user = Nobody();
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 0) << name << ": " << result.err;
        EXPECT_EQ(scratch.Read("log.txt"), "kept line\n6869\n") << name;
    }
}

TEST(OutputPaths, ANamedPipeIsWrittenThrough) {
    ScratchDirectory scratch;
    const std::string pipe = scratch.PathOf("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    // Opening a named pipe blocks until the other side opens it too, so reader and tool have to
    // run at the same time. Reading ends when the tool closes the pipe.
    std::thread reader([&] {
        std::ifstream in(pipe, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    const ToolResult result = EncodeHexAs(std::nullopt, pipe);
    // The thread fills received, so it must be joined before the string is compared.
    reader.join();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(received, "6869\n");
    // A tool that renamed a finished file over the name would leave a regular file here, and the
    // reader would have received nothing.
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// ---------------------------------------------------------------------------------------------
// Permissions: exactly where > may write, with the message > gives.

struct PermissionCase {
    std::string name;
    mode_t folderMode;
    // When false, the folder stays root's, like the file inside it in every case.
    bool folderOwnedByNobody;
    mode_t fileMode;
    // Checked against a real open() before the tool runs, so the table cannot drift from what the
    // kernel does.
    bool allowed;
    std::string message;  // for a refusal
};

// GoogleTest finds this by argument type and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class OutputPermissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(OutputPermissions, FollowThoseOfTheShellsRedirection) {
    SKIP_UNLESS_NOBODY_RUNS_THE_TOOL();
    const PermissionCase& c = GetParam();
    const RunAs nobody = *Nobody();
    OpenScratch scratch;
    const std::string folder = scratch.PathOf("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string file = folder + "/out.txt";
    std::ofstream(file) << "old content\n";
    ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    if (c.folderOwnedByNobody) {
        ASSERT_EQ(::chown(folder.c_str(), nobody.uid, nobody.gid), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    const int shellError = ShellRedirectError(file, nobody);
    ASSERT_EQ(shellError == 0, c.allowed)
        << "the shell's > disagrees with the case: " << std::strerror(shellError);

    const ToolResult result = EncodeHexAs(nobody, file);
    if (c.allowed) {
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(scratch.Read("folder/out.txt"), "6869\n");
    } else {
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.err, "Cannot write " + file + ": " + std::strerror(shellError) + "\n");
        EXPECT_EQ(c.message, std::strerror(shellError));
        EXPECT_EQ(scratch.Read("folder/out.txt"), "old content\n");
    }
    const struct stat status = StatOf(file);
    EXPECT_EQ(status.st_mode & 07777, c.fileMode) << "the file keeps its mode";
    EXPECT_EQ(status.st_uid, 0u) << "the file keeps its owner";
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(entries, std::vector<std::string>{"out.txt"}) << "nothing left beside it";
}

// The cases separate rights on the file from rights on the folder. In the first, nobody owns the
// folder and could rename a new file over the 0444 one, but open() refuses, so the tool must too.
// In the third, the file is writable but no temporary can be created beside it. In the sticky
// folder one can be created but not renamed over root's file, and with 0711 the folder can be
// entered but not listed. These last three must still succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPermissions,
    ::testing::Values(
        PermissionCase{"ReadOnlyFileInTheUsersFolder", 0755, true, 0444, false, "Permission denied"},
        PermissionCase{"ReadOnlyFileInAnOpenFolder", 0777, false, 0444, false, "Permission denied"},
        PermissionCase{"WritableFileInAFolderTheUserCannotWrite", 0755, false, 0666, true, ""},
        PermissionCase{"WritableFileOfAnotherUserInAStickyFolder", 01777, false, 0666, true, ""},
        PermissionCase{"WritableFileInAFolderTheUserCannotEvenRead", 0711, false, 0666, true, ""}),
    [](const auto& info) { return info.param.name; });

// A link of another user in a shared sticky folder is not followed by open() when
// fs.protected_symlinks is on, and the tool does not follow it either, also for root.
TEST(OutputPaths, AProtectedLinkIsRefusedAsByTheShell) {
    SKIP_UNLESS_ROOT();
    const char* setting = "/proc/sys/fs/protected_symlinks";
    std::string before;
    std::ifstream(setting) >> before;
    if (before.empty()) {
        GTEST_SKIP() << "fs.protected_symlinks cannot be read here";
    }
    if (before == "0" && !(std::ofstream(setting) << "1\n")) {
        GTEST_SKIP() << "fs.protected_symlinks is off and cannot be switched on here";
    }
    // The setting belongs to the whole system, so a destructor puts the old value back on every
    // way out of the test, including the early return of a failed ASSERT.
    struct Restore {
        const char* setting;
        std::string value;
        ~Restore() { std::ofstream(setting) << value << "\n"; }
    } restore{setting, before};

    OpenScratch scratch;
    // The kernel's protection applies only in folders that are both sticky and writable by all,
    // hence 01777 and not the 0777 of OpenScratch.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 01777), 0);
    const std::string secret = scratch.Write("root-only.txt", "root's content\n");
    ::chmod(secret.c_str(), 0600);
    const std::string link = scratch.PathOf("report.txt");
    fs::create_symlink(secret, link);
    const RunAs nobody = *Nobody();
    // lchown changes the link and leaves root's file alone. The link's owner now differs from both
    // the user following it and the folder's owner, which is the combination the kernel refuses.
    ASSERT_EQ(::lchown(link.c_str(), nobody.uid, nobody.gid), 0);

    // Runs as root, whom the 0600 of the target does not stop, so a refusal can come only from the
    // link.
    const ToolResult result = EncodeHexAs(std::nullopt, link);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Cannot write " + link + ": Permission denied\n");
    EXPECT_EQ(scratch.Read("root-only.txt"), "root's content\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"report.txt", "root-only.txt"}));
}

// ---------------------------------------------------------------------------------------------
// What the old file was: owner, group, mode, ACL and its other names.

TEST(OutputPaths, AReplacedFileKeepsOwnerGroupModeAndAcl) {
    SKIP_UNLESS_ROOT();
    if (!HasSetfacl()) {
        GTEST_SKIP() << "setfacl (package acl) is not installed";
    }
    const RunAs nobody = *Nobody();
    OpenScratch scratch;
    const std::string file = scratch.Write("theirs.txt", "old content\n");
    ASSERT_EQ(::chown(file.c_str(), nobody.uid, nobody.gid), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    // Adding named entries also adds a mask, which stat shows in place of the group bits: with rw
    // for daemon the mask becomes rw, and 0640 reads as 0660. The status is therefore taken after
    // this step and not computed from the chmod above.
    Setfacl("-m u:daemon:rw,g:adm:r '" + file + "'");
    const struct stat before = StatOf(file);
    const auto aclBefore = XattrOf(file, kAccessAcl);
    ASSERT_TRUE(aclBefore.has_value()) << "the file system keeps no ACL";

    const ToolResult result = EncodeHexAs(std::nullopt, file);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(scratch.Read("theirs.txt"), "6869\n");
    const struct stat after = StatOf(file);
    // The tool runs as root here, so a file it created would belong to root unless the old owner
    // and group were given to it.
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(XattrOf(file, kAccessAcl), aclBefore);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"theirs.txt"});
}

TEST(OutputPaths, AFileWithoutAclGetsNoneFromTheFolder) {
    if (!HasSetfacl()) {
        GTEST_SKIP() << "setfacl (package acl) is not installed";
    }
    ScratchDirectory scratch;
    const std::string file = scratch.Write("plain.txt", "old content\n");
    ::chmod(file.c_str(), 0604);
    // A default ACL affects only what is created in the folder later, so the existing file still
    // has none, as the next line confirms. A replacement created in this folder would inherit the
    // entry for daemon unless it were removed.
    Setfacl("-d -m u:daemon:rwx '" + scratch.Path() + "'");
    ASSERT_FALSE(XattrOf(file, kAccessAcl));
    const ToolResult result = EncodeHexAs(std::nullopt, file);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_FALSE(XattrOf(file, kAccessAcl)) << "the folder's default ACL is for new files";
    // 0604 is a mode that creation would not give by chance: 0666 under the common umask 022
    // becomes 0644.
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0604u);
}

bool ProcCanBeHidden();

// What a new file made by the tool in a folder with the given default ACL (none for nullptr) has
// beside one the shell's > made there: the same mode and ACL, and nothing else left in the folder.
void CheckNewFileAsMadeByOpen(const char* defaultAcl, bool hideProc) {
    const std::string label = std::string(defaultAcl != nullptr ? defaultAcl : "no default ACL") +
                              (hideProc ? ", without /proc" : "");
    ScratchDirectory scratch;
    if (defaultAcl != nullptr) {
        Setfacl("-d -m " + std::string(defaultAcl) + " '" + scratch.Path() + "'");
    }
    const std::string byOpen = scratch.Write("by-open.txt", "");
    const std::string byTool = scratch.PathOf("by-tool.txt");
    ToolRun run{{"encode", "-a", "hex", "-o", byTool}, "hi", {}, std::nullopt};
    run.hideProc = hideProc;
    const ToolResult result = RunTool(run);
    ASSERT_EQ(result.exitStatus, 0) << label << ": " << result.err;
    EXPECT_EQ(scratch.Read("by-tool.txt"), "6869\n") << label;
    EXPECT_EQ(StatOf(byTool).st_mode, StatOf(byOpen).st_mode) << label;
    EXPECT_EQ(XattrOf(byTool, kAccessAcl), XattrOf(byOpen, kAccessAcl)) << label;
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"by-open.txt", "by-tool.txt"})) << label;
}

// A new file is what open() would have made in that folder: its default ACL, or the umask.
TEST(OutputPaths, ANewFileGetsWhatOpenWouldGiveIt) {
    if (!HasSetfacl()) {
        GTEST_SKIP() << "setfacl (package acl) is not installed";
    }
    for (const char* defaultAcl : {"u:daemon:rwx,g::r-x,o::r-x", static_cast<const char*>(nullptr)}) {
        CheckNewFileAsMadeByOpen(defaultAcl, false);
    }
}

// The same without /proc, where the result is made in a private named temporary first: once
// whole it takes what > gives, so that the users a default ACL names can read it.
TEST(OutputPaths, WithoutProcANewFileGetsWhatOpenWouldGiveIt) {
    if (!HasSetfacl()) {
        GTEST_SKIP() << "setfacl (package acl) is not installed";
    }
    if (!ProcCanBeHidden()) {
        GTEST_SKIP() << "the tool cannot run with /proc hidden here (that needs root and mount "
                        "namespaces, and a sanitizer build needs /proc itself)";
    }
    for (const char* defaultAcl :
         {"u:nobody:rw", "u:daemon:rwx,g::r-x,o::r-x", static_cast<const char*>(nullptr)}) {
        CheckNewFileAsMadeByOpen(defaultAcl, true);
    }
}

TEST(OutputPaths, AFileWithMoreNamesIsWrittenInPlace) {
    ScratchDirectory scratch;
    const std::string file = scratch.Write("one.txt", "old content\n");
    // Both names now share one inode. Renaming a new file over one.txt would separate them and
    // leave the old content under two.txt.
    fs::create_hard_link(file, scratch.PathOf("two.txt"));
    const ToolResult result = EncodeHexAs(std::nullopt, file);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(scratch.Read("one.txt"), "6869\n");
    EXPECT_EQ(scratch.Read("two.txt"), "6869\n") << "the other name sees the result";
    EXPECT_EQ(StatOf(file).st_nlink, 2u);
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"one.txt", "two.txt"}));
    // A failure leaves both names with the old content.
    EXPECT_EQ(RunPlain({"decode", "-o", file}, std::string(1 << 20, 'G') + "?").exitStatus, 1);
    // The old content is by now the "6869" of the first run. The bad character follows a mebibyte
    // of input, so a tool that wrote over the file while decoding would already have destroyed it.
    EXPECT_EQ(scratch.Read("two.txt"), "6869\n");
}

// Another user's file the user may write, in the user's folder: the new file could not be given
// its owner, so the old one is written in place and stays theirs.
TEST(OutputPaths, AnotherUsersWritableFileStaysTheirs) {
    SKIP_UNLESS_NOBODY_RUNS_THE_TOOL();
    const RunAs nobody = *Nobody();
    OpenScratch scratch;
    const std::string folder = scratch.PathOf("nobodys");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), nobody.uid, nobody.gid), 0);
    const std::string file = folder + "/roots.txt";
    std::ofstream(file) << "old content\n";
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    const ToolResult result = EncodeHexAs(nobody, file);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(scratch.Read("nobodys/roots.txt"), "6869\n");
    EXPECT_EQ(StatOf(file).st_uid, 0u);
    EXPECT_EQ(StatOf(file).st_mode & 07777, 0666u);
}

// ---------------------------------------------------------------------------------------------
// Without /proc, a named temporary: never readable by others, and a killed run's is removed by
// the next run into that folder.

bool ProcCanBeHidden() {
    // Hiding /proc may fail for reasons no single check covers, so a harmless run is tried. The
    // user check comes first, and without root nothing is started.
    ToolRun run{{"--version"}, "", {}, std::nullopt};
    run.hideProc = true;
    return ::geteuid() == 0 && RunTool(run).exitStatus == 0;
}

TEST(OutputPaths, WithoutProcAKilledRunsTemporaryIsPrivateAndRemovedNextTime) {
    if (!ProcCanBeHidden()) {
        GTEST_SKIP() << "the tool cannot run with /proc hidden here (that needs root and mount "
                        "namespaces, and a sanitizer build needs /proc itself)";
    }
    ScratchDirectory scratch;
    StartOptions options;
    options.hideProc = true;
    const RunningTool tool = StartTool({"encode", "-o", scratch.PathOf("out.txt")}, options);
    // The input stays open after these 14 bytes, so the tool waits for more and its temporary can
    // be examined in the middle of the run.
    ASSERT_EQ(::write(tool.input, "the first part", 14), 14);
    std::vector<std::string> entries;
    // Looks every 10 ms, at most 3000 times, so for about 30 seconds before giving up.
    for (int wait = 0; wait < 3000 && entries.empty(); ++wait) {
        ::usleep(10000);
        entries = scratch.Entries();
    }
    ASSERT_EQ(entries.size(), 1u);
    const std::string temporary = entries[0];
    EXPECT_TRUE(temporary.starts_with(".")) << temporary;
    EXPECT_LT(temporary.size(), 32u) << "short, whatever the target's name";
    EXPECT_EQ(StatOf(scratch.PathOf(temporary)).st_mode & 07777, 0600u);
    // SIGKILL cannot be caught, so the tool has no chance to clean up and the leftover is certain.
    EXPECT_EQ(InterruptTool(tool, SIGKILL), SIGKILL);
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{temporary}) << "SIGKILL leaves it";

    // A run in progress keeps its own; the one killed goes.
    const RunningTool living = StartTool({"encode", "-o", scratch.PathOf("other.txt")}, options);
    ASSERT_EQ(::write(living.input, "x", 1), 1);
    // The living run's temporary has to exist before the next run starts; otherwise its survival
    // would prove nothing about how leftovers are told from files in use.
    const auto hasOtherTemporary = [&] {
        for (const std::string& name : scratch.Entries()) {
            if (name != temporary) {
                return true;
            }
        }
        return false;
    };
    for (int wait = 0; wait < 3000 && !hasOtherTemporary(); ++wait) {
        ::usleep(10000);
    }
    ToolRun next{{"encode", "-a", "hex", "-o", scratch.PathOf("out.txt")}, "hi", {}, std::nullopt};
    next.hideProc = true;
    const ToolResult result = RunTool(next);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(scratch.Read("out.txt"), "6869\n");
    const std::vector<std::string> left = scratch.Entries();
    // The two are out.txt and the temporary of the run still in progress.
    EXPECT_EQ(left.size(), 2u);
    EXPECT_EQ(std::count(left.begin(), left.end(), temporary), 0) << "the killed run's leftover is gone";
    // The living run finishes normally and its file appears as other.txt, so its temporary was
    // neither removed nor damaged by the run in between.
    EXPECT_EQ(FinishTool(living), 0);
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"other.txt", "out.txt"}));
}

}  // namespace

namespace {

// A run ended by a signal it may handle removes its named temporary itself.
TEST(OutputPaths, WithoutProcASignalledRunRemovesItsTemporary) {
    if (!ProcCanBeHidden()) {
        GTEST_SKIP() << "the tool cannot run with /proc hidden here (that needs root and mount "
                        "namespaces, and a sanitizer build needs /proc itself)";
    }
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) {
        ScratchDirectory scratch;
        StartOptions options;
        options.hideProc = true;
        const RunningTool tool = StartTool({"encode", "-o", scratch.PathOf("out.txt")}, options);
        ASSERT_EQ(::write(tool.input, "the first part", 14), 14);
        for (int wait = 0; wait < 3000 && scratch.Entries().empty(); ++wait) {
            ::usleep(10000);
        }
        ASSERT_EQ(scratch.Entries().size(), 1u) << "signal " << signalNumber;
        EXPECT_EQ(InterruptTool(tool, signalNumber), signalNumber);
        EXPECT_TRUE(scratch.Entries().empty()) << "signal " << signalNumber;
    }
}

}  // namespace
