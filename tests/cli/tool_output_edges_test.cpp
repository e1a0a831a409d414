// The tool's output in the unusual places a script may send it: a file it also reads, a folder it
// cannot write, a log a shell group shares, a named pipe nobody reads yet, a dangling link, and
// standard error closed or a signal in the middle of a run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "thread_tracer.h"
#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;

const std::string kOutputIsInput = "Standard output is the input file; name another file with -o.\n";

// A code that decodes for a long while, long enough for the tool to have written part of its
// result, and then fails on its last character.
std::string CodeFailingAtTheEnd() { return std::string(4 << 20, 'G') + "?"; }

// A file the user running the tool may write, in a folder the user may not: as root, a file of
// mode 0666 in root's folder, written by nobody; as anyone else, the user's own file in a folder
// made read-only. No file can be made beside it, so the tool must write into the file itself.
class FileInAClosedFolder {
public:
    FileInAClosedFolder() {
        ::chmod(scratch_.Path().c_str(), 0755);
        folder_ = scratch_.PathOf("closed");
        ::mkdir(folder_.c_str(), 0755);
        file_ = folder_ + "/file.txt";
        std::ofstream(file_) << "old content\n";
        ::chmod(file_.c_str(), 0666);
        if (::geteuid() == 0) {
            user_ = Nobody();
            usable_ = user_ && ToolFor(*user_);
        } else {
            usable_ = ::chmod(folder_.c_str(), 0555) == 0 && ::access(folder_.c_str(), W_OK) != 0;
        }
    }
    ~FileInAClosedFolder() { ::chmod(folder_.c_str(), 0755); }

    // Why the situation cannot be made here, if it cannot.
    std::optional<std::string> Unusable() const {
        if (usable_) {
            return std::nullopt;
        }
        return ::geteuid() == 0 ? "the user nobody, or a tool it can run, is missing"
                                : "a read-only folder is still writable here";
    }
    const std::string& File() const { return file_; }
    std::string Content() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    ToolResult Run(ToolRun run) const {
        run.user = user_;
        return RunTool(run);
    }

private:
    ScratchDirectory scratch_;
    std::string folder_;
    std::string file_;
    std::optional<RunAs> user_;
    bool usable_ = false;
};

// Whether every thread of the process sleeps (or it has gone).
bool AllThreadsAsleep(pid_t pid) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        const auto close = line.rfind(')');
        if (close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'S') {
            return false;
        }
    }
    return true;
}

// Waits until the tool has taken all that its input pipe holds and every one of its threads
// sleeps: then it writes nothing more until it gets more input.
void WaitUntilIdle(pid_t pid, int inputFd) {
    for (int wait = 0; wait < 30000; ++wait) {
        int pending = 0;
        if (::ioctl(inputFd, FIONREAD, &pending) == 0 && pending == 0 && AllThreadsAsleep(pid)) {
            return;
        }
        ::usleep(1000);
    }
}

#define SKIP_UNLESS_USABLE(place)              \
    if (const auto why = (place).Unusable()) { \
        GTEST_SKIP() << *why;                  \
    }

// -i f -o f is a refusal wherever the result would be written into f while f is read, and the file
// keeps its content; where the result is made beside f first it is no problem.
TEST(OutputEdges, TheInputFileAsOutputIsRefusedWhereverItWouldBeWrittenWhileRead) {
    struct Case {
        const char* name;
        bool closedFolder;   // the file's folder cannot be written: the file is written itself
        bool throughStdout;  // -o /dev/stdout with standard output appended to the file
        bool refused;
    };
    for (const Case c : {Case{"a file in a closed folder", true, false, true},
                         Case{"standard output appended to the file", false, true, true},
                         Case{"a file in a closed folder, through standard output", true, true, true},
                         Case{"a file that can be replaced", false, false, false}}) {
        FileInAClosedFolder closed;
        ScratchDirectory open;
        SKIP_UNLESS_USABLE(closed);
        const std::string file = c.closedFolder ? closed.File() : open.Write("file.txt", "old content\n");
        ToolRun run{{"encode", "-a", "hex", "-i", file, "-o", c.throughStdout ? "/dev/stdout" : file}};
        if (c.throughStdout) {
            run.outputFile = file;
            run.appendOutput = true;
        }
        const ToolResult result = c.closedFolder ? closed.Run(run) : RunTool(run);
        std::ifstream in(file, std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (c.refused) {
            EXPECT_EQ(result.exitStatus, 1) << c.name;
            EXPECT_EQ(result.err, kOutputIsInput) << c.name;
            EXPECT_EQ(content, "old content\n") << c.name;
        } else {
            EXPECT_EQ(result.exitStatus, 0) << c.name << ": " << result.err;
            EXPECT_EQ(content, "6F6C6420636F6E74656E740D0A\n") << c.name;
        }
    }
}

// Where no file can be made beside it, the file is cut and written as > writes it: a failed run
// leaves it empty, never the part of the result written before the failure.
TEST(OutputEdges, AFailedRunIntoAFileInAClosedFolderLeavesItEmpty) {
    FileInAClosedFolder closed;
    SKIP_UNLESS_USABLE(closed);
    const ToolResult result = closed.Run(ToolRun{{"decode", "-o", closed.File()}, CodeFailingAtTheEnd()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_EQ(closed.Content().size(), 0u);
    EXPECT_EQ(closed.Entries(), std::vector<std::string>{"file.txt"});
}

// A shell group's log: what came before the tool stays, its failed result goes without a trace,
// and what comes after follows directly (the tool left the shared offset where the log ends).
TEST(OutputEdges, AFailedRunInAShellGroupLeavesTheLogAsItWas) {
    ScratchDirectory scratch;
    const std::string code = scratch.Write("code.txt", CodeFailingAtTheEnd());
    const std::string log = scratch.PathOf("log.txt");
    for (const std::string redirection : {">", ">>"}) {
        scratch.Write("log.txt", "earlier\n");
        const std::string command = "{ echo before; '" + std::string(VEILSCRIPT_CLI_PATH) + "' decode -i '" +
                                    code + "' 2>/dev/null; echo \"status $?\"; } " + redirection + " '" +
                                    log + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::string expected =
            (redirection == ">>" ? "earlier\n" : "") + std::string("before\nstatus 1\n");
        EXPECT_EQ(scratch.Read("log.txt"), expected) << redirection;
    }
}

// The open that -o makes waits for a reader of a named pipe, as the shell's > does.
TEST(OutputEdges, ANamedPipeWithoutAReaderYetIsWaitedFor) {
    ScratchDirectory scratch;
    const std::string pipe = scratch.PathOf("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    LaunchPlan plan;
    plan.arguments = {"encode", "-a", "hex", "-o", pipe};
    plan.output.kind = Stream::Kind::Null;
    const Launched tool = Launch(plan);
    ASSERT_EQ(::write(tool.input, "hi", 2), 2);
    ::close(tool.input);
    // Whatever it does without a reader, it has done once it sleeps or has ended.
    int status = 0;
    pid_t ended = 0;
    const std::string state = "/proc/" + std::to_string(tool.pid) + "/stat";
    for (int wait = 0; wait < 20000 && ended == 0; ++wait) {
        ended = ::waitpid(tool.pid, &status, WNOHANG);
        std::ifstream in(state);
        std::string pid, name, letter;
        in >> pid >> name >> letter;
        if (ended == 0 && letter == "S") {
            break;
        }
        ::usleep(1000);
    }
    std::string err;
    if (ended != 0) {
        char buffer[4096];
        const ssize_t got = ::read(tool.error, buffer, sizeof buffer);
        err.assign(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
        ::close(tool.error);
        FAIL() << "ended before a reader came: " << err;
    }
    std::ifstream reader(pipe, std::ios::binary);
    const std::string received{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
    ::close(tool.error);
    EXPECT_EQ(WaitForExit(tool.pid), 0);
    EXPECT_EQ(received, "6869\n");
}

// A file made through a dangling link by a run that then fails goes again; the link stays.
TEST(OutputEdges, AFailedRunThroughADanglingLinkLeavesNoFile) {
    ScratchDirectory scratch;
    const std::string link = scratch.PathOf("code.txt");
    fs::create_symlink("made-by-the-tool.txt", link);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"decode", "-o", link}, std::vector<std::string>{"encode", "-o", link}}) {
        const std::string input =
            arguments[0] == "decode" ? CodeFailingAtTheEnd() : std::string("\xE2\x82\xAC");
        const ToolResult result = RunPlain(arguments, input);
        EXPECT_EQ(result.exitStatus, 1) << arguments[0] << ": " << result.err;
        EXPECT_TRUE(fs::is_symlink(link)) << arguments[0];
        EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"code.txt"}) << arguments[0];
    }
}

// Standard error closed is no reason to fail a run that has nothing to report.
TEST(OutputEdges, AClosedStandardErrorStillWritesTheResult) {
    ScratchDirectory scratch;
    for (const bool exists : {true, false}) {
        const std::string file =
            exists ? scratch.Write("existing.txt", "old content\n") : scratch.PathOf("new.txt");
        ToolRun run{{"encode", "-a", "hex", "-o", file}, "hi"};
        run.closeError = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 0) << "existing " << exists;
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "6869\n")
            << "existing " << exists;
    }
    EXPECT_EQ(scratch.Entries(), (std::vector<std::string>{"existing.txt", "new.txt"}));
}

// --password-fd 0 with standard input closed names the closed descriptor; it is not the empty
// stand-in the tool keeps in its place.
TEST(OutputEdges, APasswordDescriptorClosedAtStartIsABadDescriptor) {
    ScratchDirectory scratch;
    const std::string text = scratch.Write("text.txt", "hi");
    for (const std::string command : {"encode", "decode"}) {
        ToolRun run{{command, "-i", text, "--password-fd", "0"}};
        run.closeInput = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 1) << command;
        EXPECT_EQ(result.err, "Cannot read fd 0: Bad file descriptor\n") << command;
        EXPECT_EQ(result.out, "") << command;
    }
}

// SIGTERM in the middle of decode >> out takes back what this run appended.
TEST(OutputEdges, ASignalCutsAnAppendedResultBack) {
    ScratchDirectory scratch;
    const std::string out = scratch.Write("out.txt", "kept line\n");
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        StartOptions options;
        options.appendOutputTo = out;
        const RunningTool tool = StartTool({"decode", "-a", "hex"}, options);
        const std::string part(1 << 16, 'A');
        // Fed until part of the result has reached the file: then the run is interrupted.
        bool grown = false;
        for (int round = 0; round < 2000 && !grown; ++round) {
            ASSERT_EQ(::write(tool.input, part.data(), part.size()), static_cast<ssize_t>(part.size()));
            grown = fs::file_size(out) > 10;
        }
        ASSERT_TRUE(grown) << "the tool wrote nothing of its result";
        WaitUntilIdle(tool.pid, tool.input);
        EXPECT_EQ(InterruptTool(tool, signalNumber), signalNumber);
        const std::string content = scratch.Read("out.txt");
        EXPECT_EQ(content.size(), 10u) << "signal " << signalNumber;
        EXPECT_EQ(content.substr(0, 10), "kept line\n") << "signal " << signalNumber;
    }
}

void Feed(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(wrote, 0) << std::strerror(errno);
        done += static_cast<std::size_t>(wrote);
    }
}

// The same with the signal sent while a write into the file is under way: its bytes are in the
// file, and the write has not yet returned to the tool. The thread that writes is held by ptrace
// right where its write returns, the signal is sent, and the thread goes on only once the signal
// has ended the tool or waits for that thread alone, whichever the tool lets happen.
TEST(OutputEdges, ASignalDuringAWriteCutsAnAppendedResultBack) {
    ScratchDirectory scratch;
    const std::string kept = "kept line\n";
    // Two blocks of the tool's data path each: enough for its writer thread to write.
    const std::string code(4 << 20, 'A');
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signalNumber));
        const std::string out = scratch.Write("out.txt", kept);
        StartOptions options;
        options.appendOutputTo = out;
        const RunningTool tool = StartTool({"decode", "-a", "hex"}, options);
        ASSERT_NO_FATAL_FAILURE(Feed(tool.input, code));
        WaitUntilIdle(tool.pid, tool.input);
        const std::vector<pid_t> threads = ThreadsOf(tool.pid);
        const auto writer =
            std::find_if(threads.begin(), threads.end(), [&](pid_t t) { return t != tool.pid; });
        ASSERT_NE(writer, threads.end()) << "the tool has no thread of its own for writing";
        TracedThread traced;
        if (const int error = traced.Seize(*writer); error == EPERM || error == ENOSYS) {
            InterruptTool(tool, SIGKILL);
            GTEST_SKIP() << "a child cannot be traced here: " << std::strerror(error);
        } else {
            ASSERT_EQ(error, 0) << std::strerror(error);
        }
        const auto before = fs::file_size(out);
        ASSERT_GT(before, kept.size()) << "the tool wrote nothing of its result";
        ASSERT_NO_FATAL_FAILURE(Feed(tool.input, code));
        ASSERT_TRUE(traced.RunUntil([&] { return fs::file_size(out) > before; }))
            << "the writer thread ended without writing";
        ::kill(tool.pid, signalNumber);
        for (int wait = 0;
             wait < 30000 && !traced.Ended() && !LeftForThreadAlone(tool.pid, *writer, signalNumber);
             ++wait) {
            ::usleep(1000);
        }
        traced.Release();
        // Nothing more is sent: the tool is waited for.
        EXPECT_EQ(InterruptTool(tool, 0), signalNumber);
        const std::string content = scratch.Read("out.txt");
        EXPECT_EQ(content.size(), kept.size());
        EXPECT_EQ(content.substr(0, kept.size()), kept);
    }
}

// The same with the signal sent at whatever moment the tool has reached while it is kept busy:
// reading, decoding, handing blocks over, in the middle of a write or between writes. Its input
// never ends before the signal, so the run can only end by it; a few rounds of each signal, as
// each round meets the tool at another moment.
TEST(OutputEdges, ASignalAtAnyMomentOfABusyRunCutsAnAppendedResultBack) {
    ScratchDirectory scratch;
    const std::string kept = "kept line\n";
    ::signal(SIGPIPE, SIG_IGN);
    for (int round = 0; round < 5; ++round) {
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE("signal " + std::to_string(signalNumber) + ", round " + std::to_string(round));
            const std::string out = scratch.Write("out.txt", kept);
            StartOptions options;
            options.appendOutputTo = out;
            const RunningTool tool = StartTool({"decode", "-a", "hex"}, options);
            std::atomic<bool> stop = false;
            std::thread feeder([&] {
                const std::string code(1 << 20, 'A');
                while (!stop && ::write(tool.input, code.data(), code.size()) > 0) {
                }
            });
            // Well into the run: several blocks written, more on their way.
            for (int wait = 0; wait < 30000 && fs::file_size(out) < (8u << 20); ++wait) {
                ::usleep(1000);
            }
            const bool grown = fs::file_size(out) >= (8u << 20);
            ::kill(tool.pid, signalNumber);
            stop = true;
            int status = 0;
            while (::waitpid(tool.pid, &status, 0) < 0 && errno == EINTR) {
            }
            feeder.join();
            ::close(tool.input);
            ASSERT_TRUE(grown) << "the tool wrote too little of its result";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
            const std::string content = scratch.Read("out.txt");
            EXPECT_EQ(content.size(), kept.size());
            EXPECT_EQ(content.substr(0, kept.size()), kept);
        }
    }
}

// The tool in a mount namespace of its own where its target is a bind mount of another file, and
// without /proc there too if asked; its exit status, or -1.
int EncodeOntoABindMount(const std::string& source, const std::string& target, bool hideProc) {
    const std::string command = "printf hi | unshare -m sh -c '" +
                                std::string(hideProc ? "mount -t tmpfs none /proc && " : "") +
                                "mount --bind \"$1\" \"$2\" && exec \"$0\" encode -a hex -o \"$2\"' '" +
                                VEILSCRIPT_CLI_PATH + "' '" + source + "' '" + target + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CheckRefusedRenameLeavesNoTemporary(bool hideProc) {
    ScratchDirectory scratch;
    const std::string target = scratch.PathOf("target");
    const std::string source = scratch.PathOf("source");
    fs::create_directory(target);
    fs::create_directory(source);
    std::ofstream(target + "/file.txt") << "under the mount\n";
    std::ofstream(source + "/file.txt") << "old content\n";
    EXPECT_EQ(EncodeOntoABindMount(source + "/file.txt", target + "/file.txt", hideProc), 0);
    EXPECT_EQ(scratch.Read("source/file.txt"), "6869\n") << "written into the file mounted there";
    EXPECT_EQ(scratch.Read("target/file.txt"), "under the mount\n");
    std::vector<std::string> left;
    for (const std::string& folder : {target, source}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            left.push_back(entry.path().string());
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{source + "/file.txt", target + "/file.txt"}));
}

bool CanBindMount() { return ::geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0; }

// A target the system refuses to rename over (a mount point of its own, here a bind mount) is
// written in place, and no temporary is left beside it.
TEST(OutputEdges, ARefusedRenameLeavesNoTemporary) {
    if (!CanBindMount()) {
        GTEST_SKIP() << "a bind mount needs root and mount namespaces (unshare -m)";
    }
    CheckRefusedRenameLeavesNoTemporary(false);
}

// The same without /proc, where the temporary has a name of its own.
TEST(OutputEdges, WithoutProcARefusedRenameLeavesNoTemporary) {
    if (!CanBindMount()) {
        GTEST_SKIP() << "a bind mount needs root and mount namespaces (unshare -m)";
    }
    ToolRun version{{"--version"}};
    version.hideProc = true;
    if (RunTool(version).exitStatus != 0) {
        GTEST_SKIP() << "the tool cannot run with /proc hidden (a sanitizer build needs /proc itself)";
    }
    CheckRefusedRenameLeavesNoTemporary(true);
}

}  // namespace
