#pragma once
// printf-style formatting into a std::string, for the logging entry points that take a
// format and a va_list from their callers.

#include <cstdarg>
#include <string>

namespace zelvo {

// The text of `format` with `args`, however long. A null format, or one that fails
// (an encoding error) or formats to nothing, gives an empty string. `args` is used
// up, as by vsnprintf.
std::string FormatPrintfV(const char* format, va_list args);

}  // namespace zelvo
