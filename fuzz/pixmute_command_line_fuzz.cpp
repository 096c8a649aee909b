// Pixmute's command line on arbitrary text: either refused, or both values fit their
// buffers, were taken whole from the text and stop before the next known key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command_values.h"
#include "zelvo/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zelvo::pixmute::CommandValues values;
    std::string error;
    if (!zelvo::pixmute::ParseCommandValues(text, &values, &error)) {
        if (error.empty() || !values.path.empty() || !values.save.empty()) __builtin_trap();
        return 0;
    }
    for (const std::string& value : {values.path, values.save}) {
        if (zelvo::Utf8ToUtf16(value).size() > zelvo::pixmute::kMaxCommandValueChars)
            __builtin_trap();
        // Values are taken whole ('/', '=' and spaces included) up to the next known key.
        if (value.find("/path=") != std::string::npos || value.find("/save=") != std::string::npos)
            __builtin_trap();
        if (!value.empty() && value.back() == ' ') __builtin_trap();
        if (!value.empty() && text.find(value) == std::string_view::npos) __builtin_trap();
    }
    return 0;
}
