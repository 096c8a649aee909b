/*
 * Finds controls that a user cannot read in full or that assistive tools cannot name. Both checks
 * walk the window's descendants, leave out those hidden or belonging to another top-level window,
 * and return one line per finding, so an empty list means nothing was found. ClippedTexts compares
 * the drawn width of a text with the room left for it, or heights for wrapped labels, while
 * UnnamedControls asks Qt's accessibility interface. Sizes are read as they stand, so the window
 * should be laid out first.
 */
#include "zelvo/test/text_fit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace zelvo::test {
namespace {

// A mnemonic's '&' is not drawn; "&&" draws one '&'.
QString ShownText(QString text) {
    // The doubled '&' is parked as \x01 while the single ones are removed: "Save && &Quit" ends as
    // "Save & Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The widest line of the text as the widget's font draws it.
int TextWidth(const QWidget* w, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, w->fontMetrics().horizontalAdvance(line));
    }
    return widest;
}

// The room for the text: what the style keeps free of frame, margins and indicator.
int TextRoom(const QAbstractButton* b) {
    QStyleOptionButton option;
    // Takes state, size and font from the button, so that the style answers for this very widget.
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    // Buttons that are neither check boxes nor radio buttons are measured as push buttons.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<const QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
    int room = b->style()->subElementRect(contents, &option, b).width();
    if (contents == QStyle::SE_PushButtonContents) {
        room -= 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, b) / 2;
        // The icon shares the contents with the text: a 16 px wide icon takes 20 px.
        if (!b->icon().isNull()) room -= b->iconSize().width() + 4;
    }
    return room;
}

QString Describe(const QWidget* w, const QString& text, int needs, int has) {
    // A widget without an object name is reported by its class.
    const QString name = w->objectName().isEmpty()
                             ? QString::fromLatin1(w->metaObject()->className())
                             : w->objectName();
    return QStringLiteral("%1 '%2': needs %3 px, has %4 px").arg(name, text).arg(needs).arg(has);
}

}  // namespace

QStringList ClippedTexts(const QWidget* window) {
    QStringList clipped;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // findChildren also returns the contents of dialogs owned by this window. isVisibleTo asks
        // whether the widget would show along with the window, so the window itself need not be on
        // screen.
        if (w->window() != window || !w->isVisibleTo(window)) continue;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText) continue;
            // A label shows '&' as it stands unless it names a buddy for a mnemonic.
            const QString shown = label->buddy() ? ShownText(label->text()) : label->text();
            // A negative indent means that the style chooses it; it counts as 0 here.
            const int has = label->contentsRect().width() - std::max(label->indent(), 0);
            if (label->wordWrap()) {
                // A wrapped text runs out of height, not width, so the two numbers in this report
                // are heights.
                const int needs = label->heightForWidth(label->width());
                if (needs > label->height()) clipped << Describe(w, shown, needs, label->height());
                continue;
            }
            const int needs = TextWidth(label, shown);
            if (needs > has) clipped << Describe(w, shown, needs, has);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->text().isEmpty()) continue;
            const QString shown = ShownText(button->text());
            const int needs = TextWidth(button, shown);
            const int has = TextRoom(button);
            if (needs > has) clipped << Describe(w, shown, needs, has);
        }
    }
    return clipped;
}

QStringList UnnamedControls(const QWidget* window) {
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || qobject_cast<QLabel*>(w)) continue;
        if (w->focusPolicy() == Qt::NoFocus && !w->inherits("QProgressBar")) continue;
        // The inner parts of a compound control speak through it.
        const QWidget* parent = w->parentWidget();
        // Example: the line edit inside an editable combo box has the combo box as its parent and
        // is skipped. Children of group boxes and frames are still checked, as are direct children
        // of the window.
        if (parent && parent != window && (parent->focusProxy() == w || !parent->isWindow()) &&
            !parent->inherits("QGroupBox") && !parent->inherits("QFrame")) {
            continue;
        }
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        // A control without an accessibility interface is reported as well.
        if (a && !a->text(QAccessible::Name).isEmpty()) continue;
        unnamed << QStringLiteral("%1 (%2)").arg(w->objectName(),
                                                 QString::fromLatin1(w->metaObject()->className()));
    }
    return unnamed;
}

}  // namespace zelvo::test
