#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace veilscript::test {

using Bytes = std::vector<std::uint8_t>;

enum class Algorithm { kSha1, kSha256, kSha384, kMd5 };

struct AlgorithmInfo {
    const char* name;
    std::size_t digestSize;
    std::size_t blockSize;
    bool hasExtensionPath;
};

const AlgorithmInfo& Info(Algorithm algorithm);

// Our digest of the concatenation of the pieces, one update per piece.
Bytes HashPieces(Algorithm algorithm, const std::vector<std::span<const std::uint8_t>>& pieces);
Bytes Hash(Algorithm algorithm, std::span<const std::uint8_t> message);

// The same digest from OpenSSL, the independent reference.
Bytes ReferenceHash(Algorithm algorithm, std::span<const std::uint8_t> message);

Bytes RandomBytes(std::size_t size, std::uint32_t seed);
std::string ToHex(std::span<const std::uint8_t> bytes);

// Whether the processor can run the fast path of the algorithm (SHA extensions for SHA-1 and
// SHA-256, AVX2 and BMI2 for SHA-384), and whether that path is the one in use.
bool ProcessorHasFastPath(Algorithm algorithm);
bool FastPathActive(Algorithm algorithm);

// One algorithm on one compression path. MD5 has only the portable one; tests on a fast path
// are skipped on a processor that cannot run it.
struct HashCase {
    Algorithm algorithm;
    bool extensions;
};

std::vector<HashCase> AllHashCases();
std::string HashCaseName(const testing::TestParamInfo<HashCase>& info);

class HashPathTest : public testing::TestWithParam<HashCase> {
protected:
    void SetUp() override;
    void TearDown() override;

    Algorithm algorithm() const { return GetParam().algorithm; }
    const AlgorithmInfo& info() const { return Info(GetParam().algorithm); }
};

// Puts the chosen path in place for the SHA hashes and restores the best one afterwards; the
// parameter says whether the SHA extensions are used.
class ShaPathTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace veilscript::test
