#include "zelvo/command_line.h"

#include <cstdio>
#include <vector>

namespace zelvo {

std::string VersionLine(std::string_view program) {
    return std::string(program) + " " + ZELVO_VERSION;
}

int UsageError(std::string_view program, std::string_view message) {
    const std::string name(program);
    std::fprintf(stderr, "%s: %.*s\nTry '%s --help'.\n", name.c_str(),
                 static_cast<int>(message.size()), message.data(), name.c_str());
    return kExitUsageError;
}

OptionRow HelpOptionRow() {
    return {"help", "", "print this text", [](const std::string&) { return std::string(); },
            false,  "h"};
}

OptionRow VersionOptionRow() {
    return {"version", "", "print the version", [](const std::string&) { return std::string(); }};
}

std::optional<int> ReadToolCommandLine(const OptionTable& table, int argc, const char* const* argv,
                                       std::string_view program, std::string_view usage,
                                       OptionWords* words) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    std::string error;
    *words = table.ReadPastMistakes(args, &error);
    // --help and --version win over a mistake elsewhere on the line, as a user who asks
    // for help expects.
    if (table.Given(*words, "help")) {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    if (table.Given(*words, "version")) {
        std::printf("%s\n", VersionLine(program).c_str());
        return 0;
    }
    if (!error.empty() || !table.Take(*words, &error)) return UsageError(program, error);
    return std::nullopt;
}

}  // namespace zelvo
