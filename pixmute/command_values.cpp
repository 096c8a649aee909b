/*
 * Collects the recognised pairs in a copy of the caller's values and hands that copy over only
 * after the whole line has passed.
 */
#include "command_values.h"

#include "zelvo/command_pairs.h"
#include "zelvo/text_convert.h"

namespace zelvo::pixmute {

bool ParseCommandValues(std::string_view commandLine, CommandValues* values, std::string* error) {
    CommandValues read = *values;
    for (const auto& [key, value] : zelvo::SplitCommandPairs(commandLine, {"path", "save"})) {
        std::string* target = key == "path" ? &read.path : key == "save" ? &read.save : nullptr;
        if (!target) continue;
        // Counted in UTF-16 units, not bytes: 130 emoji of two units each make 260 and are
        // refused.
        if (zelvo::Utf8ToUtf16(value).size() > kMaxCommandValueChars) {
            if (error) {
                *error = "the value of \"" + key + "\" is longer than " +
                         std::to_string(kMaxCommandValueChars) + " characters";
            }
            return false;
        }
        *target = value;
    }
    *values = std::move(read);
    return true;
}

}  // namespace zelvo::pixmute
