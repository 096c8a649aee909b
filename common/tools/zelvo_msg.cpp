// zelvo-msg: posts or sends a window message to a program's window by its title, or
// tells whether such a window exists. For users, scripts and tests.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "zelvo/command_line.h"
#include "zelvo/message_endpoint.h"

namespace {

constexpr char kProgram[] = "zelvo-msg";
constexpr char kUsageHead[] =
    "Usage: zelvo-msg post|send|find --title TITLE [--class CLASS] [--data TEXT]\n"
    "                 [MSG [WPARAM [LPARAM]]]\n"
    "\n"
    "  post   queue MSG at the window and return at once\n"
    "  send   deliver MSG and print the window's result\n"
    "  find   exit 0 when the window exists, 1 when it does not\n"
    "\n"
    "MSG, WPARAM and LPARAM are decimal or 0x-prefixed hexadecimal numbers.\n"
    "\n"
    "Options:\n";
constexpr char kUsageTail[] =
    "Exit status: 0 done, 1 no such window or not delivered, 2 usage error.\n";
// Where --help starts the descriptions of the options.
constexpr std::size_t kHelpColumn = 17;

// Succeeds only when the whole text is one number: "0x10" gives 16, while "", "12x" and values too
// large for long long are refused. `*out` is written even on failure, so callers must look at the
// result first.
bool ParseNumber(const std::string& text, long long* out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like a bad number.
    errno = 0;
    *out = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && end != text.c_str() && *end == '\0';
}

// The checked command line. `numbers` holds MSG, WPARAM and LPARAM in that order, and `count`
// tells how many were given, so that a missing MSG differs from a MSG of 0.
struct MsgArguments {
    std::string command;
    std::string title;
    std::string windowClass;
    std::string data;
    long long numbers[3] = {0, 0, 0};
    int count = 0;
};

// The options of zelvo-msg, into `args`.
zelvo::OptionTable MsgOptionTable(MsgArguments* args) {
    const auto text = [](std::string* field) {
        return [field](const std::string& v) -> std::string {
            *field = v;
            return {};
        };
    };
    return zelvo::OptionTable(
        {
            {"title", "TITLE", "the title of the window (required)", text(&args->title)},
            {"class", "CLASS", "its class, when several windows share a title",
             text(&args->windowClass)},
            {"data", "TEXT", "(send only) TEXT handed over as WM_COPYDATA bytes",
             text(&args->data)},
            zelvo::HelpOptionRow(),
            zelvo::VersionOptionRow(),
        },
        // WPARAM and LPARAM may be negative.
        zelvo::NegativeNumbers::Arguments);
}

// The command line checked; the exit status when it is not usable.
std::optional<int> ReadArguments(int argc, char** argv, MsgArguments* args) {
    const zelvo::OptionTable table = MsgOptionTable(args);
    const std::string usage = kUsageHead + table.Help(kHelpColumn) + kUsageTail;
    zelvo::OptionWords words;
    if (auto status = zelvo::ReadToolCommandLine(table, argc, argv, kProgram, usage, &words))
        return status;

    const std::vector<std::string>& positional = words.positional;
    if (positional.empty()) return zelvo::UsageError(kProgram, "no command given");
    args->command = positional[0];
    if (args->command != "post" && args->command != "send" && args->command != "find")
        return zelvo::UsageError(kProgram, "unknown command '" + args->command + "'");
    for (size_t i = 1; i < positional.size(); ++i) {
        const std::string& text = positional[i];
        if (args->count == 3 || !ParseNumber(text, &args->numbers[args->count]))
            return zelvo::UsageError(kProgram, "unexpected argument '" + text + "'");
        ++args->count;
    }
    if (!table.Given(words, "title")) return zelvo::UsageError(kProgram, "--title is required");
    if (args->command != "find" && args->count == 0)
        return zelvo::UsageError(kProgram, "MSG is required for " + args->command);
    if (args->data.size() > zelvo::kMaxEndpointPayload) {
        return zelvo::UsageError(
            kProgram,
            "--data is larger than " + std::to_string(zelvo::kMaxEndpointPayload) + " bytes");
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    MsgArguments args;
    // Tests whether a status is present, not its value, so a status of 0 also ends the program
    // here.
    if (const auto status = ReadArguments(argc, argv, &args)) return *status;
    const std::string& command = args.command;
    const std::string& title = args.title;
    const std::string& windowClass = args.windowClass;
    const std::string& data = args.data;
    const long long* numbers = args.numbers;
    const auto endpoint = zelvo::FindEndpoint(title, windowClass);
    if (!endpoint) {
        // For `find` a missing window is an ordinary answer, given by the exit status alone; for
        // the other commands it is an error worth a message.
        if (command != "find")
            std::fprintf(stderr, "zelvo-msg: no window titled '%s'\n", title.c_str());
        return 1;
    }
    // Finding the window was the whole task, so this returns before any message number is used.
    if (command == "find") return 0;
    const auto msg = static_cast<uint32_t>(numbers[0]);
    const auto wParam = static_cast<zelvo::WPARAM>(numbers[1]);
    const auto lParam = static_cast<zelvo::LPARAM>(numbers[2]);
    // `post` prints nothing on success, as there is no result to wait for, and does not use
    // `data`.
    if (command == "post") {
        if (zelvo::EndpointPost(*endpoint, msg, wParam, lParam)) return 0;
        std::fprintf(stderr, "zelvo-msg: the window did not take the message\n");
        return 1;
    }
    const auto result = zelvo::EndpointSend(*endpoint, msg, wParam, lParam, data);
    // Only a missing answer is a failure. A window that answers 0 has answered: "0" is printed and
    // the exit status is 0.
    if (!result) {
        std::fprintf(stderr, "zelvo-msg: the window did not answer\n");
        return 1;
    }
    // The result goes to standard output and errors go to standard error, so a script can capture
    // the number alone.
    std::printf("%lld\n", static_cast<long long>(*result));
    return 0;
}
