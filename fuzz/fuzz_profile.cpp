// Profile files as they may come from disk: any bytes, any encoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zelvo/numbers.h"
#include "zelvo/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string value;
    // Sixteen lookups per input, with names in differing case and empty ones among them. No result
    // is compared; only a crash or a sanitizer report counts as a failure.
    for (const char* section : {"OPTION", "port", "", "CLIENT"}) {
        for (const char* key : {"FT Speed", "12", "", "SERVER"}) {
            if (zelvo::ProfileLookup(bytes, section, key, &value)) {
                (void)zelvo::ParseLeadingInt32(value);
                (void)zelvo::ParseLeadingInt64(value);
            }
        }
    }
    return 0;
}
