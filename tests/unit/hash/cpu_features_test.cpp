#include "hash/cpu_features.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "hash/compress.h"
#include "hash_test_support.h"

namespace veilscript::test {
namespace {

// The kernel's own reading of CPUID, as a second opinion on ours.
bool KernelReportsShaExtensions() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream flags(line.substr(line.find(':') + 1));
            std::string flag;
            bool sha = false, sse41 = false, ssse3 = false;
            while (flags >> flag) {
                sha = sha || flag == "sha_ni";
                sse41 = sse41 || flag == "sse4_1";
                ssse3 = ssse3 || flag == "ssse3";
            }
            return sha && sse41 && ssse3;
        }
    }
    return false;
}

class ShaPathChoiceTest : public testing::Test {
protected:
    void TearDown() override {
        unsetenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
        hash_detail::ResetShaPathChoice();
        SetShaExtensionsEnabled(true);
    }

    static bool ActiveAfterFreshChoice() {
        hash_detail::ResetShaPathChoice();
        return ShaExtensionsActive();
    }
};

TEST_F(ShaPathChoiceTest, DetectionAgreesWithTheKernel) {
    EXPECT_EQ(hash_detail::ProcessorHasShaExtensions(), KernelReportsShaExtensions());
}

TEST_F(ShaPathChoiceTest, HookSwitchesBothWays) {
    SetShaExtensionsEnabled(false);
    EXPECT_FALSE(ShaExtensionsActive());
    EXPECT_EQ(hash_detail::ActiveSha1Compress(), &hash_detail::Sha1CompressPortable);
    EXPECT_EQ(hash_detail::ActiveSha256Compress(), &hash_detail::Sha256CompressPortable);

    SetShaExtensionsEnabled(true);
    EXPECT_EQ(ShaExtensionsActive(), hash_detail::ProcessorHasShaExtensions());
}

TEST_F(ShaPathChoiceTest, EnvironmentVariableIsReadAtTheChoice) {
    unsetenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
    EXPECT_EQ(ActiveAfterFreshChoice(), hash_detail::ProcessorHasShaExtensions());

    setenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS", "1", 1);
    EXPECT_FALSE(ActiveAfterFreshChoice());
    // Once made, the choice holds whatever the environment says later.
    unsetenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
    EXPECT_FALSE(ShaExtensionsActive());

    setenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS", "0", 1);
    EXPECT_EQ(ActiveAfterFreshChoice(), hash_detail::ProcessorHasShaExtensions());
}

TEST_F(ShaPathChoiceTest, HookOverridesTheEnvironment) {
    setenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS", "1", 1);
    EXPECT_FALSE(ActiveAfterFreshChoice());
    SetShaExtensionsEnabled(true);
    EXPECT_EQ(ShaExtensionsActive(), hash_detail::ProcessorHasShaExtensions());
}

}  // namespace
}  // namespace veilscript::test
