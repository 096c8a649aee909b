#pragma once
// The one function that shows every message box of the windowed programs, and the
// dialogs that ask for a file or a folder. Tests answer them through hooks, so no test
// ever waits in a modal loop.

#include <QString>
#include <functional>
#include <optional>

#include "zelvo/message_box_codes.h"

class QWidget;

namespace zelvo {

// Answers a message box instead of showing it: (text, caption, flags) -> IDOK, IDYES...
using MessageBoxHook = std::function<int(const QString& text, const QString& caption, int flags)>;
void SetMessageBoxHook(MessageBoxHook hook);  // an empty hook shows real boxes again

// Shows a modal box with the buttons and icon of `flags`; returns the button's id.
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, int flags);

// Answers the next file or folder dialogs instead of showing them; std::nullopt in the
// hook's answer means the user cancelled.
using FileDialogHook = std::function<std::optional<QString>(const QString& initial)>;
void SetSaveFileHook(FileDialogHook hook);
void SetFolderHook(FileDialogHook hook);

// A save-file dialog; an empty string when cancelled.
QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& initial,
                       const QString& filter);
// A folder chooser with `caption` as its window title and `prompt`, when given, shown
// above the folder view; an empty string when cancelled.
QString ChooseFolder(QWidget* parent, const QString& caption, const QString& initial,
                     const QString& prompt = QString());

}  // namespace zelvo
