#include "zelvo/message_box.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace zelvo {
namespace {

// How long a box waits at most for its window to be placed, and how often it looks.
constexpr int kPlaceWaitMs = 1500;
constexpr int kPlaceLookMs = 20;

// Waits, a short bounded while, until `window` is on the screen with a geometry that
// holds. While the window manager takes a window in (just after it is shown), the
// platform reports passing geometries, and a box centred against one of those opens far
// from its window. User input waits meanwhile, as it would for the box.
void WaitUntilPlaced(QWidget* window) {
    const QWindow* handle = window->windowHandle();
    QEventLoop loop;
    QTimer look;
    QRect last;
    int still = 0;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (!handle || !handle->isExposed()) return;
        const QRect now = window->frameGeometry();
        still = now == last ? still + 1 : 0;
        last = now;
        if (still >= 2) loop.quit();
    });
    QTimer::singleShot(kPlaceWaitMs, &loop, &QEventLoop::quit);
    look.start(kPlaceLookMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Built on first use, so a hook can be set even while other statics are still being initialised.
MessageBoxHook& BoxHook() {
    static MessageBoxHook hook;
    return hook;
}
FileDialogHook& SaveHook() {
    static FileDialogHook hook;
    return hook;
}
FileDialogHook& FolderHook() {
    static FileDialogHook hook;
    return hook;
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    BoxHook() = std::move(hook);
}
void SetSaveFileHook(FileDialogHook hook) {
    SaveHook() = std::move(hook);
}
void SetFolderHook(FileDialogHook hook) {
    FolderHook() = std::move(hook);
}

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) {
    if (BoxHook()) return BoxHook()(text, caption, flags);

    // A box is centred over its window. A window that is not shown (yet) has no place on
    // the screen, and the box would open against the window's unshown geometry near the
    // screen's corner: it opens centred on the screen instead, where a window that is about
    // to appear is centred too.
    QWidget* owner = parent ? parent->window() : nullptr;
    if (owner && !owner->isVisible()) owner = nullptr;
    if (owner) WaitUntilPlaced(owner);
    QMessageBox box(owner);
    box.setText(text);
    box.setWindowTitle(caption);
    switch (flags & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    switch (flags & 0xF) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        case QMessageBox::Cancel:
            return IDCANCEL;
        default:
            // Closing the box without a button counts as its cancel, or OK for a plain box.
            return (flags & 0xF) == MB_OK ? IDOK : ((flags & 0xF) == MB_YESNO ? IDNO : IDCANCEL);
    }
}

QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& initial,
                       const QString& filter) {
    if (SaveHook()) return SaveHook()(initial).value_or(QString());
    return QFileDialog::getSaveFileName(parent, caption, initial, filter);
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& initial,
                     const QString& prompt) {
    if (FolderHook()) return FolderHook()(initial).value_or(QString());
    QFileDialog dialog(parent, caption, initial);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog, so that the prompt has a place to stand.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (!prompt.isEmpty()) dialog.setLabelText(QFileDialog::LookIn, prompt);
    if (dialog.exec() != QDialog::Accepted) return QString();
    // value(0) gives an empty string for an empty list, where indexing would fail.
    return dialog.selectedFiles().value(0);
}

}  // namespace zelvo
