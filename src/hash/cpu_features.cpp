#include "hash/cpu_features.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "hash/compress.h"

namespace veilscript {
namespace {

using hash_detail::Sha1CompressFn;
using hash_detail::Sha256CompressFn;

struct ShaPaths {
    Sha1CompressFn sha1;
    Sha256CompressFn sha256;
    bool extensions;
};

constexpr ShaPaths kPortablePaths{hash_detail::Sha1CompressPortable, hash_detail::Sha256CompressPortable,
                                  false};

// Written by the selection, read by every compression; the pointed-to record is immutable.
std::atomic<const ShaPaths*> activePaths{nullptr};

const ShaPaths& BestPaths() { return kPortablePaths; }

bool DisabledByEnvironment() {
    const char* value = std::getenv("VEILSCRIPT_DISABLE_SHA_EXTENSIONS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

const ShaPaths& SelectOnFirstUse() {
    const ShaPaths* paths = activePaths.load(std::memory_order_acquire);
    if (paths == nullptr) {
        paths = DisabledByEnvironment() ? &kPortablePaths : &BestPaths();
        activePaths.store(paths, std::memory_order_release);
    }
    return *paths;
}

}  // namespace

void SetShaExtensionsEnabled(bool enabled) {
    activePaths.store(enabled ? &BestPaths() : &kPortablePaths, std::memory_order_release);
}

bool ShaExtensionsActive() { return SelectOnFirstUse().extensions; }

namespace hash_detail {

Sha1CompressFn ActiveSha1Compress() { return SelectOnFirstUse().sha1; }

Sha256CompressFn ActiveSha256Compress() { return SelectOnFirstUse().sha256; }

}  // namespace hash_detail
}  // namespace veilscript
