// Where the built tool's result goes: output files and standard output, and what a failure leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cipher/cbc_envelope.h"
#include "codec/text_codec.h"
#include "keys/key_derivation.h"
#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;

// ---------------------------------------------------------------------------------------------
// Output files.

TEST(OutputFiles, ResultReplacesTheFileAndLeavesNothingElse) {
    ScratchDirectory scratch;
    const std::string out = scratch.Write("out.txt", "old content");
    ::chmod(out.c_str(), 0640);
    // The hex alphabet makes "abc" into 61 62 63, and the code ends with a line feed in the file.
    // Standard output must stay empty, since the result has gone to the file.
    const ToolResult result = RunPlain({"encode", "-a", "hex", "-o", out}, "abc");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(scratch.Read("out.txt"), "616263\n");
    // A temporary file left beside the result would show up here as a second name.
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"out.txt"});
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    // The mask drops the file type from st_mode and keeps the permission bits together with
    // set-user-ID, set-group-ID and sticky, so 0640 must match exactly.
    EXPECT_EQ(status.st_mode & 07777, 0640u) << "the file keeps its permissions";
}

TEST(OutputFiles, FailedDecodeLeavesAnExistingFileAlone) {
    ScratchDirectory scratch;
    const std::string out = scratch.Write("out.txt", "precious");
    // The bad character comes after 1 MiB of good ones, so a tool that wrote to the file as it
    // went would have destroyed "precious" before it failed.
    const std::string code = std::string(1 << 20, 'G') + "?";
    const ToolResult result = RunPlain({"decode", "-o", out}, code);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.Read("out.txt"), "precious");
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"out.txt"});
}

TEST(OutputFiles, FailuresCreateNoFile) {
    ScratchDirectory scratch;
    const std::string out = scratch.PathOf("out.txt");
    // The three bytes are the euro sign, U+20AC, which lies above Latin-1.
    EXPECT_EQ(RunPlain({"encode", "-o", out}, "\xE2\x82\xAC").exitStatus, 1);
    EXPECT_EQ(RunPlain({"decode", "-o", out}, "GX!").exitStatus, 1);
    // With a password given, a code that cannot be decrypted ends in status 3, not in the 1 of the
    // two cases above.
    EXPECT_EQ(RunWithPassword({"decode", "-o", out}, "pw", "GHGH").exitStatus, 3);
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST(OutputFiles, InputCanBeReplacedByItsOwnCode) {
    ScratchDirectory scratch;
    const std::string file = scratch.Write("note.txt", "abc");
    // Input and output are one file, so emptying the output on opening it would lose the text
    // before it was read.
    ASSERT_EQ(RunPlain({"encode", "-a", "hex", "-i", file, "-o", file}).exitStatus, 0);
    EXPECT_EQ(scratch.Read("note.txt"), "616263\n");
    // Decoding has to pass over the line feed at the end of the code and adds none of its own:
    // seven bytes become the three of "abc" again.
    ASSERT_EQ(RunPlain({"decode", "-a", "hex", "-i", file, "-o", file}).exitStatus, 0);
    EXPECT_EQ(scratch.Read("note.txt"), "abc");
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"note.txt"});
}

// The descriptors of a process that stand for unnamed files in a folder.
int UnnamedFilesIn(int pid, const std::string& folder) {
    int count = 0;
    // The iterator throws when the folder in /proc cannot be opened, so the process must still be
    // there. Only a descriptor that vanishes during the walk is tolerated, through the error code
    // below.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        // Linux adds " (deleted)" to the link target of an open file that has no name. The slash
        // after the folder keeps "/tmp/ab/x" from counting as a file in "/tmp/a".
        count += !error && target.starts_with(folder + "/") && target.ends_with(" (deleted)") ? 1 : 0;
    }
    return count;
}

// Stopped while it waits for the rest of its input, whatever the signal, the tool leaves no
// file: until the end its result has no name.
TEST(OutputFiles, InterruptedRunLeavesNothingBehind) {
    // SIGKILL cannot be caught, so in that round no handler of the tool could have removed a file.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGKILL}) {
        ScratchDirectory scratch;
        const RunningTool tool = StartTool({"encode", "-o", scratch.PathOf("out.txt")});
        // The input stays open after these 14 bytes, which keeps the tool from finishing before
        // the signal comes.
        ASSERT_EQ(::write(tool.input, "the first part", 14), 14);
        // Waits at most 3000 times 10 ms, about 30 seconds; if no unnamed file has appeared by
        // then, the check below fails.
        for (int wait = 0; wait < 3000 && UnnamedFilesIn(tool.pid, scratch.Path()) == 0; ++wait) {
            ::usleep(10000);
        }
        EXPECT_EQ(UnnamedFilesIn(tool.pid, scratch.Path()), 1)
            << "the result is being written, unnamed, in the output's folder";
        EXPECT_TRUE(scratch.Entries().empty());
        EXPECT_EQ(InterruptTool(tool, signalNumber), signalNumber);
        EXPECT_TRUE(scratch.Entries().empty()) << "signal " << signalNumber;
    }
}

TEST(OutputFiles, FileSizeLimitLeavesNothingBehind) {
    ScratchDirectory scratch;
    ToolRun run{{"encode", "-o", scratch.PathOf("out.txt")}, std::string(256 * 1024, 'a'), {}, std::nullopt};
    // The text alone is four times the limit, so the result cannot fit. The test asks only for a
    // nonzero status, not for a particular one.
    run.fileSizeLimit = 64 * 1024;
    const ToolResult result = RunTool(run);
    EXPECT_NE(result.exitStatus, 0);
    EXPECT_TRUE(scratch.Entries().empty());
}

TEST(OutputFiles, DevicesAreWrittenInPlace) {
    // A device has to be written through its own node: a regular file renamed over /dev/null would
    // take the device's place.
    const ToolResult result = RunPlain({"encode", "-o", "/dev/null"}, "abc");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
}

// ---------------------------------------------------------------------------------------------
// Standard output as the shell hands it over.

TEST(StandardOutput, NamesOfDescriptorsAreWrittenThroughNeverReplaced) {
    ScratchDirectory scratch;
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        // The log is written afresh in each round, so the expected text holds one result and not
        // those of earlier names.
        const std::string log = scratch.Write("log.txt", "kept line\n");
        ToolRun run{{"encode", "-a", "hex", "-o", name}, "hi", {}, std::nullopt};
        run.outputFile = log;
        // As with >> in a shell. Following the name to log.txt and replacing that file would lose
        // the kept line.
        run.appendOutput = true;
        const ToolResult result = RunTool(run);
        ASSERT_EQ(result.exitStatus, 0) << name << ": " << result.err;
        EXPECT_EQ(scratch.Read("log.txt"), "kept line\n6869\n") << name;
    }
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"log.txt"});
}

TEST(StandardOutput, ClosedIsAFailure) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"encode"}, "Cannot write standard output"},
        {{"decode", "-a", "hex"}, "Cannot write standard output"},
        {{"encode", "-o", "/dev/stdout"}, "Cannot write /dev/stdout"}};
    for (const auto& [arguments, message] : cases) {
        // "4142" is good text and also good hex code, so in all three cases the closed output is
        // the only cause of failure.
        ToolRun run{arguments, "4142"};
        run.closeOutput = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 1) << message;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }
}

// A regular file on standard output goes back to the length it had when the run began.
TEST(StandardOutput, AFileIsCutBackOnFailure) {
    ScratchDirectory scratch;
    // The character that cannot be encoded stands behind 3 MiB of good text, so the failure comes
    // late in the run.
    const std::string bigText = std::string(3 << 20, 'a') + "\xE2\x82\xAC";
    for (const bool append : {true, false}) {
        const std::string file = scratch.Write("out.txt", "earlier output\n");
        ToolRun run{{"encode"}, bigText, {}, std::nullopt};
        run.outputFile = file;
        run.appendOutput = append;
        EXPECT_EQ(RunTool(run).exitStatus, 1);
        // When appending, the run begins at 15 bytes and the file must return to them. Without
        // append the file is emptied on opening, before the run, so its starting length is 0.
        EXPECT_EQ(scratch.Read("out.txt"), append ? "earlier output\n" : "") << "append " << append;
    }
    // A wrong password is found at the very end, after megabytes were written.
    const std::string code =
        CoreEncrypt(Method("aes128"), "right", std::string(3 << 20, 'z'), veilscript::kAlphabetHex);
    // A wrong password can by chance give a result that looks well formed. The core is therefore
    // asked first, and the tool runs only with the first of "wrong0" to "wrong7" that is reported
    // as malformed.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string password = "wrong" + std::to_string(attempt);
        if (CoreDecryptStatus(Method("aes128"), password, code, veilscript::kAlphabetHex) !=
            veilscript::EnvelopeStatus::Malformed) {
            continue;
        }
        const std::string file = scratch.Write("out.txt", "earlier output\n");
        ToolRun run{
            {"decode", "-a", "hex", "-m", "aes128", "--password-fd", "5"}, code, {}, std::pair{5, password}};
        run.outputFile = file;
        run.appendOutput = true;
        EXPECT_EQ(RunTool(run).exitStatus, 3);
        EXPECT_EQ(scratch.Read("out.txt"), "earlier output\n");
        return;
    }
    FAIL() << "no wrong password among eight was caught";
}

TEST(StandardOutput, APipeGetsWhatWasRightUpToALateFailure) {
    const std::string text = std::string(3 << 20, 'q');
    const ToolResult result = RunPlain({"encode", "-a", "hex"}, text + "\xE2\x82\xAC");
    EXPECT_EQ(result.exitStatus, 1);
    const std::string code = veilscript::EncodeToSymbols(text, veilscript::kAlphabetHex);
    // What has gone into a pipe cannot be taken back. The output must therefore be a true
    // beginning of the right code: not empty, shorter than the whole, and without any stray
    // characters.
    EXPECT_GT(result.out.size(), 0u) << "streamed, not held back";
    EXPECT_LT(result.out.size(), code.size());
    EXPECT_TRUE(code.starts_with(result.out));
}

// The first result reaches a pipe while the input is still coming, as with every filter.
TEST(StandardOutput, StreamsBeforeTheInputEnds) {
    StartOptions options;
    options.captureOutput = true;
    const RunningTool tool = StartTool({"decode", "-a", "hex", "--bytes"}, options);
    // The writer needs its own thread: 4 MiB is more than the pipes hold, so writing here would
    // block while the tool waits for someone to read its output.
    std::thread writer([&tool] {
        const std::string code(4 << 20, '7');
        std::string_view pending = code;
        while (!pending.empty()) {
            // A write to a pipe may take only part of the bytes, so the loop goes on with the rest
            // and gives up on an error.
            const ssize_t written = ::write(tool.input, pending.data(), pending.size());
            if (written <= 0) break;
            pending.remove_prefix(static_cast<std::size_t>(written));
        }
    });
    pollfd poll{tool.output, POLLIN, 0};
    const bool arrived = ::poll(&poll, 1, 60000) == 1;
    char first = 0;
    // poll also returns 1 when the other end has hung up; only the read shows that a byte came.
    // The first pair of digits, "77", decodes to the byte 0x77.
    EXPECT_TRUE(arrived && ::read(tool.output, &first, 1) == 1);
    EXPECT_EQ(first, '\x77');
    // Reading on lets the writer finish; only then does the input end.
    std::thread reader([&tool] {
        char buffer[65536];
        while (::read(tool.output, buffer, sizeof buffer) > 0) {
        }
    });
    writer.join();
    EXPECT_EQ(FinishTool(tool), 0);
    // Joined last, because the reader stops only at the end of the tool's output, which comes when
    // the tool is done.
    reader.join();
}

TEST(StandardOutput, WorksWhateverTheTemporaryFolderSays) {
    // Neither folder can take a temporary file: one does not exist, and /proc accepts no ordinary
    // files.
    for (const std::string folder : {"/nonexistent", "/proc"}) {
        const ToolResult result =
            RunTool(ToolRun{{"encode", "-a", "hex"}, "hi", {{"TMPDIR", folder}}, std::nullopt});
        EXPECT_EQ(result.exitStatus, 0) << folder << ": " << result.err;
        EXPECT_EQ(result.out, "6869\n");
    }
}

TEST(StandardOutput, TheInputFileIsNotAppendedToItself) {
    ScratchDirectory scratch;
    const std::string file = scratch.Write("note.txt", "abc");
    ToolRun run{{"encode", "-a", "hex", "-i", file}, "", {}, std::nullopt};
    run.outputFile = file;
    // As with "-i note.txt >> note.txt" in a shell, where the tool could go on reading its own
    // output and the file would keep growing.
    run.appendOutput = true;
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(scratch.Read("note.txt"), "abc");
}

TEST(OutputFiles, ADanglingLinkIsFollowedAndKept) {
    ScratchDirectory scratch;
    const std::string link = scratch.PathOf("code.txt");
    // The target is relative, so it is resolved from the link's folder and not from the working
    // directory; the new file appears in the scratch folder.
    fs::create_symlink("made-by-the-tool.txt", link);
    const ToolResult result = RunPlain({"encode", "-a", "hex", "-o", link}, "hi");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Renaming the result onto the link itself would have left a regular file here.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(scratch.Read("made-by-the-tool.txt"), "6869\n");
}

}  // namespace
