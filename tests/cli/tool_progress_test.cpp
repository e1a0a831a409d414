// The progress line of long runs: on a terminal one line, redrawn once for each percent and
// erased at the end; in a log nothing of it, not one escape sequence.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;

const std::string kErase = "\r\033[K";
constexpr std::size_t kThreshold = std::size_t{64} << 20;

// The percentages a terminal was shown with the given wording, in order; anything else that was
// drawn goes into others.
std::vector<int> ShownPercents(const std::string& terminal, const std::string& wording,
                               std::vector<std::string>& others) {
    std::vector<int> percents;
    std::size_t at = 0;
    while (at < terminal.size()) {
        std::size_t next = terminal.find(kErase, at);
        if (next == std::string::npos) {
            next = terminal.size();
        }
        const std::string piece = terminal.substr(at, next - at);
        if (piece.starts_with(wording) && piece.ends_with("%")) {
            percents.push_back(std::stoi(piece.substr(wording.size())));
        } else if (!piece.empty()) {
            others.push_back(piece);
        }
        at = next + kErase.size();
    }
    return percents;
}

class ProgressLine : public ::testing::Test {
protected:
    void SetUp() override {
        // Strong enough that no weak-password warning joins the lines under test.
        password_ = scratch_.Write("password.txt", "hV7qPz3nW8yT\n");
        // At the size where the line starts to show.
        std::ofstream(scratch_.PathOf("text.bin"), std::ios::binary) << std::string(kThreshold, 'x');
    }
    std::vector<std::string> Encrypting(const std::string& input, const std::string& output) const {
        return {"encode", "--bytes", "-m", "aes128", "--password-file", password_, "-i", input, "-o", output};
    }
    std::vector<std::string> Decrypting(const std::string& input, const std::string& output) const {
        return {"decode", "--bytes", "-m", "aes128", "--password-file", password_, "-i", input, "-o", output};
    }
    ScratchDirectory scratch_;
    std::string password_;
};

TEST_F(ProgressLine, OnATerminalEachPercentOnceThenErased) {
    struct Step {
        const char* wording;
        std::vector<std::string> arguments;
    };
    const std::string text = scratch_.PathOf("text.bin");
    const std::string code = scratch_.PathOf("code.txt");
    const std::string back = scratch_.PathOf("back.bin");
    for (const Step& step :
         {Step{"Encrypting... ", Encrypting(text, code)}, Step{"Decrypting... ", Decrypting(code, back)}}) {
        const TerminalResult result = RunToolOnTerminal(step.arguments, "", {});
        ASSERT_EQ(result.exitStatus, 0) << step.wording;
        std::vector<std::string> others;
        const std::vector<int> percents = ShownPercents(result.terminal, step.wording, others);
        std::vector<int> everyPercent;
        for (int percent = 0; percent <= 100; ++percent) {
            everyPercent.push_back(percent);
        }
        EXPECT_EQ(percents, everyPercent) << step.wording << "once for each percent, in order";
        EXPECT_EQ(others, std::vector<std::string>{"Creating key..."}) << step.wording;
        EXPECT_TRUE(result.terminal.ends_with("100%" + kErase))
            << step.wording << "the line is erased at the end";
    }
    EXPECT_EQ(fs::file_size(back), kThreshold);
}

TEST_F(ProgressLine, NotInALogNorBelowTheThreshold) {
    const std::string text = scratch_.PathOf("text.bin");
    const std::string small = scratch_.Write("small.bin", std::string(kThreshold - 1, 'x'));
    const std::string code = scratch_.PathOf("code.txt");
    // Standard error a file, as in a log.
    const std::string log = scratch_.PathOf("log.txt");
    for (const auto& arguments : {Encrypting(text, code), Decrypting(code, scratch_.PathOf("back.bin"))}) {
        ToolRun run{arguments};
        run.outputFile = log;
        run.errorToOutput = true;
        const ToolResult result = RunTool(run);
        EXPECT_EQ(result.exitStatus, 0) << arguments[0];
        EXPECT_EQ(scratch_.Read("log.txt"), "") << arguments[0] << ": nothing, not one escape sequence";
    }
    // Just below the size, not even on a terminal.
    const TerminalResult result = RunToolOnTerminal(Encrypting(small, code), "", {});
    ASSERT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.terminal.find('%'), std::string::npos) << result.terminal.substr(0, 200);
}

}  // namespace
