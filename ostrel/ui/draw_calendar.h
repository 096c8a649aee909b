#pragma once
// The recording calendar: paints a CCalendarModel (the month grid, the marks, the
// header and the arrows) on black and passes the mouse and the keys to it. The model
// keeps every rule; this widget draws what the model says and posts
// WM_CALENDAR_SELCHANGE to the notify window when the user picks a day. It takes the
// keyboard focus: arrows move the focused day, Page Up/Down change the month, Enter or
// Space pick the day; a screen reader sees its cells (draw_calendar_accessible.h).

#include <QFont>
#include <QPointer>
#include <QWidget>

#include "calendar_model.h"
#include "zelvo/window_message.h"

namespace zelvo::ostrel {

// A font of the calendar: the families asked for first, then metric-compatible ones
// that a Linux system has, at `height` pixels per line and `width` pixels per average
// character, with the weight of the platform's scale (400 normal, 700 bold).
QFont CalendarFont(const char* family, int width, int height, int weight);

class CDrawCalendar final : public QWidget {
    Q_OBJECT
  public:
    explicit CDrawCalendar(QWidget* parent = nullptr);
    ~CDrawCalendar() override;

    // Binds the control to its model and notify window; on the first creation lays the
    // model out for the control's rectangle and displays the current month.
    void Create(CCalendarModel* model, zelvo::MessageWindow* notify);
    CCalendarModel* Model() const { return m_model; }

    // Invalidates the whole control without erasing and repaints it at once.
    void Repaint();
    // Paints everything into `painter` (the widget's paint handler and the benchmark).
    void PaintAll(QPainter& painter) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void MakeFonts();
    void PaintDay(QPainter& painter, int row, int column) const;
    void PaintHeader(QPainter& painter) const;
    void PaintArrows(QPainter& painter) const;
    void PaintHover(QPainter& painter) const;
    void PaintFocus(QPainter& painter) const;
    // Tells a screen reader which cell has the focus now.
    void NotifyFocusedCell();
    // Text at (x, top) with its top at `top`, as the platform's TextOut draws it.
    static void DrawTextAt(QPainter& painter, int x, int top, const QString& text);

    CCalendarModel* m_model = nullptr;
    // Where the focus went when the calendar was locked while it had it (a pick locks it
    // until the day is scanned); it comes back if it is still there.
    QPointer<QWidget> m_focusTaker;
    bool m_bLockedWithFocus = false;
    zelvo::MessageWindow* m_pNotifyWnd = nullptr;
    int m_fontUnit = 0;  // the unit the fonts were made for
    QFont m_fontDay;
    QFont m_fontDayBold;
    QFont m_fontMonth;
    QFont m_fontYear;
};

}  // namespace zelvo::ostrel
