// Figures of the backup client's windows:
//  - start-up: from the start of a process to its main window painted, for the Ostrel
//    main window and for a bare Qt dialog program, median of several runs each, and their
//    ratio (the target is at most 1.5);
//  - one full repaint of the calendar, against the 2 ms that it may take.
// Runs offscreen in a temporary folder with a seeded record store.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "draw_calendar.h"
#include "dvrsim_process.h"
#include "zelvo/paths.h"
#include "zelvo/profile.h"

namespace {

// Milliseconds from starting `program` until it printed "shown", or -1.
double StartupMs(const QString& program, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return -1;
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(20000)) return -1;
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    process.waitForFinished(10000);
    return process.readLine().startsWith("shown") ? ms : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::printf(
            "Usage: bench_ostrel_ui_startup\n"
            "Prints the start-up time of the Ostrel main window against a bare Qt dialog\n"
            "program (median of 15 runs each, offscreen, against dvrsim on loopback) and the\n"
            "time of one full calendar repaint. Needs bench_ostrel_ui_probe_ostrel, "
            "bench_ostrel_ui_probe_bare,\n"
            "dvrsim and zelvo-servers next to it.\n");
        return 0;
    }
    QTemporaryDir sandbox;
    const QString root = sandbox.path();
    for (const char* sub : {"app", "runtime", "state", "data"}) QDir(root).mkpath(sub);
    QFile::setPermissions(root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/state").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("STOLVAR_DB", (root + "/data/stolvar.db").toUtf8());
    qputenv("ZELVO_APP_DIR", (root + "/app").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const QString bin = QString::fromStdString(zelvo::ExecutableFolder().string());
    for (int id = 1; id <= 20; ++id) {
        QProcess add;
        add.start(bin + "/zelvo-servers", {"add", QString::number(id),
                                           QStringLiteral("DVR-%1").arg(id), "127.0.0.1", "admin"});
        add.write("\n");
        add.closeWriteChannel();
        add.waitForFinished(10000);
    }

    // The suite starts the program for a DVR that answers; a refused connect would show
    // a message box during the start instead.
    zelvo::dvrsim::testing::DvrsimProcess dvr;
    if (!dvr.IsListening()) {
        std::fprintf(stderr, "bench_ostrel_ui_startup: dvrsim did not start: %s\n",
                     dvr.ErrorText().c_str());
        return 1;
    }
    QDir(root).mkpath("app/config");
    zelvo::ProfileWriteString((root + "/app/config/RemoteBackup.ini").toStdString(), "PORT", "3",
                              std::to_string(dvr.Port()));

    const int runs = 15;
    std::vector<double> bare;
    std::vector<double> ostrel;
    const QStringList commandLine = {
        "/id:3/product:DVR/sdate:20260105093000/edate:20260105103000/ch:0/evid:00"};
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that both see the same state of the machine.
        bare.push_back(StartupMs(bin + "/bench_ostrel_ui_probe_bare", {}));
        ostrel.push_back(StartupMs(bin + "/bench_ostrel_ui_probe_ostrel", commandLine));
    }
    const double bareMs = Median(bare);
    const double ostrelMs = Median(ostrel);
    std::printf("start-up to the shown window, median of %d runs:\n", runs);
    std::printf("  bare Qt dialog   %8.2f ms\n", bareMs);
    std::printf("  Ostrel           %8.2f ms\n", ostrelMs);
    std::printf("  ratio            %8.2f (target <= 1.50)\n", ostrelMs / bareMs);

    zelvo::ostrel::CCalendarModel model;
    zelvo::ostrel::CDrawCalendar calendar;
    calendar.resize(150, 150);
    calendar.Create(&model, nullptr);
    model.ShowDate(std::time(nullptr));
    for (int day = 1; day <= 28; day += 3) {
        model.MarkDay(zelvo::ostrel::LocalTime(2026, 12, day, 5));
    }
    QImage image(calendar.size(), QImage::Format_RGB32);
    const int repaints = 2000;
    {
        QPainter warm(&image);
        calendar.PaintAll(warm);
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < repaints; ++i) {
        QPainter painter(&image);
        calendar.PaintAll(painter);
    }
    const double perRepaintMs = static_cast<double>(timer.nsecsElapsed()) / 1e6 / repaints;
    std::printf("calendar: one full repaint %.4f ms, %.3f of the 2 ms allowed\n", perRepaintMs,
                perRepaintMs / 2.0);
    return 0;
}
