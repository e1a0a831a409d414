#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/output_target.h"
#include "system/interface_language.h"

namespace {

using veilscript::cli::Command;
using veilscript::cli::CommandOptions;
using veilscript::cli::Method;

// --swedish and --english become the window's /SWEDISH and /ENGLISH, so the window's rule (the
// first of them wins, else the locale) decides. Done before parsing, so that every message of the
// run, whatever stage reports it, is in the same language.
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

void AddLanguageFlags(CLI::App& app) {
    app.add_flag("--swedish")->description("Messages in Swedish");
    app.add_flag("--english")->description("Messages in English (default: the locale decides)");
}

void AddCommandOptions(CLI::App& command, CommandOptions& options, Command which) {
    static const std::map<std::string, int> kAlphabets{{"hex", 0}, {"letters", 1}, {"symbols", 2}};
    static const std::map<std::string, Method> kMethods{{"aes128", Method::Aes128},
                                                        {"aes256", Method::Aes256},
                                                        {"blowfish128", Method::Blowfish128},
                                                        {"blowfish256", Method::Blowfish256},
                                                        {"blowfish384", Method::Blowfish384}};
    command.callback([&options, which] { options.command = which; });
    command
        .add_option_function<std::string>(
            "-a,--alphabet",
            [&options](const std::string& name) { options.alphabetItem = kAlphabets.at(name); },
            "hex, letters or symbols (default letters)")
        ->transform(CLI::IsMember({"hex", "letters", "symbols"}, CLI::ignore_case))
        ->option_text("ALPHABET");
    command
        .add_option_function<std::string>(
            "-m,--method", [&options](const std::string& name) { options.method = kMethods.at(name); },
            "aes128, aes256, blowfish128, blowfish256 or blowfish384 (default aes256)")
        ->transform(CLI::IsMember({"aes128", "aes256", "blowfish128", "blowfish256", "blowfish384"},
                                  CLI::ignore_case))
        ->option_text("METHOD");
    auto* file = command.add_option_function<std::string>(
        "--password-file", [&options](const std::string& path) { options.passwordFile = path; },
        "Password = the file's text, one trailing line break removed");
    auto* fd = command.add_option_function<int>(
        "--password-fd", [&options](int descriptor) { options.passwordFd = descriptor; },
        "Password read from this open file descriptor, likewise");
    file->option_text("PATH");
    fd->check(CLI::NonNegativeNumber)->option_text("N");
    auto* ask = command.add_flag("-p,--ask-password", options.askPassword,
                                 which == Command::Encode ? "Ask for the password on the terminal, twice"
                                                          : "Ask for the password on the terminal");
    file->excludes(fd)->excludes(ask);
    fd->excludes(ask);
    command.add_flag("--bytes", options.bytes, "Raw bytes in and out, no text conversion");
    command.add_option("-i,--input", options.input, "Input file (default standard input)")
        ->option_text("PATH");
    command.add_option("-o,--output", options.output, "Output file (default standard output)")
        ->option_text("PATH");
    AddLanguageFlags(command);
}

}  // namespace

int main(int argc, char** argv) {
    ChooseInterfaceLanguage(argc, argv);

    CLI::App app{"Turns text into a printable code and back, optionally encrypted under a password.",
                 "veilscript-cli"};
    app.require_subcommand(1);
    app.footer(
        "Without a password option nothing is encrypted. Exit status: 0 success, 1 bad input, "
        "2 usage error, 3 a code that does not decrypt to a whole message.");
    AddLanguageFlags(app);

    CommandOptions options;
    AddCommandOptions(*app.add_subcommand("encode", "Text to code"), options, Command::Encode);
    AddCommandOptions(*app.add_subcommand("decode", "Code to text"), options, Command::Decode);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int status = app.exit(error);
        return status == 0 ? veilscript::cli::kExitSuccess : veilscript::cli::kExitUsage;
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
