#pragma once
// Reading decimal numbers the way the suite's C runtime did: leading blanks and one
// sign allowed, reading stops at the first non-digit, no digits gives 0, values beyond
// the 32-bit range saturate at its limits.

#include <cstdint>
#include <string_view>

namespace zelvo {

int32_t ParseLeadingInt32(std::string_view text);
int64_t ParseLeadingInt64(std::string_view text);

}  // namespace zelvo
