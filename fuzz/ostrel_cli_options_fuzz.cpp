// ostrel-backup's command line: arguments separated by NUL bytes. The same words also go
// through the shared option parser with a table of every kind of option, which must read
// its own canonical form of what it read back to the same words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli_options.h"
#include "zelvo/option_table.h"

namespace {

std::string Refuse(const std::string& value) {
    return value == "bad" ? "refused" : "";
}

const zelvo::OptionTable& KindsOfOptions() {
    static const zelvo::OptionTable table({
        {"flag", "", "a flag", Refuse, false, "f"},
        {"value", "V", "a value", Refuse},
        {"many", "V", "a repeatable value", Refuse, true},
        {"json", "", "a name of ostrel-backup", Refuse},
        {"resume", "ANSWER", "a name of ostrel-backup", Refuse},
    });
    return table;
}

// `words` as the table reads them without doubt: flags alone, values after "=", and the
// positional arguments after "--".
std::vector<std::string> Canonical(const zelvo::OptionTable& table,
                                   const zelvo::OptionWords& words) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < table.Rows().size(); ++i) {
        const zelvo::OptionRow& row = table.Rows()[i];
        for (const std::string& value : words.values[i])
            args.push_back("--" + row.name + (row.valueName.empty() ? "" : "=" + value));
    }
    args.emplace_back("--");
    args.insert(args.end(), words.positional.begin(), words.positional.end());
    return args;
}

void CheckSharedParser(const std::vector<std::string>& args) {
    const zelvo::OptionTable& table = KindsOfOptions();
    std::string error;
    const auto words = table.Read(args, &error);
    if (!words) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return;
    }
    (void)table.Take(*words, &error);
    const auto again = table.Read(Canonical(table, *words), &error);
    if (!again || again->values != words->values || again->positional != words->positional)
        __builtin_trap();
}

}  // namespace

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
    CheckSharedParser(args);
    return 0;
}
