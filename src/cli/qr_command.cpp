#include "cli/qr_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/byte_streams.h"
#include "cli/messages.h"
#include "cli/output_target.h"
#include "codec/text_codec.h"
#include "codec/text_place.h"
#include "qr/code_qr.h"
#include "qr/qr_drawing.h"
#include "system/interface_language.h"
#include "system/text_forms.h"

namespace veilscript::cli {

namespace {

void Report(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The offset of the first byte that starts no well-formed UTF-8 character; npos when all do.
std::size_t FirstInvalidUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        } else {
            return at;
        }
        if (text.size() - at < length) return at;
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) return at;
            value = value << 6 | (next & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return at;
        at += length;
    }
    return std::string_view::npos;
}

bool EndsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".png";
}

class QrRun {
public:
    explicit QrRun(const CommandOptions& options)
        : options_(options), alphabet_(AlphabetForItem(options.alphabetItem).value_or(kAlphabetLetters)) {}

    int Run() {
        if (options_.output.empty()) {
            Report(CannotWriteMessage(OutputName(options_.output), ENOENT));
            return kExitBadInput;
        }
        if (EndsWithPng(options_.output)) {
            Report(QrNoPngMessage());
            return kExitUsage;
        }
        if (!input_.Open(options_.input)) {
            Report(CannotReadMessage(InputName(options_.input), input_.Error()));
            return kExitBadInput;
        }
        int error = 0;
        if (!target_.Open(options_.output, error)) {
            Report(CannotWriteMessage(OutputName(options_.output), error));
            return kExitBadInput;
        }
        if (target_.WritesInto(input_.Fd())) {
            Report(OutputIsInputMessage());
            return kExitBadInput;
        }
        std::string code;
        if (!ReadAll(code)) {
            Report(CannotReadMessage(InputName(options_.input), input_.Error()));
            return kExitBadInput;
        }
        std::string picture;
        if (const std::optional<std::string> refusal = Draw(code, picture)) {
            Report(*refusal);
            return kExitBadInput;
        }
        if (!target_.Start(error)) {
            Report(CannotWriteMessage(OutputName(options_.output), error));
            return kExitBadInput;
        }
        OutputWriter writer(target_.Fd());
        writer.TrackTail(target_.Tail());
        writer.Write(picture.data(), picture.size());
        writer.Finish();
        error = writer.Error();
        if (error == 0 && target_.Commit(error)) {
            return kExitSuccess;
        }
        target_.Abandon();
        Report(CannotWriteMessage(OutputName(options_.output), error));
        return kExitBadInput;
    }

private:
    // A code that fits a QR code is a few kilobytes; what surrounds it is read to the end all the
    // same, since whitespace anywhere belongs to the code's text.
    bool ReadAll(std::string& code) {
        RawBuffer buffer(kReadPieceSize);
        while (const std::size_t got = input_.Read(buffer.data(), buffer.size()))
            code.append(buffer.data(), got);
        return !input_.Failed();
    }

    // The picture, or the refusal. A byte that is not UTF-8 is told as decode tells it; anything
    // before it as the codec finds it.
    std::optional<std::string> Draw(std::string_view code, std::string& picture) const {
        const std::size_t invalid = FirstInvalidUtf8(code);
        const std::u16string text = Utf8ToUtf16(code.substr(0, invalid));
        const CodeQr made = MakeCodeQr(text, alphabet_);
        if (invalid != std::string_view::npos && made.refusal != QrRefusal::IllegalCharacter) {
            const CharacterPlace place = PlaceOfCharacter(text + u'\uFFFD', text.size());
            TextPlace where;
            where.line = place.line;
            where.column = place.column;
            return IllegalCharactersMessage(std::nullopt, static_cast<unsigned char>(code[invalid]), where);
        }
        if (made.refusal != QrRefusal::None) return QrRefusalMessage(made, text);
        picture = ::isatty(target_.Fd()) == 1 ? QrTerminalBlocks(made.symbol) : QrSvg(made.symbol);
        return std::nullopt;
    }

    const CommandOptions& options_;
    Alphabet alphabet_;
    InputFile input_;
    OutputTarget target_;
};

}  // namespace

std::string QrNoPngMessage() { return UserText(MessageId::QrNoPng); }

int RunQrCommand(const CommandOptions& options) { return QrRun(options).Run(); }

}  // namespace veilscript::cli
