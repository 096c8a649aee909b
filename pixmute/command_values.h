#pragma once
// The blur tool's command line: the "path" and "save" pairs, whose values are taken
// whole ('/' and spaces included) up to the next of the two keys.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvo::pixmute {

// Longest value of "path" or "save", in wide characters: the buffers hold 260 with the
// terminating zero. A longer value is refused rather than cut.
inline constexpr size_t kMaxCommandValueChars = 259;

struct CommandValues {
    std::string path;  // the image to open
    std::string save;  // the name first offered by the save dialog
};

// Reads the "path" and "save" pairs of `commandLine` into `values` (keys match exactly,
// a later pair overrides an earlier one, a key without a value ends the scan). False
// with `error` set when a value is too long; `values` then stay as they were.
bool ParseCommandValues(std::string_view commandLine, CommandValues* values, std::string* error);

}  // namespace zelvo::pixmute
