// findora: a stand-in for the suite's search program window. Registers the window
// "Findora" of the dialog class "#32770" and prints each message it receives, posted or
// sent, as one line "msg=<n> wParam=<n> lParam=<n>" on standard output.

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "zelvo/message_endpoint.h"
#include "zelvo/window_message.h"

namespace {

constexpr const char* kTitle = "Findora";
constexpr const char* kClass = "#32770";

void Usage() {
    std::printf(
        "Usage: findora\n"
        "\n"
        "Stands in for the suite's search program: registers the window \"Findora\"\n"
        "(class \"#32770\") and prints every message it receives as one line\n"
        "  msg=<n> wParam=<n> lParam=<n>\n"
        "on standard output, in decimal, until it is ended (Ctrl+C or SIGTERM); each line\n"
        "is flushed at once, so nothing is lost when it is ended.\n"
        "Exit status: 1 the window could not be registered, 2 unknown argument.\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        const bool help = !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h");
        if (!help) std::fprintf(stderr, "findora: unexpected argument '%s'\n", argv[1]);
        Usage();
        return help ? 0 : 2;
    }
    QCoreApplication app(argc, argv);
    zelvo::MessageWindow window([](uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
        std::printf("msg=%u wParam=%llu lParam=%lld\n", msg,
                    static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
        std::fflush(stdout);
        return zelvo::LRESULT{0};
    });
    zelvo::MessageEndpoint endpoint(&window);
    if (!endpoint.Listen(kClass, kTitle)) {
        std::fprintf(stderr,
                     "findora: cannot register the window \"%s\" (taken or no runtime folder)\n",
                     kTitle);
        return 1;
    }
    std::fprintf(stderr, "findora: listening as \"%s\" (%s)\n", kTitle, kClass);
    return app.exec();
}
