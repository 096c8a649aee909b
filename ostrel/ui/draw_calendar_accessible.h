#pragma once
// What a screen reader learns of the self-painted calendar: the control is a table of
// 6 x 7 day cells plus the two month arrows. Each cell tells its date, whether it has
// recordings, whether it is picked or has the keyboard focus, and can be picked with
// its default action; the arrows page the month.

#include <QAccessibleWidget>
#include <vector>

namespace zelvo::ostrel {

class CDrawCalendar;

// Makes Qt ask us for the interface of every CDrawCalendar. Safe to call repeatedly.
void InstallCalendarAccessibility();

class CCalendarAccessible final : public QAccessibleWidget {
  public:
    explicit CCalendarAccessible(CDrawCalendar* calendar);
    ~CCalendarAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QString text(QAccessible::Text t) const override;

    CDrawCalendar* Calendar() const;
    // Child index of the cell at (row, column); the arrows follow the 42 cells.
    static int CellIndex(int row, int column);
    static constexpr int kPrevIndex = 42;
    static constexpr int kNextIndex = 43;

  private:
    mutable std::vector<QAccessible::Id> m_childIds;  // registered on first use
};

}  // namespace zelvo::ostrel
