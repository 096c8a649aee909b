/*
 * Presents the calendar to assistive technology as a table whose children are the day cells
 * followed by the two month arrows. A factory registered with QAccessible wraps a calendar widget
 * in a CCalendarAccessible, which creates a CalendarChild when an index is first asked for and
 * keeps the id Qt gives it. A child stores just its parent and index; names, rectangles and states
 * are read from the widget's model on request, and actions go back into that model.
 */
#include "draw_calendar_accessible.h"

#include <QAccessibleActionInterface>
#include <QDate>
#include <QLocale>
#include <mutex>

#include "draw_calendar.h"

namespace zelvo::ostrel {
namespace {

constexpr int kCellCount = kCalendarRows * kCalendarColumns;
// The two arrows come after the cells, so an index of kCellCount or more is an arrow.
constexpr int kChildCount = kCellCount + 2;

// Moves a rectangle from widget to screen coordinates, which Qt's accessibility interfaces report;
// only the corner is mapped, the size stays.
QRect ScreenRect(const CDrawCalendar* calendar, const CalRect& rect) {
    const QPoint origin = calendar->mapToGlobal(QPoint(rect.left, rect.top));
    return QRect(origin, QSize(rect.Width(), rect.Height()));
}

// One day cell or one arrow: a child without an object of its own, read from the model
// each time it is asked, so that it always speaks of the month shown.
class CalendarChild final : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    CalendarChild(CCalendarAccessible* parent, int index) : m_parent(parent), m_index(index) {}

    bool isValid() const override { return Model() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_parent->window(); }
    QAccessibleInterface* parent() const override { return m_parent; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override {
        return IsArrow() ? QAccessible::Button : QAccessible::Cell;
    }

    QString text(QAccessible::Text t) const override {
        const CCalendarModel* model = Model();
        if (!model) return {};
        if (IsArrow()) {
            if (t != QAccessible::Name) return {};
            return m_index == CCalendarAccessible::kPrevIndex ? QStringLiteral("Previous month")
                                                              : QStringLiteral("Next month");
        }
        // Date() uses the model unchecked and expects a cell index, so the null test and the arrow
        // branch have to come first.
        const CivilDate date = Date();
        switch (t) {
            case QAccessible::Name: {
                // Weekday, day, month name and year in the user's language.
                const QDate day(date.year, date.month, date.day);
                return QLocale().toString(day, QLocale::LongFormat);
            }
            case QAccessible::Description:
                return model->IsDateMarked(date) ? QStringLiteral("Recordings")
                                                 : QStringLiteral("No recordings");
            default:
                return {};
        }
    }

    QRect rect() const override {
        const CCalendarModel* model = Model();
        if (!model) return {};
        const CalRect& r = m_index == CCalendarAccessible::kPrevIndex   ? model->PrevRect()
                           : m_index == CCalendarAccessible::kNextIndex ? model->NextRect()
                                                                        : Cell(*model);
        return ScreenRect(m_parent->Calendar(), r);
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        const CCalendarModel* model = Model();
        if (!model) return s;
        // Input counts as on only when both the model and the widget accept it; either one being
        // off marks cells and arrows as disabled.
        const bool input = model->InputEnabled() != 0 && m_parent->Calendar()->isEnabled();
        if (IsArrow()) {
            s.disabled = !input;
            return s;
        }
        const CivilDate date = Date();
        // When the model takes marked days only, a day without recordings is neither selectable
        // nor enabled, though it stays focusable so that a reader can still describe it.
        const bool pickable = !model->MarkedOnly() || model->IsDateMarked(date);
        s.selectable = pickable;
        s.focusable = true;
        s.disabled = !input || !pickable;
        s.selected = model->SelectedDate() == date;
        // The model keeps a focus date even while the widget lacks the keyboard focus, so both are
        // tested.
        s.focused = m_parent->Calendar()->hasFocus() && model->FocusDate() == date;
        s.invisible = m_parent->Calendar()->isHidden();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The class has two bases, and the caller reads the void pointer as the action interface;
        // without the cast it could point at the wrong base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        CCalendarModel* model = Model();
        if (!model || name != pressAction()) return;
        if (m_index == CCalendarAccessible::kPrevIndex) {
            if (model->InputEnabled()) model->PrevMonth(0);
        } else if (m_index == CCalendarAccessible::kNextIndex) {
            if (model->InputEnabled()) model->NextMonth(0);
        } else {
            model->PickDate(Date());
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    CCalendarModel* Model() const {
        CDrawCalendar* calendar = m_parent->Calendar();
        return calendar ? calendar->Model() : nullptr;
    }
    bool IsArrow() const { return m_index >= kCellCount; }
    CivilDate Date() const {
        // Undoes CellIndex: with seven columns, index 16 gives row 2, column 2. Needs a model and
        // a cell index.
        return Model()->CellDate(m_index / kCalendarColumns, m_index % kCalendarColumns);
    }
    const CalRect& Cell(const CCalendarModel& model) const {
        return model.CellRect(m_index / kCalendarColumns, m_index % kCalendarColumns);
    }

    CCalendarAccessible* m_parent;
    int m_index;
};

QAccessibleInterface* CalendarFactory(const QString& className, QObject* object) {
    // Qt tries the class names up an object's inheritance chain, so a match on this name makes the
    // cast below valid. Null lets Qt go on to other factories.
    if (className != QLatin1String(CDrawCalendar::staticMetaObject.className()) || !object ||
        !object->isWidgetType()) {
        return nullptr;
    }
    return new CCalendarAccessible(static_cast<CDrawCalendar*>(object));
}

}  // namespace

void InstallCalendarAccessibility() {
    static std::once_flag once;
    // Each CDrawCalendar constructor comes through here; the flag keeps the factory from being
    // registered again.
    std::call_once(once, [] { QAccessible::installFactory(CalendarFactory); });
}

CCalendarAccessible::CCalendarAccessible(CDrawCalendar* calendar)
    : QAccessibleWidget(calendar, QAccessible::Table) {}

CCalendarAccessible::~CCalendarAccessible() {
    // Qt's registry holds the children by id and they point back at this object, so they must go
    // with it. A zero slot was never created.
    for (const QAccessible::Id id : m_childIds) {
        if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
}

CDrawCalendar* CCalendarAccessible::Calendar() const {
    return static_cast<CDrawCalendar*>(widget());
}

int CCalendarAccessible::CellIndex(int row, int column) {
    // NotifyFocusedCell sends this same number in its focus event, so it has to agree with the
    // order that child() uses.
    return row * kCalendarColumns + column;
}

int CCalendarAccessible::childCount() const {
    // Without a model the count is zero, which also makes child() refuse every index.
    return Calendar()->Model() ? kChildCount : 0;
}

QAccessibleInterface* CCalendarAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    if (m_childIds.empty()) m_childIds.assign(kChildCount, 0);
    QAccessible::Id& id = m_childIds[static_cast<size_t>(index)];
    // Created once per index and then looked up by id, so repeated calls give the same interface
    // and indexOfChild can compare pointers.
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(
            new CalendarChild(const_cast<CCalendarAccessible*>(this), index));
    }
    return QAccessible::accessibleInterface(id);
}

// Finds only children that child() has already created; others give -1.
int CCalendarAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (size_t i = 0; i < m_childIds.size(); ++i) {
        if (m_childIds[i] != 0 && QAccessible::accessibleInterface(m_childIds[i]) == child) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QAccessibleInterface* CCalendarAccessible::childAt(int x, int y) const {
    const CCalendarModel* model = Calendar()->Model();
    if (!model) return nullptr;
    // The point arrives in screen coordinates while the model's rectangles are in widget
    // coordinates. A point in neither a cell nor an arrow gives null.
    const QPoint p = Calendar()->mapFromGlobal(QPoint(x, y));
    for (int r = 0; r < kCalendarRows; ++r)
        for (int c = 0; c < kCalendarColumns; ++c)
            if (model->CellRect(r, c).Contains(p.x(), p.y())) return child(CellIndex(r, c));
    if (model->PrevRect().Contains(p.x(), p.y())) return child(kPrevIndex);
    if (model->NextRect().Contains(p.x(), p.y())) return child(kNextIndex);
    return nullptr;
}

QAccessibleInterface* CCalendarAccessible::focusChild() const {
    const CCalendarModel* model = Calendar()->Model();
    if (!model || !Calendar()->hasFocus()) return nullptr;
    int row = 0;
    int column = 0;
    // The focus date may lie outside the grid shown; then no cell is reported.
    if (!model->CellOf(model->FocusDate(), &row, &column)) return nullptr;
    return child(CellIndex(row, column));
}

QString CCalendarAccessible::text(QAccessible::Text t) const {
    // Text from the base class wins; the defaults below only fill an empty name or description.
    // Months count from 1 and MONTH_NAMES from 0, so month 3 reads entry 2.
    QString own = QAccessibleWidget::text(t);
    const CCalendarModel* model = Calendar()->Model();
    if (t == QAccessible::Name && own.isEmpty()) return QStringLiteral("Recording calendar");
    if (t == QAccessible::Description && own.isEmpty() && model) {
        // The month shown, as its header reads.
        return QStringLiteral("%1 %2")
            .arg(QString::fromUtf8(MONTH_NAMES[model->DisplayedMonth() - 1]))
            .arg(model->DisplayedYear());
    }
    return own;
}

}  // namespace zelvo::ostrel
