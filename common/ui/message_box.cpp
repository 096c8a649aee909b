/*
 * Shows modal message boxes and file dialogs, or lets a hook answer in their place. The setters
 * keep each hook in a static slot that the showing functions look at first, so a hook has to be
 * set before the call it should answer. Without one, ShowMessageBox turns the flag bits into a Qt
 * box and the clicked button back into an id, while the choosers return a path.
 */
#include "zelvo/message_box.h"

#include <QFileDialog>
#include <QMessageBox>

namespace zelvo {
namespace {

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
    // The hook's answer is returned as it is, not checked against the buttons that `flags` asks
    // for.
    if (BoxHook()) return BoxHook()(text, caption, flags);

    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(caption);
    // Bits 4 to 7 choose the icon, the low four the buttons: 0x24 splits into 0x20 here and 0x4
    // below. An unlisted icon value sets none, an unlisted button value gives a lone OK.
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
    // With no clicked button this yields NoButton, which falls to the default case.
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
