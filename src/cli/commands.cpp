#include "cli/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cipher/cipher_method.h"
#include "cli/byte_streams.h"
#include "cli/interrupt_cleanup.h"
#include "cli/messages.h"
#include "cli/output_target.h"
#include "cli/passphrase_command.h"
#include "cli/password_source.h"
#include "cli/qr_command.h"
#include "codec/alphabet_choices.h"
#include "codec/text_codec.h"
#include "codec/text_place.h"
#include "codec/utf8_conversion.h"
#include "messages/interface_language.h"
#include "messages/refusal_messages.h"
#include "system/descriptor.h"

namespace veilscript::cli {

namespace {

// Below this a progress line would only flicker.
constexpr std::uint64_t kProgressThreshold = 64ull * 1024 * 1024;

constexpr std::string_view kEraseLine = "\r\033[K";

void Report(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Status(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

// A password as 8-bit text, or the exit status of a reported failure.
struct PasswordOutcome {
    std::optional<SecretBytes> password;
    int status = kExitSuccess;
};

PasswordOutcome Failed(const std::string& message, int status = kExitBadInput) {
    Report(message);
    return {std::nullopt, status};
}

// Text and password from one file, pipe or terminal would leave an empty text, or half of each.
PasswordOutcome RefuseSharedSource(int textFd) {
    return Failed(ReadSameFile(textFd, STDIN_FILENO) ? UserText(MessageId::PasswordSharesStandardInput)
                                                     : UserText(MessageId::PasswordSharesTextFile),
                  kExitUsage);
}

// The password as 8-bit text. Without a source there is none, which means no encryption, as in
// the window; but whoever gave a password option asked for encryption, and an empty password
// from it (an empty file, Enter at the prompt) is refused rather than quietly not used.
PasswordOutcome ObtainPassword(const CommandOptions& options, int textFd) {
    if (!options.passwordFile && !options.passwordFd && !options.askPassword) {
        return {};
    }
    KeepSecretsOutOfCoreDumps();
    PasswordRead read;
    if (options.passwordFile || options.passwordFd) {
        const std::string name =
            options.passwordFile ? *options.passwordFile : "fd " + std::to_string(*options.passwordFd);
        const Descriptor file(options.passwordFile ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC) : -1);
        if (options.passwordFile && !file.Valid()) {
            return Failed(CannotReadMessage(name, errno));
        }
        const int fd = options.passwordFile ? file.Get() : *options.passwordFd;
        if (ReadSameFile(fd, textFd)) {
            return RefuseSharedSource(textFd);
        }
        read = ReadPasswordDescriptor(fd);
        if (!read.text && !read.tooLong) {
            return Failed(CannotReadMessage(name, read.error));
        }
    } else {
        bool mismatch = false;
        const std::string repeat = UserText(MessageId::PasswordRepeatPrompt);
        read = AskPasswordOnTerminal(
            UserText(MessageId::PasswordPrompt),
            options.command == Command::Encode ? std::optional<std::string_view>(repeat) : std::nullopt,
            mismatch);
        if (!read.text && !read.tooLong) {
            return Failed(mismatch ? UserText(MessageId::PasswordMismatch) : NoTerminalMessage(read.error));
        }
    }
    if (read.tooLong) {
        return Failed(UserText(MessageId::PasswordTooLong, {kPasswordCharacterLimit}));
    }
    const SecretBytes& utf8 = *read.text;
    if (utf8.empty()) {
        return Failed(UserText(MessageId::EmptyPassword));
    }
    // Latin-1 never takes more bytes than the UTF-8 it comes from.
    SecretBytes latin1(utf8.size());
    Utf8ToAnsiConverter converter(false);
    std::size_t length = converter.Convert(utf8.View().data(), utf8.size(), latin1.data());
    length += converter.Finish(latin1.data() + length);
    latin1.SetSize(length);
    const TextProblem problem = converter.Problem();
    // The converter keeps the last character it decoded.
    ::explicit_bzero(static_cast<void*>(&converter), sizeof converter);
    if (problem == TextProblem::NonAnsi) {
        return Failed(veilscript::NonAnsiPasswordMessage());
    }
    if (problem == TextProblem::InvalidUtf8) {
        return Failed(UserText(MessageId::PasswordInvalidUtf8));
    }
    return {std::move(latin1), kExitSuccess};
}

TextPlace PlaceIn(bool bytes, const TextPosition::Place& place, std::uint64_t byteOffset) {
    TextPlace where;
    where.inBytes = bytes;
    where.line = place.line;
    where.column = place.column;
    where.byteOffset = byteOffset;
    return where;
}

// Feeds the envelope's reports to one line on the terminal.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() {
        if (drawn_) {
            Status(kEraseLine);
        }
    }

    ProgressCallback Callback() {
        if (!shown_) {
            return {};
        }
        return [this](int percent, ProgressDirection direction) {
            if (percent == lastPercent_) {
                return;
            }
            lastPercent_ = percent;
            drawn_ = true;
            Status(std::string(kEraseLine) +
                   veilscript::cli::ProgressLine(direction == ProgressDirection::Encrypting, percent));
        };
    }

private:
    bool shown_;
    bool drawn_ = false;
    int lastPercent_ = -1;
};

class CommandRun {
public:
    explicit CommandRun(const CommandOptions& options)
        : options_(options), alphabet_(AlphabetForItem(options.alphabetItem).value_or(kAlphabetLetters)) {}

    int Run() {
        // An empty name (an unset variable in a script) is refused before anything is read.
        if (options_.output.empty()) {
            Report(CannotWriteMessage(OutputName(options_.output), ENOENT));
            return kExitBadInput;
        }
        if (options_.command == Command::Qr) {
            if (const std::optional<std::string> refusal = RefusedQrOutputName(options_.output)) {
                Report(*refusal);
                return kExitUsage;
            }
        }
        // A password descriptor that is not open is found before the input is opened, which
        // might take its number and be read as the password.
        if (options_.passwordFd &&
            (WasClosedAtStart(*options_.passwordFd) || ::fcntl(*options_.passwordFd, F_GETFD) < 0)) {
            Report(CannotReadMessage("fd " + std::to_string(*options_.passwordFd), EBADF));
            return kExitBadInput;
        }
        // An unreadable input is reported before anyone is asked for a password.
        if (!input_.Open(options_.input)) {
            Report(CannotReadMessage(InputName(options_.input), input_.Error()));
            return kExitBadInput;
        }
        if (RefusesBytesToTerminal(options_.output == "-" ? STDOUT_FILENO : -1)) {
            return kExitUsage;
        }
        // Said before anyone types a password for it, so that there is still time to choose AES.
        if (options_.command == Command::Encode && UsesBlowfish(options_.method) && HasPasswordOption()) {
            Report(UserText(MessageId::BlowfishWarning));
        }
        PasswordOutcome password = ObtainPassword(options_, input_.Fd());
        if (password.status != kExitSuccess) {
            return password.status;
        }
        // A warning, never a refusal: the password is the user's to choose.
        if (options_.command == Command::Encode && password.password) {
            WarnOfWeakPassword(password.password->View(), options_.method);
        }
        // The key at once, and the password gone: opening the output may wait for as long as a
        // named pipe has no reader.
        if (password.password) {
            key_.emplace();
            MakeKey(password.password->View());
            password.password.reset();
        }
        int error = 0;
        if (!target_.Open(options_.output, error)) {
            Report(CannotWriteMessage(OutputName(options_.output), error));
            return kExitBadInput;
        }
        if (target_.WritesInto(input_.Fd())) {
            Report(UserText(MessageId::OutputIsInput));
            return kExitBadInput;
        }
        if (RefusesBytesToTerminal(target_.Fd())) {
            return kExitUsage;
        }
        toTerminal_ = ::isatty(target_.Fd()) == 1;
        // A QR code is drawn whole before the target is touched: a code it cannot hold changes
        // nothing.
        std::string picture;
        if (options_.command == Command::Qr) {
            if (const int status = DrawQr(picture); status != kExitSuccess) {
                return status;
            }
        }
        if (!target_.Start(error)) {
            Report(CannotWriteMessage(OutputName(options_.output), error));
            return kExitBadInput;
        }
        OutputWriter writer(target_.Fd());
        if (target_.SyncsAtCommit()) {
            writer.WriteBackEarly();
        }
        writer.TrackTail(target_.Tail());
        input_.EndWhenFailed(writer);
        int status = kExitSuccess;
        switch (options_.command) {
            case Command::Encode:
                status = Encode(writer);
                break;
            case Command::Decode:
                status = Decode(writer);
                break;
            case Command::Qr:
                writer.Write(picture.data(), picture.size());
                break;
        }
        if (status != kExitSuccess) {
            return status;
        }
        return Finish(writer);
    }

private:
    // Decoded bytes are anything at all, and a terminal takes some of them as commands.
    bool RefusesBytesToTerminal(int fd) const {
        if (options_.command != Command::Decode || !options_.bytes || fd < 0 || ::isatty(fd) != 1) {
            return false;
        }
        Report(UserText(MessageId::BytesToTerminal));
        Report(UserText(MessageId::HelpHint));
        return true;
    }

    bool HasPasswordOption() const {
        return options_.passwordFile || options_.passwordFd || options_.askPassword;
    }

    void MakeKey(std::string_view password) {
        const bool announce = StandardErrorIsTerminal();
        if (announce) {
            Status(UserText(MessageId::CreatingKey));
        }
        key_->Derive(options_.method, password);
        if (announce) {
            Status(kEraseLine);
        }
    }

    bool ShowProgress() const {
        const auto size = input_.RegularFileSize();
        return size && *size >= kProgressThreshold && StandardErrorIsTerminal();
    }

    // What the envelope's input reports as its size. Raw bytes of a regular file have an exact
    // one. Converted text and code text do not: blanks, line breaks and multi-byte characters
    // change it, and only a second pass would tell. The envelope uses the size to pace its
    // progress reports and nothing else, so for a progress line the file's size gives a close
    // enough figure.
    std::optional<std::uint64_t> EnvelopeInputSize() const {
        const auto fileSize = input_.RegularFileSize();
        if (options_.command == Command::Encode && options_.bytes) {
            return fileSize;
        }
        if (!ShowProgress()) {
            return std::nullopt;
        }
        return options_.command == Command::Encode ? *fileSize : *fileSize / 2;
    }

    // The data path, through the envelope when there is a key; whether the envelope was whole.
    EnvelopeStatus Stream(Producer& producer, Consumer& consumer) {
        if (!key_) {
            Pump(producer, consumer);
            return EnvelopeStatus::Complete;
        }
        ProgressLine progress(ShowProgress());
        // The envelope keeps the key schedule it needs; the key itself goes at once, not only when
        // the run has written, synced and renamed its result.
        if (options_.command == Command::Encode) {
            EnvelopeEncryptor encryptor =
                MethodEncryptor(options_.method, *key_, progress.Callback(), EnvelopeInputSize());
            key_.reset();
            Pump(producer, encryptor, consumer);
            return EnvelopeStatus::Complete;
        }
        EnvelopeDecryptor decryptor =
            MethodDecryptor(options_.method, *key_, progress.Callback(), EnvelopeInputSize());
        key_.reset();
        return Pump(producer, decryptor, consumer);
    }

    // A write or read that failed is what the run reports, before anything the data path found.
    std::optional<int> TransferFailure(OutputWriter& writer) {
        if (writer.Failed()) {
            return Finish(writer);
        }
        if (input_.Failed()) {
            Fail(CannotReadMessage(InputName(options_.input), input_.Error()));
            return kExitBadInput;
        }
        return std::nullopt;
    }

    int Encode(OutputWriter& writer) {
        SymbolConsumer symbols(writer, alphabet_);
        BackgroundConsumer consumer(symbols);
        TextProducer text(input_, true);
        Stream(options_.bytes ? static_cast<Producer&>(input_) : text, consumer);
        if (const std::optional<int> failure = TransferFailure(writer)) {
            return *failure;
        }
        switch (text.Converter().Problem()) {
            case TextProblem::NonAnsi:
                Fail(NonAnsiTextMessage(
                    text.Converter().ProblemCharacter(),
                    PlaceIn(false, text.RefusedPlace(), text.Converter().ProblemOffset())));
                return kExitBadInput;
            case TextProblem::InvalidUtf8:
                Fail(
                    InvalidUtf8Message(PlaceIn(false, text.RefusedPlace(), text.Converter().ProblemStart())));
                return kExitBadInput;
            case TextProblem::None:
                break;
        }
        writer.Write("\n", 1);
        return kExitSuccess;
    }

    int Decode(OutputWriter& writer) {
        CodeProducer producer(input_, alphabet_);
        TextConsumer text(writer, true);
        TerminalTextConsumer shown(writer);
        Consumer& chosen = options_.bytes ? static_cast<Consumer&>(writer)
                           : toTerminal_  ? static_cast<Consumer&>(shown)
                                          : static_cast<Consumer&>(text);
        BackgroundConsumer consumer(chosen);
        const EnvelopeStatus status = Stream(producer, consumer);
        if (const std::optional<int> failure = TransferFailure(writer)) {
            return *failure;
        }
        if (producer.Decoder().FoundIllegal()) {
            std::string message = IllegalCharactersMessage(
                producer.IllegalCharacter(), producer.IllegalByte(),
                PlaceIn(options_.bytes, producer.RefusedPlace(), producer.Decoder().IllegalOffset()));
            if (const std::optional<int> other = producer.OtherAlphabetItem()) {
                message.append(" ").append(OtherAlphabetOptionText(AlphabetCommandName(*other)));
            }
            Fail(message);
            return kExitBadInput;
        }
        if (producer.Decoder().LeftOddSymbol()) {
            Fail(veilscript::OddSymbolCountMessage());
            return kExitBadInput;
        }
        if (status == EnvelopeStatus::Malformed) {
            Fail(UserText(MessageId::NotWholeMessage));
            return kExitNotDecryptable;
        }
        if (shown.Escaped()) {
            // Once, after the text; on a line of its own when both go to one terminal.
            writer.Flush();
            Report(std::string(shown.AtLineStart() ? "" : "\n")
                       .append(UserText(MessageId::ControlCharactersShown)));
        }
        return kExitSuccess;
    }

    // Read as decode reads a code, up to its first fault; a code that fits a QR code is a few
    // kilobytes, and reading stops as soon as the code is longer.
    int DrawQr(std::string& picture) {
        QrCodeRead read = ReadQrCode(input_, InputName(options_.input), alphabet_);
        if (read.refusal) {
            Report(*read.refusal);
            return kExitBadInput;
        }
        QrDestination destination;
        destination.terminal = toTerminal_;
        if (toTerminal_) {
            destination.size = SizeOfTerminal(target_.Fd());
        }
        if (const std::optional<std::string> refusal =
                DrawQrCode(std::move(read.symbols), alphabet_, destination, picture)) {
            Report(*refusal);
            return kExitBadInput;
        }
        return kExitSuccess;
    }

    // What went wrong is reported after the target is undone, so that the report survives the
    // undoing when standard error and output are one file.
    void Fail(const std::string& message) {
        target_.Abandon();
        Report(message);
    }

    int Finish(OutputWriter& writer) {
        writer.Flush();
        int error = writer.Error();
        if (error == 0 && target_.Commit(error)) {
            return kExitSuccess;
        }
        Fail(CannotWriteMessage(OutputName(options_.output), error));
        return kExitBadInput;
    }

    const CommandOptions& options_;
    Alphabet alphabet_;
    InputFile input_;
    OutputTarget target_;
    std::optional<CipherKey> key_;
    bool toTerminal_ = false;
};

}  // namespace

int RunCommand(const CommandOptions& options) { return CommandRun(options).Run(); }

}  // namespace veilscript::cli
