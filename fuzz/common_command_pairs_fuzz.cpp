// The shared key/value command line on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zelvo/command_pairs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Every token is a non-empty run without separators, and the pairs are the tokens
    // in the order of the text.
    std::string joined;
    for (const auto& [key, value] : zelvo::SplitCommandPairs(text)) {
        for (const std::string* token : {&key, &value}) {
            if (token->empty() || token->find_first_of("/= ") != std::string::npos) {
                __builtin_trap();
            }
            joined += *token;
            joined += ' ';
        }
    }
    std::string tokens;
    size_t count = 0;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && (text[i] == '/' || text[i] == '=' || text[i] == ' ')) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != '/' && text[i] != '=' && text[i] != ' ') ++i;
        if (i > start) {
            tokens += std::string(text.substr(start, i - start)) + ' ';
            ++count;
        }
    }
    // All tokens are used, except a last key without a value.
    if (count % 2 == 0 ? joined != tokens : tokens.rfind(joined, 0) != 0) __builtin_trap();

    // Whole path values: never empty, never holding the start of the next path key,
    // never ending in a space, and each one a piece of the text.
    for (const auto& [key, value] : zelvo::SplitCommandPairs(text, {"path", "save"})) {
        if (key.empty() || value.empty() || value.back() == ' ' ||
            text.find(value) == std::string_view::npos) {
            __builtin_trap();
        }
        if ((key == "path" || key == "save") && (value.find("/path=") != std::string::npos ||
                                                 value.find("/save=") != std::string::npos)) {
            __builtin_trap();
        }
    }
    return 0;
}
