#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veilscript {

// The digits of value in groups of three from the right, separator between the groups; "0" for
// zero. One rule for the catalog's "{1:n}" (UTF-8) and the snapshot's figures (UTF-16).
template <typename Char>
std::basic_string<Char> GroupedDigits(std::uint64_t value, std::basic_string_view<Char> separator) {
    Char digits[20];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<Char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    std::basic_string<Char> grouped;
    grouped.reserve(count + (count - 1) / 3 * separator.size());
    while (count > 0) {
        grouped.push_back(digits[--count]);
        if (count > 0 && count % 3 == 0) grouped.append(separator);
    }
    return grouped;
}

}  // namespace veilscript
