#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/interrupt_cleanup.h"
#include "cli/messages.h"
#include "cli/passphrase_command.h"
#include "codec/alphabet_choices.h"
#include "messages/interface_language.h"
#include "strength/passphrase.h"
#include "system/descriptor.h"

namespace {

using veilscript::cli::Command;
using veilscript::cli::CommandOptions;
using veilscript::cli::Method;

constexpr std::string_view kCommands[] = {"encode", "decode", "qr", "passphrase"};
// These must match the flags that main adds to the top-level parser. One missing here would be
// reported as unknown before CLI11 ever sees it.
constexpr std::string_view kTopLevelFlags[] = {"--swedish", "--english", "--help", "-h", "--version"};

// --swedish and --english become the window's /SWEDISH and /ENGLISH, so the window's rule (the
// first of them wins, else the locale) decides. Done before parsing, so that every message of the
// run, usage errors included, is in the same language.
void ChooseInterfaceLanguage(int argc, char** argv) {
    // The whole line is looked through, not just the words before the command, since both flags
    // are accepted in either place. Order is kept, so "encode --english --swedish" hands over
    // /ENGLISH first.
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

// The first word that is not one of the top-level flags, if it is not a command either, as a
// usage message. CLI11 would call it a missing subcommand, which leaves a user who mistyped a
// command or an option none the wiser.
std::optional<std::string> UnknownBeforeCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (std::find(std::begin(kTopLevelFlags), std::end(kTopLevelFlags), argument) !=
            std::end(kTopLevelFlags)) {
            continue;
        }
        if (std::find(std::begin(kCommands), std::end(kCommands), argument) != std::end(kCommands)) {
            return std::nullopt;
        }
        if (argument.starts_with('-')) {
            return veilscript::cli::UnknownOptionMessage(std::string(argument));
        }
        return veilscript::cli::UnknownCommandMessage(std::string(argument));
    }
    return std::nullopt;
}

// CLI11's help without its notes on which options exclude which (the tool's own usage message
// says so when it matters), and with its headings in the message language.
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() {
        using veilscript::MessageId;
        using veilscript::UserText;
        label("Usage", UserText(MessageId::HelpUsageHeading));
        label("OPTIONS", UserText(MessageId::HelpOptionsHeading));
        label("SUBCOMMAND", UserText(MessageId::HelpCommandHeading));
        column_width(28);
    }
    std::string make_option_opts(const CLI::Option* option) const override {
        const std::string& text = option->get_option_text();
        return text.empty() ? std::string() : " " + text;
    }
};

std::string Lowered(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which the
    // bytes of "ö" in UTF-8 would be where char is signed. The text is a copy, so error messages
    // still quote the word as typed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only a plain decimal number names a descriptor: "010" is ten, not eight, and "3x" is nothing.
std::optional<int> DescriptorNumber(const std::string& text) {
    int number = -1;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), number, 10);
    // std::from_chars would read "-3" as minus three, so the digits are tested separately. A
    // number too large for int, such as 99999999999, passes this test but comes back with a
    // problem set.
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    if (!digitsOnly || problem != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

using veilscript::MessageId;
using veilscript::UserText;

void AddLanguageFlags(CLI::App& app) {
    app.add_flag("--swedish")->description(UserText(MessageId::HelpSwedish));
    app.add_flag("--english")->description(UserText(MessageId::HelpEnglish));
}

// Every option that takes a value may be given once. CLI11 is told to keep the last so that it
// parses on, and the count decides afterwards.
CLI::Option* TakenOnce(CLI::Option* option) {
    // Given "-i a -i b", the parse goes through with b and a count of 2, which RepeatedOption then
    // reports.
    return option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// An option that names one of a table's entries, in any case; any other name is refused with the
// tool's own message.
template <typename Value, typename Chosen>
void AddNamedOption(CLI::App& command, const std::string& names, const std::map<std::string, Value>& table,
                    Chosen chosen, std::string (*refusal)(const std::string&), MessageId help,
                    MessageId value) {
    TakenOnce(command.add_option_function<std::string>(
                  names, [&table, chosen](const std::string& name) { chosen(table.at(Lowered(name))); },
                  UserText(help)))
        ->check(CLI::Validator(
            [&table, refusal](std::string& name) {
                return table.contains(Lowered(name)) ? std::string() : refusal(name);
            },
            "", names.substr(names.rfind('-') + 1)))
        ->option_text(UserText(value));
}

void AddAlphabetOption(CLI::App& command, CommandOptions& options) {
    static const std::map<std::string, int> kAlphabets = [] {
        std::map<std::string, int> names;
        for (std::size_t item = 0; item < veilscript::kAlphabetChoices.size(); ++item)
            names.emplace(veilscript::kAlphabetChoices[item].commandName, static_cast<int>(item));
        return names;
    }();
    AddNamedOption(
        command, "-a,--alphabet", kAlphabets, [&options](int item) { options.alphabetItem = item; },
        veilscript::cli::NotAnAlphabetMessage, MessageId::HelpAlphabet, MessageId::HelpAlphabetValue);
}

void AddMethodOption(CLI::App& command, CommandOptions& options, MessageId help = MessageId::HelpMethod) {
    static const std::map<std::string, Method> kMethods = [] {
        std::map<std::string, Method> names;
        for (std::size_t item = 0; item < veilscript::kCipherMethods.size(); ++item)
            names.emplace(veilscript::kCipherMethods[item].commandName, static_cast<Method>(item));
        return names;
    }();
    AddNamedOption(
        command, "-m,--method", kMethods,
        [&options](Method method) {
            options.method = method;
            options.methodGiven = true;
        },
        veilscript::cli::NotAMethodMessage, help, MessageId::HelpMethodValue);
}

void AddPasswordOptions(CLI::App& command, CommandOptions& options, Command which) {
    auto* file = TakenOnce(command.add_option_function<std::string>(
        "--password-file", [&options](const std::string& path) { options.passwordFile = path; },
        UserText(MessageId::HelpPasswordFile)));
    auto* fd = TakenOnce(command.add_option_function<std::string>(
        "--password-fd",
        [&options](const std::string& number) { options.passwordFd = DescriptorNumber(number); },
        UserText(MessageId::HelpPasswordFd)));
    file->option_text(UserText(MessageId::HelpPathValue));
    fd->check(CLI::Validator(
                  [](std::string& number) {
                      return DescriptorNumber(number) ? std::string()
                                                      : veilscript::cli::NotADescriptorMessage(number);
                  },
                  "", "descriptor"))
        ->option_text("N");
    auto* ask = command.add_flag("-p,--ask-password", options.askPassword,
                                 which == Command::Encode ? UserText(MessageId::HelpAskPasswordTwice)
                                                          : UserText(MessageId::HelpAskPassword));
    file->excludes(fd)->excludes(ask);
    fd->excludes(ask);
}

// The QR code of a code needs no password and no method: it holds the code as it stands.
void AddCommandOptions(CLI::App& command, CommandOptions& options, Command which) {
    const bool qr = which == Command::Qr;
    command.callback([&options, which] { options.command = which; });
    // A command's help flag is made with the command, before the group is handed down.
    command.get_help_ptr()->group(UserText(MessageId::HelpOptionsGroup));
    AddAlphabetOption(command, options);
    if (!qr) {
        AddMethodOption(command, options);
        AddPasswordOptions(command, options, which);
        command.add_flag("--bytes", options.bytes, UserText(MessageId::HelpBytes));
    }
    TakenOnce(command.add_option("-i,--input", options.input,
                                 UserText(qr ? MessageId::HelpQrInput : MessageId::HelpInput)))
        ->option_text(UserText(MessageId::HelpPathValue));
    TakenOnce(command.add_option("-o,--output", options.output,
                                 UserText(qr ? MessageId::HelpQrOutput : MessageId::HelpOutput)))
        ->option_text(UserText(MessageId::HelpPathValue));
    AddLanguageFlags(command);
}

// The first option of the command given more than once, if any.
std::optional<std::string> RepeatedOption(const CLI::App& command) {
    for (const CLI::Option* option : command.get_options()) {
        // Flags expect no value and are passed over; only options that need one are held to a
        // single use.
        if (option->get_expected_min() > 0 && option->count() > 1) {
            return option->get_name();
        }
    }
    return std::nullopt;
}

// What the parse left for the tool itself to judge; a usage message, or nothing.
std::optional<std::string> CheckParsedCommand(const CLI::App& app, const CommandOptions& options) {
    for (const CLI::App* command : app.get_subcommands()) {
        if (const auto repeated = RepeatedOption(*command)) {
            return veilscript::cli::RepeatedOptionMessage(*repeated);
        }
    }
    // Whoever names a method asked for encryption; without a password there would be none.
    if (options.methodGiven && !options.passwordFile && !options.passwordFd && !options.askPassword) {
        return UserText(MessageId::MethodNeedsPassword);
    }
    return std::nullopt;
}

// Sorts CLI11's error by its class, so that UsageErrorMessage can word it in the chosen language.
// These classes are siblings under ParseError, so the order of the tests is free.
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
        // No option is marked as required, so this error can only come from require_subcommand.
        return UsageProblem::MissingCommand;
    }
    return UsageProblem::Other;
}

// Help and version, written and checked as any result: a full disk or a closed pipe is a failure.
int WriteHelpOrVersion(CLI::App& app, const CLI::Success& success) {
    std::ostringstream text;
    const int status = app.exit(success, text, std::cerr);
    const int error = veilscript::cli::WasClosedAtStart(STDOUT_FILENO)  ? EBADF
                      : veilscript::WriteAll(STDOUT_FILENO, text.str()) ? 0
                                                                        : errno;
    if (error != 0) {
        std::cerr << veilscript::cli::CannotWriteMessage(veilscript::cli::OutputName("-"), error) << '\n';
        return veilscript::cli::kExitBadInput;
    }
    return status;
}

int ReportUsageError(const std::string& message) {
    std::cerr << message << '\n' << UserText(MessageId::HelpHint) << '\n';
    return veilscript::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    veilscript::cli::ReserveStandardDescriptors();
    ChooseInterfaceLanguage(argc, argv);

    CLI::App app{UserText(MessageId::HelpDescription), "veilscript-cli"};
    // Before the commands are added: they take their help flag, headings and group from here.
    app.formatter(std::make_shared<HelpFormatter>());
    app.option_defaults()->group(UserText(MessageId::HelpOptionsGroup));
    app.set_help_flag("-h,--help", UserText(MessageId::HelpHelp));
    app.require_subcommand(1);
    app.set_version_flag("--version", "veilscript-cli " VEILSCRIPT_VERSION, UserText(MessageId::HelpVersion));
    app.footer(UserText(MessageId::HelpFooter));
    AddLanguageFlags(app);

    CommandOptions options;
    const std::string commandGroup = UserText(MessageId::HelpCommandsGroup);
    AddCommandOptions(*app.add_subcommand("encode", UserText(MessageId::HelpEncode))->group(commandGroup),
                      options, Command::Encode);
    AddCommandOptions(*app.add_subcommand("decode", UserText(MessageId::HelpDecode))->group(commandGroup),
                      options, Command::Decode);
    // The QR code has no password and no decryption to fail: the footer on those is not its.
    AddCommandOptions(*app.add_subcommand("qr", UserText(MessageId::HelpQr))
                           ->group(commandGroup)
                           ->footer(UserText(MessageId::HelpQrFooter)),
                      options, Command::Qr);

    // A passphrase to choose: its words and the method whose cost per guess its strength is told in.
    int passphraseWords = veilscript::kDefaultPassphraseWords;
    CLI::App* passphrase =
        app.add_subcommand("passphrase", UserText(MessageId::HelpPassphrase))->group(commandGroup);
    passphrase->get_help_ptr()->group(UserText(MessageId::HelpOptionsGroup));
    TakenOnce(passphrase->add_option("-w,--words", passphraseWords, UserText(MessageId::HelpWords)))
        ->option_text(UserText(MessageId::HelpWordsValue));
    AddMethodOption(*passphrase, options, MessageId::HelpPassphraseMethod);
    AddLanguageFlags(*passphrase);

    if (const auto unknown = UnknownBeforeCommand(argc, argv)) {
        return ReportUsageError(*unknown);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& success) {
        return WriteHelpOrVersion(app, success);
    } catch (const CLI::ParseError& error) {
        return ReportUsageError(veilscript::cli::UsageErrorMessage(ProblemOf(error), error.what()));
    }
    if (passphrase->parsed()) {
        if (const auto repeated = RepeatedOption(*passphrase)) {
            return ReportUsageError(veilscript::cli::RepeatedOptionMessage(*repeated));
        }
        if (passphraseWords < 1 || passphraseWords > veilscript::kMostPassphraseWords) {
            return ReportUsageError(
                UserText(MessageId::WordCountOutOfRange, {veilscript::kMostPassphraseWords}));
        }
        return veilscript::cli::RunPassphrase(passphraseWords, options.method);
    }
    if (const auto problem = CheckParsedCommand(app, options)) {
        return ReportUsageError(*problem);
    }
    veilscript::cli::InstallInterruptCleanup();
    try {
        return veilscript::cli::RunCommand(options);
    } catch (const std::bad_alloc&) {
        // In words, not as the library's name for it; the output target has removed what it made.
        std::cerr << UserText(MessageId::OutOfMemory) << '\n';
        return veilscript::cli::kExitBadInput;
    } catch (const std::exception& error) {
        // Out of threads: one line, and the output target has removed what it made.
        std::cerr << error.what() << '\n';
        return veilscript::cli::kExitBadInput;
    }
}
