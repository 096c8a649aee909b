// Pixmute's command line on arbitrary text: either refused, or both values fit their
// buffers, were taken whole from the text and stop before the next known key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pixmute_app.h"
#include "zelvo/text_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pixmute::CPixmuteApp app("Pixmute");
    std::string error;
    if (!app.ParseCommandLine(text, &error)) {
        if (error.empty() || !app.Path().empty() || !app.Save().empty()) __builtin_trap();
        return 0;
    }
    for (const std::string& value : {app.Path(), app.Save()}) {
        if (zelvo::Utf8ToUtf16(value).size() > pixmute::kMaxCommandValueChars) __builtin_trap();
        // Values are taken whole ('/', '=' and spaces included) up to the next known key.
        if (value.find("/path=") != std::string::npos || value.find("/save=") != std::string::npos)
            __builtin_trap();
        if (!value.empty() && value.back() == ' ') __builtin_trap();
        if (!value.empty() && text.find(value) == std::string_view::npos) __builtin_trap();
    }
    return 0;
}
