/*
 * Builds the sentences the command-line tool shows and returns them as strings; nothing here
 * prints, so the caller decides where a text goes. Most functions hand a Swedish and an English
 * version to Pick, which leaves the choice to PickText on each call, and no state is kept between
 * calls. Refusals shared with the rest of the program are forwarded to functions of the same name
 * in the enclosing namespace, with a place in raw bytes worded here instead. UsageErrorMessage
 * takes apart the English text of CLI11 and puts the option names it finds into the tool's own
 * sentences.
 */
#include "cli/messages.h"

#include <cstdio>
#include <cstring>

#include "system/interface_language.h"
#include "system/refusal_messages.h"

namespace veilscript::cli {

namespace {

// Returns an owned string because many callers pass concatenated temporaries, which are gone once
// the calling statement ends. Both versions are built before the choice is made, so an argument
// with a side effect would run for both languages.
std::string Pick(std::string_view swedish, std::string_view english) {
    return std::string(PickText(swedish, english));
}

}  // namespace

// Gives other source files access to Pick, which is local to this one.
std::string PickMessage(std::string_view swedish, std::string_view english) { return Pick(swedish, english); }

// The refusals share their words with the window and the page.
std::string NonAnsiMessage() { return veilscript::NonAnsiMessage(); }

namespace {

// inBytes decides which fields are read: either byteOffset alone, or line and column. The phrase
// has no space before it and no full stop after it, so callers add both. With inBytes set and
// byteOffset 12 the English phrase is "at byte 12".
std::string PlaceText(const TextPlace& place) {
    if (place.inBytes) {
        const std::string offset = std::to_string(place.byteOffset);
        return Pick("vid byte " + offset, "at byte " + offset);
    }
    return LineAndColumnText(place.line, place.column);
}

}  // namespace

std::string NonAnsiTextMessage(char32_t character, const TextPlace& place) {
    if (!place.inBytes) {
        // The namespace must be spelled out: the unqualified name would find this function's own
        // scope first and hide the shared one.
        return veilscript::NonAnsiTextMessage(character, place.line, place.column);
    }
    // Only a place in bytes gets this far, so PlaceText yields an offset. It has already picked a
    // language, so both candidate sentences contain the same phrase, and the one returned matches
    // it.
    return NonAnsiMessage() + " " +
           Pick("Texten har " + CodePointText(character) + " " + PlaceText(place) + ".",
                "The text has " + CodePointText(character) + " " + PlaceText(place) + ".");
}

// The password's own characters are never shown: standard error may end up in a log.
std::string NonAnsiPasswordMessage() { return veilscript::NonAnsiPasswordMessage(); }

// Three cases, tried in order: a character in text, a character in raw bytes, and no character at
// all. The byte argument is read only in the last, so it matters only when character is empty.
std::string IllegalCharactersMessage(std::optional<char32_t> character, unsigned char byte,
                                     const TextPlace& place) {
    // Named by code point: many illegal characters (a byte-order mark, a control character) look
    // like nothing at all. In text, worded as the window and the page word it.
    if (character && !place.inBytes) {
        return veilscript::IllegalCharactersMessage(*character, place.line, place.column);
    }
    if (character) {
        const std::string name = CodePointText(*character);
        return IllegalCharactersMessage() + " " +
               Pick("Det första är " + name + " " + PlaceText(place) + ".",
                    "The first is " + name + " " + PlaceText(place) + ".");
    }
    // Two hex digits are enough for any byte: 10 becomes "0x0A" and 255 becomes "0xFF". That is
    // four characters and the terminating NUL, which fit in the eight. The cast gives %X the
    // unsigned int it expects.
    char value[8];
    std::snprintf(value, sizeof value, "0x%02X", static_cast<unsigned>(byte));
    return IllegalCharactersMessage() + " " +
           Pick(
               "Det första är byten " + std::string(value) + ", som inte är UTF-8, " + PlaceText(place) + ".",
               "The first is the byte " + std::string(value) + ", not UTF-8, " + PlaceText(place) + ".");
}

std::string OddSymbolCountMessage() { return veilscript::OddSymbolCountMessage(); }

std::string EmptyPasswordMessage() {
    return Pick("Lösenordet är tomt. Utan lösenordsflagga kodas texten utan kryptering.",
                "The password is empty. Without a password option the text is encoded without encryption.");
}

// The limit is the greatest length allowed, not the first one refused: 100 gives "longer than 100
// characters".
std::string PasswordTooLongMessage(std::size_t limit) {
    const std::string figure = std::to_string(limit);
    return Pick("Lösenordet är längre än " + figure + " tecken.",
                "The password is longer than " + figure + " characters.");
}

std::string PasswordSharesStandardInputMessage() {
    return Pick("Lösenordet och texten kan inte båda läsas från standardinmatningen; ange texten med -i FIL.",
                "The password and the text cannot both be read from standard input; give the text with -i FILE.");
}

std::string PasswordSharesTextFileMessage() {
    return Pick("Lösenordet och texten kan inte båda läsas från samma fil.",
                "The password and the text cannot both be read from the same file.");
}

std::string BlowfishWarning() {
    return Pick("Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten.",
                "Warning: Blowfish codes can be read without the password. Choose AES to protect the text.");
}

std::string OutputIsInputMessage() {
    return Pick("Standardutmatningen är samma fil som indata; välj en annan fil med -o.",
                "Standard output is the input file; name another file with -o.");
}

std::string BytesToTerminalMessage() {
    return Pick(
        "Avkodade byte skrivs inte till en terminal, som kan ta dem som kommandon; ange en fil med -o FIL "
        "eller skicka dem genom ett rör.",
        "Decoded bytes are not written to a terminal, which may take them as commands; name a file with "
        "-o FILE or send them through a pipe.");
}

// The doubled backslash prints as one, so the user sees \xHH literally; a single one would start a
// hex escape in the string literal.
std::string ControlCharactersShownMessage() {
    return Pick(
        "Styrtecken i texten visades som \\xHH; skriv texten med -o FIL eller genom ett rör för att få "
        "den exakt.",
        "Control characters in the text were shown as \\xHH; write the text with -o FILE or through a "
        "pipe to get it exactly.");
}

// The overload without arguments is the general sentence that the longer overload puts before its
// details.
std::string IllegalCharactersMessage() { return veilscript::IllegalCharactersMessage(); }

std::string NotWholeMessageMessage() {
    return Pick("Lösenordet, metoden eller koden är fel: koden dekrypteras inte till ett helt meddelande.",
                "The password, method or code is wrong: the code does not decrypt to a whole message.");
}

std::string InvalidUtf8Message(const TextPlace& place) {
    return Pick("Texten är inte giltig UTF-8 " + PlaceText(place) + ".",
                "The text is not valid UTF-8 " + PlaceText(place) + ".");
}

std::string PasswordInvalidUtf8Message() {
    return Pick("Lösenordet är inte giltig UTF-8.", "The password is not valid UTF-8.");
}

// error is an errno value passed in by the caller, so building strings on the way here cannot
// change it. The system's reason is copied at once, since strerror may reuse its buffer, and the
// same reason goes into both languages.
std::string CannotReadMessage(const std::string& what, int error) {
    const std::string reason = std::strerror(error);
    return Pick("Kan inte läsa " + what + ": " + reason, "Cannot read " + what + ": " + reason);
}

std::string CannotWriteMessage(const std::string& what, int error) {
    const std::string reason = std::strerror(error);
    return Pick("Kan inte skriva " + what + ": " + reason, "Cannot write " + what + ": " + reason);
}

std::string PasswordMismatchMessage() {
    return Pick("Lösenorden stämmer inte överens.", "The passwords do not match.");
}

std::string NoTerminalMessage(int error) {
    const std::string reason = std::strerror(error);
    return Pick("Ingen terminal att fråga efter lösenordet på: " + reason,
                "No terminal to ask for the password on: " + reason);
}

// Ends in a space and no newline, so that an answer can follow on the same line.
std::string PasswordPrompt() { return Pick("Lösenord: ", "Password: "); }

std::string PasswordRepeatPrompt() { return Pick("Lösenord igen: ", "Password again: "); }

std::string CreatingKeyStatus() { return Pick("Skapar nyckel...", "Creating key..."); }

// Swedish sets a space before the percent sign and English does not: 42 gives "Krypterar... 42 %"
// or "Encrypting... 42%". The number is shown as given, without clamping, and no line ending is
// added.
std::string ProgressLine(bool encrypting, int percent) {
    const std::string figure = std::to_string(percent);
    if (encrypting) {
        return Pick("Krypterar... " + figure + " %", "Encrypting... " + figure + "%");
    }
    return Pick("Dekrypterar... " + figure + " %", "Decrypting... " + figure + "%");
}

std::string UnknownCommandMessage(const std::string& name) {
    return Pick("Okänt kommando \"" + name + "\": välj encode eller decode.",
                "Unknown command \"" + name + "\": use encode or decode.");
}

std::string UnknownOptionMessage(const std::string& name) {
    return Pick("Okänd flagga " + name, "Unknown option " + name);
}

std::string RepeatedOptionMessage(const std::string& name) {
    return Pick(name + " angavs mer än en gång", name + " was given more than once");
}

std::string MethodNeedsPasswordMessage() {
    return Pick(
        "--method kräver en lösenordsflagga (--password-file, --password-fd eller -p): utan lösenord "
        "krypteras ingenting",
        "--method needs a password option (--password-file, --password-fd or -p): without a password "
        "nothing is encrypted");
}

std::string MissingCommandMessage() {
    return Pick("Ett kommando krävs: encode eller decode.", "A command is required: encode or decode.");
}

std::string NotAnAlphabetMessage(const std::string& value) {
    return Pick("\"" + value + "\" är inget alfabet: välj hex, letters eller symbols",
                "\"" + value + "\" is not an alphabet: use hex, letters or symbols");
}

// The method names are literal text in both languages, so a change to the accepted names has to be
// made in each string.
std::string NotAMethodMessage(const std::string& value) {
    return Pick("\"" + value + "\" är ingen metod: välj aes128, aes256, blowfish128, blowfish256 eller blowfish384",
                "\"" + value + "\" is not a method: use aes128, aes256, blowfish128, blowfish256 or blowfish384");
}

std::string NotADescriptorMessage(const std::string& value) {
    return Pick("\"" + value + "\" är inget filhandtagsnummer: ange ett heltal från 0 och uppåt, till exempel 3",
                "\"" + value + "\" is not a descriptor number: give a whole number from 0 up, such as 3");
}

namespace {

// The option a CLI11 message starts with ("--alphabet: ..." or "--password-file excludes ...").
std::string LeadingOption(const std::string& text) {
    // find_first_of stops at either a colon or a space, not at the pair, which is what lets one
    // search serve both forms. With neither present the whole text is returned.
    return text.substr(0, text.find_first_of(": "));
}

// Cuts at the first colon followed by a space and keeps any later ones: "a: b: c" gives "b: c".
// Text without that pair comes back whole.
std::string AfterColon(const std::string& text) {
    const auto colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
}

}  // namespace

// cliText must be CLI11's own message for the given problem, because the cases below rely on where
// the option names stand in it.
std::string UsageErrorMessage(UsageProblem problem, const std::string& cliText) {
    switch (problem) {
        case UsageProblem::UnexpectedArguments: {
            const std::string arguments = AfterColon(cliText);
            // A leading dash means a mistyped option rather than a stray word. Only the part up to
            // the first space is named, so "--foo bar" is reported as option --foo; without a
            // space the whole text is the name.
            if (arguments.starts_with('-')) {
                return UnknownOptionMessage(arguments.substr(0, arguments.find(' ')));
            }
            return Pick("Oväntade argument: ", "Unexpected arguments: ") + arguments;
        }
        case UsageProblem::InvalidValue:
            return cliText;  // "--option: " and the tool's own validator's words
        case UsageProblem::MissingValue:
            return Pick("Värde saknas för " + LeadingOption(cliText), LeadingOption(cliText) + " needs a value");
        case UsageProblem::Excluded: {
            const std::string first = LeadingOption(cliText);
            // The second option is the last word: "--password-file excludes -p" gives
            // --password-file as first and -p as second. If there were no space, rfind's npos plus
            // one wraps to 0 and the whole text is used.
            const std::string second = cliText.substr(cliText.rfind(' ') + 1);
            return Pick(first + " och " + second + " kan inte ges tillsammans",
                        first + " and " + second + " cannot be given together");
        }
        case UsageProblem::MissingCommand:
            return MissingCommandMessage();
        case UsageProblem::Other:
            break;
    }
    // Reached through Other: CLI11's English text is kept after a translated lead-in, so the
    // detail is not lost.
    return Pick("Felaktig användning: ", "Wrong use: ") + cliText;
}

std::string HelpHint() {
    return Pick("Skriv veilscript-cli --help för hjälp.", "Run veilscript-cli --help for help.");
}

// Only the exact path "-" is replaced by a phrase in the interface language; other paths are
// returned unchanged.
std::string InputName(const std::string& path) {
    return path == "-" ? Pick("standardinmatningen", "standard input") : path;
}

std::string OutputName(const std::string& path) {
    if (path.empty()) {
        return "\"\"";  // an unset variable in a script: say so visibly
    }
    return path == "-" ? Pick("standardutmatningen", "standard output") : path;
}

}  // namespace veilscript::cli
