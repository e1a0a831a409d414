// The built tool's password sources, the prompt on a terminal, and the Blowfish warning.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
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
    const ToolResult swedish = RunWithPassword({"encode", "--swedish", "-m", "blowfish128"}, password, "text");
    EXPECT_EQ(swedish.err, "Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten.\n");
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
        {longest, true}, {longest + "\n", true}, {longest + "\r\n", true},
        {std::string(4096, '\xC3') + std::string(4096, '\xA4'), false},  // not UTF-8, refused as that
        {longest + "k", false}, {longest + "k\n", false}, {std::string(100000, 'k'), false}};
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
    EXPECT_NE(tooLong.err.find("The password is longer than 8192 characters."), std::string::npos) << tooLong.err;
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
    const ToolResult fromFile = RunPlain({"encode", "-a", "hex", "-m", "aes128", "--password-fd", "0", "-i", text},
                                         "secret\n");
    ASSERT_EQ(fromFile.exitStatus, 0) << fromFile.err;
    EXPECT_EQ(CoreDecrypt(Method("aes128"), "secret", WithoutFinalLineFeed(fromFile.out), veilscript::kAlphabetHex),
              "abc");
}

TEST(PasswordRefusals, CharactersAboveLatin1AreNamedAsThePasswordsWithoutShowingThem) {
    const ToolResult result = RunWithPassword({"encode"}, "s\xE2\x82\xAC" "cret", "x");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, kNonAnsi + " The password has a character above U+00FF.\n");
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

}  // namespace
