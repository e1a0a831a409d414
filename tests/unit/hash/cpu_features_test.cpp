/*
 * Checks which hash code path gets chosen: what the processor is found to support, what the
 * environment variable forbids and what the test hook overrides. The choice is state shared by the
 * whole process and stays in force once made, so the tests reset it before expecting the
 * environment to be read again, and the fixture restores it after each test.
 */
#include "hash/cpu_features.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "hash/compress.h"
#include "hash_test_support.h"

namespace veilscript::test {
namespace {

// The kernel's own reading of CPUID, as a second opinion on ours: whether its flags line names
// every one of the wanted flags.
bool KernelReportsAll(std::initializer_list<std::string_view> wanted) {
    // If the file cannot be read or has no flags line, the answer is false, and the comparison
    // then fails on a processor where detection finds the features.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        // A match at position 0 means the line starts with "flags". The first such line decides,
        // so one logical processor speaks for all.
        if (line.rfind("flags", 0) == 0) {
            std::istringstream flags(line.substr(line.find(':') + 1));
            // Whole words are compared, so "avx" does not pass for "avx2". The transparent
            // std::less<> lets find take a string_view without building a string.
            std::set<std::string, std::less<>> present;
            for (std::string flag; flags >> flag;) {
                present.insert(flag);
            }
            return std::all_of(wanted.begin(), wanted.end(),
                               [&](std::string_view flag) { return present.find(flag) != present.end(); });
        }
    }
    return false;
}

class ShaPathChoiceTest : public testing::Test {
protected:
    // The variable goes first, so that a choice made after the reset cannot pick up a value left
    // by the test.
    void TearDown() override {
        unsetenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
        hash_detail::ResetShaPathChoice();
        SetShaExtensionsEnabled(true);
    }

    // Asking whether the extensions are active is what makes the new choice, so the environment
    // must be set up before this call.
    static bool ActiveAfterFreshChoice() {
        hash_detail::ResetShaPathChoice();
        return ShaExtensionsActive();
    }
};

TEST_F(ShaPathChoiceTest, DetectionAgreesWithTheKernel) {
    EXPECT_EQ(hash_detail::ProcessorHasShaExtensions(), KernelReportsAll({"sha_ni", "sse4_1", "ssse3"}));
    // The kernel lists avx2 only when it saves the wide registers.
    EXPECT_EQ(hash_detail::ProcessorHasAvx2Bmi2(), KernelReportsAll({"avx2", "bmi1", "bmi2"}));
}

// One switch governs both the SHA extensions and the SHA-384 vector code. Switching on permits a
// fast path but cannot force one, so the result still follows what the processor has.
TEST_F(ShaPathChoiceTest, HookSwitchesBothWays) {
    SetShaExtensionsEnabled(false);
    EXPECT_FALSE(ShaExtensionsActive());
    EXPECT_EQ(hash_detail::ActiveSha1Compress(), &hash_detail::Sha1CompressPortable);
    EXPECT_EQ(hash_detail::ActiveSha256Compress(), &hash_detail::Sha256CompressPortable);
    EXPECT_FALSE(Sha384VectorCodeActive());
    EXPECT_EQ(hash_detail::ActiveSha512Compress(), &hash_detail::Sha512CompressPortable);

    SetShaExtensionsEnabled(true);
    EXPECT_EQ(ShaExtensionsActive(), hash_detail::ProcessorHasShaExtensions());
    EXPECT_EQ(Sha384VectorCodeActive(), hash_detail::ProcessorHasAvx2Bmi2());
}

TEST_F(ShaPathChoiceTest, EnvironmentVariableIsReadAtTheChoice) {
    // Whoever runs the tests may have set the variable, so it is cleared before the default is
    // checked.
    unsetenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
    EXPECT_EQ(ActiveAfterFreshChoice(), hash_detail::ProcessorHasShaExtensions());

    setenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS", "1", 1);
    EXPECT_FALSE(ActiveAfterFreshChoice());
    EXPECT_FALSE(Sha384VectorCodeActive());
    // Once made, the choice holds whatever the environment says later.
    unsetenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
    EXPECT_FALSE(ShaExtensionsActive());

    // The value counts, not just the presence of the variable: "0" leaves the extensions allowed.
    setenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS", "0", 1);
    EXPECT_EQ(ActiveAfterFreshChoice(), hash_detail::ProcessorHasShaExtensions());
}

TEST_F(ShaPathChoiceTest, HookOverridesTheEnvironment) {
    setenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS", "1", 1);
    // Makes the choice with the variable in force, so the hook below has a refusal to override.
    EXPECT_FALSE(ActiveAfterFreshChoice());
    SetShaExtensionsEnabled(true);
    EXPECT_EQ(ShaExtensionsActive(), hash_detail::ProcessorHasShaExtensions());
}

}  // namespace
}  // namespace veilscript::test
