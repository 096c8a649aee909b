/*
 * Reads a decimal integer from the front of a text and ignores what follows it: "12abc" gives 12,
 * a text with no digits there gives 0, and a number out of range gives the nearest limit of the
 * type.
 */
#include "zelvo/numbers.h"

#include <limits>

namespace zelvo {
namespace {

// Reads [blanks][sign]digits, saturating at [lo, hi].
int64_t ParseSaturating(std::string_view text, int64_t lo, int64_t hi) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that the lowest value fits.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, so the step below cannot overflow. For 32 bits at -214748364,
        // digit 8 gives a bound of -214748364 and fits exactly; digit 9 gives -214748363 and
        // saturates.
        if (value < (lo + digit) / 10) {
            value = lo;
            // Keep consuming digits; the value stays saturated.
            continue;
        }
        value = value * 10 - digit;
        if (value < lo) value = lo;
    }
    if (negative) return value;
    // Only the lowest value has no positive counterpart: "2147483648" ends here as 2147483647.
    if (value < -hi) return hi;
    return -value;
}

}  // namespace

int32_t ParseLeadingInt32(std::string_view text) {
    return static_cast<int32_t>(ParseSaturating(text, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

int64_t ParseLeadingInt64(std::string_view text) {
    return ParseSaturating(text, std::numeric_limits<int64_t>::min(),
                           std::numeric_limits<int64_t>::max());
}

}  // namespace zelvo
