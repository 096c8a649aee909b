// Harbex's command line and texts-file path on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harbex_params.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zelvo::harbex::HarbexParams params = zelvo::harbex::ParseCommandLine(text);
    // Values never carry a separator, and the channel count is always bounded.
    for (const std::string* value : {&params.ip, &params.user, &params.passwd, &params.name}) {
        if (value->find_first_of("/= ") != std::string::npos) __builtin_trap();
    }
    const int boxes = zelvo::harbex::ChannelBoxCount(params.tch);
    if (boxes < 0 || boxes > 32) __builtin_trap();
    zelvo::harbex::CompleteDefaultSpan(params, 0);
    const std::string path = zelvo::harbex::TextsFilePath(text);
    if (path.size() < 20 || path.compare(path.size() - 20, 20, "/playback.string.ini") != 0) {
        __builtin_trap();
    }
    return 0;
}
