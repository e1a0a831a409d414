#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veilscript {

enum class InflateStatus { Done, TooLarge, Damaged };

struct Inflated {
    InflateStatus status = InflateStatus::Damaged;
    std::string bytes;  // whole only when Done
};

// Unpacks gzip data (one member or several, as gzip writes them), stopping as soon as more than
// limit bytes would come out: a few megabytes of gzip can unpack to gigabytes.
Inflated InflateGzip(std::string_view packed, std::size_t limit);

inline bool IsGzip(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F &&
           static_cast<unsigned char>(bytes[1]) == 0x8B;
}

}  // namespace veilscript
