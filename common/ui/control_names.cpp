#include "zelvo/control_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QWidget>
#include <limits>

namespace zelvo {
namespace {

// Marks names this code gave, so that a later pass may replace them but never a name
// given by hand.
constexpr const char* kAutoName = "zelvoAutoName";

QString CaptionName(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':'))) text = text.chopped(1).trimmed();
    return text;
}

bool MayName(const QWidget* w) {
    return w->accessibleName().isEmpty() || w->property(kAutoName).toBool();
}

void SetName(QWidget* w, const QString& name) {
    if (name.isEmpty() || !MayName(w)) return;
    w->setAccessibleName(name);
    w->setProperty(kAutoName, true);
}

// The label that names `w`: its buddy, the nearest one left of it on its row, or the
// nearest one above it that overlaps it sideways.
const QLabel* LabelFor(const QWidget* w, const QList<QLabel*>& labels, const QWidget* window) {
    for (const QLabel* label : labels) {
        if (label->buddy() == w) return label;
    }
    const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
    const QLabel* best = nullptr;
    int bestGap = std::numeric_limits<int>::max();
    for (const QLabel* label : labels) {
        const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
        const bool sameRow = l.center().y() >= at.top() && l.center().y() <= at.bottom();
        if (sameRow && l.right() <= at.left() + 2 && at.left() - l.right() < bestGap) {
            best = label;
            bestGap = at.left() - l.right();
        }
    }
    if (best) return best;
    for (const QLabel* label : labels) {
        const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
        const bool sideways = l.left() < at.right() && l.right() > at.left();
        const int gap = at.top() - l.bottom();
        if (sideways && gap >= 0 && gap < l.height() * 2 && gap < bestGap) {
            best = label;
            bestGap = gap;
        }
    }
    return best;
}

}  // namespace

void NameControlsFromCaptions(QWidget* window) {
    if (!window) return;
    // Places decide which label stands by a control: lay the window out first.
    if (window->layout()) window->layout()->activate();
    QList<QLabel*> labels;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->window() == window && !CaptionName(label->text()).isEmpty() &&
            !label->isHidden()) {
            labels << label;
        }
    }
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window) continue;  // a dialog owned by this window
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            SetName(w, CaptionName(button->text()));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            SetName(w, CaptionName(group->title()));
        } else if (qobject_cast<QLabel*>(w)) {
            continue;  // a label's text is its name
        } else if (w->focusPolicy() != Qt::NoFocus || w->inherits("QProgressBar")) {
            // Parts of a compound control (a combo box's line edit) go with it.
            if (w->parentWidget() && w->parentWidget() != window &&
                w->parentWidget()->focusProxy() == w) {
                continue;
            }
            if (const QLabel* label = LabelFor(w, labels, window)) {
                SetName(w, CaptionName(label->text()));
            }
        }
    }
}

namespace {

class EveryWindowNamer final : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow()) NameControlsFromCaptions(w);
        }
        return false;
    }
};

}  // namespace

void NameEveryWindowsControls() {
    const QString name = QStringLiteral("zelvo-every-window-namer");
    if (!qApp || qApp->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* namer = new EveryWindowNamer(qApp);
    namer->setObjectName(name);
    qApp->installEventFilter(namer);
}

}  // namespace zelvo
