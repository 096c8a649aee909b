// ostrel-backup's command line: arguments separated by NUL bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.emplace_back();
        } else {
            args.back().push_back(static_cast<char>(data[i]));
        }
    }
    std::string error;
    (void)zelvo::ostrel::cli::ParseCliOptions(args, &error);
    (void)zelvo::ostrel::cli::HasStartDate(args.front());
    return 0;
}
