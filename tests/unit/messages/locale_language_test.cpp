#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "messages/interface_language.h"
#include "messages/locale_id.h"

namespace veilscript {
namespace {

struct LocaleCase {
    const char* name;
    std::uint32_t id;
};

class LocaleIdFromNameTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleIdFromNameTest, MapsPosixNameToWindowsId) {
    EXPECT_EQ(LocaleIdFromName(GetParam().name), GetParam().id) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, LocaleIdFromNameTest,
    testing::Values(LocaleCase{"sv_SE.UTF-8", 1053}, LocaleCase{"sv_SE@euro", 1053},
                    LocaleCase{"sv_SE", 1053}, LocaleCase{"sv_FI", 2077},
                    LocaleCase{"sv_FI.UTF-8@euro", 2077}, LocaleCase{"en_US", 1033},
                    LocaleCase{"en_GB.UTF-8", 2057}, LocaleCase{"de_DE", 1031}, LocaleCase{"fi_FI", 1035},
                    LocaleCase{"fr_FR", 1036}, LocaleCase{"es_ES", 3082}, LocaleCase{"nb_NO", 1044},
                    LocaleCase{"nn_NO", 2068}, LocaleCase{"pt_BR", 1046}, LocaleCase{"pt_PT", 2070},
                    LocaleCase{"zh_CN.GB18030", 2052}, LocaleCase{"en_AU", 3081}, LocaleCase{"en_CA", 4105},
                    LocaleCase{"de_AT", 3079}, LocaleCase{"de_CH", 2055}, LocaleCase{"fr_CA", 3084},
                    // A bare language stands for its main country.
                    LocaleCase{"sv", 1053}, LocaleCase{"de.UTF-8", 1031},
                    // Nothing known: the system default.
                    LocaleCase{"C", 1033}, LocaleCase{"C.UTF-8", 1033}, LocaleCase{"POSIX", 1033},
                    LocaleCase{"", 1033}, LocaleCase{"sv_XX", 1033}, LocaleCase{"xx_YY", 1033},
                    LocaleCase{"@euro", 1033}));

// The answer is cached at the first call, so each scenario runs in a fresh copy of this program.
class SystemLocaleIdTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void ExitWithLocaleIdCheck(const char* all, const char* messages, const char* lang,
                                      std::uint32_t expected) {
        setenv("LC_ALL", all, 1);
        setenv("LC_MESSAGES", messages, 1);
        setenv("LANG", lang, 1);
        const bool matches = SystemLocaleId() == expected;
        setenv("LC_ALL", "sv_SE.UTF-8", 1);  // must not change the answer once read
        std::exit(matches && SystemLocaleId() == expected ? 0 : 1);
    }
};

TEST_F(SystemLocaleIdTest, LcAllComesFirst) {
    EXPECT_EXIT(ExitWithLocaleIdCheck("de_DE.UTF-8", "sv_SE.UTF-8", "fi_FI.UTF-8", 1031),
                testing::ExitedWithCode(0), "");
}

TEST_F(SystemLocaleIdTest, EmptyVariablesAreSkipped) {
    EXPECT_EXIT(ExitWithLocaleIdCheck("", "sv_SE.UTF-8", "fi_FI.UTF-8", 1053), testing::ExitedWithCode(0),
                "");
    EXPECT_EXIT(ExitWithLocaleIdCheck("", "", "sv_FI.UTF-8", 2077), testing::ExitedWithCode(0), "");
}

TEST_F(SystemLocaleIdTest, NothingSetMeansEnglishUnitedStates) {
    EXPECT_EXIT(ExitWithLocaleIdCheck("", "", "", 1033), testing::ExitedWithCode(0), "");
}

struct LanguageCase {
    std::vector<std::string> arguments;
    std::uint32_t localeId;
    bool swedish;
};

class InterfaceLanguageTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(InterfaceLanguageTest, DecidesLanguage) {
    EXPECT_EQ(IsSwedishInterface(GetParam().arguments, GetParam().localeId), GetParam().swedish);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterfaceLanguageTest,
    testing::Values(LanguageCase{{}, 1053, true}, LanguageCase{{}, 2077, false},
                    LanguageCase{{}, 1033, false}, LanguageCase{{"/english", "/swedish"}, 1053, false},
                    LanguageCase{{"/swedish", "/english"}, 1033, true},
                    LanguageCase{{"/Swedish"}, 1033, true}, LanguageCase{{"/ENGLISH"}, 1053, false},
                    // Only whole arguments count; anything else leaves the choice to the locale.
                    LanguageCase{{"/SWEDISH2"}, 1033, false}, LanguageCase{{"/SWEDISH2"}, 1053, true},
                    LanguageCase{{"-SWEDISH"}, 1033, false}, LanguageCase{{"SWEDISH"}, 1033, false},
                    LanguageCase{{"/SWEDIS"}, 1033, false}, LanguageCase{{"/ENGLISH "}, 1053, true},
                    LanguageCase{{"file.txt", "/swedish"}, 1033, true}));

class StoredArgumentsTest : public testing::Test {
protected:
    void TearDown() override { SetInterfaceArguments({}); }
};

TEST_F(StoredArgumentsTest, StoredArgumentsDecideEveryCall) {
    SetInterfaceArguments({"/swedish"});
    EXPECT_TRUE(IsSwedishInterface());
    EXPECT_EQ(PickText("Koda!", "Encode!"), "Koda!");

    SetInterfaceArguments({"/english", "/swedish"});
    EXPECT_FALSE(IsSwedishInterface());
    EXPECT_EQ(PickText("Koda!", "Encode!"), "Encode!");
}

TEST_F(StoredArgumentsTest, WithoutSwitchTheLocaleDecides) {
    SetInterfaceArguments({"/SWEDISH2"});
    EXPECT_EQ(IsSwedishInterface(), SystemLocaleId() == 1053);
}

TEST_F(StoredArgumentsTest, PickTextKeepsUtf8Intact) {
    SetInterfaceArguments({"/SWEDISH"});
    EXPECT_EQ(PickText("Lösenord:", "Password:"), "Lösenord:");
}

}  // namespace
}  // namespace veilscript
