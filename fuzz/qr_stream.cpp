// veilscript-cli qr's reader of its input, fed arbitrary bytes from a file: what it keeps of a
// code and what it refuses agree with the window's QR code of the same text, wherever the reading
// stops.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/byte_streams.h"
#include "cli/qr_command.h"
#include "codec/text_codec.h"
#include "codec/utf8_conversion.h"
#include "messages/interface_language.h"
#include "qr/code_qr.h"
#include "system/text_forms.h"

namespace {

using namespace veilscript;

void Require(bool condition) {
    if (!condition) std::abort();
}

// Symbols up to the first character outside the alphabet, whitespace not counted.
std::size_t SymbolsBefore(std::u16string_view text, std::size_t end) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < end; ++i) count += IsCodeWhitespace(text[i]) ? 0 : 1;
    return count;
}

void Check(int fd, std::string_view bytes, Alphabet alphabet) {
    Require(::lseek(fd, 0, SEEK_SET) == 0);
    cli::InputFile input;
    Require(input.Open("/proc/self/fd/" + std::to_string(fd)));
    const cli::QrCodeRead read = cli::ReadQrCode(input, "input", alphabet);
    Require(read.refusal.has_value() != !read.symbols.empty());
    if (FirstInvalidUtf8(bytes) != std::string_view::npos) {
        return;  // the window never holds such text
    }
    const std::u16string text = Utf8ToUtf16(bytes);
    const CodeQr made = MakeCodeQr(text, alphabet);
    if (!read.refusal) {
        Require(made.refusal == QrRefusal::None && made.payload == read.symbols);
        return;
    }
    const std::size_t limit = QrSymbolLimit(alphabet);
    switch (made.refusal) {
        case QrRefusal::None:
            Require(false);
            break;
        case QrRefusal::IllegalCharacter:
            if (SymbolsBefore(text, made.illegalIndex) <= limit) {
                // The same refusal; the tool names another alphabet in its own terms after it.
                CodeQr plain = made;
                plain.otherAlphabet.reset();
                Require(read.refusal->rfind(QrRefusalMessage(plain, text), 0) == 0);
            }
            break;
        case QrRefusal::OddSymbolCount:
            Require(*read.refusal == QrRefusalMessage(made, text) ||
                    SymbolsBefore(text, text.size()) > limit);
            break;
        case QrRefusal::NoCode:
        case QrRefusal::TooLong:
            Require(made.refusal == QrRefusal::TooLong || *read.refusal == QrRefusalMessage(made, text));
            break;
    }
}

}  // namespace

// The first byte chooses the alphabet, the rest is the file: each run opens and reads a real file,
// which costs far more than the checks, so one alphabet a run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = [] {
        SetInterfaceArguments({"/ENGLISH"});
        return ::memfd_create("qr-input", 0);
    }();
    if (size == 0) return 0;
    const Alphabet alphabets[] = {kAlphabetHex, kAlphabetLetters, kAlphabetSymbols};
    const Alphabet alphabet = alphabets[data[0] % 3];
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    Require(fd >= 0 && ::ftruncate(fd, 0) == 0);
    Require(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
    Check(fd, bytes, alphabet);
    return 0;
}
