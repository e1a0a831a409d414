#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt_cleanup.h"
#include "cli/messages.h"
#include "system/interface_language.h"

namespace {

using veilscript::cli::Command;
using veilscript::cli::CommandOptions;
using veilscript::cli::Method;

constexpr std::string_view kCommands[] = {"encode", "decode"};
constexpr std::string_view kTopLevelFlags[] = {"--swedish", "--english", "--help", "-h", "--version"};

// --swedish and --english become the window's /SWEDISH and /ENGLISH, so the window's rule (the
// first of them wins, else the locale) decides. Done before parsing, so that every message of the
// run, usage errors included, is in the same language.
void ChooseInterfaceLanguage(int argc, char** argv) {
    std::vector<std::string> windowArguments;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--swedish") {
            windowArguments.emplace_back("/SWEDISH");
        } else if (argument == "--english") {
            windowArguments.emplace_back("/ENGLISH");
        }
    }
    veilscript::SetInterfaceArguments(std::move(windowArguments));
}

// The first word that is not one of the top-level flags, if it is not a command either. CLI11
// would call it a missing subcommand, which leaves a user who mistyped one none the wiser.
std::optional<std::string> UnknownCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (std::find(std::begin(kTopLevelFlags), std::end(kTopLevelFlags), argument) != std::end(kTopLevelFlags)) {
            continue;
        }
        if (argument.starts_with('-') ||
            std::find(std::begin(kCommands), std::end(kCommands), argument) != std::end(kCommands)) {
            return std::nullopt;
        }
        return std::string(argument);
    }
    return std::nullopt;
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only a plain decimal number names a descriptor: "010" is ten, not eight, and "3x" is nothing.
std::optional<int> DescriptorNumber(const std::string& text) {
    int number = -1;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    if (!digitsOnly || problem != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

void AddLanguageFlags(CLI::App& app) {
    app.add_flag("--swedish")->description("Messages in Swedish");
    app.add_flag("--english")->description("Messages in English (default: the locale decides)");
}

void AddChoiceOptions(CLI::App& command, CommandOptions& options) {
    static const std::map<std::string, int> kAlphabets{{"hex", 0}, {"letters", 1}, {"symbols", 2}};
    static const std::map<std::string, Method> kMethods{{"aes128", Method::Aes128},
                                                        {"aes256", Method::Aes256},
                                                        {"blowfish128", Method::Blowfish128},
                                                        {"blowfish256", Method::Blowfish256},
                                                        {"blowfish384", Method::Blowfish384}};
    command
        .add_option_function<std::string>(
            "-a,--alphabet",
            [&options](const std::string& name) { options.alphabetItem = kAlphabets.at(Lowered(name)); },
            "hex, letters or symbols (default letters)")
        ->check(CLI::Validator(
            [](std::string& name) {
                return kAlphabets.contains(Lowered(name)) ? std::string() : veilscript::cli::NotAnAlphabetMessage(name);
            },
            "", "alphabet"))
        ->option_text("ALPHABET");
    command
        .add_option_function<std::string>(
            "-m,--method", [&options](const std::string& name) { options.method = kMethods.at(Lowered(name)); },
            "aes128, aes256, blowfish128, blowfish256 or blowfish384 (default aes256; the Blowfish "
            "methods only to read and write codes of older copies: their codes can be read without "
            "the password)")
        ->check(CLI::Validator(
            [](std::string& name) {
                return kMethods.contains(Lowered(name)) ? std::string() : veilscript::cli::NotAMethodMessage(name);
            },
            "", "method"))
        ->option_text("METHOD");
}

void AddPasswordOptions(CLI::App& command, CommandOptions& options, Command which) {
    auto* file = command.add_option_function<std::string>(
        "--password-file", [&options](const std::string& path) { options.passwordFile = path; },
        "Password = the file's text, one trailing line break removed");
    auto* fd = command.add_option_function<std::string>(
        "--password-fd", [&options](const std::string& number) { options.passwordFd = DescriptorNumber(number); },
        "Password read from this open file descriptor, likewise");
    file->option_text("PATH");
    fd->check(CLI::Validator(
                  [](std::string& number) {
                      return DescriptorNumber(number) ? std::string()
                                                      : veilscript::cli::NotADescriptorMessage(number);
                  },
                  "", "descriptor"))
        ->option_text("N");
    auto* ask = command.add_flag("-p,--ask-password", options.askPassword,
                                 which == Command::Encode ? "Ask for the password on the terminal, twice"
                                                          : "Ask for the password on the terminal");
    file->excludes(fd)->excludes(ask);
    fd->excludes(ask);
}

void AddCommandOptions(CLI::App& command, CommandOptions& options, Command which) {
    command.callback([&options, which] { options.command = which; });
    AddChoiceOptions(command, options);
    AddPasswordOptions(command, options, which);
    command.add_flag("--bytes", options.bytes, "Raw bytes in and out, no text conversion");
    command.add_option("-i,--input", options.input, "Input file (default standard input)")
        ->option_text("PATH");
    command.add_option("-o,--output", options.output, "Output file (default standard output)")
        ->option_text("PATH");
    AddLanguageFlags(command);
}

veilscript::cli::UsageProblem ProblemOf(const CLI::ParseError& error) {
    using veilscript::cli::UsageProblem;
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        return UsageProblem::UnexpectedArguments;
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr) {
        return UsageProblem::InvalidValue;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        return UsageProblem::MissingValue;
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
        return UsageProblem::Excluded;
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        return UsageProblem::MissingCommand;
    }
    return UsageProblem::Other;
}

// Help and version, written and checked as any result: a full disk or a closed pipe is a failure.
int WriteHelpOrVersion(CLI::App& app, const CLI::Success& success) {
    std::ostringstream text;
    const int status = app.exit(success, text, std::cerr);
    const std::string bytes = text.str();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 || veilscript::cli::WasClosedAtStart(STDOUT_FILENO)) {
            const int error = written < 0 ? errno : EBADF;
            std::cerr << veilscript::cli::CannotWriteMessage(veilscript::cli::OutputName("-"), error) << '\n';
            return veilscript::cli::kExitBadInput;
        }
        done += static_cast<std::size_t>(written);
    }
    return status;
}

int ReportUsageError(const std::string& message) {
    std::cerr << message << '\n' << veilscript::cli::HelpHint() << '\n';
    return veilscript::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    veilscript::cli::ReserveStandardDescriptors();
    ChooseInterfaceLanguage(argc, argv);

    CLI::App app{"Turns text into a printable code and back, optionally encrypted under a password.",
                 "veilscript-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "veilscript-cli " VEILSCRIPT_VERSION);
    app.footer(
        "Without a password option nothing is encrypted. Use AES: a code made with a Blowfish method "
        "can be read without the password. Exit status: 0 success, 1 bad input, 2 usage error, 3 a "
        "code that does not decrypt to a whole message.");
    AddLanguageFlags(app);

    CommandOptions options;
    AddCommandOptions(*app.add_subcommand("encode", "Text to code"), options, Command::Encode);
    AddCommandOptions(*app.add_subcommand("decode", "Code to text"), options, Command::Decode);

    if (const auto unknown = UnknownCommand(argc, argv)) {
        return ReportUsageError(veilscript::cli::UnknownCommandMessage(*unknown));
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return WriteHelpOrVersion(app, success);
    } catch (const CLI::ParseError& error) {
        return ReportUsageError(veilscript::cli::UsageErrorMessage(ProblemOf(error), error.what()));
    }
    veilscript::cli::InstallInterruptCleanup();
    try {
        return veilscript::cli::RunCommand(options);
    } catch (const std::exception& error) {
        // Out of memory or threads: one line, and the output target has removed what it made.
        std::cerr << error.what() << '\n';
        return veilscript::cli::kExitBadInput;
    }
}
