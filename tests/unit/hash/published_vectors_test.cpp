/*
 * Checks the hashes against digests listed in a data file, on the compression paths the fixture
 * selects. LoadVectors parses the file, VectorsForThisAlgorithm keeps the entries of the current
 * parameter, and two tests hash the same repeated message, once joined and once as separate
 * updates.
 */
#include <cctype>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "hash_test_support.h"

namespace veilscript::test {
namespace {

struct PublishedVector {
    std::string algorithm;
    int repetitions = 0;
    std::string message;
    std::string digest;
};

// A file that cannot be opened yields an empty list, which the minimum count in
// WholeMessageInOneUpdate turns into a failure.
std::vector<PublishedVector> LoadVectors() {
    std::ifstream file(VEILSCRIPT_TEST_DATA_DIR "/hash_vectors.txt");
    std::vector<PublishedVector> vectors;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        PublishedVector vector;
        // std::quoted lets a message hold spaces or be empty. The digest must be in lowercase hex,
        // since it is compared as text with the output of ToHex.
        fields >> vector.algorithm >> vector.repetitions >> std::quoted(vector.message) >> vector.digest;
        if (fields.fail()) {
            ADD_FAILURE() << "unreadable vector line: " << line;
            continue;
        }
        vectors.push_back(vector);
    }
    return vectors;
}

std::string Lowercase(std::string text) {
    for (auto& c : text) {
        // tolower is undefined for negative values other than EOF, hence the detour through
        // unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The span borrows the string's storage, so the string must outlive it and stay unchanged.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class PublishedVectorTest : public HashPathTest {
protected:
    std::vector<PublishedVector> VectorsForThisAlgorithm() const {
        std::vector<PublishedVector> selected;
        for (const auto& vector : LoadVectors()) {
            // The file spells names in lowercase, so "Sha256" is matched as "sha256".
            if (vector.algorithm == Lowercase(info().name)) {
                selected.push_back(vector);
            }
        }
        return selected;
    }
};

TEST_P(PublishedVectorTest, WholeMessageInOneUpdate) {
    const auto vectors = VectorsForThisAlgorithm();
    ASSERT_GE(vectors.size(), 5u);
    for (const auto& vector : vectors) {
        std::string message;
        for (int i = 0; i < vector.repetitions; ++i) {
            message += vector.message;
        }
        EXPECT_EQ(ToHex(Hash(algorithm(), AsBytes(message))), vector.digest)
            << vector.repetitions << " x \"" << vector.message << '"';
    }
}

// The million 'a' vector this way makes a million one-byte updates.
TEST_P(PublishedVectorTest, OneUpdatePerRepetition) {
    for (const auto& vector : VectorsForThisAlgorithm()) {
        // The pieces are copies of one span over the same text: 3 repetitions of "abc" make three
        // updates of three bytes without building the nine-byte message.
        const std::vector<std::span<const std::uint8_t>> pieces(vector.repetitions, AsBytes(vector.message));
        EXPECT_EQ(ToHex(HashPieces(algorithm(), pieces)), vector.digest)
            << vector.repetitions << " x \"" << vector.message << '"';
    }
}

INSTANTIATE_TEST_SUITE_P(AllHashes, PublishedVectorTest, testing::ValuesIn(AllHashCases()), HashCaseName);

}  // namespace
}  // namespace veilscript::test
