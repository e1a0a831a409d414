#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace veilscript {

// Every sentence the user reads, by id. A language is a column of texts (UTF-8) for these ids;
// a new language is a new column, not new code. In a text, "{1}" stands for the first argument
// as given (a number in plain digits) and "{1:n}" for a number grouped in the language's way.
// The ids' names are what the page asks for.
// clang-format off
#define VEILSCRIPT_MESSAGES(X)                                                                              \
    /* Refusals and notices every front end shows; the refusals' words first (the page's worker has */      \
    /* only these). */                                                                                      \
    X(NonAnsi) X(TextHasCharacter) X(PasswordAboveLatin1) X(PasswordAboveLatin1InColumn)                    \
    X(IllegalCharacters) X(FirstIllegalIs) X(OddSymbolCount) X(PlaceLineColumn) X(NamedCharacter)           \
    /* A code refused under one alphabet that is all in another. */                                         \
    X(OtherAlphabet) X(OtherAlphabetOption)                                                                 \
    /* What a screen reader says when a command is done. */                                                 \
    X(EncodedSpoken) X(DecodedSpoken) X(EncryptedSpoken) X(DecryptedSpoken)                                 \
    X(FirstIllegalIsByte) X(PlaceByte) X(NotWholeTextNotice) X(BlowfishWarning) X(CreatingKey)              \
    X(ProgressEncrypting) X(ProgressDecrypting)                                                             \
    /* QR codes. */                                                                                         \
    X(QrTooLong) X(QrNoCode) X(QrNoSymbol) X(QrNoPng)                                                       \
    /* The window. */                                                                                       \
    X(WindowTitle) X(MenuFile) X(MenuQuit) X(MenuHelp) X(MenuAbout) X(TextLabel) X(PasswordLabel)           \
    X(EncodeButton) X(DecodeButton) X(EncryptButton) X(DecryptButton) X(TextName) X(PasswordName)           \
    X(EncodingName) X(EncryptionMethodName) X(StatusName) X(AboutCaption) X(AboutText) X(OutOfMemory)       \
    X(ErrorCaption) X(QrDialogTitle) X(QrPictureName) X(QrCaption) X(QrPrintChoices) X(QrSaveButton)        \
    X(QrPrintButton) X(QrCloseButton) X(QrNotEncrypted) X(QrPngFilter) X(QrSvgFilter) X(QrSaveTitle)        \
    X(QrSaveFailed) X(QrShowAction) X(QrImageUnreadable) X(QrReadTitle) X(QrImagesFilter) X(QrReadAction)   \
    X(WindowUsage) X(NoHomeFolder)                                                                          \
    /* The page's own. */                                                                                   \
    X(ShowPasswordName) X(CopyButton) X(Copied) X(MenuName) X(Framed) X(PageCreatedBy) X(PageAboutNote)     \
    X(NotWholeTouchNotice) X(QuitCaption) X(QuitQuestion) X(YesButton) X(NoButton) X(UndoName) X(RedoName)  \
    X(OkButton) X(ShareButton) X(PageQrLibraries) X(PageCommitUnknown) X(PageCommitModified)                \
    X(QrSavePngButton) X(QrSaveSvgButton) X(QrFileName) X(QrHoldUp) X(QrNoCamera) X(QrChooseImage)          \
    X(QrCameraName)                                                                                         \
    /* The page's Share. */                                                                                 \
    X(ShareNotEncrypted) X(ShareFailed)                                                                     \
    /* Reading pictures: the window's, and the words on parts, several codes and blanks for all. */       \
    X(QrPartReadPartMissing) X(QrPartReadPartsMissing) X(QrPartsReadPartMissing) X(QrPartsReadPartsMissing) \
    X(QrSeveralCodes) X(QrOnlyBlanks) X(QrReadingPicture) X(QrReadingCancel) X(QrReadTimedOut) X(QrNotAFile) \
    X(QrFileNotFound) X(QrFileNoPermission) X(QrFileUnreadable) X(QrFileTooLarge) X(QrPictureTooLarge)     \
    X(QrReasonNotAPicture) X(QrReasonDamaged) X(QrReasonSvgTooLarge) X(QrPastedUnreadable)                 \
    X(QrPastedTooLarge) X(QrReasonSvgLarge)                                                                 \
    /* The tool. */                                                                                         \
    X(EmptyPassword) X(PasswordTooLong) X(PasswordSharesStandardInput) X(PasswordSharesTextFile)            \
    X(OutputIsInput) X(BytesToTerminal) X(ControlCharactersShown) X(NotWholeMessage) X(InvalidUtf8)         \
    X(PasswordInvalidUtf8) X(CannotRead) X(CannotWrite) X(PasswordMismatch) X(NoTerminal) X(PasswordPrompt) \
    X(PasswordRepeatPrompt) X(UnknownCommand) X(UnknownOption)                                              \
    X(RepeatedOption) X(MethodNeedsPassword) X(MissingCommand) X(NotAnAlphabet) X(NotAMethod)               \
    X(NotADescriptor) X(UnexpectedArguments) X(MissingValue) X(ExcludedOptions) X(WrongUse) X(HelpHint)     \
    X(StandardInputName) X(StandardOutputName)                                                              \
    /* The tool's --help. */                                                                                \
    X(HelpUsageHeading) X(HelpOptionsHeading) X(HelpCommandHeading) X(HelpSwedish) X(HelpEnglish)           \
    X(HelpAlphabet) X(HelpAlphabetValue) X(HelpMethod) X(HelpMethodValue) X(HelpPasswordFile)               \
    X(HelpPasswordFd) X(HelpPathValue) X(HelpAskPasswordTwice) X(HelpAskPassword) X(HelpOptionsGroup)       \
    X(HelpBytes) X(HelpInput) X(HelpOutput) X(HelpQrInput) X(HelpQrOutput) X(HelpDescription) X(HelpHelp)   \
    X(HelpVersion) X(HelpFooter) X(HelpCommandsGroup) X(HelpEncode) X(HelpDecode) X(HelpQr)                 \
    /* The tool's qr command: a code read in pieces, the terminal's size, the picture's name. */            \
    X(QrLongerThanLimit) X(QrTerminalTooSmall) X(QrNotSvgName) X(HelpQrFooter)                          \
    /* A password's strength and suggested passphrases, in every front end. */                             \
    X(StrengthFoundAtOnce) X(StrengthFoundIn) X(StrengthWeakWarning) X(StrengthLessThanSecond)              \
    X(StrengthAboutSecond) X(StrengthAboutSeconds) X(StrengthAboutMinute) X(StrengthAboutMinutes)           \
    X(StrengthAboutHour) X(StrengthAboutHours) X(StrengthAboutDay) X(StrengthAboutDays)                     \
    X(StrengthAboutMonth) X(StrengthAboutMonths) X(StrengthAboutYear) X(StrengthAboutYears)                 \
    X(StrengthMoreThanThousandYears) X(DecimalNumber) X(PassphraseStrength) X(MenuSuggestPassphrase)        \
    X(PassphraseTitle) X(PassphraseName) X(PassphraseUseButton) X(PassphraseCopyButton)                     \
    X(PassphraseNewButton) X(PassphraseCloseButton) X(HelpPassphrase) X(HelpWords) X(HelpWordsValue)        \
    X(HelpPassphraseMethod) X(WordCountOutOfRange) X(AboutWordLists)
// clang-format on

enum class MessageId : std::uint16_t {
#define VEILSCRIPT_MESSAGE_ENUMERATOR(name) name,
    VEILSCRIPT_MESSAGES(VEILSCRIPT_MESSAGE_ENUMERATOR)
#undef VEILSCRIPT_MESSAGE_ENUMERATOR
};

inline constexpr std::size_t kMessageCount = 0
#define VEILSCRIPT_MESSAGE_COUNT(name) +1
    VEILSCRIPT_MESSAGES(VEILSCRIPT_MESSAGE_COUNT)
#undef VEILSCRIPT_MESSAGE_COUNT
    ;

struct MessageText {
    MessageId id;
    std::string_view text;
};

// One column of the catalog. Texts are looked up by id; listing them in id order makes the
// look-up direct, any other order still works.
struct MessageLanguage {
    std::string_view code;  // "sv", "en"
    std::string_view digitGroupSeparator;
    std::span<const MessageText> texts;
};

const MessageLanguage& SwedishMessages();
const MessageLanguage& EnglishMessages();
// Every language the program ships, Swedish first.
std::span<const MessageLanguage* const> MessageLanguages();
const MessageLanguage* FindMessageLanguage(std::string_view code);

std::string_view MessageName(MessageId id);
std::optional<MessageId> MessageIdNamed(std::string_view name);

// A text fills in numbers or words; it never takes ownership of them.
struct MessageArgument {
    template <std::integral Number>
    requires(!std::same_as<Number, bool>) MessageArgument(Number value)
        : number(static_cast<std::uint64_t>(value)), isNumber(true) {}
    MessageArgument(std::string_view value) : text(value) {}
    MessageArgument(const std::string& value) : text(value) {}
    MessageArgument(const char* value) : text(value) {}

    std::string_view text;
    std::uint64_t number = 0;
    bool isNumber = false;
};

// The language's own text for the id, or an empty view when the column lacks it.
std::string_view OwnMessageText(const MessageLanguage& language, MessageId id);
// The text with its arguments filled in; a column that lacks the id borrows English.
std::string FormatMessage(const MessageLanguage& language, MessageId id,
                          std::initializer_list<MessageArgument> arguments = {});
std::string FormatMessage(const MessageLanguage& language, MessageId id,
                          std::span<const MessageArgument> arguments);

// "3,391" or "3 391": digits in threes from the right.
std::string GroupedNumber(std::uint64_t value, std::string_view separator);
// "U+00E4", at least four hexadecimal digits.
std::string CodePointText(char32_t character);
// The character itself, in UTF-8.
std::string Utf8Of(char32_t character);

}  // namespace veilscript
