// The page's stand-in for the machine snapshot: a browser shows a script nothing of the machine,
// so the snapshot is what the page can see (clocks, the browser's self-description) condensed
// with SHA-256. The IV's real unpredictability comes from crypto.getRandomValues, which the IV
// procedure mixes in after this (getentropy).
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

#include "hash/sha256.h"
#include "system/entropy_snapshot.h"

namespace veilscript {
namespace {

// Clocks to the sub-millisecond and what the browser tells about itself.
// JavaScript: clang-format would lay it out as C++ (and make === into == =).
// clang-format off
EM_JS(char*, PageStateText, (), {
    const parts = [Date.now(), performance.now(), performance.timeOrigin,
                   new Date().toString(), typeof navigator === "object" ? navigator.userAgent : "",
                   typeof navigator === "object" ? navigator.hardwareConcurrency : 0,
                   typeof navigator === "object" ? String(navigator.languages) : ""];
    const text = parts.join(" | ");
    const length = lengthBytesUTF8(text) + 1;
    const pointer = _malloc(length);
    stringToUTF8(text, pointer, length);
    return pointer;
});
// clang-format on

}  // namespace

std::array<std::uint8_t, kEntropySnapshotSize> EntropySnapshot() {
    char* raw = PageStateText();
    const std::string state(raw);
    std::free(raw);
    std::array<std::uint8_t, kEntropySnapshotSize> snapshot{};
    constexpr std::size_t kDigest = kSha256DigestSize;
    // Four digests of the same state, each behind its own index byte, fill the 128 bytes.
    for (std::size_t part = 0; part < snapshot.size() / kDigest; ++part) {
        Sha256Context context;
        Sha256Init(context);
        const auto index = static_cast<std::uint8_t>(part);
        Sha256Update(context, &index, 1);
        Sha256Update(context, reinterpret_cast<const std::uint8_t*>(state.data()),
                     static_cast<std::uint32_t>(state.size()));
        Sha256Final(context, snapshot.data() + part * kDigest);
    }
    return snapshot;
}

}  // namespace veilscript
