#pragma once

namespace veilscript {

// SHA-1 and SHA-256 run on the processor's SHA extensions when it has them, and SHA-384 on AVX2
// and BMI2 when it has those, chosen once on first use; setting VEILSCRIPT_DISABLE_SHA_EXTENSIONS=1
// in the environment before that keeps the portable code for all three. Both paths give the same
// digests.

// Test and benchmark hook: false forces the portable code, true returns to the best path the
// processor allows (whatever the environment says). A hash in progress on another thread may
// finish on the other path, which changes nothing in its result.
void SetShaExtensionsEnabled(bool enabled);

// Whether SHA-1 and SHA-256 currently run on the SHA extensions.
bool ShaExtensionsActive();

// Whether SHA-384 currently runs on the AVX2 and BMI2 code.
bool Sha384VectorCodeActive();

}  // namespace veilscript
