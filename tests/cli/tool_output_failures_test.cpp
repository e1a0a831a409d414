// How a failed run leaves its output: a file shared with others gets back only this run's part,
// the report of the failure survives, and a failed write ends the run at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;

// A text refused only after megabytes of its code were written.
const std::string kLateRefusal = std::string(3 << 20, 'a') + "\xE2\x82\xAC";
// A log kept with 2>&1 holds the report of the failure, and nothing of the refused result.
TEST(OutputFailures, TheReportSurvivesCuttingBackALogSharedWithStandardError) {
    ScratchDirectory scratch;
    for (const bool append : {true, false}) {
        const std::string log = scratch.Write("log.txt", "earlier line\n");
        ToolRun run{{"encode"}, kLateRefusal, {}, std::nullopt};
        run.outputFile = log;
        run.appendOutput = append;
        run.errorToOutput = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 1);
        const std::string kept = scratch.Read("log.txt");
        EXPECT_EQ(kept.find('\0'), std::string::npos) << "no hole where the result was";
        EXPECT_TRUE(kept.starts_with(append ? "earlier line\nThis program" : "This program"))
            << kept.substr(0, 80);
        EXPECT_LT(kept.size(), 400u) << "the refused result was taken back";
        EXPECT_NE(kept.find("U+20AC"), std::string::npos) << kept.substr(0, 200);
    }
}

// Lines another job appends to the same log during the run stay, with everything before them.
TEST(OutputFailures, WhatOthersAppendedDuringTheRunStays) {
    ScratchDirectory scratch;
    const std::string log = scratch.Write("log.txt", "earlier line\n");
    StartOptions options;
    options.appendOutputTo = log;
    const RunningTool tool = StartTool({"encode", "-a", "hex"}, options);
    const std::string part(3 << 20, 'a');
    std::thread writer([&] {
        std::string_view pending = part;
        while (!pending.empty()) {
            const ssize_t written = ::write(tool.input, pending.data(), pending.size());
            if (written <= 0) break;
            pending.remove_prefix(static_cast<std::size_t>(written));
        }
    });
    // Once the tool has written some of its result, another job appends a line.
    for (int wait = 0; wait < 6000 && fs::file_size(log) < (2u << 20); ++wait) {
        ::usleep(10000);
    }
    writer.join();
    ASSERT_GE(fs::file_size(log), 2u << 20);
    {
        const int other = ::open(log.c_str(), O_WRONLY | O_APPEND);
        ASSERT_EQ(::write(other, "another job\n", 12), 12);
        ::close(other);
    }
    ASSERT_EQ(::write(tool.input, "\xE2\x82\xAC", 3), 3);
    EXPECT_EQ(FinishTool(tool), 1);
    const std::string kept = scratch.Read("log.txt");
    EXPECT_TRUE(kept.starts_with("earlier line\n"));
    const auto line = kept.find("another job\n");
    ASSERT_NE(line, std::string::npos) << "the other job's line was cut away";
    EXPECT_EQ(kept.find('\0'), std::string::npos);
    EXPECT_EQ(kept.find_first_not_of("61", 13), line) << "the tool's own part before it stays too";
    EXPECT_TRUE(kept.ends_with("another job\n")) << "only what the tool wrote after it goes";
}

// Waits for the tool to end by itself while its input is still open; false if it does not within
// a minute (it is then killed), which is what a tool that reads on after a failed write does.
bool EndsWhileInputIsOpen(const RunningTool& tool, int& status) {
    for (int wait = 0; wait < 6000; ++wait) {
        int raw = 0;
        if (::waitpid(tool.pid, &raw, WNOHANG) == tool.pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            ::close(tool.input);
            return true;
        }
        ::usleep(10000);
    }
    InterruptTool(tool, SIGKILL);
    return false;
}

// Feeds the tool without end from a thread until its input closes. The tool ends first, so the
// last write meets a closed pipe: that must end the feeder, not the test.
std::thread FeedForever(const RunningTool& tool) {
    ::signal(SIGPIPE, SIG_IGN);
    return std::thread([fd = tool.input] {
        const std::string piece(1 << 16, 'z');
        while (::write(fd, piece.data(), piece.size()) > 0) {
        }
    });
}

TEST(OutputFailures, AFullDiskEndsTheRunAtOnce) {
    StartOptions options;
    options.appendOutputTo = "/dev/full";
    options.ignoredSignals = {SIGPIPE};
    const RunningTool tool = StartTool({"encode", "--bytes"}, options);
    std::thread feeder = FeedForever(tool);
    int status = -1;
    EXPECT_TRUE(EndsWhileInputIsOpen(tool, status));
    EXPECT_EQ(status, 1);
    feeder.join();
}

TEST(OutputFailures, AClosedPipeEndsTheRunAtOnceWithSigpipeIgnored) {
    StartOptions options;
    options.captureOutput = true;
    options.ignoredSignals = {SIGPIPE};
    const RunningTool tool = StartTool({"encode", "--bytes"}, options);
    char first = 0;
    pollfd poll{tool.output, POLLIN, 0};
    std::thread feeder = FeedForever(tool);
    ASSERT_EQ(::poll(&poll, 1, 60000), 1);
    ASSERT_EQ(::read(tool.output, &first, 1), 1);
    ::close(tool.output);
    int status = -1;
    EXPECT_TRUE(EndsWhileInputIsOpen(RunningTool{tool.pid, tool.input, -1}, status));
    EXPECT_EQ(status, 1);
    feeder.join();
}

TEST(OutputFailures, AFailedWriteIsReportedWithItsReason) {
    ToolRun run{{"encode", "--bytes"}, std::string(4 << 20, 'z'), {}, std::nullopt};
    run.outputFile = "/dev/full";
    const ToolResult result = RunTool(run);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Cannot write standard output: No space left on device\n");
}

// What was wrong with the input is told even when the output could not have taken the result
// either: a short result waits for the input to be judged before it is written.
TEST(OutputFailures, ARefusedInputIsToldRatherThanAFullDisk) {
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        std::string err;
    };
    const std::vector<Case> cases{
        {{"decode", "--bytes", "-a", "hex"},
         "4142 zz\n",
         "The text contains illegal characters for this encoding. The first is U+007A at byte 5.\n"},
        {{"decode", "-a", "hex"},
         "4142 zz\n",
         "The text contains illegal characters for this encoding. The first is \u201Cz\u201D (U+007A) at "
         "line 1, column 6.\n"},
        {{"decode", "--bytes", "-a", "hex"},
         "41424\n",
         "The code is incomplete: it has an odd number of symbols.\n"},
        {{"encode"},
         "ab\xE2\x82\xAC",
         "This program is only compatible with ANSI chars. The text has U+20AC at line 1, column 3.\n"},
    };
    for (const Case& test : cases) {
        ToolRun run{test.arguments, test.input, {}, std::nullopt};
        run.outputFile = "/dev/full";
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 1) << test.input;
        EXPECT_EQ(result.err, test.err) << test.input;
    }
}

TEST(OutputFailures, HelpAndVersionToAFullDiskFail) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--version"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"encode", "--help"}}) {
        ToolRun run{arguments, "", {}, std::nullopt};
        run.outputFile = "/dev/full";
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 1) << arguments[0];
        EXPECT_EQ(result.err, "Cannot write standard output: No space left on device\n") << arguments[0];
    }
}

TEST(OutputFailures, AClosedStandardInputCannotBeReadUnderAnyName) {
    for (const std::string name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
        ToolRun run{{"encode", "-a", "hex", "-i", name}, "", {}, std::nullopt};
        run.closeInput = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 1) << name;
        EXPECT_EQ(result.out, "") << name;
        EXPECT_EQ(result.err, "Cannot read " + name + ": Bad file descriptor\n");
    }
    // /dev/null itself is still an empty input.
    ToolRun run{{"encode", "-a", "hex", "-i", "/dev/null"}, "", {}, std::nullopt};
    run.closeInput = true;
    EXPECT_EQ(RunTool(run).out, "\n");
}

}  // namespace
