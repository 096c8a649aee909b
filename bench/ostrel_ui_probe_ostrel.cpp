// The measured side of the start-up benchmark: the backup client's main window, set up
// as the program does it (store, servers, command line, texts, session opened), shown.

#include <QApplication>
#include <string>

#include "ostrel_app.h"
#include "ostrel_dlg.h"
#include "ostrel_ui_probe_shown.h"

int main(int argc, char** argv) {
    zelvo::ostrel::UseSystemTimeZoneFile();
    QApplication app(argc, argv);
    const std::string commandLine = argc > 1 ? argv[1] : "";
    zelvo::ostrel::COstrelDlg dialog(commandLine);
    ShownProbe probe;
    dialog.installEventFilter(&probe);
    dialog.OnInitDialog();
    dialog.show();
    return app.exec();
}
