// The shared key/value command line on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zelvo/command_pairs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const auto& [key, value] : zelvo::SplitCommandPairs(text)) {
        total += key.size() + value.size();
        // A trap turns a broken rule into a crash that the fuzzer reports.
        if (key.empty() || value.empty()) __builtin_trap();
    }
    // Pairs are cut from the text without overlap, so together they cannot outgrow it.
    if (total > size) __builtin_trap();
    return 0;
}
