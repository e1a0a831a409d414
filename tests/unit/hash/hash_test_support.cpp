/*
 * Computes digests both through the project's hash contexts and through OpenSSL, so that tests can
 * compare the two. HashPieces turns the runtime algorithm into one instantiation of HashWith,
 * which drives init, the updates and final; ReferenceHash takes the OpenSSL route. The fixtures
 * choose the compression path in SetUp and switch the extensions back on in TearDown. That switch
 * outlives a single test, so a fixture that changes it has to restore it.
 */
#include "hash_test_support.h"

#include <random>

#include "hash/compress.h"
#include "hash/cpu_features.h"
#include "hash/md5.h"
#include "hash/sha1.h"
#include "hash/sha256.h"
#include "hash/sha384.h"

namespace veilscript::test {
namespace {

// The functions are template arguments, so one body serves four unrelated context types. Count is
// the length type of the update: signed for MD5, unsigned for the SHA hashes. The cast narrows
// from size_t, so a piece must fit in Count. With no pieces the result is the digest of the empty
// message.
template <typename Context, std::size_t kDigestSize, typename Count, auto init, auto update, auto final>
Bytes HashWith(const std::vector<std::span<const std::uint8_t>>& pieces) {
    Context context;
    init(context);
    for (const auto piece : pieces) {
        update(context, piece.data(), static_cast<Count>(piece.size()));
    }
    Bytes digest(kDigestSize);
    final(context, digest.data());
    return digest;
}

// Both the skip and the assertion return from this helper alone, so a SetUp that calls it should
// have nothing after the call that depends on the path. GoogleTest then leaves out the test body
// but still runs TearDown.
void SkipOrSelectPath(Algorithm algorithm, bool extensions) {
    if (extensions && !ProcessorHasFastPath(algorithm)) {
        GTEST_SKIP() << "this processor lacks the extensions of the fast " << Info(algorithm).name << " path";
    }
    SetShaExtensionsEnabled(extensions);
    // Guards against a switch without effect, which would let a test pass on the wrong path.
    ASSERT_EQ(FastPathActive(algorithm), extensions);
}

}  // namespace

bool ProcessorHasFastPath(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::kSha1:
        case Algorithm::kSha256:
            return hash_detail::ProcessorHasShaExtensions();
        case Algorithm::kSha384:
            return hash_detail::ProcessorHasAvx2Bmi2();
        case Algorithm::kMd5:
            break;
    }
    return false;
}

bool FastPathActive(Algorithm algorithm) {
    switch (algorithm) {
        case Algorithm::kSha1:
        case Algorithm::kSha256:
            return ShaExtensionsActive();
        case Algorithm::kSha384:
            return Sha384VectorCodeActive();
        case Algorithm::kMd5:
            break;
    }
    return false;
}

const AlgorithmInfo& Info(Algorithm algorithm) {
    // Indexed by the enumerator's value, so the rows must keep the order of Algorithm: kSha384 is
    // 2 and finds {"Sha384", 48, 128, true}.
    static const AlgorithmInfo kInfos[] = {
        {"Sha1", 20, 64, true}, {"Sha256", 32, 64, true}, {"Sha384", 48, 128, true}, {"Md5", 16, 64, false}};
    return kInfos[static_cast<int>(algorithm)];
}

Bytes HashPieces(Algorithm algorithm, const std::vector<std::span<const std::uint8_t>>& pieces) {
    switch (algorithm) {
        case Algorithm::kSha1:
            return HashWith<Sha1Context, kSha1DigestSize, std::uint32_t, Sha1Init, Sha1Update, Sha1Final>(
                pieces);
        case Algorithm::kSha256:
            return HashWith<Sha256Context, kSha256DigestSize, std::uint32_t, Sha256Init, Sha256Update,
                            Sha256Final>(pieces);
        case Algorithm::kSha384:
            return HashWith<Sha384Context, kSha384DigestSize, std::uint32_t, Sha384Init, Sha384Update,
                            Sha384Final>(pieces);
        case Algorithm::kMd5:
            return HashWith<Md5Context, kMd5DigestSize, std::int32_t, Md5Init, Md5Update, Md5Final>(pieces);
    }
    return {};
}

Bytes Hash(Algorithm algorithm, std::span<const std::uint8_t> message) {
    return HashPieces(algorithm, {message});
}

Bytes ReferenceHash(Algorithm algorithm, std::span<const std::uint8_t> message) {
    const EVP_MD* md = nullptr;
    switch (algorithm) {
        case Algorithm::kSha1:
            md = EVP_sha1();
            break;
        case Algorithm::kSha256:
            md = EVP_sha256();
            break;
        case Algorithm::kSha384:
            md = EVP_sha384();
            break;
        case Algorithm::kMd5:
            md = EVP_md5();
            break;
    }
    // Large enough for any OpenSSL digest; the resize below cuts it to the size reported, for
    // instance 20 bytes for SHA-1.
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    // The failure is recorded without ending the test, and the empty result cannot equal a real
    // digest.
    if (EVP_Digest(message.data(), message.size(), digest.data(), &size, md, nullptr) != 1) {
        ADD_FAILURE() << "OpenSSL could not hash";
        return {};
    }
    digest.resize(size);
    return digest;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 generator(seed);
    // The distribution draws int because the standard does not allow an 8-bit type here.
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(byte(generator));
    }
    return bytes;
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const auto b : bytes) {
        // High half first, so 0xA5 becomes "a5".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

std::vector<HashCase> AllHashCases() {
    return {{Algorithm::kSha1, false},  {Algorithm::kSha1, true},    {Algorithm::kSha256, false},
            {Algorithm::kSha256, true}, {Algorithm::kSha384, false}, {Algorithm::kSha384, true},
            {Algorithm::kMd5, false}};
}

std::string HashCaseName(const testing::TestParamInfo<HashCase>& info) {
    std::string name = Info(info.param.algorithm).name;
    // Gives names such as Sha1_Portable and Sha1_Extensions, but plain Md5, which has a single
    // case.
    if (Info(info.param.algorithm).hasExtensionPath) {
        name += info.param.extensions ? "_Extensions" : "_Portable";
    }
    return name;
}

void HashPathTest::SetUp() { SkipOrSelectPath(GetParam().algorithm, GetParam().extensions); }

void HashPathTest::TearDown() { SetShaExtensionsEnabled(true); }

// SHA-1 stands in for SHA-256 as well: both use the same processor check and the same active flag.
void ShaPathTest::SetUp() { SkipOrSelectPath(Algorithm::kSha1, GetParam()); }

void ShaPathTest::TearDown() { SetShaExtensionsEnabled(true); }

}  // namespace veilscript::test
