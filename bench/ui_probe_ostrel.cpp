// The measured side of the start-up benchmark: the backup client's main window, set up
// as the program does it (store, servers, command line, texts, session opened), shown.

#include <QApplication>
#include <string>
#include <QElapsedTimer>
#include <cstdio>

#include "ostrel_dlg.h"
#include "ui_probe_shown.h"

int main(int argc, char** argv) {
    QElapsedTimer t; t.start();
    QApplication app(argc, argv);
    fprintf(stderr, "app %lld\n", t.nsecsElapsed()/1000);
    const std::string commandLine = argc > 1 ? argv[1] : "";
    ostrel::COstrelDlg dialog(commandLine);
    fprintf(stderr, "ctor %lld\n", t.nsecsElapsed()/1000);
    ShownProbe probe;
    dialog.installEventFilter(&probe);
    dialog.OnInitDialog();
    fprintf(stderr, "init %lld\n", t.nsecsElapsed()/1000);
    dialog.show();
    int r = app.exec();
    fprintf(stderr, "shown %lld\n", t.nsecsElapsed()/1000);
    return r;
}
