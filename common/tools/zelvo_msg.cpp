// zelvo-msg: posts or sends a window message to a program's window by its title, or
// tells whether such a window exists. For users, scripts and tests.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zelvo/message_endpoint.h"

namespace {

void Usage(FILE* out) {
    std::fprintf(out,
                 "Usage: zelvo-msg post|send|find --title TITLE [--class CLASS] [--data TEXT]\n"
                 "                 [MSG [WPARAM [LPARAM]]]\n"
                 "\n"
                 "  post   queue MSG at the window and return at once\n"
                 "  send   deliver MSG and print the window's result\n"
                 "  find   exit 0 when the window exists, 1 when it does not\n"
                 "\n"
                 "MSG, WPARAM and LPARAM are decimal or 0x-prefixed hexadecimal numbers.\n"
                 "--data TEXT (send only) hands TEXT over as WM_COPYDATA bytes.\n"
                 "Exit status: 0 done, 1 no such window or not delivered, 2 usage error.\n");
}

bool ParseNumber(const char* text, long long* out) {
    char* end = nullptr;
    errno = 0;
    *out = std::strtoll(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        Usage(stdout);
        return 0;
    }
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    const std::string command = argv[1];
    if (command != "post" && command != "send" && command != "find") {
        std::fprintf(stderr, "zelvo-msg: unknown command '%s'\n", argv[1]);
        Usage(stderr);
        return 2;
    }
    std::string title, windowClass, data;
    bool haveTitle = false;
    long long numbers[3] = {0, 0, 0};
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--title" || arg == "--class" || arg == "--data") && i + 1 < argc) {
            (arg == "--title" ? title : arg == "--class" ? windowClass : data) = argv[++i];
            haveTitle = haveTitle || arg == "--title";
        } else if (arg == "--help") {
            Usage(stdout);
            return 0;
        } else if (count < 3 && ParseNumber(argv[i], &numbers[count])) {
            ++count;
        } else {
            std::fprintf(stderr, "zelvo-msg: unexpected argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (!haveTitle || (command != "find" && count == 0)) {
        Usage(stderr);
        return 2;
    }
    if (data.size() > zelvo::kMaxEndpointPayload) {
        std::fprintf(stderr, "zelvo-msg: --data is larger than %u bytes\n",
                     zelvo::kMaxEndpointPayload);
        return 2;
    }
    const auto endpoint = zelvo::FindEndpoint(title, windowClass);
    if (!endpoint) {
        if (command != "find")
            std::fprintf(stderr, "zelvo-msg: no window titled '%s'\n", title.c_str());
        return 1;
    }
    if (command == "find") return 0;
    const auto msg = static_cast<uint32_t>(numbers[0]);
    const auto wParam = static_cast<zelvo::WPARAM>(numbers[1]);
    const auto lParam = static_cast<zelvo::LPARAM>(numbers[2]);
    if (command == "post") {
        if (zelvo::EndpointPost(*endpoint, msg, wParam, lParam)) return 0;
        std::fprintf(stderr, "zelvo-msg: the window did not take the message\n");
        return 1;
    }
    const auto result = zelvo::EndpointSend(*endpoint, msg, wParam, lParam, data);
    if (!result) {
        std::fprintf(stderr, "zelvo-msg: the window did not answer\n");
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(*result));
    return 0;
}
