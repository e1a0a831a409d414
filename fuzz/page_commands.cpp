// The web page's commands on any text: a decode of anything, with or without the key, must not
// fail, and whatever text the page accepts must come back from its own code. The round trip runs
// without encryption: each encryption takes a machine snapshot, which would slow the run a
// hundredfold, and the envelope target covers encryption.
#include "web/bridge/page_commands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codec/latin1_composition.h"
#include "codec/text_codec.h"

using veilscript::web::CheckStatus;
using veilscript::web::CommandStatus;
using veilscript::web::PageCommands;

namespace {

PageCommands& Commands() {
    static PageCommands* commands = [] {
        auto* made = new PageCommands;
        made->MakeKey(u"fuzz", 0);  // one derivation for the whole run
        return made;
    }();
    return *commands;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const int alphabet = data[0] % 4;  // 3 stands for no alphabet selected
    const bool encrypted = (data[0] & 0x04) != 0;
    const int method = (data[0] >> 3) % 6 - 1;  // -1 for no method selected
    std::u16string text;
    for (std::size_t k = 1; k + 1 < size; k += 2) {
        text.push_back(static_cast<char16_t>(data[k] | (data[k + 1] << 8)));
    }

    PageCommands& commands = Commands();
    if (commands.Decode(text, alphabet, encrypted, method) == CommandStatus::IllegalChars &&
        (commands.Place().line < 1 || commands.Place().column < 1)) {
        std::abort();
    }
    if (commands.Check(text, u"", -1) != CheckStatus::Ready || encrypted) {
        return 0;
    }
    if (commands.Encode(text, alphabet, encrypted, method) != CommandStatus::Done) {
        return 0;
    }
    // A decomposed letter is encoded as the composed one, so that is what comes back.
    std::string latin1;
    veilscript::ComposeLatin1(text, latin1);
    const std::u16string composed = veilscript::AnsiToWide(latin1);
    const std::u16string code = commands.Result();
    if (commands.Decode(code, alphabet, encrypted, method) != CommandStatus::Done ||
        commands.Result() != composed) {
        std::abort();
    }
    return 0;
}
