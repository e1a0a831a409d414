#include "messages/refusal_messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "messages/interface_language.h"

namespace veilscript {
namespace {

const std::string kAnsiEnglish = "This program is only compatible with ANSI chars.";
const std::string kAnsiSwedish = "Programmet är endast kompatibelt med ANSI-tecken.";

// The words every front end shows, in either language; the window, the page and the tool all take
// them from here, so a build without the window checks them too.
class RefusalMessagesTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { SetInterfaceArguments({GetParam() ? "/swedish" : "/english"}); }
    void TearDown() override { SetInterfaceArguments({}); }
    static bool Swedish() { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(BothLanguages, RefusalMessagesTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Swedish" : "English");
                         });

// The password's character is never named, only its column, counted in characters from 1.
TEST_P(RefusalMessagesTest, PasswordMessageGivesTheColumnOnly) {
    const struct {
        std::uint64_t column;
        const char* text;
    } columns[] = {{1, "1"}, {3, "3"}, {10, "10"}, {4294967296u, "4294967296"}};
    for (const auto& [column, text] : columns) {
        const std::string expected =
            Swedish() ? kAnsiSwedish + " Lösenordet har ett tecken över U+00FF i kolumn " + text + "."
                      : kAnsiEnglish + " The password has a character above U+00FF in column " + text + ".";
        EXPECT_EQ(NonAnsiPasswordMessage(column), expected);
    }
    EXPECT_EQ(NonAnsiPasswordMessage(), Swedish()
                                            ? kAnsiSwedish + " Lösenordet har ett tecken över U+00FF."
                                            : kAnsiEnglish + " The password has a character above U+00FF.");
}

TEST_P(RefusalMessagesTest, NotWholeNoticeNamesWhatToCheckAndTheWayBack) {
    EXPECT_EQ(NotWholeTextNotice(),
              Swedish() ? "Koden gav ingen hel text: kontrollera lösenordet, metoden och koden. Ctrl+Z ger "
                          "tillbaka koden."
                        : "The code did not decrypt to a whole text: check the password, the method and the "
                          "code. Ctrl+Z brings the code back.");
}

TEST_P(RefusalMessagesTest, TextMessagesNameTheCharacterAndItsPlace) {
    EXPECT_EQ(NonAnsiTextMessage(U'\U0001F3FF', 2, 7),
              Swedish() ? kAnsiSwedish + " Texten har U+1F3FF på rad 2, kolumn 7."
                        : kAnsiEnglish + " The text has U+1F3FF at line 2, column 7.");
    const std::string illegal = Swedish() ? "Texten innehåller otillåtna tecken för denna kodning."
                                          : "The text contains illegal characters for this encoding.";
    EXPECT_EQ(IllegalCharactersMessage(), illegal);
    EXPECT_EQ(IllegalCharactersMessage(U'z', 1, 3),
              illegal + (Swedish() ? " Det första är \u201Dz\u201D (U+007A) på rad 1, kolumn 3."
                                   : " The first is \u201Cz\u201D (U+007A) at line 1, column 3."));
    EXPECT_EQ(IllegalCharactersMessage(U'\u00AD', 1, 3),
              illegal + (Swedish() ? " Det första är U+00AD på rad 1, kolumn 3."
                                   : " The first is U+00AD at line 1, column 3."));
}

}  // namespace
}  // namespace veilscript
