#include "settings/setting_integer.h"

#include <algorithm>
#include <optional>
#include <string>

namespace veilscript {

namespace {

bool IsHexMarker(char c) { return c == '$' || c == 'x' || c == 'X'; }

// "0x1F" becomes "$1F"; a bare "0x" stays as it is and so fails as a decimal number.
std::string WithDollarHexMarker(std::string_view text) {
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string marked = "$";
        marked.append(text.substr(2));
        return marked;
    }
    return std::string(text);
}

int DigitValue(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// The digits must make up the whole text; checked against the limit at every step, so any number
// of leading zeros is fine and no length of digits can overflow.
std::optional<std::uint32_t> ParseMagnitude(std::string_view digits, int base, std::uint32_t limit) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0) {
            return std::nullopt;
        }
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(magnitude);
}

// Negation and the final conversion both wrap modulo 2^32, which is what lets "$FFFFFFFF" mean -1
// and makes "-$80000000" the smallest integer rather than an overflow.
std::int32_t FromMagnitude(std::uint32_t magnitude, bool negative) {
    return static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
}

}  // namespace

std::int32_t ParseSettingInteger(std::string_view text, std::int32_t defaultValue) {
    const std::string normalized = WithDollarHexMarker(text);
    std::string_view rest = normalized;
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));

    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }

    std::optional<std::uint32_t> magnitude;
    if (!rest.empty() && IsHexMarker(rest.front())) {
        magnitude = ParseMagnitude(rest.substr(1), 16, 0xFFFFFFFFu);
    } else {
        magnitude = ParseMagnitude(rest, 10, negative ? 0x80000000u : 0x7FFFFFFFu);
    }
    return magnitude ? FromMagnitude(*magnitude, negative) : defaultValue;
}

}  // namespace veilscript
