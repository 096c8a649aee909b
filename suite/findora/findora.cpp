// findora: a stand-in for the suite's search program window. Registers the window
// "Findora" of the dialog class "#32770" and prints each message it receives, posted or
// sent, as one line "msg=<n> wParam=<n> lParam=<n>" on standard output.

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "zelvo/command_line.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/window_message.h"

namespace {

// Title and class are registered together in main().
constexpr const char* kTitle = "Findora";
constexpr const char* kClass = "#32770";

constexpr char kProgram[] = "findora";
constexpr char kUsageHead[] =
    "Usage: findora\n"
    "\n"
    "Stands in for the suite's search program: registers the window \"Findora\"\n"
    "(class \"#32770\") and prints every message it receives as one line\n"
    "  msg=<n> wParam=<n> lParam=<n>\n"
    "on standard output, in decimal, until it is ended (Ctrl+C or SIGTERM); each line\n"
    "is flushed at once, so nothing is lost when it is ended.\n"
    "\n"
    "Options:\n";
constexpr char kUsageTail[] =
    "Exit status: 1 the window could not be registered, 2 unknown argument.\n";
// Where --help starts the descriptions of the options.
constexpr std::size_t kHelpColumn = 13;

}  // namespace

int main(int argc, char** argv) {
    const zelvo::OptionTable table({zelvo::HelpOptionRow(), zelvo::VersionOptionRow()},
                                   zelvo::NegativeNumbers::Arguments);
    // The options' part comes from the same table that parses them, so the help follows any change
    // to the table.
    const std::string usage = kUsageHead + table.Help(kHelpColumn) + kUsageTail;
    zelvo::OptionWords words;
    // A status means the run is already decided, as with a bad option, and becomes the exit code.
    // Without one the words are filled in and the program goes on.
    if (const auto status = zelvo::ReadToolCommandLine(table, argc, argv, kProgram, usage, &words))
        return *status;
    const std::vector<std::string>& positional = words.positional;
    if (!positional.empty())
        return zelvo::UsageError(kProgram, "unexpected argument '" + positional[0] + "'");
    QCoreApplication app(argc, argv);
    // Called for each message; the arguments are printed as they come, without looking at what the
    // message is.
    zelvo::MessageWindow window([](uint32_t msg, zelvo::WPARAM wParam, zelvo::LPARAM lParam) {
        // The casts fit the arguments to the format: wParam prints unsigned and lParam signed, so
        // an lParam of -1 reads "lParam=-1".
        std::printf("msg=%u wParam=%llu lParam=%lld\n", msg,
                    static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
        // Standard output into a pipe or file is buffered in blocks, so without this a reader
        // would see the lines late.
        std::fflush(stdout);
        // Every message gets the answer 0.
        return zelvo::LRESULT{0};
    });
    // Keeps a pointer to the window, which is declared first and so is destroyed after the
    // endpoint.
    zelvo::MessageEndpoint endpoint(&window);
    if (!endpoint.Listen(kClass, kTitle)) {
        std::fprintf(stderr,
                     "findora: cannot register the window \"%s\" (taken or no runtime folder)\n",
                     kTitle);
        return 1;
    }
    // Goes to standard error, so that standard output holds nothing but message lines, and is
    // written only after the registration succeeded.
    std::fprintf(stderr, "findora: listening as \"%s\" (%s)\n", kTitle, kClass);
    return app.exec();
}
