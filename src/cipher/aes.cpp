/*
 * Expands an AES key into a schedule, then runs single blocks or CBC chains with it, on either the
 * processor's AES instructions or the lookup tables. AesExpandKey has to come first, since it sets
 * the direction and round count that the other calls read from the schedule. One process-wide
 * atomic flag picks the engine. The schedule holds the keys for both engines whatever the flag
 * says, so it stays usable when the flag changes.
 */
#include "cipher/aes.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cipher/aes_internal.h"
#include "cipher/aes_tables.h"

namespace veilscript {
namespace {

constexpr int kBlockSize = 16;
// Four words for each of the 15 round keys that 14 rounds need; as bytes, exactly the 240 of
// roundKeys.
constexpr int kMaxWords = 60;

// Key words keep the key's byte order: the first key byte is the low byte of word 0.
std::uint32_t LoadWord(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void StoreWord(std::uint32_t word, std::uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> 8 * i);
}

std::uint32_t SubWord(std::uint32_t word) {
    std::uint32_t result = 0;
    for (int i = 0; i < 4; ++i) result |= std::uint32_t{aes_tables::kSbox[word >> 8 * i & 0xFF]} << 8 * i;
    return result;
}

// Moves the first byte to the end.
std::uint32_t RotWord(std::uint32_t word) { return word >> 8 | word << 24; }

// Needs the first keyWords words filled in already; each later word is the one keyWords back XOR a
// value made from its predecessor.
void ExpandWords(std::uint32_t* words, int keyWords, int wordCount) {
    std::uint8_t roundConstant = 0x01;
    for (int i = keyWords; i < wordCount; ++i) {
        std::uint32_t temp = words[i - 1];
        if (i % keyWords == 0) {
            // The constant lands in the low byte, which is the word's first key byte. A 16-byte
            // key comes here ten times, at i = 4, 8 and so on to 40, with constants 01, 02, 04 up
            // to 80, then 1B and 36 as the doubling wraps in the field.
            temp = SubWord(RotWord(temp)) ^ roundConstant;
            roundConstant = aes_tables::Xtime(roundConstant);
        } else if (keyWords != 4 && keyWords != 6 && i % keyWords == 4) {
            // Reached with 5, 7 or 8 key words. A 32-byte key gets here at i = 12, 20, 28, 36, 44
            // and 52.
            temp = SubWord(temp);
        }
        words[i] = words[i - keyWords] ^ temp;
    }
}

// The AES instructions decrypt with the equivalent inverse cipher, which wants the inner round
// keys through InvMixColumns; the first and last stay as they are.
void PrepareInstructionDecryptionKeys(AesKeySchedule& schedule) {
    std::memcpy(schedule.instructionDecryptionKeys, schedule.roundKeys, sizeof schedule.roundKeys);
    // With 10 rounds this covers words 4 to 39, leaving round keys 0 and 10 as copied.
    for (int word = 4; word < 4 * schedule.rounds; ++word) {
        std::uint8_t* bytes = schedule.instructionDecryptionKeys + 4 * word;
        StoreWord(aes_table::InvMixColumn(LoadWord(bytes)), bytes);
    }
}

bool InstructionsSupported() {
#if VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE
    static const bool supported = aes_instructions::Supported();
    return supported;
#else
    return false;
#endif
}

bool DisabledByEnvironment() {
    const char* value = std::getenv("VEILSCRIPT_DISABLE_AES_INSTRUCTIONS");
    return value != nullptr && std::string_view(value) == "1";
}

std::atomic<bool>& InstructionsFlag() {
    // The processor and the environment are consulted once, at first use; after that only
    // SetAesInstructionsEnabled changes the flag.
    static std::atomic<bool> flag{InstructionsSupported() && !DisabledByEnvironment()};
    return flag;
}

bool Encrypting(const AesKeySchedule& schedule) { return schedule.direction == 1; }

void XorBlock(std::uint8_t* target, const std::uint8_t* source) {
    for (int i = 0; i < kBlockSize; ++i) target[i] ^= source[i];
}

void EncryptBlock(const AesKeySchedule& schedule, std::uint8_t* block) {
#if VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE
    if (AesInstructionsActive()) return aes_instructions::EncryptBlock(schedule, block);
#endif
    aes_table::EncryptBlock(schedule, block);
}

void DecryptBlock(const AesKeySchedule& schedule, std::uint8_t* block) {
#if VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE
    if (AesInstructionsActive()) return aes_instructions::DecryptBlock(schedule, block);
#endif
    aes_table::DecryptBlock(schedule, block);
}

}  // namespace

void AesExpandKey(const std::uint8_t* key, std::int32_t keyLength, AesKeySchedule& schedule,
                  std::uint8_t direction) {
    // Clearing supplies the zero padding for short keys and removes what an earlier key left in a
    // reused schedule.
    schedule = AesKeySchedule{};
    schedule.direction = direction;
    // Keeps the copy inside roundKeys; a zero or negative length copies nothing and leaves key
    // unread. Bytes past the eighth word are overwritten by the expansion, so they have no effect.
    const std::int32_t copied = std::clamp<std::int32_t>(keyLength, 0, sizeof schedule.roundKeys);
    if (copied > 0) std::memcpy(schedule.roundKeys, key, static_cast<std::size_t>(copied));

    // A 20-byte key gives 5 words, hence 11 rounds and 48 schedule words.
    const int keyWords = std::clamp(keyLength / 4, 4, 8);
    schedule.rounds = keyWords + 6;

    std::uint32_t words[kMaxWords];
    for (int i = 0; i < kMaxWords; ++i) words[i] = LoadWord(schedule.roundKeys + 4 * i);
    const int wordCount = 4 * (schedule.rounds + 1);
    ExpandWords(words, keyWords, wordCount);
    for (int i = 0; i < wordCount; ++i) StoreWord(words[i], schedule.roundKeys + 4 * i);

    // Has to follow the store above, because it starts from the finished round keys.
    if (!Encrypting(schedule)) PrepareInstructionDecryptionKeys(schedule);
}

void AesProcessBlock(const AesKeySchedule& schedule, std::uint8_t* block) {
    if (Encrypting(schedule)) {
        EncryptBlock(schedule, block);
    } else {
        DecryptBlock(schedule, block);
    }
}

void AesCbcStep(const AesKeySchedule& schedule, const std::uint8_t* chain, std::uint8_t* block) {
    if (Encrypting(schedule)) {
        XorBlock(block, chain);
        EncryptBlock(schedule, block);
    } else {
        DecryptBlock(schedule, block);
        XorBlock(block, chain);
    }
}

void AesCbcRun(const AesKeySchedule& schedule, std::uint8_t* chain, std::uint8_t* blocks, std::size_t count) {
#if VEILSCRIPT_AES_INSTRUCTIONS_POSSIBLE
    // Read once here, so an instruction run stays on that engine to its end. The loop below reads
    // the flag again for each block, which cannot alter the result since both engines give the
    // same bytes.
    if (AesInstructionsActive()) {
        if (Encrypting(schedule)) return aes_instructions::CbcEncryptRun(schedule, chain, blocks, count);
        return aes_instructions::CbcDecryptRun(schedule, chain, blocks, count);
    }
#endif
    for (std::size_t i = 0; i < count; ++i, blocks += kBlockSize) {
        std::uint8_t ciphertext[kBlockSize];
        // Decryption overwrites the block in place, yet its ciphertext is the next chain value, so
        // it is saved first. When encrypting, the array is neither filled nor read.
        if (!Encrypting(schedule)) std::memcpy(ciphertext, blocks, kBlockSize);
        AesCbcStep(schedule, chain, blocks);
        std::memcpy(chain, Encrypting(schedule) ? blocks : ciphertext, kBlockSize);
    }
}

void SetAesInstructionsEnabled(bool enabled) {
    // Relaxed order is enough because the flag announces no other data to the reading thread.
    InstructionsFlag().store(enabled && InstructionsSupported(), std::memory_order_relaxed);
}

bool AesInstructionsActive() { return InstructionsFlag().load(std::memory_order_relaxed); }

}  // namespace veilscript
