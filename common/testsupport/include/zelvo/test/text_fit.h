#pragma once
// The check that every label, push button and check box of a window shows its whole
// text: the text's width in the widget's own font against the room the style leaves
// for it inside the widget. Hidden widgets and empty texts are not looked at.

#include <QStringList>

class QWidget;

namespace zelvo::test {

// One line per widget whose text is cut: "name 'text': needs N px, has M px".
QStringList ClippedTexts(const QWidget* window);

// The visible controls of a window that a keyboard or screen-reader user meets (those
// that take focus, and progress bars) whose accessible name is empty: one line each,
// "name (class)".
QStringList UnnamedControls(const QWidget* window);

}  // namespace zelvo::test
