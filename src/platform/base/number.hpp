/*
 * Parses decimal text into an unsigned type, failing rather than wrapping when the value does not
 * fit.
 */
#pragma once

#include "platform/base/error.hpp"

#include <concepts>
#include <limits>
#include <string_view>

namespace tallowick {

/// Strict decimal: one optional "+", then digits and nothing else. Leading zeros are allowed.
template <std::unsigned_integral T>
Result<T> parse_unsigned(std::string_view text) {
    if (text.empty()) {
        return fail("cannot parse integer from empty string");
    }
    // A lone "+" is kept and then refused as an invalid digit.
    if (text.size() > 1 && text.front() == '+') {
        text.remove_prefix(1);
    }
    T value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return fail("invalid digit found in string");
        }
        const auto digit = static_cast<T>(c - '0');
        // Tested before multiplying. For 8 bits, 25 may take a 5, as (255 - 5) / 10 is 25, but not
        // a 6, as 249 / 10 is 24.
        if (value > (std::numeric_limits<T>::max() - digit) / 10) {
            return fail("number too large to fit in target type");
        }
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

} // namespace tallowick
