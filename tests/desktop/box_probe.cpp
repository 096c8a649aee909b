// A window that opens a message box over itself as soon as it is shown (or after the delay
// given in milliseconds), the way a program's first error reaches the user while the
// window manager is still taking its window in. Answering the box ends the program.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>

#include "zelvo/message_box.h"
#include "zelvo/window_placement.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    zelvo::KeepEveryWindowInsideScreen();  // as every windowed program of the suite
    QDialog owner;
    owner.setWindowTitle(QStringLiteral("Box owner"));
    auto* layout = new QVBoxLayout(&owner);
    layout->addWidget(new QLabel(QStringLiteral("The window a message box belongs to")));
    owner.resize(540, 620);
    const int delay = argc > 1 ? std::atoi(argv[1]) : 0;
    QTimer::singleShot(delay, &owner, [&owner] {
        zelvo::ShowMessageBox(&owner, QStringLiteral("Connection failed! - No response"),
                              QStringLiteral("Box over its owner"), zelvo::MB_OK);
        owner.accept();
    });
    return owner.exec() == QDialog::Accepted ? 0 : 1;
}
