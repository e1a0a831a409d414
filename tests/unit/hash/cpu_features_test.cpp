#include "hash/cpu_features.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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
    EXPECT_FALSE(ActiveAfterFreshChoice());
    SetShaExtensionsEnabled(true);
    EXPECT_EQ(ShaExtensionsActive(), hash_detail::ProcessorHasShaExtensions());
}

#ifdef VEILSCRIPT_HAS_SHA_EXTENSION_CODE
// The feature bits as the processor manuals number them, written out here apart from the code.
namespace bits {
constexpr std::uint32_t kSsse3 = 1u << 9;     // leaf 1 ECX
constexpr std::uint32_t kSse41 = 1u << 19;    // leaf 1 ECX
constexpr std::uint32_t kAes = 1u << 25;      // leaf 1 ECX, which no SHA path needs
constexpr std::uint32_t kOsxsave = 1u << 27;  // leaf 1 ECX
constexpr std::uint32_t kAvx = 1u << 28;      // leaf 1 ECX
constexpr std::uint32_t kBmi1 = 1u << 3;      // leaf 7 EBX
constexpr std::uint32_t kAvx2 = 1u << 5;      // leaf 7 EBX
constexpr std::uint32_t kBmi2 = 1u << 8;      // leaf 7 EBX
constexpr std::uint32_t kSha = 1u << 29;      // leaf 7 EBX
constexpr std::uint32_t kSseState = 1u << 1;  // XCR0
constexpr std::uint32_t kAvxState = 1u << 2;  // XCR0
constexpr std::uint32_t kAll = 0xFFFFFFFFu;
}  // namespace bits

struct FeatureCase {
    const char* name;
    hash_detail::ProcessorFeatureWords words;
    bool extensions;
    bool vector;
};

std::vector<FeatureCase> FeatureCases() {
    using namespace bits;
    const hash_detail::ProcessorFeatureWords shaAlone{kSsse3 | kSse41, kSha, 0};
    const hash_detail::ProcessorFeatureWords vectorAlone{kOsxsave | kAvx, kBmi1 | kAvx2 | kBmi2,
                                                         kSseState | kAvxState};
    std::vector<FeatureCase> cases = {
        {"nothing", {}, false, false},
        {"everything", {kAll, kAll, kAll}, true, true},
        // Each set exactly, so that a flag read from a neighbouring bit is missed.
        {"SHA with its SSE levels, no AVX (low-power chips)", shaAlone, true, false},
        {"AVX2 and BMI2 with the wide registers saved, no SHA", vectorAlone, false, true},
        {"both exactly",
         {shaAlone.leaf1Ecx | vectorAlone.leaf1Ecx, shaAlone.leaf7Ebx | vectorAlone.leaf7Ebx,
          vectorAlone.xcr0Low},
         true,
         true},
        {"SHA and AES without SSE4.1", {kSsse3 | kAes, kSha, 0}, false, false},
        {"SHA without SSSE3", {kSse41, kSha, 0}, false, false},
        {"SSE levels without SHA", {kSsse3 | kSse41, kAll & ~kSha, 0}, false, false},
        {"AVX2 with the wide registers not saved",
         {kOsxsave | kAvx, kBmi1 | kAvx2 | kBmi2, kSseState},
         false,
         false},
        {"AVX2 with only the wide half saved",
         {kOsxsave | kAvx, kBmi1 | kAvx2 | kBmi2, kAvxState},
         false,
         false},
        {"AVX2 without XGETBV", {kAvx, kBmi1 | kAvx2 | kBmi2, kSseState | kAvxState}, false, false},
        {"AVX2 without AVX", {kOsxsave, kBmi1 | kAvx2 | kBmi2, kSseState | kAvxState}, false, false},
        {"AVX2 and BMI1 without BMI2", {kOsxsave | kAvx, kBmi1 | kAvx2, kSseState | kAvxState}, false, false},
        {"AVX2 and BMI2 without BMI1", {kOsxsave | kAvx, kAvx2 | kBmi2, kSseState | kAvxState}, false, false},
        {"BMI without AVX2", {kOsxsave | kAvx, kBmi1 | kBmi2, kSseState | kAvxState}, false, false},
    };
    // Everything but one needed bit: that bit alone decides its path, and only its own.
    const struct {
        const char* name;
        std::uint32_t hash_detail::ProcessorFeatureWords::*word;
        std::uint32_t bit;
        bool extensions;
        bool vector;
    } missing[] = {
        {"everything but SSSE3", &hash_detail::ProcessorFeatureWords::leaf1Ecx, kSsse3, false, true},
        {"everything but SSE4.1", &hash_detail::ProcessorFeatureWords::leaf1Ecx, kSse41, false, true},
        {"everything but SHA", &hash_detail::ProcessorFeatureWords::leaf7Ebx, kSha, false, true},
        {"everything but OSXSAVE", &hash_detail::ProcessorFeatureWords::leaf1Ecx, kOsxsave, true, false},
        {"everything but AVX", &hash_detail::ProcessorFeatureWords::leaf1Ecx, kAvx, true, false},
        {"everything but BMI1", &hash_detail::ProcessorFeatureWords::leaf7Ebx, kBmi1, true, false},
        {"everything but AVX2", &hash_detail::ProcessorFeatureWords::leaf7Ebx, kAvx2, true, false},
        {"everything but BMI2", &hash_detail::ProcessorFeatureWords::leaf7Ebx, kBmi2, true, false},
        {"everything but the SSE state", &hash_detail::ProcessorFeatureWords::xcr0Low, kSseState, true,
         false},
        {"everything but the AVX state", &hash_detail::ProcessorFeatureWords::xcr0Low, kAvxState, true,
         false},
    };
    for (const auto& m : missing) {
        FeatureCase c{m.name, {kAll, kAll, kAll}, m.extensions, m.vector};
        c.words.*m.word &= ~m.bit;
        cases.push_back(c);
    }
    return cases;
}

// A processor unlike this one must get the paths its own bits allow, each path apart: a wrong
// choice there is an illegal instruction on the user's machine.
TEST(ShaPathChoice, FollowsTheFeatureBitsOfAnyProcessor) {
    using namespace hash_detail;
    for (const FeatureCase& c : FeatureCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasShaExtensions(c.words), c.extensions);
        EXPECT_EQ(HasAvx2Bmi2(c.words), c.vector);
        const ShaPaths& paths = PathsFor(c.words);
        EXPECT_EQ(paths.extensions, c.extensions);
        EXPECT_EQ(paths.vector512, c.vector);
        EXPECT_EQ(paths.sha1, c.extensions ? &Sha1CompressShaExtensions : &Sha1CompressPortable);
        EXPECT_EQ(paths.sha256, c.extensions ? &Sha256CompressShaExtensions : &Sha256CompressPortable);
        EXPECT_EQ(paths.sha512, c.vector ? &Sha512CompressAvx2 : &Sha512CompressPortable);
    }
}

// The choice made at first use, unless the environment says otherwise, is the one for this
// processor's words.
TEST_F(ShaPathChoiceTest, ActivePathsAreThoseOfThisProcessorsWords) {
    unsetenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
    const hash_detail::ShaPaths& paths = hash_detail::PathsFor(hash_detail::ReadProcessorFeatureWords());
    hash_detail::ResetShaPathChoice();
    EXPECT_EQ(hash_detail::ActiveSha1Compress(), paths.sha1);
    EXPECT_EQ(hash_detail::ActiveSha256Compress(), paths.sha256);
    EXPECT_EQ(hash_detail::ActiveSha512Compress(), paths.sha512);
}
#endif

}  // namespace
}  // namespace veilscript::test
