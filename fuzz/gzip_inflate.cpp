// A compressed SVG picture: arbitrary bytes unpacked under a bound. Nothing beyond the bound ever
// comes out, a larger bound never changes what a smaller one gave whole, and damaged input is
// told apart from input that is too large.

#include "qr/gzip_inflate.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veilscript;
    const std::string_view packed(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t kSmall = 4096;
    const Inflated small = InflateGzip(packed, kSmall);
    Require(small.bytes.size() <= kSmall);
    Require(small.status == InflateStatus::Done || small.bytes.empty());
    const Inflated large = InflateGzip(packed, 1 << 20);
    if (small.status == InflateStatus::Done) {
        Require(large.status == InflateStatus::Done && large.bytes == small.bytes);
    } else if (small.status == InflateStatus::Damaged) {
        Require(large.status == InflateStatus::Damaged);
    } else {
        Require(large.status != InflateStatus::Done || large.bytes.size() > kSmall);
    }
    return 0;
}
