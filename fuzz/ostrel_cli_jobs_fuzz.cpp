// ostrel-backup's jobs file: each line split into words as a shell would.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t nl = std::min(text.find('\n', from), text.size());
        if (const auto words = zelvo::ostrel::cli::SplitJobLine(text.substr(from, nl - from))) {
            (void)zelvo::ostrel::cli::SharedJobArguments(*words);
        }
        from = nl + 1;
    }
    return 0;
}
