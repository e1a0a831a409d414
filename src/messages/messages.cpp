/*
 * Holds the program's texts in Swedish and English and turns a message id with arguments into a
 * finished UTF-8 string. FormatMessage finds the pattern with OwnMessageText, falling back to the
 * English table, then walks it, letting ReadPlaceholder recognise each place where an argument
 * goes; numbers pass through AppendDigits or GroupedNumber. Names and ids convert both ways
 * through kNames, which is generated from the message list. CodePointText and Utf8Of turn a single
 * character into text. The tables are constants, so no call changes shared state or depends on an
 * earlier one.
 */
#include "messages/messages.h"

#include <array>

#include "messages/digit_groups.h"

namespace veilscript {
namespace {

using enum MessageId;

// Swedish is the form's own language; texts that the program's users and its older copies know
// by heart are kept exactly as they have always read.
constexpr MessageText kSwedish[] = {
    {NonAnsi, "Programmet är endast kompatibelt med ANSI-tecken."},
    {TextHasCharacter, "Texten har {1} {2}."},
    {PasswordAboveLatin1, "Lösenordet har ett tecken över U+00FF."},
    {PasswordAboveLatin1InColumn, "Lösenordet har ett tecken över U+00FF i kolumn {1}."},
    {IllegalCharacters, "Texten innehåller otillåtna tecken för denna kodning."},
    {FirstIllegalIs, "Det första är {1} {2}."},
    {OddSymbolCount, "Koden är ofullständig: den har ett udda antal tecken."},
    {PlaceLineColumn, "på rad {1}, kolumn {2}"},
    {NamedCharacter, "”{1}” ({2})"},
    {OtherAlphabet, "Koden är skriven i {1}: välj den kodningen."},
    {OtherAlphabetOption, "Koden är skriven i alfabetet {1}: kör igen med --alphabet {1}."},
    {EncodedSpoken, "Kodat."},
    {DecodedSpoken, "Avkodat."},
    {EncryptedSpoken, "Krypterat."},
    {DecryptedSpoken, "Dekrypterat."},
#ifndef VEILSCRIPT_WORKER_CATALOG  // see the English column
    {FirstIllegalIsByte, "Det första är byten {1}, som inte är UTF-8, {2}."},
    {PlaceByte, "vid byte {1}"},
    {NotWholeTextNotice,
     "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Ctrl+Z ger tillbaka koden."},
    {BlowfishWarning, "Varning: Blowfish-koder kan läsas utan lösenordet. Välj AES för att skydda texten."},
    {CreatingKey, "Skapar nyckel..."},
    {ProgressEncrypting, "Krypterar... {1} %"},
    {ProgressDecrypting, "Dekrypterar... {1} %"},

    {QrTooLong, "Koden är för lång för en QR-kod: den har {1:n} tecken, och en QR-kod rymmer högst {2:n}."},
    {QrNoCode, "Det finns ingen kod att visa som QR-kod."},
    {QrNoSymbol, "Ingen QR-kod kunde läsas i bilden."},
#ifndef __EMSCRIPTEN__  // the tool's: see the English column
    {QrNoPng,
     "Verktyget skriver QR-koden som SVG (-o FIL.svg) eller som block på en terminal; en PNG-bild sparas "
     "från fönstret."},
#endif

    {WindowTitle, "Gömskrift 3.50"},
    {MenuFile, "&Arkiv"},
    {MenuQuit, "&Avsluta!"},
    {MenuHelp, "&Hjälp"},
    {MenuAbout, "&Om..."},
    {TextLabel, "Text:"},
    {PasswordLabel, "Lösenord:"},
    {EncodeButton, "Koda!"},
    {DecodeButton, "Avkoda!"},
    {EncryptButton, "Kryptera!"},
    {DecryptButton, "Dekryptera!"},
    {TextName, "Text"},
    {PasswordName, "Lösenord"},
    {EncodingName, "Kodning"},
    {EncryptionMethodName, "Krypteringsmetod"},
    {StatusName, "Status"},
    {AboutCaption, "Om {1}"},
    {AboutText, "Skapat av {1} ({2})\nVersion {3}, fri programvara under MIT-licensen."},
    {OutOfMemory, "Minnet räckte inte till för att behandla texten."},
    {ErrorCaption, "Fel"},
    {QrDialogTitle, "QR-kod"},
    {QrPictureName, "QR-kod för koden"},
    {QrCaption, "Koden, {1} tecken"},
    {QrPrintChoices, "Skriv &även ut alfabet och metod"},
    {QrSaveButton, "&Spara bild..."},
    {QrPrintButton, "Skriv &ut..."},
    {QrCloseButton, "S&täng"},
    {QrNotEncrypted, "{1}, utan kryptering"},
    {QrPngFilter, "PNG-bild (*.png)"},
    {QrSvgFilter, "SVG-bild (*.svg)"},
    {QrSaveTitle, "Spara QR-koden"},
    {QrSaveFailed, "Bilden kunde inte sparas i {1}: {2}"},
    {QrShowAction, "&Visa som QR-kod"},
    {QrImageUnreadable, "Bilden {1} kunde inte läsas: {2}"},
    {QrReadTitle, "Läs QR-kod"},
    {QrImagesFilter, "Bilder ({1})"},
    {QrReadAction, "&Läs QR-kod..."},
#ifndef __EMSCRIPTEN__  // the window's usage and its settings folder: not the page's
    {WindowUsage,
     "Användning: veilscript [/SWEDISH | /ENGLISH | --swedish | --english]\n"
     "            veilscript --version\n"
     "            veilscript --help\n"
     "\n"
     "Öppnar fönstret som gör text till en kod av skrivbara tecken och tillbaka, med ett\n"
     "lösenord även krypterad.\n"
     "\n"
     "  /SWEDISH, --swedish   svenskt gränssnitt\n"
     "  /ENGLISH, --english   engelskt gränssnitt (utan växel avgör språkinställningen:\n"
     "                        svenska för sv_SE)\n"
     "  --version             skriv ut versionen och avsluta\n"
     "  -h, --help            skriv ut denna hjälp och avsluta\n"
     "\n"
     "Valen av kodning och metod sparas i $XDG_CONFIG_HOME/veilscript/veilscript.INI\n"
     "(~/.config/veilscript/veilscript.INI om variabeln saknas, är tom eller relativ), eller i\n"
     "veilscript.INI bredvid programmet om den filen finns. Här: {1}\n"},
    {NoHomeFolder, "(ingen hemmapp)"},

#endif
    {ShowPasswordName, "Visa lösenord"},
    {CopyButton, "Kopiera"},
    {Copied, "Kopierat."},
    {MenuName, "Meny"},
    {Framed, "Sidan visas inuti en annan webbplats. Öppna den fristående för att använda den."},
    {PageCreatedBy, "Skapat av {1} ({2})"},
    {PageAboutNote,
     "Sidan fungerar utan nätverk och skickar ingenting någonstans. Version {1}, byggd från incheckning "
     "{2}."},
    {NotWholeTouchNotice,
     "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Tryck på Ångra (↶) för att få "
     "tillbaka koden."},
    {QuitCaption, "Avsluta"},
    {QuitQuestion, "Sidan kan inte stänga sig själv. Tömma texten och lösenordet?"},
    {YesButton, "Ja"},
    {NoButton, "Nej"},
    {UndoName, "Ångra"},
    {RedoName, "Gör om"},
    {OkButton, "OK"},
    {ShareButton, "Dela"},
    {PageQrLibraries,
     "QR-koder görs med qrcode-generator (Kazuhiko Arase, MIT-licens) och läses med zxing-cpp (Apache-licens "
     "2.0) genom zxing-wasm (Ze-Zheng Wu, MIT-licens); licenstexterna finns i sidans källa."},
    {PageCommitUnknown, "okänd"},
    {PageCommitModified, "{1}-ändrad"},
    {QrSavePngButton, "Spara PNG"},
    {QrSaveSvgButton, "Spara SVG"},
    {QrFileName, "qr-kod"},
    {QrHoldUp, "Håll QR-koden framför kameran, eller välj en bild."},
    {QrNoCamera, "Ingen kamera kunde användas. Välj en bild av QR-koden."},
    {QrChooseImage, "Välj bild..."},
    {QrCameraName, "Kamerans bild"},
    {ShareNotEncrypted, "Texten är inte krypterad. Dela den som den är?"},
    {ShareFailed, "Texten kunde inte delas. Kopiera den och klistra in den där den ska."},
    // Reading pictures.
    {QrPartReadPartMissing, "Del {1} av {2} läst: läs del {3} också."},
    {QrPartReadPartsMissing, "Del {1} av {2} läst: läs delarna {3} också."},
    {QrPartsReadPartMissing, "Delarna {1} av {2} lästa: läs del {3} också."},
    {QrPartsReadPartsMissing, "Delarna {1} av {2} lästa: läs delarna {3} också."},
    {QrSeveralCodes, "Bilden innehåller flera QR-koder: läs en bild med bara en."},
    {QrOnlyBlanks, "QR-koden innehåller ingen kod, bara blanktecken."},
    {QrReadingPicture, "Läser bilden..."},
    {QrReadingCancel, "Avbryt"},
    {QrReadTimedOut, "Ingen QR-kod hittades i bilden på {1} sekunder, och läsningen avbröts."},
    {QrNotAFile, "{1} är ingen vanlig fil: bara bildfiler läses."},
    {QrFileNotFound, "Filen {1} finns inte."},
    {QrFileNoPermission, "Filen {1} kunde inte öppnas: åtkomst nekad."},
    {QrFileUnreadable, "Filen {1} kunde inte läsas."},
    {QrFileTooLarge, "Filen {1} är för stor: bildfiler på högst {2:n} MB läses."},
    {QrPictureTooLarge,
     "Bilden är för stor: den har {1:n} × {2:n} bildpunkter, och högst {3:n} megapixlar läses."},
    {QrReasonNotAPicture, "den är ingen bild i ett format som läses här (PNG, JPEG, GIF, BMP, SVG)"},
    {QrReasonDamaged, "bildens data är skadade eller ofullständiga"},
    {QrReasonSvgTooLarge, "den komprimerade SVG-bilden packas upp till mer än {1:n} MB"},
    {QrPastedUnreadable, "Den inklistrade bilden kunde inte läsas: {1}"},
    {QrPastedTooLarge, "Den inklistrade bilden är för stor: bilder på högst {1:n} MB läses."},
    {QrReasonSvgLarge, "SVG-bilden är större än {1:n} MB"},

#ifndef __EMSCRIPTEN__  // the tool's texts: the page shows none of them, and leaves them out for its size
    {EmptyPassword, "Lösenordet är tomt. Utan lösenordsflagga kodas texten utan kryptering."},
    {PasswordTooLong, "Lösenordet är längre än {1} tecken."},
    {PasswordSharesStandardInput,
     "Lösenordet och texten kan inte båda läsas från standardinmatningen; ange texten med -i FIL."},
    {PasswordSharesTextFile, "Lösenordet och texten kan inte båda läsas från samma fil."},
    {OutputIsInput, "Standardutmatningen är samma fil som indata; välj en annan fil med -o."},
    {BytesToTerminal,
     "Avkodade byte skrivs inte till en terminal, som kan ta dem som kommandon; ange en fil med -o FIL "
     "eller skicka dem genom ett rör."},
    {ControlCharactersShown,
     "Styrtecken i texten visades som \\xHH; skriv texten med -o FIL eller genom ett rör för att få "
     "den exakt."},
    {NotWholeMessage,
     "Lösenordet, metoden eller koden är fel: koden dekrypteras inte till ett helt meddelande."},
    {InvalidUtf8, "Texten är inte giltig UTF-8 {1}."},
    {PasswordInvalidUtf8, "Lösenordet är inte giltig UTF-8."},
    {CannotRead, "Kan inte läsa {1}: {2}"},
    {CannotWrite, "Kan inte skriva {1}: {2}"},
    {PasswordMismatch, "Lösenorden stämmer inte överens."},
    {NoTerminal, "Ingen terminal att fråga efter lösenordet på: {1}"},
    {PasswordPrompt, "Lösenord: "},
    {PasswordRepeatPrompt, "Lösenord igen: "},
    {UnknownCommand, "Okänt kommando \"{1}\": välj encode eller decode."},
    {UnknownOption, "Okänd flagga {1}"},
    {RepeatedOption, "{1} angavs mer än en gång"},
    {MethodNeedsPassword,
     "--method kräver en lösenordsflagga (--password-file, --password-fd eller -p): utan lösenord "
     "krypteras ingenting"},
    {MissingCommand, "Ett kommando krävs: encode eller decode."},
    {NotAnAlphabet, "\"{1}\" är inget alfabet: välj hex, letters eller symbols"},
    {NotAMethod, "\"{1}\" är ingen metod: välj aes128, aes256, blowfish128, blowfish256 eller blowfish384"},
    {NotADescriptor, "\"{1}\" är inget filhandtagsnummer: ange ett heltal från 0 och uppåt, till exempel 3"},
    {UnexpectedArguments, "Oväntade argument: {1}"},
    {MissingValue, "Värde saknas för {1}"},
    {ExcludedOptions, "{1} och {2} kan inte ges tillsammans"},
    {WrongUse, "Felaktig användning: {1}"},
    {HelpHint, "Skriv veilscript-cli --help för hjälp."},
    {StandardInputName, "standardinmatningen"},
    {StandardOutputName, "standardutmatningen"},

    {HelpUsageHeading, "Användning"},
    {HelpOptionsHeading, "FLAGGOR"},
    {HelpCommandHeading, "KOMMANDO"},
    {HelpSwedish, "Meddelanden på svenska"},
    {HelpEnglish, "Meddelanden på engelska (annars avgör språkinställningen)"},
    {HelpAlphabet, "hex, letters eller symbols (normalt letters)"},
    {HelpAlphabetValue, "ALFABET"},
    {HelpMethod,
     "aes128, aes256, blowfish128, blowfish256 eller blowfish384 (normalt aes256; "
     "Blowfish-metoderna bara för att läsa och skriva koder från äldre kopior: deras "
     "koder kan läsas utan lösenordet); kräver en lösenordsflagga"},
    {HelpMethodValue, "METOD"},
    {HelpPasswordFile, "Lösenordet = filens text, utan en avslutande radbrytning"},
    {HelpPasswordFd, "Lösenordet läst till slutet från detta öppna filhandtag, likaså"},
    {HelpPathValue, "FIL"},
    {HelpAskPasswordTwice, "Fråga efter lösenordet på terminalen, två gånger"},
    {HelpAskPassword, "Fråga efter lösenordet på terminalen"},
    {HelpOptionsGroup, "Flaggor"},
    {HelpBytes, "Råa byte in och ut, ingen textkonvertering (avkodade byte skrivs inte till en terminal)"},
    {HelpInput, "Indatafil (normalt standardinmatningen)"},
    {HelpOutput, "Utdatafil (normalt standardutmatningen)"},
    {HelpQrInput, "Fil med koden (normalt standardinmatningen)"},
    {HelpQrOutput, "SVG-fil (normalt standardutmatningen; block på en terminal)"},
    {HelpDescription,
     "Gör text till en utskrivbar kod och tillbaka, om så önskas krypterad med ett lösenord."},
    {HelpHelp, "Visa denna hjälp och avsluta"},
    {HelpVersion, "Visa programmets version och avsluta"},
    {HelpFooter,
     "Utan lösenordsflagga krypteras ingenting. Använd AES: en kod gjord med en Blowfish-metod kan läsas "
     "utan lösenordet. Avslutningsstatus: 0 lyckades, 1 felaktiga indata, 2 felaktig användning, 3 en kod "
     "som inte dekrypteras till ett helt meddelande."},
    {HelpCommandsGroup, "Kommandon"},
    {HelpEncode, "Text till kod"},
    {HelpDecode, "Kod till text"},
    {HelpQr, "Kod till QR-kod"},

    {QrLongerThanLimit,
     "Koden är för lång för en QR-kod: en QR-kod rymmer högst {1:n} tecken, och koden har fler."},
    {QrTerminalTooSmall,
     "QR-koden behöver en terminal med {1} kolumner och {2} rader, och denna har {3} kolumner och {4} "
     "rader. Gör fönstret större eller teckensnittet mindre, eller skriv QR-koden som bild med -o FIL.svg."},
    {QrNotSvgName,
     "{1} slutar inte på .svg: verktyget skriver QR-koden som SVG (-o FIL.svg) eller som block på en "
     "terminal."},
    {HelpQrFooter,
     "QR-koden rymmer koden som den står; inget lösenord behövs. På en terminal ritas den med block om "
     "terminalen är stor nog för den, annars vägras den; till en fil eller ett rör skrivs den som SVG. Ett "
     "filnamn utan ändelse får SVG, andra ändelser än .svg vägras. Avslutningsstatus: 0 lyckades, 1 "
     "felaktiga indata eller en terminal för liten för QR-koden, 2 felaktig användning."},
#endif
#endif  // VEILSCRIPT_WORKER_CATALOG
    // A password's strength and suggested passphrases.
    {StrengthFoundAtOnce, "Hittas genast: det är bland de vanligaste lösenorden."},
    {StrengthFoundIn, "Ett grafikkort skulle hitta lösenordet på {1}."},
    {StrengthWeakWarning, "Varning: svagt lösenord. {1}"},
    {StrengthLessThanSecond, "mindre än en sekund"},
    {StrengthAboutSecond, "ungefär 1 sekund"},
    {StrengthAboutSeconds, "ungefär {1} sekunder"},
    {StrengthAboutMinute, "ungefär 1 minut"},
    {StrengthAboutMinutes, "ungefär {1} minuter"},
    {StrengthAboutHour, "ungefär 1 timme"},
    {StrengthAboutHours, "ungefär {1} timmar"},
    {StrengthAboutDay, "ungefär 1 dag"},
    {StrengthAboutDays, "ungefär {1} dagar"},
    {StrengthAboutMonth, "ungefär 1 månad"},
    {StrengthAboutMonths, "ungefär {1} månader"},
    {StrengthAboutYear, "ungefär 1 år"},
    {StrengthAboutYears, "ungefär {1} år"},
    {StrengthMoreThanThousandYears, "mer än tusen år"},
    {DecimalNumber, "{1},{2}"},
    {PassphraseStrength, "{1} ord ur en lista med {2:n} ord: {3} bitar. {4}"},
#ifndef VEILSCRIPT_WORKER_CATALOG
    {MenuSuggestPassphrase, "&Föreslå en lösenfras..."},
    {PassphraseTitle, "Lösenfras"},
    {PassphraseName, "Föreslagen lösenfras"},
    {PassphraseUseButton, "&Använd"},
    {PassphraseCopyButton, "&Kopiera"},
    {PassphraseNewButton, "&Ny"},
    {PassphraseCloseButton, "Stäng"},
#ifndef __EMSCRIPTEN__  // the tool's
    {HelpPassphrase, "Föreslå en lösenfras av slumpade ord"},
    {HelpWords, "Antal ord (normalt 5)"},
    {HelpWordsValue, "ANTAL"},
    {HelpPassphraseMethod,
     "Metoden som koden ska skrivas med, för tiden ett grafikkort behöver (normalt aes256)"},
    {WordCountOutOfRange, "Antalet ord ska vara från 1 till {1}."},
#endif
    {AboutWordLists,
     "Lösenordens styrka: zxcvbn-c (MIT) med dess ordlistor och Viggo Kanns svenska synonymlexikon; "
     "lösenfraser: EFF:s stora ordlista (CC BY 3.0) och samma synonymlexikon."},
#endif
};

// FormatMessage takes a text from here when the chosen language has none, so an entry missing from
// the Swedish table appears in English, and one missing from both gives an empty string. The
// number in a placeholder picks the argument, so {1} must mean the same thing in both tables,
// while a translation may reorder placeholders or repeat one, as OtherAlphabetOption does.
// DecimalNumber leaves the decimal mark to the language: 3 and 5 become "3.5" here and "3,5" in
// Swedish.
constexpr MessageText kEnglish[] = {
    {NonAnsi, "This program is only compatible with ANSI chars."},
    {TextHasCharacter, "The text has {1} {2}."},
    {PasswordAboveLatin1, "The password has a character above U+00FF."},
    {PasswordAboveLatin1InColumn, "The password has a character above U+00FF in column {1}."},
    {IllegalCharacters, "The text contains illegal characters for this encoding."},
    {FirstIllegalIs, "The first is {1} {2}."},
    {OddSymbolCount, "The code is incomplete: it has an odd number of symbols."},
    {PlaceLineColumn, "at line {1}, column {2}"},
    {NamedCharacter, "“{1}” ({2})"},
    {OtherAlphabet, "The code is in {1}: choose that encoding."},
    {OtherAlphabetOption, "The code is in the {1} alphabet: run it again with --alphabet {1}."},
    {EncodedSpoken, "Encoded."},
    {DecodedSpoken, "Decoded."},
    {EncryptedSpoken, "Encrypted."},
    {DecryptedSpoken, "Decrypted."},
// The page's worker words only the refusals above; every text the page's script shows the build
// embeds into it from the catalog program (web/bridge/catalog_tool.cpp). So the worker's module
// leaves the rest out: every byte of it is carried by the page, and a third again for base64.
#ifndef VEILSCRIPT_WORKER_CATALOG
    {FirstIllegalIsByte, "The first is the byte {1}, not UTF-8, {2}."},
    {PlaceByte, "at byte {1}"},
    {NotWholeTextNotice,
     "The code did not decrypt to a whole text: check the password, the method and the code. "
     "Ctrl+Z brings the code back."},
    {BlowfishWarning,
     "Warning: Blowfish codes can be read without the password. Choose AES to protect the text."},
    {CreatingKey, "Creating key..."},
    {ProgressEncrypting, "Encrypting... {1}%"},
    {ProgressDecrypting, "Decrypting... {1}%"},

    {QrTooLong,
     "The code is too long for a QR code: it has {1:n} symbols, and a QR code holds at most {2:n}."},
    {QrNoCode, "There is no code to show as a QR code."},
    {QrNoSymbol, "No QR code could be read in the image."},
#ifndef __EMSCRIPTEN__  // the tool's: the page shows it nowhere, and leaves it out for its size
    {QrNoPng,
     "The tool writes the QR code as SVG (-o FILE.svg) or as blocks on a terminal; a PNG image is saved "
     "from the window."},
#endif

    {WindowTitle, "Veilscript 3.50"},
    {MenuFile, "&File"},
    {MenuQuit, "&Quit!"},
    {MenuHelp, "&Help"},
    {MenuAbout, "&About..."},
    {TextLabel, "Text:"},
    {PasswordLabel, "Password:"},
    {EncodeButton, "Encode!"},
    {DecodeButton, "Decode!"},
    {EncryptButton, "Encrypt!"},
    {DecryptButton, "Decrypt!"},
    {TextName, "Text"},
    {PasswordName, "Password"},
    {EncodingName, "Encoding"},
    {EncryptionMethodName, "Encryption method"},
    {StatusName, "Status"},
    {AboutCaption, "About {1}"},
    {AboutText, "Created by {1} ({2})\nVersion {3}, free software under the MIT licence."},
    {OutOfMemory, "There was not enough memory to process the text."},
    {ErrorCaption, "Error"},
    {QrDialogTitle, "QR code"},
    {QrPictureName, "QR code of the code"},
    {QrCaption, "The code, {1} symbols"},
    {QrPrintChoices, "&Also print the alphabet and method"},
    {QrSaveButton, "&Save image..."},
    {QrPrintButton, "&Print..."},
    {QrCloseButton, "&Close"},
    {QrNotEncrypted, "{1}, not encrypted"},
    {QrPngFilter, "PNG image (*.png)"},
    {QrSvgFilter, "SVG image (*.svg)"},
    {QrSaveTitle, "Save the QR code"},
    {QrSaveFailed, "The image could not be saved in {1}: {2}"},
    {QrShowAction, "&Show as QR code"},
    {QrImageUnreadable, "The image {1} could not be read: {2}"},
    {QrReadTitle, "Read QR code"},
    {QrImagesFilter, "Images ({1})"},
    {QrReadAction, "&Read QR code..."},
#ifndef __EMSCRIPTEN__  // the window's usage and its settings folder: not the page's
    {WindowUsage,
     "Usage: veilscript [/SWEDISH | /ENGLISH | --swedish | --english]\n"
     "       veilscript --version\n"
     "       veilscript --help\n"
     "\n"
     "Opens the window that turns text into a code of printable symbols and back, with a\n"
     "password encrypted as well.\n"
     "\n"
     "  /SWEDISH, --swedish   Swedish interface\n"
     "  /ENGLISH, --english   English interface (without a switch the locale decides:\n"
     "                        Swedish for sv_SE)\n"
     "  --version             print the version and exit\n"
     "  -h, --help            print this help and exit\n"
     "\n"
     "The chosen alphabet and method are kept in $XDG_CONFIG_HOME/veilscript/veilscript.INI\n"
     "(~/.config/veilscript/veilscript.INI when the variable is unset, empty or relative), or in\n"
     "veilscript.INI beside the program when that file exists. Here: {1}\n"},
    {NoHomeFolder, "(no home folder)"},

#endif
    {ShowPasswordName, "Show password"},
    {CopyButton, "Copy"},
    {Copied, "Copied."},
    {MenuName, "Menu"},
    {Framed, "This page is shown inside another site. Open it on its own to use it."},
    {PageCreatedBy, "Created by {1} ({2})"},
    {PageAboutNote,
     "This page works offline and sends nothing anywhere. Version {1}, built from commit {2}."},
    {NotWholeTouchNotice,
     "The code did not decrypt to a whole text: check the password, the method and the code. Tap Undo (↶) to "
     "bring the code back."},
    {QuitCaption, "Quit"},
    {QuitQuestion, "The page cannot close itself. Empty the text and the password?"},
    {YesButton, "Yes"},
    {NoButton, "No"},
    {UndoName, "Undo"},
    {RedoName, "Redo"},
    {OkButton, "OK"},
    {ShareButton, "Share"},
    {PageQrLibraries,
     "QR codes are made with qrcode-generator (Kazuhiko Arase, MIT licence) and read with zxing-cpp (Apache "
     "License 2.0) through zxing-wasm (Ze-Zheng Wu, MIT licence); their licence texts are in the page's "
     "source."},
    {PageCommitUnknown, "unknown"},
    {PageCommitModified, "{1}-modified"},
    {QrSavePngButton, "Save PNG"},
    {QrSaveSvgButton, "Save SVG"},
    {QrFileName, "qr-code"},
    {QrHoldUp, "Hold the QR code up to the camera, or choose a picture."},
    {QrNoCamera, "No camera could be used. Choose a picture of the QR code."},
    {QrChooseImage, "Choose picture..."},
    {QrCameraName, "The camera's picture"},
    {ShareNotEncrypted, "The text is not encrypted. Share it as it is?"},
    {ShareFailed, "The text could not be shared. Copy it and paste it where it should go."},
    // Reading pictures.
    {QrPartReadPartMissing, "Part {1} of {2} read: read part {3} too."},
    {QrPartReadPartsMissing, "Part {1} of {2} read: read parts {3} too."},
    {QrPartsReadPartMissing, "Parts {1} of {2} read: read part {3} too."},
    {QrPartsReadPartsMissing, "Parts {1} of {2} read: read parts {3} too."},
    {QrSeveralCodes, "The picture holds several QR codes: read a picture of only one."},
    {QrOnlyBlanks, "The QR code holds no code, only blanks."},
    {QrReadingPicture, "Reading the picture..."},
    {QrReadingCancel, "Cancel"},
    {QrReadTimedOut, "No QR code was found in the picture in {1} seconds, and reading it was stopped."},
    {QrNotAFile, "{1} is not a regular file: only picture files are read."},
    {QrFileNotFound, "The file {1} does not exist."},
    {QrFileNoPermission, "The file {1} could not be opened: permission denied."},
    {QrFileUnreadable, "The file {1} could not be read."},
    {QrFileTooLarge, "The file {1} is too large: picture files of at most {2:n} MB are read."},
    {QrPictureTooLarge,
     "The picture is too large: it has {1:n} × {2:n} pixels, and at most {3:n} megapixels are read."},
    {QrReasonNotAPicture, "it is not a picture in a format read here (PNG, JPEG, GIF, BMP, SVG)"},
    {QrReasonDamaged, "its picture data is damaged or incomplete"},
    {QrReasonSvgTooLarge, "the compressed SVG unpacks to more than {1:n} MB"},
    {QrPastedUnreadable, "The pasted picture could not be read: {1}"},
    {QrPastedTooLarge, "The pasted picture is too large: pictures of at most {1:n} MB are read."},
    {QrReasonSvgLarge, "the SVG is larger than {1:n} MB"},

#ifndef __EMSCRIPTEN__  // the tool's texts: the page shows none of them, and leaves them out for its size
    {EmptyPassword,
     "The password is empty. Without a password option the text is encoded without encryption."},
    {PasswordTooLong, "The password is longer than {1} characters."},
    {PasswordSharesStandardInput,
     "The password and the text cannot both be read from standard input; give the text with -i FILE."},
    {PasswordSharesTextFile, "The password and the text cannot both be read from the same file."},
    {OutputIsInput, "Standard output is the input file; name another file with -o."},
    {BytesToTerminal,
     "Decoded bytes are not written to a terminal, which may take them as commands; name a file with "
     "-o FILE or send them through a pipe."},
    {ControlCharactersShown,
     "Control characters in the text were shown as \\xHH; write the text with -o FILE or through a "
     "pipe to get it exactly."},
    {NotWholeMessage, "The password, method or code is wrong: the code does not decrypt to a whole message."},
    {InvalidUtf8, "The text is not valid UTF-8 {1}."},
    {PasswordInvalidUtf8, "The password is not valid UTF-8."},
    {CannotRead, "Cannot read {1}: {2}"},
    {CannotWrite, "Cannot write {1}: {2}"},
    {PasswordMismatch, "The passwords do not match."},
    {NoTerminal, "No terminal to ask for the password on: {1}"},
    {PasswordPrompt, "Password: "},
    {PasswordRepeatPrompt, "Password again: "},
    {UnknownCommand, "Unknown command \"{1}\": use encode or decode."},
    {UnknownOption, "Unknown option {1}"},
    {RepeatedOption, "{1} was given more than once"},
    {MethodNeedsPassword,
     "--method needs a password option (--password-file, --password-fd or -p): without a password "
     "nothing is encrypted"},
    {MissingCommand, "A command is required: encode or decode."},
    {NotAnAlphabet, "\"{1}\" is not an alphabet: use hex, letters or symbols"},
    {NotAMethod, "\"{1}\" is not a method: use aes128, aes256, blowfish128, blowfish256 or blowfish384"},
    {NotADescriptor, "\"{1}\" is not a descriptor number: give a whole number from 0 up, such as 3"},
    {UnexpectedArguments, "Unexpected arguments: {1}"},
    {MissingValue, "{1} needs a value"},
    {ExcludedOptions, "{1} and {2} cannot be given together"},
    {WrongUse, "Wrong use: {1}"},
    {HelpHint, "Run veilscript-cli --help for help."},
    {StandardInputName, "standard input"},
    {StandardOutputName, "standard output"},

    {HelpUsageHeading, "Usage"},
    {HelpOptionsHeading, "OPTIONS"},
    {HelpCommandHeading, "COMMAND"},
    {HelpSwedish, "Messages in Swedish"},
    {HelpEnglish, "Messages in English (default: the locale decides)"},
    {HelpAlphabet, "hex, letters or symbols (default letters)"},
    {HelpAlphabetValue, "ALPHABET"},
    {HelpMethod,
     "aes128, aes256, blowfish128, blowfish256 or blowfish384 (default aes256; the "
     "Blowfish methods only to read and write codes of older copies: their codes can be "
     "read without the password); needs a password option"},
    {HelpMethodValue, "METHOD"},
    {HelpPasswordFile, "Password = the file's text, one trailing line break removed"},
    {HelpPasswordFd, "Password read to the end from this open file descriptor, likewise"},
    {HelpPathValue, "PATH"},
    {HelpAskPasswordTwice, "Ask for the password on the terminal, twice"},
    {HelpAskPassword, "Ask for the password on the terminal"},
    {HelpOptionsGroup, "Options"},
    {HelpBytes, "Raw bytes in and out, no text conversion (decoded bytes are not written to a terminal)"},
    {HelpInput, "Input file (default standard input)"},
    {HelpOutput, "Output file (default standard output)"},
    {HelpQrInput, "File with the code (default standard input)"},
    {HelpQrOutput, "SVG file (default standard output; blocks on a terminal)"},
    {HelpDescription, "Turns text into a printable code and back, optionally encrypted under a password."},
    {HelpHelp, "Print this help message and exit"},
    {HelpVersion, "Display program version information and exit"},
    {HelpFooter,
     "Without a password option nothing is encrypted. Use AES: a code made with a Blowfish method "
     "can be read without the password. Exit status: 0 success, 1 bad input, 2 usage error, 3 a "
     "code that does not decrypt to a whole message."},
    {HelpCommandsGroup, "Commands"},
    {HelpEncode, "Text to code"},
    {HelpDecode, "Code to text"},
    {HelpQr, "Code to QR code"},

    {QrLongerThanLimit,
     "The code is too long for a QR code: a QR code holds at most {1:n} symbols, and the code has more."},
    {QrTerminalTooSmall,
     "The QR code needs a terminal of {1} columns and {2} lines, and this one has {3} columns and {4} "
     "lines. Make the window larger or its font smaller, or write the QR code as a picture with -o "
     "FILE.svg."},
    {QrNotSvgName,
     "{1} does not end in .svg: the tool writes the QR code as SVG (-o FILE.svg) or as blocks on a "
     "terminal."},
    {HelpQrFooter,
     "The QR code holds the code as it stands; no password is needed. On a terminal it is drawn in "
     "blocks if the terminal is large enough for it, and refused otherwise; to a file or a pipe it is "
     "written as SVG. A file name without an ending gets SVG, endings other than .svg are refused. Exit "
     "status: 0 success, 1 bad input or a terminal too small for the QR code, 2 usage error."},
#endif
#endif  // VEILSCRIPT_WORKER_CATALOG
    // A password's strength and suggested passphrases.
    {StrengthFoundAtOnce, "Found at once: it is among the most common passwords."},
    {StrengthFoundIn, "One graphics card would find this password in {1}."},
    {StrengthWeakWarning, "Warning: weak password. {1}"},
    {StrengthLessThanSecond, "less than a second"},
    {StrengthAboutSecond, "about 1 second"},
    {StrengthAboutSeconds, "about {1} seconds"},
    {StrengthAboutMinute, "about 1 minute"},
    {StrengthAboutMinutes, "about {1} minutes"},
    {StrengthAboutHour, "about 1 hour"},
    {StrengthAboutHours, "about {1} hours"},
    {StrengthAboutDay, "about 1 day"},
    {StrengthAboutDays, "about {1} days"},
    {StrengthAboutMonth, "about 1 month"},
    {StrengthAboutMonths, "about {1} months"},
    {StrengthAboutYear, "about 1 year"},
    {StrengthAboutYears, "about {1} years"},
    {StrengthMoreThanThousandYears, "more than a thousand years"},
    {DecimalNumber, "{1}.{2}"},
    {PassphraseStrength, "{1} words from a list of {2:n}: {3} bits. {4}"},
#ifndef VEILSCRIPT_WORKER_CATALOG
    {MenuSuggestPassphrase, "Suggest a &passphrase..."},
    {PassphraseTitle, "Passphrase"},
    {PassphraseName, "Suggested passphrase"},
    {PassphraseUseButton, "&Use"},
    {PassphraseCopyButton, "&Copy"},
    {PassphraseNewButton, "&New"},
    {PassphraseCloseButton, "Close"},
#ifndef __EMSCRIPTEN__  // the tool's
    {HelpPassphrase, "Suggest a passphrase of random words"},
    {HelpWords, "Number of words (default 5)"},
    {HelpWordsValue, "COUNT"},
    {HelpPassphraseMethod,
     "The method the code will be written with, for the time a graphics card needs (default aes256)"},
    {WordCountOutOfRange, "The number of words must be from 1 to {1}."},
#endif
    {AboutWordLists,
     "Password strength: zxcvbn-c (MIT) with its word lists and Viggo Kann's Swedish thesaurus; "
     "passphrases: EFF's large word list (CC BY 3.0) and the same thesaurus."},
#endif
};

// The no-break space keeps a Swedish figure on one line.
constexpr MessageLanguage kSwedishLanguage{"sv", "\u00A0", kSwedish};
// 12345 in a {1:n} place reads "12,345" with this separator. FormatMessage names this object
// directly as its fallback, whichever language it was called with.
constexpr MessageLanguage kEnglishLanguage{"en", ",", kEnglish};
// These point at the same objects that SwedishMessages and EnglishMessages return, so comparing
// addresses tells the languages apart. A further language needs both a larger count and a pointer
// here before FindMessageLanguage and MessageLanguages can see it.
constexpr std::array<const MessageLanguage*, 2> kLanguages{&kSwedishLanguage, &kEnglishLanguage};

// The message list is expanded with a macro that turns each name into a string literal, so the
// position in this array is the position in the list. MessageName and MessageIdNamed use that
// position as the numeric value of the id, which holds as long as the enumerators count up from
// zero in the same order. A list longer than kMessageCount would not compile. The macro is
// undefined again at once because it serves this one expansion.
constexpr std::array<std::string_view, kMessageCount> kNames{
#define VEILSCRIPT_MESSAGE_NAME(name) #name,
    VEILSCRIPT_MESSAGES(VEILSCRIPT_MESSAGE_NAME)
#undef VEILSCRIPT_MESSAGE_NAME
};

// Adds the plain decimal digits of value to the end of text, with no grouping, for {1} as opposed
// to {1:n}. It writes into the caller's string and so needs no temporary one.
void AppendDigits(std::string& text, std::uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so the buffer holds
    // any value; no terminator is stored, since count marks the end.
    char digits[20];
    std::size_t count = 0;
    // The body runs before the test, so that zero still yields one digit, "0", instead of nothing.
    do {
        // The remainder gives the last digit first: 1053 is stored as 3, 5, 0, 1, and the loop
        // below empties the buffer from its end to write 1053.
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) text.push_back(digits[--count]);
}

// "{N}" or "{N:n}" at the start of the pattern, N from 1; the length taken and the index from 0.
struct Placeholder {
    // Zero means that no placeholder starts here; a real one takes at least three characters,
    // "{1}". FormatMessage tests this field before it looks at the others.
    std::size_t length = 0;
    // Counts from 0 where the pattern counts from 1, so {1} gives 0. It may lie beyond the
    // arguments given; the caller checks that.
    std::size_t index = 0;
    // Set by ":n". It matters for numbers only, as a text argument is inserted unchanged either
    // way.
    bool grouped = false;
};

// Reads forward with at as the position of the next unread character: the brace, one to three
// digits, an optional ":n", the closing brace. Each failed step returns a default Placeholder,
// whose length of 0 makes the caller copy the brace as ordinary text. For "{2:n} MB" at goes from
// 1 to 2 after the digit and to 4 after ":n", and the result is length 5, index 1, grouped.
Placeholder ReadPlaceholder(std::string_view pattern) {
    // The size is tested first, so pattern[0] is read only when it exists. Three is the length of
    // the shortest placeholder, "{1}".
    if (pattern.size() < 3 || pattern[0] != '{') return {};
    std::size_t at = 1;
    std::size_t number = 0;
    // The bound on at admits the positions 1 to 3, hence at most three digits and a number up to
    // 999, which cannot overflow. In "{1000}" the loop stops before the last zero, the closing
    // brace is then not found, and the whole stands as text.
    while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9' && at < 4) {
        number = number * 10 + static_cast<std::size_t>(pattern[at] - '0');
        ++at;
    }
    // The first test catches "{}" and "{n}", where no digit was read. The second catches "{0}":
    // numbering starts at 1, and subtracting 1 from an unsigned zero would wrap to a huge index.
    if (at == 1 || number == 0) return {};
    bool grouped = false;
    // Here at is no greater than the pattern's size, so substr cannot throw; near the end it
    // returns fewer than two characters and the comparison fails. A match proves that both
    // characters exist, so at can move past them.
    if (pattern.substr(at, 2) == ":n") {
        grouped = true;
        at += 2;
    }
    // The position is checked before it is read, as the pattern may end right after the digits or
    // ":n". Another ending, as in "{1:x}", is no placeholder, and the text then appears as
    // written, braces included.
    if (at >= pattern.size() || pattern[at] != '}') return {};
    // The closing brace stands at index at, so the length is one more.
    return {at + 1, number - 1, grouped};
}

}  // namespace

// The references stay valid for the whole run, since the languages are constants with static
// storage; callers may keep them and own nothing.
const MessageLanguage& SwedishMessages() { return kSwedishLanguage; }
const MessageLanguage& EnglishMessages() { return kEnglishLanguage; }
std::span<const MessageLanguage* const> MessageLanguages() { return kLanguages; }

// Matches the code exactly, case included: "sv" and "en" are found, while "SV" or "sv_SE" gives a
// null pointer, which the caller has to check for. The pointer refers to a static constant and
// must not be deleted.
const MessageLanguage* FindMessageLanguage(std::string_view code) {
    for (const MessageLanguage* language : kLanguages) {
        if (language->code == code) return language;
    }
    return nullptr;
}

// Gives the identifier as spelled in the message list, such as "CopyButton", not the text shown to
// the user. The view refers to a string literal and does not expire.
std::string_view MessageName(MessageId id) {
    const auto index = static_cast<std::size_t>(id);
    // An id can be made by a cast from a number, so the index is checked; one outside the list
    // gives an empty view.
    return index < kNames.size() ? kNames[index] : std::string_view();
}

// The reverse of MessageName, by a linear search with exact spelling: "CopyButton" is found,
// "copybutton" gives nullopt. Finding a name says nothing about whether a language has a text for
// it; only OwnMessageText looks into the tables.
std::optional<MessageId> MessageIdNamed(std::string_view name) {
    for (std::size_t index = 0; index < kNames.size(); ++index) {
        if (kNames[index] == name) return static_cast<MessageId>(index);
    }
    return std::nullopt;
}

// Looks in the given language alone and does not fall back to English, so a caller can tell which
// texts a language lacks. The view points at constant text with the placeholders still in it;
// FormatMessage fills them in.
std::string_view OwnMessageText(const MessageLanguage& language, MessageId id) {
    const auto index = static_cast<std::size_t>(id);
    // Quick path for a table that lists its entries in id order with no gaps: the entry at
    // position id is then the right one. The stored id is compared as well, because an entry left
    // out by the preprocessor or written in another order shifts those after it, and the position
    // alone would return some other message's text.
    if (index < language.texts.size() && language.texts[index].id == id) return language.texts[index].text;
    // Reached when the quick path misses. It finds the entry wherever it stands, so for ids listed
    // once the order of a table affects speed but not the result.
    for (const MessageText& entry : language.texts) {
        if (entry.id == id) return entry.text;
    }
    // FormatMessage cannot tell this from an entry whose text is empty and treats both as missing.
    return {};
}

// Uses the template of digit_groups.h with char, for UTF-8 text. The separator is a string and not
// one character because the Swedish no-break space takes two bytes in UTF-8. With "," 1234567
// becomes "1,234,567", 999 stays "999", and 0 gives "0".
std::string GroupedNumber(std::uint64_t value, std::string_view separator) {
    return GroupedDigits(value, separator);
}

// Walks the pattern from front to back, shortening the view as it goes: each turn either copies
// one byte or consumes one placeholder, so the loop must end. Inserted text goes into the result
// and not back into the pattern, so a file name containing "{1}" appears as it is and is not
// expanded again. With the English table, ProgressEncrypting and the number 40 give "Encrypting...
// 40%".
std::string FormatMessage(const MessageLanguage& language, MessageId id,
                          std::span<const MessageArgument> arguments) {
    std::string_view pattern = OwnMessageText(language, id);
    // If English has no text either, the pattern stays empty, the loop does not run and the result
    // is an empty string. Only the text comes from English here; grouped numbers keep the
    // separator of the language that was asked for.
    if (pattern.empty()) pattern = OwnMessageText(kEnglishLanguage, id);
    std::string text;
    text.reserve(pattern.size());
    while (!pattern.empty()) {
        const Placeholder placeholder = ReadPlaceholder(pattern);
        // One byte at a time is enough for UTF-8 as well: the bytes of a multi-byte character are
        // all 0x80 or above, so none of them can look like "{", and they reach the result in their
        // order. A "{" that starts no placeholder comes this way too.
        if (placeholder.length == 0) {
            text.push_back(pattern.front());
            pattern.remove_prefix(1);
            continue;
        }
        // Removed before the argument is looked up, so that the loop moves on even when the next
        // line skips the placeholder.
        pattern.remove_prefix(placeholder.length);
        // With too few arguments the placeholder vanishes from the text: "Unknown option {1}"
        // without any becomes "Unknown option ". Surplus arguments are ignored, since nothing
        // refers to them.
        if (placeholder.index >= arguments.size()) continue;
        const MessageArgument& argument = arguments[placeholder.index];
        // An argument counts either as text or as a number, and isNumber says which field to read.
        if (!argument.isNumber) {
            text.append(argument.text);
        } else if (placeholder.grouped) {
            // The separator follows the language: 2953 gives "2,953" in English and the same
            // digits parted by a no-break space in Swedish.
            text.append(GroupedNumber(argument.number, language.digitGroupSeparator));
        } else {
            AppendDigits(text, argument.number);
        }
    }
    return text;
}

// Serves arguments held in an initializer list, which is how UserText passes its own on. The
// returned string owns its characters, so nothing refers to the list once the call has ended.
std::string FormatMessage(const MessageLanguage& language, MessageId id,
                          std::initializer_list<MessageArgument> arguments) {
    // The span is built by hand from the first element and the count. Handing on the list itself
    // would select this same overload again and never reach the one that does the work.
    return FormatMessage(language, id, std::span<const MessageArgument>(arguments.begin(), arguments.size()));
}

// Writes a character in the usual U+ notation, with upper-case hexadecimal and at least four
// digits: 0xE5 gives "U+00E5" and 0x1F600 gives "U+1F600". The result is plain ASCII, which keeps
// it readable even for a control character that Utf8Of would insert as it is.
std::string CodePointText(char32_t character) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "U+";
    // The highest of the eight hex digits in a 32-bit value starts at bit 28. The loop below skips
    // leading zeros and stops at 12 at the latest, leaving the digits at 12, 8, 4 and 0. For
    // 0x1F600 it stops at 16, the first digit that is not zero, and five digits follow.
    int shift = 28;
    while (shift > 12 && ((character >> shift) & 0xF) == 0) shift -= 4;
    // The shift has to be signed: after the last digit it becomes -4, which ends the loop. The
    // mask keeps the index between 0 and 15, inside kHex.
    for (; shift >= 0; shift -= 4) text.push_back(kHex[(character >> shift) & 0xF]);
    return text;
}

// Encodes one code point in one to four bytes, chosen by its size. In the longer forms the first
// byte carries the length in its leading bits and then the highest bits of the value; each
// following byte is binary 10 followed by six more bits, highest first. The size of the result is
// therefore a number of bytes, not of characters.
std::string Utf8Of(char32_t character) {
    std::string text;
    if (character < 0x80) {
        // ASCII is its own encoding. Zero comes here as well and gives a string of length 1
        // holding a null byte, not an empty string.
        text.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
        // Eleven bits, split 5 and 6. For U+00E5 the upper part is 3 and gives 0xC3, the lower
        // part is 0x25 and gives 0xA5.
        text.push_back(static_cast<char>(0xC0 | (character >> 6)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        // Sixteen bits, split 4, 6 and 6: U+20AC becomes 0xE2, 0x82, 0xAC. The first byte needs no
        // mask, because the branch limits the value to 0xFFFF and so the shift leaves at most 0xF.
        text.push_back(static_cast<char>(0xE0 | (character >> 12)));
        text.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        // Split 3, 6, 6 and 6: U+1F600 becomes 0xF0, 0x9F, 0x98, 0x80. The last code point of
        // Unicode, U+10FFFF, starts with 0xF4.
        text.push_back(static_cast<char>(0xF0 | (character >> 18)));
        text.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
    return text;
}

}  // namespace veilscript
