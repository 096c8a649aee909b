#include "zelvo/printf_format.h"

#include <cstdio>
#include <vector>

namespace zelvo {

std::string FormatPrintfV(const char* format, va_list args) {
    if (!format) return {};
    // One pass for the length on a copy, then one into a buffer of that size.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace zelvo
