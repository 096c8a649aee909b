// ostrel-backup: the backup client's engine without windows, for scripts and servers.

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_options.h"
#include "ostrel_engine.h"
#include "terminal_view.h"

int main(int argc, char** argv) {
    using namespace ostrel::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseCliOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "ostrel-backup: %s\n\n%s", error.c_str(), UsageText().c_str());
        return EXIT_USAGE;
    }
    if (options->help) {
        std::fputs(UsageText().c_str(), stdout);
        return EXIT_ALL_DONE;
    }

    // Without TZ the C library looks at /etc/localtime again for every local-time
    // conversion; naming it once keeps the same zone and saves that per file listed.
    setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    CTerminalView view(*options);
    ostrel::COstrelEngine engine(&view);
    engine.LoadOptions();
    if (options->backupPath) engine.m_strBackupPath = *options->backupPath;
    if (options->ftSpeed) engine.m_wFtSpeed = static_cast<uint16_t>(*options->ftSpeed);
    engine.SetLangFile(ostrel::ChooseLangFile(engine.m_strAppDir));
    if (!engine.OpenStore()) {
        std::fprintf(stderr, "ostrel-backup: the DVR record store cannot be read\n");
        return EXIT_NO_DVR;
    }
    engine.LoadServers();
    if (!engine.ParseCommandLine(options->commandLine)) return EXIT_NO_DVR;
    view.Run(&engine);
    return app.exec();
}
