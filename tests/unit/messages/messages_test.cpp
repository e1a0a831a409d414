#include "messages/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "messages/interface_language.h"

namespace veilscript {
namespace {

std::vector<MessageId> AllIds() {
    std::vector<MessageId> ids;
    for (std::size_t index = 0; index < kMessageCount; ++index) ids.push_back(static_cast<MessageId>(index));
    return ids;
}

// The placeholders a text uses, as "1" or "1:n", found independently of the formatter.
std::multiset<std::string> Placeholders(std::string_view text) {
    std::multiset<std::string> found;
    for (std::size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
        const std::size_t end = text.find('}', at);
        if (end == std::string_view::npos) break;
        const std::string_view inside = text.substr(at + 1, end - at - 1);
        const std::string_view digits = inside.substr(0, inside.find(':'));
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
            found.emplace(inside);
        }
    }
    return found;
}

TEST(MessageCatalogTest, EveryIdHasItsOwnTextInEveryLanguageOnceAndInOrder) {
    ASSERT_EQ(MessageLanguages().size(), 2u);
    EXPECT_EQ(MessageLanguages()[0], &SwedishMessages());
    EXPECT_EQ(MessageLanguages()[1], &EnglishMessages());
    for (const MessageLanguage* language : MessageLanguages()) {
        EXPECT_EQ(FindMessageLanguage(language->code), language);
        // Listed once each and in id order, so that a look-up is one step.
        ASSERT_EQ(language->texts.size(), kMessageCount) << language->code;
        for (const MessageId id : AllIds()) {
            const auto index = static_cast<std::size_t>(id);
            EXPECT_EQ(language->texts[index].id, id) << language->code << " " << MessageName(id);
            EXPECT_FALSE(OwnMessageText(*language, id).empty()) << language->code << " " << MessageName(id);
        }
    }
    EXPECT_EQ(FindMessageLanguage("de"), nullptr);
}

// A text may reorder its arguments but must use the same ones, in the same form, as every other
// language: a missing "{2}" would silently drop a place from a refusal.
TEST(MessageCatalogTest, LanguagesUseTheSamePlaceholders) {
    for (const MessageId id : AllIds()) {
        const auto swedish = Placeholders(OwnMessageText(SwedishMessages(), id));
        const auto english = Placeholders(OwnMessageText(EnglishMessages(), id));
        EXPECT_EQ(swedish, english) << MessageName(id);
        // Numbered from 1 without gaps.
        std::set<int> numbers;
        for (const std::string& placeholder : english) numbers.insert(std::stoi(placeholder));
        int expected = 1;
        for (const int number : numbers) EXPECT_EQ(number, expected++) << MessageName(id);
    }
}

TEST(MessageCatalogTest, NamesAreUniqueAndLeadBackToTheirIds) {
    std::set<std::string_view> names;
    for (const MessageId id : AllIds()) {
        const std::string_view name = MessageName(id);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(MessageIdNamed(name), id) << name;
    }
    EXPECT_EQ(MessageName(MessageId::NonAnsi), "NonAnsi");
    EXPECT_EQ(MessageIdNamed("nonansi"), std::nullopt);
    EXPECT_EQ(MessageIdNamed(""), std::nullopt);
}

struct RenderedCase {
    const char* language;
    MessageId id;
    std::vector<MessageArgument> arguments;
    std::string expected;
};

// The texts the program has always shown, and the words around places, characters and figures.
TEST(MessageCatalogTest, RendersTheProgramsTexts) {
    using enum MessageId;
    const RenderedCase cases[] = {
        {"sv", NonAnsi, {}, "Programmet är endast kompatibelt med ANSI-tecken."},
        {"en", NonAnsi, {}, "This program is only compatible with ANSI chars."},
        {"sv", IllegalCharacters, {}, "Texten innehåller otillåtna tecken för denna kodning."},
        {"en", IllegalCharacters, {}, "The text contains illegal characters for this encoding."},
        {"sv", CreatingKey, {}, "Skapar nyckel..."},
        {"en", CreatingKey, {}, "Creating key..."},
        {"sv", ErrorCaption, {}, "Fel"},
        {"en", ErrorCaption, {}, "Error"},
        {"sv", WindowTitle, {}, "Gömskrift 3.50"},
        {"en", WindowTitle, {}, "Veilscript 3.50"},
        {"sv", MenuFile, {}, "&Arkiv"},
        {"en", MenuFile, {}, "&File"},
        {"sv", MenuQuit, {}, "&Avsluta!"},
        {"en", MenuQuit, {}, "&Quit!"},
        {"sv", MenuHelp, {}, "&Hjälp"},
        {"en", MenuHelp, {}, "&Help"},
        {"sv", MenuAbout, {}, "&Om..."},
        {"en", MenuAbout, {}, "&About..."},
        {"sv", TextLabel, {}, "Text:"},
        {"en", TextLabel, {}, "Text:"},
        {"sv", PasswordLabel, {}, "Lösenord:"},
        {"en", PasswordLabel, {}, "Password:"},
        {"sv", EncodeButton, {}, "Koda!"},
        {"en", EncodeButton, {}, "Encode!"},
        {"sv", DecodeButton, {}, "Avkoda!"},
        {"en", DecodeButton, {}, "Decode!"},
        {"sv", EncryptButton, {}, "Kryptera!"},
        {"en", EncryptButton, {}, "Encrypt!"},
        {"sv", DecryptButton, {}, "Dekryptera!"},
        {"en", DecryptButton, {}, "Decrypt!"},
        {"sv", AboutCaption, {"Gömskrift 3.50"}, "Om Gömskrift 3.50"},
        {"en", AboutCaption, {"Veilscript 3.50"}, "About Veilscript 3.50"},
        {"sv",
         AboutText,
         {"A", "https://h", "3.50"},
         "Skapat av A (https://h)\nVersion 3.50, fri programvara under MIT-licensen."},
        {"en",
         AboutText,
         {"A", "https://h", "3.50"},
         "Created by A (https://h)\nVersion 3.50, free software under the MIT licence."},
        {"sv", PlaceLineColumn, {4, 19}, "på rad 4, kolumn 19"},
        {"en", PlaceLineColumn, {std::uint64_t{4294967296}, 1}, "at line 4294967296, column 1"},
        {"sv", PlaceByte, {0}, "vid byte 0"},
        {"en", PlaceByte, {12345}, "at byte 12345"},
        {"sv", NamedCharacter, {"ä", "U+00E4"}, "”ä” (U+00E4)"},
        {"en", NamedCharacter, {"ä", "U+00E4"}, "“ä” (U+00E4)"},
        {"sv",
         QrTooLong,
         {3391, 3390},
         "Koden är för lång för en QR-kod: den har 3\u00A0391 tecken, och en QR-kod rymmer högst "
         "3\u00A0390."},
        {"en",
         QrTooLong,
         {1234567, 999},
         "The code is too long for a QR code: it has 1,234,567 symbols, and a QR code holds at most 999."},
        {"sv", ProgressEncrypting, {7}, "Krypterar... 7 %"},
        {"en", ProgressDecrypting, {100}, "Decrypting... 100%"},
        {"sv", ExcludedOptions, {"-p", "--password-fd"}, "-p och --password-fd kan inte ges tillsammans"},
        {"en", MissingValue, {"-o"}, "-o needs a value"},
        {"en", UnknownCommand, {"x"}, "Unknown command \"x\": use encode or decode."},
        {"sv",
         ControlCharactersShown,
         {},
         "Styrtecken i texten visades som \\xHH; skriv texten med -o FIL eller genom ett rör för att få den "
         "exakt."},
    };
    for (const RenderedCase& example : cases) {
        const MessageLanguage* language = FindMessageLanguage(example.language);
        ASSERT_NE(language, nullptr);
        EXPECT_EQ(FormatMessage(*language, example.id, example.arguments), example.expected)
            << example.language << " " << MessageName(example.id);
    }
}

TEST(MessageCatalogTest, FillsOnlyWhatIsAPlaceholder) {
    const MessageText texts[] = {
        {MessageId::NonAnsi, "{2}-{1}"},
        {MessageId::NonAnsi, "unused second entry"},
        {MessageId::OddSymbolCount, "{x} {0} {1 } {} {3} {1:n}"},
    };
    const MessageLanguage language{"xx", "'", texts};
    // Arguments may come in any order, are never read again as patterns, and a missing one is left out.
    EXPECT_EQ(FormatMessage(language, MessageId::NonAnsi, {"a{2}", 5}), "5-a{2}");
    EXPECT_EQ(FormatMessage(language, MessageId::NonAnsi, {"only"}), "-only");
    EXPECT_EQ(FormatMessage(language, MessageId::OddSymbolCount, {12345}), "{x} {0} {1 } {}  12'345");
}

TEST(MessageCatalogTest, FormatsFiguresAndCodePoints) {
    const struct {
        std::uint64_t value;
        const char* grouped;
    } figures[] = {{0, "0"},
                   {999, "999"},
                   {1000, "1 000"},
                   {123456, "123 456"},
                   {1234567, "1 234 567"},
                   {18446744073709551615u, "18 446 744 073 709 551 615"}};
    for (const auto& [value, grouped] : figures) EXPECT_EQ(GroupedNumber(value, " "), grouped);

    const struct {
        char32_t character;
        const char* code;
        const char* utf8;
    } characters[] = {{0x9, "U+0009", "\t"},
                      {0xE4, "U+00E4", "ä"},
                      {0x2019, "U+2019", "’"},
                      {0xFEFF, "U+FEFF", "\uFEFF"},
                      {0x1F600, "U+1F600", "\U0001F600"},
                      {0x10FFFF, "U+10FFFF", "\U0010FFFF"}};
    for (const auto& [character, code, utf8] : characters) {
        EXPECT_EQ(CodePointText(character), code);
        EXPECT_EQ(Utf8Of(character), utf8) << code;
    }
    EXPECT_EQ(CodePointText(0), "U+0000");
    EXPECT_EQ(Utf8Of(0), std::string(1, '\0'));
}

// A language is a column of data: one made up here works with the same formatter, with its own
// way of grouping figures, in any order, and borrows English for what it has not translated.
TEST(MessageCatalogTest, AThirdLanguageIsOnlyAColumn) {
    const MessageText texts[] = {
        {MessageId::QrTooLong, "Zu lang: {1:n} Zeichen, höchstens {2:n}."},
        {MessageId::NonAnsi, "Nur ANSI-Zeichen."},
        {MessageId::PlaceLineColumn, "Spalte {2}, Zeile {1}"},
    };
    const MessageLanguage german{"de", ".", texts};
    EXPECT_EQ(FormatMessage(german, MessageId::QrTooLong, {3391, 2953}),
              "Zu lang: 3.391 Zeichen, höchstens 2.953.");
    EXPECT_EQ(FormatMessage(german, MessageId::NonAnsi), "Nur ANSI-Zeichen.");
    EXPECT_EQ(FormatMessage(german, MessageId::PlaceLineColumn, {4, 19}), "Spalte 19, Zeile 4");
    EXPECT_EQ(OwnMessageText(german, MessageId::OddSymbolCount), "");
    EXPECT_EQ(FormatMessage(german, MessageId::OddSymbolCount),
              "The code is incomplete: it has an odd number of symbols.");
}

class InterfaceMessagesTest : public testing::Test {
protected:
    void TearDown() override { SetInterfaceArguments({}); }
};

TEST_F(InterfaceMessagesTest, FollowsTheInterfaceLanguage) {
    SetInterfaceArguments({"/swedish"});
    EXPECT_EQ(&InterfaceMessages(), &SwedishMessages());
    EXPECT_EQ(
        UserText(MessageId::QrTooLong, {3391, 3390}),
        "Koden är för lång för en QR-kod: den har 3\u00A0391 tecken, och en QR-kod rymmer högst 3\u00A0390.");
    SetInterfaceArguments({"/ENGLISH"});
    EXPECT_EQ(&InterfaceMessages(), &EnglishMessages());
    EXPECT_EQ(UserText(MessageId::PasswordPrompt), "Password: ");
}

}  // namespace
}  // namespace veilscript
