// The password: where the tool takes it from and what it refuses there, how it asks for it on a
// terminal, the Blowfish warning that comes with it, and what the tool does so that it leaks
// nowhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codec/text_codec.h"
#include "terminal_process.h"
#include "tool_launcher.h"
#include "tool_process.h"
#include "tool_test_support.h"

namespace {

using namespace veilscript::cli::tooltest;
namespace fs = std::filesystem;

// What the window makes of an AES-128 hex code under a password given as 8-bit text.
std::string WindowDecryptsAes128(const std::string& password, std::string code) {
    if (code.ends_with('\n')) {
        code.pop_back();
    }
    return CoreDecrypt(Method("aes128"), password, code, veilscript::kAlphabetHex);
}

// ---------------------------------------------------------------------------------------------
// Password sources.

TEST(Passwords, OneTrailingLineBreakIsRemovedFromAFile) {
    ScratchDirectory scratch;
    const MethodCase& method = Method("aes128");
    const std::vector<std::pair<std::string, std::string>> cases{
        {"pw\n", "pw"}, {"pw\r\n", "pw"}, {"pw", "pw"}, {"pw\n\n", "pw\n"}, {"p\nw", "p\nw"}};
    for (const auto& [content, meant] : cases) {
        const std::string file = scratch.Write("password", content);
        const ToolResult result =
            RunPlain({"encode", "-m", "aes128", "-a", "hex", "--password-file", file}, "x");
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        // A line break inside the password stays as it is: only the text gets CR LF.
        EXPECT_EQ(CoreDecrypt(method, meant, WithoutFinalLineFeed(result.out), veilscript::kAlphabetHex), "x")
            << "file content " << ::testing::PrintToString(content);
    }
}

TEST(Passwords, DescriptorIsReadToItsEnd) {
    const ToolResult result =
        RunWithPassword({"encode", "-m", "blowfish128", "-a", "hex"}, "open sesame\n", "x");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(CoreDecrypt(Method("blowfish128"), "open sesame", WithoutFinalLineFeed(result.out),
                          veilscript::kAlphabetHex),
              "x");
}

TEST(Passwords, AreConvertedToLatin1) {
    const ToolResult result = RunWithPassword({"encode", "-m", "aes128", "-a", "hex"}, "r\xC3\xA4tt", "x");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(
        CoreDecrypt(Method("aes128"), "r\xE4tt", WithoutFinalLineFeed(result.out), veilscript::kAlphabetHex),
        "x");
}

TEST(Passwords, AboveLatin1IsRefused) {
    const ToolResult result = RunWithPassword({"encode"}, "5\xE2\x82\xAC", "x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(kNonAnsi), std::string::npos) << result.err;
}

TEST(Passwords, InvalidUtf8IsRefused) {
    const ToolResult result = RunWithPassword({"encode"}, "caf\xE9", "x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("password"), std::string::npos) << result.err;
}

TEST(Passwords, ClosedDescriptorIsBadInput) {
    const ToolResult result = RunPlain({"encode", "--password-fd", "47"}, "abc");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("Cannot read"), std::string::npos) << result.err;
}

TEST(Passwords, AskingWithoutATerminalFails) {
    const ToolResult result = RunPlain({"encode", "-p"}, "abc");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
}

TEST(Passwords, AskedTwiceOnTheTerminalWhenEncoding) {
    const auto result =
        RunToolOnTerminal({"encode", "-a", "hex", "-m", "aes128", "-p"}, "x", {"sesam", "sesam"});
    ASSERT_EQ(result.exitStatus, 0) << result.terminal;
    EXPECT_EQ(
        CoreDecrypt(Method("aes128"), "sesam", WithoutFinalLineFeed(result.out), veilscript::kAlphabetHex),
        "x");
    EXPECT_NE(result.terminal.find("Password again: "), std::string::npos) << result.terminal;
    EXPECT_EQ(result.terminal.find("sesam"), std::string::npos) << "echoed: " << result.terminal;
}

TEST(Passwords, DifferentAnswersOnTheTerminalAreRefused) {
    const auto result = RunToolOnTerminal({"encode", "-p"}, "x", {"sesam", "sesame"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.terminal.find("The passwords do not match."), std::string::npos) << result.terminal;
}

TEST(Passwords, AskedOnceOnTheTerminalWhenDecoding) {
    const std::string code = CoreEncrypt(Method("aes128"), "sesam", "x", veilscript::kAlphabetHex);
    const auto result = RunToolOnTerminal({"decode", "-a", "hex", "-m", "aes128", "-p"}, code, {"sesam"});
    ASSERT_EQ(result.exitStatus, 0) << result.terminal;
    EXPECT_EQ(result.out, "x");
    EXPECT_EQ(result.terminal.find("again"), std::string::npos) << result.terminal;
}

// ---------------------------------------------------------------------------------------------
// Password options that asked for encryption but gave nothing, too much, or the text itself.

TEST(PasswordRefusals, AnEmptyPasswordFromAnyOptionIsRefused) {
    ScratchDirectory scratch;
    for (const std::string content : {"", "\n", "\r\n"}) {
        const std::string file = scratch.Write("pw", content);
        const ToolResult fromFile = RunPlain({"encode", "--password-file", file}, "abc");
        EXPECT_EQ(fromFile.exitStatus, 1) << ::testing::PrintToString(content);
        EXPECT_EQ(fromFile.out, "");
        EXPECT_NE(fromFile.err.find(kEmptyPassword), std::string::npos) << fromFile.err;
        const ToolResult fromDescriptor = RunWithPassword({"decode"}, content, "GHGH");
        EXPECT_EQ(fromDescriptor.exitStatus, 1);
        EXPECT_EQ(fromDescriptor.out, "");
    }
    const auto enterAlone = RunToolOnTerminal({"encode", "-p"}, "abc", {""});
    EXPECT_EQ(enterAlone.exitStatus, 1);
    EXPECT_EQ(enterAlone.out, "");
    EXPECT_NE(enterAlone.terminal.find(kEmptyPassword), std::string::npos) << enterAlone.terminal;
}

TEST(PasswordRefusals, CtrlDAtThePromptIsAnEmptyPassword) {
    const auto result = RunToolOnTerminal({"encode", "-p"}, "abc", {"\x04"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
}

TEST(PasswordRefusals, LongerThanTheWindowTakesIsRefused) {
    ScratchDirectory scratch;
    const std::string longest(8192, 'k');
    const std::vector<std::pair<std::string, bool>> cases{
        {longest, true},
        {longest + "\n", true},
        {longest + "\r\n", true},
        {std::string(4096, '\xC3') + std::string(4096, '\xA4'), false},  // not UTF-8, refused as that
        {longest + "k", false},
        {longest + "k\n", false},
        {std::string(100000, 'k'), false}};
    const std::string twoByteLongest = [] {
        std::string text;
        for (int i = 0; i < 8192; ++i) text += "\xC3\xA4";
        return text;
    }();
    for (const auto& [content, accepted] : cases) {
        const ToolResult result =
            RunPlain({"encode", "-m", "aes128", "--password-file", scratch.Write("pw", content)}, "x");
        EXPECT_EQ(result.exitStatus, accepted ? 0 : 1) << content.size() << " bytes: " << result.err;
    }
    const ToolResult twoByte =
        RunPlain({"encode", "-m", "aes128", "--password-file", scratch.Write("pw", twoByteLongest)}, "x");
    EXPECT_EQ(twoByte.exitStatus, 0) << "8192 characters of two bytes each: " << twoByte.err;
    const ToolResult tooLong =
        RunPlain({"encode", "--password-file", scratch.Write("pw", longest + "k")}, "x");
    EXPECT_NE(tooLong.err.find("The password is longer than 8192 characters."), std::string::npos)
        << tooLong.err;
}

TEST(PasswordRefusals, ASourceThatNeverEndsIsReadOnlyToTheLimit) {
    const ToolResult result = RunPlain({"encode", "--password-file", "/dev/zero"}, "x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("longer than 8192"), std::string::npos) << result.err;
}

TEST(PasswordRefusals, StandardInputCannotBeBothPasswordAndText) {
    const std::vector<std::vector<std::string>> sameStream{{"encode", "--password-fd", "0"},
                                                           {"decode", "--password-file", "/dev/stdin"},
                                                           {"encode", "--password-file", "/proc/self/fd/0"}};
    for (const auto& arguments : sameStream) {
        const ToolResult result = RunPlain(arguments, "secret\n");
        EXPECT_EQ(result.exitStatus, 2) << arguments[2];
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("-i FILE"), std::string::npos) << result.err;
    }
    // The same file behind standard input and the password file.
    ScratchDirectory scratch;
    const std::string file = scratch.Write("both", "secret\n");
    ToolRun sameFile{{"encode", "--password-file", file}, "", {}, std::nullopt};
    sameFile.inputFile = file;
    EXPECT_EQ(RunTool(sameFile).exitStatus, 2);
    // With the text from a file, standard input is free for the password.
    const std::string text = scratch.Write("text", "abc");
    const ToolResult fromFile =
        RunPlain({"encode", "-a", "hex", "-m", "aes128", "--password-fd", "0", "-i", text}, "secret\n");
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
    EXPECT_EQ(
        CoreDecrypt(Method("aes128"), "secret", WithoutFinalLineFeed(fromFile.out), veilscript::kAlphabetHex),
        "abc");
}

TEST(PasswordRefusals, CharactersAboveLatin1AreNamedAsThePasswordsWithoutShowingThem) {
    const ToolResult result = RunWithPassword({"encode"},
                                              "s\xE2\x82\xAC"
                                              "cret",
                                              "x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, kNonAnsi + " The password has a character above U+00FF.\n");
}

// ---------------------------------------------------------------------------------------------
// Text and password from one open file, however it is named.

struct SharedCase {
    std::string name;
    std::vector<std::string> arguments;
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class OneStreamForBoth : public ::testing::TestWithParam<SharedCase> {};

TEST_P(OneStreamForBoth, IsAUsageError) {
    const ToolResult result = RunTool(ToolRun{GetParam().arguments, "secret\n", {}, std::nullopt});
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot both be read from standard input"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OneStreamForBoth,
    ::testing::Values(
        SharedCase{"DevStdinWithFd0", {"encode", "-i", "/dev/stdin", "--password-fd", "0"}},
        SharedCase{"DevFd0WithFd0", {"encode", "-i", "/dev/fd/0", "--password-fd", "0"}},
        SharedCase{"ProcSelfFd0WithFd0", {"decode", "-i", "/proc/self/fd/0", "--password-fd", "0"}},
        SharedCase{"DevStdinWithFileDevStdin",
                   {"encode", "-i", "/dev/stdin", "--password-file", "/dev/stdin"}},
        SharedCase{"DevFd0WithFileDevStdin", {"decode", "-i", "/dev/fd/0", "--password-file", "/dev/stdin"}},
        SharedCase{"ProcSelfFd0WithFileDevFd0",
                   {"encode", "-i", "/proc/self/fd/0", "--password-file", "/dev/fd/0"}},
        SharedCase{"DashWithFileProcSelfFd0", {"encode", "-i", "-", "--password-file", "/proc/self/./fd/0"}}),
    [](const auto& info) { return info.param.name; });

TEST(OneFileForBoth, ANamedFileIsRefusedAndTwoFilesAreNot) {
    ScratchDirectory scratch;
    const std::string both = scratch.Write("both", "secret\n");
    const std::string link = (fs::path(both).parent_path() / "link").string();
    fs::create_symlink(both, link);
    const ToolResult same =
        RunTool(ToolRun{{"encode", "-i", both, "--password-file", link}, "", {}, std::nullopt});
    EXPECT_EQ(same.exitStatus, 2) << same.err;
    EXPECT_EQ(same.out, "");
    EXPECT_NE(same.err.find("cannot both be read from the same file"), std::string::npos) << same.err;
    // The same descriptor handed over twice.
    ToolRun sameDescriptor{
        {"encode", "-i", "/dev/fd/5", "--password-fd", "5"}, "", {}, std::pair{5, "secret"}};
    EXPECT_EQ(RunTool(sameDescriptor).exitStatus, 2);

    const std::string text = scratch.Write("text", "abc");
    const ToolResult apart = RunTool(ToolRun{
        {"encode", "-a", "hex", "-m", "aes128", "-i", text, "--password-file", both}, "", {}, std::nullopt});
    ASSERT_EQ(apart.exitStatus, 0) << apart.err;
    EXPECT_EQ(WindowDecryptsAes128("secret", apart.out), "abc");
}

TEST(OneFileForBoth, AClosedPasswordDescriptorIsNotTheInputThatTookItsNumber) {
    ScratchDirectory scratch;
    const std::string text = scratch.Write("text", "abc");
    // Descriptor 3 is closed when the tool starts; opening the input would give it that number.
    const ToolResult result =
        RunTool(ToolRun{{"encode", "-m", "aes128", "--password-fd", "3", "-i", text}, "", {}, std::nullopt});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Cannot read fd 3: Bad file descriptor"), std::string::npos) << result.err;
}

// ---------------------------------------------------------------------------------------------
// A method names encryption, and encryption needs a password.

TEST(MethodOption, WithoutAPasswordOptionIsAUsageError) {
    for (const std::string command : {"encode", "decode"}) {
        for (const std::string method : {"aes128", "aes256", "blowfish384"}) {
            const ToolResult result =
                RunTool(ToolRun{{command, "-a", "hex", "-m", method}, "616263", {}, std::nullopt});
            EXPECT_EQ(result.exitStatus, 2) << command << " " << method;
            EXPECT_EQ(result.out, "");
            EXPECT_NE(result.err.find("--method needs a password option"), std::string::npos) << result.err;
        }
    }
    const ToolResult swedish =
        RunTool(ToolRun{{"--swedish", "encode", "--method", "aes128"}, "abc", {}, std::nullopt});
    EXPECT_EQ(swedish.exitStatus, 2);
    EXPECT_NE(swedish.err.find("--method kräver en lösenordsflagga"), std::string::npos) << swedish.err;
}

// ---------------------------------------------------------------------------------------------
// The Blowfish methods: still written and read, but never without a word about what they are.

TEST(BlowfishWarning, EveryBlowfishEncryptionWarnsAndNothingElseDoes) {
    // Strong enough for no weak-password warning of its own.
    const std::string password = "hV7qPz3nW8yT";
    for (const auto& method : kMethods) {
        const ToolResult encoded = RunWithPassword({"encode", "-m", method.name}, password, "text");
        ASSERT_EQ(encoded.exitStatus, 0) << method.name << ": " << encoded.err;
        EXPECT_EQ(encoded.err, method.aes ? "" : kBlowfishWarning + "\n") << method.name;
        const ToolResult decoded = RunWithPassword({"decode", "-m", method.name}, password, encoded.out);
        ASSERT_EQ(decoded.exitStatus, 0) << method.name;
        EXPECT_EQ(decoded.out, "text");
        EXPECT_EQ(decoded.err, "") << "reading an old code stays silent";
    }
    const ToolResult plain = RunPlain({"encode", "-m", "blowfish384"}, "text");
    EXPECT_EQ(plain.exitStatus, 2) << "a method without a password is a usage error";
    EXPECT_EQ(plain.err.find(kBlowfishWarning), std::string::npos) << plain.err;
    const ToolResult swedish =
        RunWithPassword({"encode", "--swedish", "-m", "blowfish128"}, password, "text");
    EXPECT_EQ(swedish.err,
              "Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten.\n");
}

// ---------------------------------------------------------------------------------------------
// The prompt.

TEST(Prompt, TwoLinesPastedAtOnceAnswerBothQuestions) {
    const auto result =
        RunToolOnTerminal({"encode", "-a", "hex", "-m", "aes128", "-p"}, "x", {"sesam\nsesam"});
    ASSERT_EQ(result.exitStatus, 0) << result.terminal;
    EXPECT_EQ(WindowDecryptsAes128("sesam", result.out), "x");
}

TEST(Prompt, PasswordsBeyondTheTerminalsLineLimitAreTakenWhole) {
    // The terminal's own line editing keeps 4095 characters of a line; the tool takes 8192.
    for (const std::size_t length :
         {std::size_t{4095}, std::size_t{4096}, std::size_t{6000}, std::size_t{8192}}) {
        std::string password;
        for (std::size_t i = 0; i < length; ++i) {
            password.push_back(static_cast<char>('a' + i % 26));
        }
        const auto result =
            RunToolOnTerminal({"encode", "-a", "hex", "-m", "aes128", "-p"}, "x", {password, password});
        ASSERT_EQ(result.exitStatus, 0) << length << ": " << result.terminal.substr(0, 300);
        EXPECT_EQ(WindowDecryptsAes128(password, result.out), "x") << length << " characters";
    }
    const std::string tooLong(8193, 'k');
    const auto refused = RunToolOnTerminal({"decode", "-p"}, "GHGH", {tooLong});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.terminal.find("The password is longer than 8192 characters."), std::string::npos)
        << refused.terminal.substr(0, 300);
}

TEST(Prompt, EraseKeysEditWhatWasTyped) {
    // DEL and Ctrl-H take back a character (all of its UTF-8 bytes), Ctrl-U the whole line,
    // Ctrl-W a word.
    const std::vector<std::pair<std::string, std::string>> cases{{"sesan\x7Fm", "sesam"},
                                                                 {"sesan\bm", "sesam"},
                                                                 {"wrong\x15sesam", "sesam"},
                                                                 {"s\xC3\xA4\x7F"
                                                                  "esam",
                                                                  "sesam"},
                                                                 {"ses am\x17"
                                                                  "am",
                                                                  "ses am"}};
    for (const auto& [typed, meant] : cases) {
        const auto result =
            RunToolOnTerminal({"encode", "-a", "hex", "-m", "aes128", "-p"}, "x", {typed, meant});
        ASSERT_EQ(result.exitStatus, 0) << ::testing::PrintToString(typed) << ": " << result.terminal;
        EXPECT_EQ(WindowDecryptsAes128(meant, result.out), "x") << ::testing::PrintToString(typed);
    }
}

TEST(Prompt, TheBlowfishWarningComesBeforeTheQuestion) {
    const auto result = RunToolAnswering({"encode", "-m", "blowfish128", "-p"}, "x",
                                         {{"Password: ", "pw"}, {"Password again: ", "pw"}});
    ASSERT_EQ(result.exitStatus, 0) << result.terminal;
    const auto warning = result.terminal.find(kBlowfishWarning);
    ASSERT_NE(warning, std::string::npos) << result.terminal;
    EXPECT_LT(warning, result.terminal.find("Password: ")) << result.terminal;
    EXPECT_EQ(result.terminal.find(kBlowfishWarning, warning + 1), std::string::npos)
        << "once: " << result.terminal;
}

TEST(Prompt, EchoGoesOffAgainWhenTheToolIsContinued) {
    const auto result = StopAndContinueAtPrompt({"encode", "-a", "hex", "-m", "aes128", "-p"}, "x",
                                                {"hidden-one", "hidden-one"});
    EXPECT_TRUE(result.promptedAgain) << "the prompt is shown again after the continue: " << result.terminal;
    EXPECT_TRUE(result.echoOffAfterwards);
    EXPECT_EQ(result.terminal.find("hidden-one"), std::string::npos) << "echoed: " << result.terminal;
    ASSERT_EQ(result.exitStatus, 0) << result.terminal;
    EXPECT_EQ(WindowDecryptsAes128("hidden-one", result.out), "x");
}

// ---------------------------------------------------------------------------------------------
// Keys typed at the wrong moment: before the prompt, before a stop, after the answers.

void Type(int master, std::string_view keys) {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

// Reads what the terminal shows until text appears after from; false when it has not within 20
// seconds of silence, or the terminal has ended.
bool AwaitShown(int master, std::string& shown, std::size_t from, std::string_view text) {
    while (shown.find(text, from) == std::string::npos) {
        pollfd poll{master, POLLIN, 0};
        char buffer[4096];
        if (::poll(&poll, 1, 20000) <= 0) {
            return false;
        }
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::string ReadToEnd(int fd) {
    std::string all;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        all.append(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    return all;
}

// Whether a process sleeps, as in an open that waits.
bool Asleep(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'S';
}

// How often the process has gone to sleep of its own accord (as in a read that waits).
long VoluntarySwitches(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("voluntary_ctxt_switches:")) {
            return std::stol(line.substr(line.find(':') + 1));
        }
    }
    return -1;
}

LaunchPlan PromptPlan(std::vector<std::string> arguments) {
    LaunchPlan plan;
    plan.arguments = std::move(arguments);
    plan.terminal = true;
    plan.error.kind = Stream::Kind::Terminal;
    return plan;
}

const std::vector<std::string> kEncodeAsking{"encode", "-a", "hex", "-m", "aes128", "-p"};

// Ctrl-Z at the prompt: the tool really stops, and while it is stopped the terminal echoes, as the
// shell the user comes back to needs it. After fg the question is asked anew with echo off, and
// what was typed before the stop is no part of the answer.
TEST(Prompt, CtrlZLeavesTheTerminalEchoingWhileStoppedAndDropsWhatWasTyped) {
    LaunchPlan plan = PromptPlan(kEncodeAsking);
    plan.jobControl = true;
    const Launched tool = Launch(plan);
    Type(tool.input, "x");
    ::close(tool.input);
    std::string shown;
    ASSERT_TRUE(AwaitShown(tool.terminal, shown, 0, "Password: ")) << shown;
    termios settings{};
    ASSERT_EQ(::tcgetattr(tool.terminal, &settings), 0);
    // Typed, and taken by the tool: a Ctrl-Z in the same stroke would make the terminal itself
    // throw the keys away. The tool has taken them once it has woken for them and sleeps again
    // with nothing left to read.
    const int shell = ::open(::ptsname(tool.terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(shell, 0);
    const long sleeps = VoluntarySwitches(tool.tool);
    Type(tool.terminal, "before-the-stop");
    int pending = -1;
    bool taken = false;
    for (int wait = 0; wait < 20000 && !taken; ++wait) {
        ::usleep(1000);
        taken = VoluntarySwitches(tool.tool) > sleeps && Asleep(tool.tool) &&
                ::ioctl(shell, FIONREAD, &pending) == 0 && pending == 0;
    }
    ::close(shell);
    ASSERT_TRUE(taken) << "the tool did not read the keys";
    Type(tool.terminal, std::string(1, static_cast<char>(settings.c_cc[VSUSP])));
    pollfd stopped{tool.stops, POLLIN, 0};
    char stop = 0;
    ASSERT_EQ(::poll(&stopped, 1, 20000), 1) << "the tool did not stop: " << shown;
    ASSERT_EQ(::read(tool.stops, &stop, 1), 1);
    ASSERT_EQ(::tcgetattr(tool.terminal, &settings), 0);
    EXPECT_NE(settings.c_lflag & ECHO, 0u) << "the terminal does not echo while the tool is stopped";
    EXPECT_NE(settings.c_lflag & ICANON, 0u);

    const std::size_t beforeContinue = shown.size();
    ASSERT_EQ(::kill(tool.tool, SIGCONT), 0);
    ASSERT_TRUE(AwaitShown(tool.terminal, shown, beforeContinue, "Password: ")) << shown;
    ASSERT_EQ(::tcgetattr(tool.terminal, &settings), 0);
    EXPECT_EQ(settings.c_lflag & ECHO, 0u) << "echo is off again";
    Type(tool.terminal, "after\n");
    ASSERT_TRUE(AwaitShown(tool.terminal, shown, beforeContinue, "Password again: ")) << shown;
    Type(tool.terminal, "after\n");
    const std::string code = ReadToEnd(tool.output);
    ::close(tool.stops);
    EXPECT_EQ(WaitForExit(tool.pid), 0) << shown;
    ::close(tool.terminal);
    EXPECT_EQ(WindowDecryptsAes128("after", code), "x");
}

// Keys typed while the tool is still busy before its prompt (here: waiting for the writer of a
// named pipe it reads) were meant for something else, and are no part of the password.
TEST(Prompt, KeysTypedBeforeThePromptAreNoPartOfThePassword) {
    ScratchDirectory scratch;
    const std::string pipe = scratch.PathOf("text");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<std::string> arguments = kEncodeAsking;
    arguments.insert(arguments.end(), {"-i", pipe});
    const Launched tool = Launch(PromptPlan(arguments));
    ::close(tool.input);
    for (int wait = 0; wait < 20000 && !Asleep(tool.pid); ++wait) {
        ::usleep(1000);
    }
    std::string shown;
    Type(tool.terminal, "early");
    // Echoed by the terminal itself: the keys are in its queue before the tool asks.
    ASSERT_TRUE(AwaitShown(tool.terminal, shown, 0, "early")) << shown;
    {
        std::ofstream writer(pipe, std::ios::binary);
        writer << "x";
    }
    ASSERT_TRUE(AwaitShown(tool.terminal, shown, 0, "Password: ")) << shown;
    Type(tool.terminal, "pw\n");
    ASSERT_TRUE(AwaitShown(tool.terminal, shown, 0, "Password again: ")) << shown;
    Type(tool.terminal, "pw\n");
    const std::string code = ReadToEnd(tool.output);
    EXPECT_EQ(WaitForExit(tool.pid), 0) << shown;
    ::close(tool.terminal);
    EXPECT_EQ(WindowDecryptsAes128("pw", code), "x");
}

// Pasted with the two answers, a line meant for nothing must not become the shell's next
// command once the tool is done.
TEST(Prompt, ALinePastedAfterTheAnswersNeverReachesTheShell) {
    const Launched tool = Launch(PromptPlan(kEncodeAsking));
    Type(tool.input, "x");
    ::close(tool.input);
    // The terminal as the shell holds it, to look at what the tool leaves in its queue.
    const int shell = ::open(::ptsname(tool.terminal), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(shell, 0);
    std::string shown;
    ASSERT_TRUE(AwaitShown(tool.terminal, shown, 0, "Password: ")) << shown;
    Type(tool.terminal, "pw\npw\nrm -rf something\n");
    const std::string code = ReadToEnd(tool.output);
    EXPECT_EQ(WaitForExit(tool.pid), 0) << shown;
    int pending = -1;
    EXPECT_EQ(::ioctl(shell, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 0) << "the pasted line waits for the shell";
    char byte = 0;
    EXPECT_EQ(::read(shell, &byte, 1), -1);
    ::close(shell);
    ::close(tool.terminal);
    EXPECT_EQ(WindowDecryptsAes128("pw", code), "x");
}

// ---------------------------------------------------------------------------------------------
// Signals the tool was started deaf to, and a terminal left as it was found.

TEST(Signals, IgnoredAtStartStayIgnored) {
    for (const int signalNumber : {SIGHUP, SIGINT, SIGQUIT}) {
        StartOptions options;
        options.ignoredSignals = {signalNumber};
        const RunningTool tool = StartTool({"encode", "-a", "hex"}, options);
        ASSERT_EQ(::write(tool.input, "x", 1), 1);
        ::usleep(100000);
        ::kill(tool.pid, signalNumber);
        ::usleep(100000);
        EXPECT_EQ(FinishTool(tool), 0) << "signal " << signalNumber;
    }
}

TEST(Signals, AnInterruptedPromptGivesTheTerminalItsEchoBack) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        const auto result = InterruptPrompt({"encode", "-p"}, signalNumber);
        EXPECT_TRUE(result.prompted);
        EXPECT_EQ(result.signalNumber, signalNumber);
        EXPECT_TRUE(result.echoOn) << "signal " << signalNumber;
    }
}

// ---------------------------------------------------------------------------------------------
// The password and its key leak nowhere: no core dump, and no copy in memory while the tool
// runs.

TEST(Secrets, CoreDumpsAreOffBeforeAPasswordIsRead) {
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    if (::geteuid() != 0 && core.rlim_max < (1 << 20)) {
        GTEST_SKIP() << "core dumps cannot be allowed for the tool here (hard limit " << core.rlim_max << ")";
    }
    if (::geteuid() == 0 && (!Nobody() || !ToolFor(*Nobody()))) {
        GTEST_SKIP() << "root sees a tool's dump setting only in one that runs as another user, and "
                        "the user nobody cannot run the built tool, nor a copy of it in /tmp";
    }
    for (const std::string command : {"encode", "decode"}) {
        const auto seen = LookAtToolReadingPassword({command, "-a", "hex", "--password-fd", "3"}, "", "pw");
        ASSERT_TRUE(seen.reached) << command << ": never seen reading descriptor 3";
        EXPECT_TRUE(seen.coreLimitZero) << command;
        EXPECT_TRUE(seen.notDumpable) << command;
        EXPECT_EQ(seen.exitStatus, 0) << command;
    }
}

// How often bytes occur in the writable memory of a process, read from outside as a debugger
// reads it; nullopt when that memory cannot be read.
std::optional<int> CopiesInMemoryOf(pid_t pid, std::string_view bytes) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const int memory = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (!maps || memory < 0) {
        return std::nullopt;
    }
    int copies = 0;
    bool readSome = false;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions;
        fields >> range >> permissions;
        if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w') {
            continue;
        }
        const std::size_t dash = range.find('-');
        const auto start = std::stoull(range.substr(0, dash), nullptr, 16);
        const auto end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (end - start > (std::uint64_t{1} << 30)) {
            continue;  // reserved, not used: a program's own data is far smaller
        }
        std::string region(end - start, '\0');
        const ssize_t got = ::pread(memory, region.data(), region.size(), static_cast<off_t>(start));
        if (got <= 0) {
            continue;
        }
        readSome = true;
        region.resize(static_cast<std::size_t>(got));
        for (auto at = region.find(bytes); at != std::string::npos; at = region.find(bytes, at + 1)) {
            ++copies;
        }
    }
    ::close(memory);
    return readSome ? std::optional<int>(copies) : std::nullopt;
}

// The tool makes the key as soon as it has the password and keeps no copy of the password while
// it goes on, even while the output it opens waits for a reader for as long as the user likes.
TEST(Secrets, NoCopyOfThePasswordWhileTheOutputWaitsForAReader) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the memory of a tool that has made itself undumpable is for root to read";
    }
    ScratchDirectory scratch;
    // Spelled in pieces, so that this test's own memory holds it whole only where it is built.
    const std::string password = std::string("Zq7-unlikely-") + "password-Xw9";
    const std::string file = scratch.Write("password.txt", password + "\n");
    const std::string pipe = scratch.PathOf("out");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    LaunchPlan plan;
    plan.arguments = {"encode", "-a", "hex", "-m", "aes128", "--password-file", file, "-o", pipe};
    const Launched tool = Launch(plan);
    Type(tool.input, "x");
    ::close(tool.input);
    // Seen waiting in the open of the named pipe (openat is system call 257).
    bool waiting = false;
    for (int wait = 0; wait < 20000 && !waiting; ++wait) {
        std::ifstream call("/proc/" + std::to_string(tool.pid) + "/syscall");
        std::string number;
        call >> number;
        waiting = number == "257" && Asleep(tool.pid);
        if (!waiting) {
            ::usleep(1000);
        }
    }
    ASSERT_TRUE(waiting) << "the tool was not seen waiting for the reader";
    std::ifstream maps("/proc/" + std::to_string(tool.pid) + "/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    const bool sanitized = mapped.find("libasan") != std::string::npos;
    const std::optional<int> copies = sanitized ? std::nullopt : CopiesInMemoryOf(tool.pid, password);
    std::ifstream reader(pipe, std::ios::binary);
    const std::string code{std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()};
    ::close(tool.output);
    ::close(tool.error);
    EXPECT_EQ(WaitForExit(tool.pid), 0);
    if (sanitized) {
        GTEST_SKIP() << "a sanitizer build maps shadow memory far too large to search";
    }
    ASSERT_TRUE(copies.has_value()) << "the tool's memory could not be read";
    EXPECT_EQ(*copies, 0) << "copies of the password in the tool's memory";
    EXPECT_EQ(WindowDecryptsAes128(password, code), "x");
}

// Whether every thread of the process sleeps.
bool AllThreadsAsleep(pid_t pid) {
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        if (!Asleep(static_cast<pid_t>(std::stol(task.path().filename().string())))) {
            return false;
        }
    }
    return true;
}

// Once the envelope has made its key schedule, the key itself goes: while the tool waits for more
// of its input, the derived key is nowhere in its memory but where the cipher's schedule holds it
// (an AES encryption schedule starts with the key; Blowfish's holds only what it made of it).
TEST(Secrets, OnlyTheCiphersScheduleHoldsTheKeyWhileTheToolRuns) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the memory of a tool that has made itself undumpable is for root to read";
    }
    struct Case {
        const char* command;
        const char* method;
        int expectedCopies;
    };
    ScratchDirectory scratch;
    const std::string password = "correct horse";
    const std::string file = scratch.Write("password.txt", password + "\n");
    const std::vector<std::uint8_t> key = CoreKey(32, password);
    const std::string keyBytes(key.begin(), key.end());
    for (const Case c :
         {Case{"encode", "blowfish256", 0}, Case{"decode", "blowfish256", 0}, Case{"encode", "aes256", 1}}) {
        LaunchPlan plan;
        plan.arguments = {c.command, "-m", c.method, "--password-file", file};
        plan.output.kind = plan.error.kind = Stream::Kind::Null;
        const Launched tool = Launch(plan);
        Type(tool.input, std::string(4096, 'G'));
        bool idle = false;
        for (int wait = 0; wait < 20000 && !idle; ++wait) {
            int pending = -1;
            idle = ::ioctl(tool.input, FIONREAD, &pending) == 0 && pending == 0 && AllThreadsAsleep(tool.pid);
            if (!idle) {
                ::usleep(1000);
            }
        }
        std::ifstream maps("/proc/" + std::to_string(tool.pid) + "/maps");
        const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
        const bool sanitized = mapped.find("libasan") != std::string::npos;
        const std::optional<int> copies = sanitized ? std::nullopt : CopiesInMemoryOf(tool.pid, keyBytes);
        ::close(tool.input);
        WaitForExit(tool.pid);
        if (sanitized) {
            GTEST_SKIP() << "a sanitizer build maps shadow memory far too large to search";
        }
        ASSERT_TRUE(idle) << c.command << " " << c.method << ": the tool was not seen waiting for input";
        ASSERT_TRUE(copies.has_value()) << "the tool's memory could not be read";
        EXPECT_EQ(*copies, c.expectedCopies) << c.command << " " << c.method;
    }
}

}  // namespace
