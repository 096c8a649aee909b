#include "draw_calendar.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <utility>

#include "draw_calendar_accessible.h"

namespace zelvo::ostrel {
namespace {

QColor ToQColor(const CalColor& color) {
    return QColor(color.r, color.g, color.b);
}

QRect ToQRect(const CalRect& rect) {
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

QFont::Weight QtWeight(int weight) {
    return weight >= 700 ? QFont::Bold : QFont::Normal;
}

}  // namespace

namespace {

// Line height and average character width of a face per pixel of its size, measured
// once per face at a large size: every size measured loads a font engine, which costs
// about as much as painting the whole calendar.
struct FaceRatios {
    double line = 0;
    double average = 0;
};

FaceRatios RatiosOf(const QFont& face) {
    static std::map<std::pair<QString, int>, FaceRatios> cache;
    const auto key = std::make_pair(face.families().join(QLatin1Char(',')), face.weight());
    const auto known = cache.find(key);
    if (known != cache.end()) return known->second;
    constexpr int kReferenceSize = 100;
    QFont reference = face;
    reference.setPixelSize(kReferenceSize);
    const QFontMetrics metrics(reference);
    const FaceRatios ratios{static_cast<double>(metrics.height()) / kReferenceSize,
                            static_cast<double>(metrics.averageCharWidth()) / kReferenceSize};
    cache.emplace(key, ratios);
    return ratios;
}

}  // namespace

QFont CalendarFont(const char* family, int width, int height, int weight) {
    QFont font;
    // "MS Sans Serif" and "Arial" are not on Linux; Liberation Sans has Arial's metrics.
    // Only families that the system has are named, so that Qt does not search
    // fontconfig's fallbacks for a missing one. The installed families are listed once:
    // asking fontconfig about each name resolves its aliases every time.
    static const QStringList installed = QFontDatabase::families();
    QStringList families;
    for (const QString& name :
         {QString::fromUtf8(family), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
          QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")}) {
        if (installed.contains(name, Qt::CaseInsensitive)) families.push_back(name);
    }
    if (!families.isEmpty()) font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QtWeight(weight));
    font.setKerning(false);

    // The height is the whole line, as the platform's cell height; the width is the
    // average character width, reached by stretching the face.
    const FaceRatios ratios = RatiosOf(font);
    const int safeHeight = std::max(1, height);
    int pixelSize = ratios.line > 0 ? static_cast<int>(safeHeight / ratios.line) : safeHeight;
    pixelSize = std::clamp(pixelSize, 1, safeHeight);
    font.setPixelSize(pixelSize);
    const double average = ratios.average * pixelSize;
    if (average > 0 && width > 0) {
        font.setStretch(
            std::clamp(static_cast<int>(std::lround(100.0 * width / average)), 1, 4000));
    }
    // Rounding of ascent and descent can add a pixel at small sizes.
    while (pixelSize > 1 && QFontMetrics(font).height() > safeHeight)
        font.setPixelSize(--pixelSize);
    return font;
}

CDrawCalendar::CDrawCalendar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("6001"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    InstallCalendarAccessibility();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("CDrawCalendar"));
}

CDrawCalendar::~CDrawCalendar() {
    if (m_model) {
        m_model->SetRepaintCallback({});
        m_model->SetSelChangeCallback({});
    }
}

void CDrawCalendar::MakeFonts() {
    const int unit = m_model ? m_model->Unit() : 7;
    if (unit == m_fontUnit) return;
    m_fontUnit = unit;
    const CalFonts fonts = CalendarFonts(unit);
    m_fontDay = CalendarFont("MS Sans Serif", fonts.day.width, fonts.day.height, fonts.day.weight);
    m_fontDayBold = CalendarFont("MS Sans Serif", fonts.dayBold.width, fonts.dayBold.height,
                                 fonts.dayBold.weight);
    m_fontMonth = CalendarFont("Arial", fonts.month.width, fonts.month.height, fonts.month.weight);
    m_fontYear = CalendarFont("Arial", fonts.year.width, fonts.year.height, fonts.year.weight);
}

void CDrawCalendar::Create(CCalendarModel* model, zelvo::MessageWindow* notify) {
    const bool first = m_pNotifyWnd == nullptr;
    m_model = model;
    m_model->SetRepaintCallback([this](const CalRect& rect) {
        // Painted at once, without erasing: the paint handler fills everything.
        repaint(ToQRect(rect).intersected(this->rect()));
    });
    m_model->SetSelChangeCallback([this] {
        if (m_pNotifyWnd) m_pNotifyWnd->Post(WM_CALENDAR_SELCHANGE, 0, 0);
    });
    if (first) {
        m_pNotifyWnd = notify;
        m_model->Init({0, 0, width(), height()}, std::time(nullptr));
    }
    MakeFonts();
    update();
}

void CDrawCalendar::Repaint() {
    repaint();
}

QSize CDrawCalendar::minimumSizeHint() const {
    // The grid is 6 gaps and 15.4 units wide; the rows, the header above them and the
    // margin below take about 20 units.
    const int unit = m_model ? m_model->Unit() : 7;
    return {unit * 20, unit * 21};
}

QSize CDrawCalendar::sizeHint() const {
    return minimumSizeHint();
}

void CDrawCalendar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout follows the control's size, so the month stays centred when the
    // window is resized.
    if (m_model && m_pNotifyWnd) {
        m_model->SetClientRect({0, 0, width(), height()});
        m_model->CalcLayout();
    }
}

void CDrawCalendar::DrawTextAt(QPainter& painter, int x, int top, const QString& text) {
    const QFontMetrics metrics(painter.font());
    painter.drawText(QPoint(x, top + metrics.ascent()), text);
}

void CDrawCalendar::PaintDay(QPainter& painter, int row, int column) const {
    const DayLook look = m_model->LookOf(row, column);
    const CalRect& cell = m_model->CellRect(row, column);
    painter.setFont(look.bold ? m_fontDayBold : m_fontDay);
    painter.setPen(ToQColor(look.color));
    const QString text = QString::number(look.number);
    const int textWidth = QFontMetrics(painter.font()).horizontalAdvance(text);
    DrawTextAt(painter, cell.left + (cell.Width() - textWidth) / 2, cell.top, text);
}

void CDrawCalendar::PaintHeader(QPainter& painter) const {
    const CalRect& first = m_model->CellRect(0, 0);
    const CalRect& last = m_model->CellRect(0, kCalendarColumns - 1);
    const QColor weekday = ToQColor(m_model->WeekdayColor());

    painter.setFont(m_fontMonth);
    painter.setPen(weekday);
    const QString month = QString::fromUtf8(MONTH_NAMES[m_model->DisplayedMonth() - 1]);
    const int monthWidth = QFontMetrics(m_fontMonth).horizontalAdvance(month);
    const int monthLeft = last.right - monthWidth;
    DrawTextAt(painter, monthLeft, m_model->MonthNameTop(), month);

    painter.setFont(m_fontYear);
    const QString year = QStringLiteral("%1 ").arg(m_model->DisplayedYear());
    const int yearWidth = QFontMetrics(m_fontYear).horizontalAdvance(year);
    DrawTextAt(painter, monthLeft - 2 - yearWidth, m_model->YearTop(), year);

    painter.setFont(m_fontDay);
    const QFontMetrics dayMetrics(m_fontDay);
    for (int column = 0; column < kCalendarColumns; ++column) {
        const CalRect& cell = m_model->CellRect(0, column);
        const CalColor color = column == 0                      ? m_model->SundayColor()
                               : column == kCalendarColumns - 1 ? m_model->SaturdayColor()
                                                                : m_model->WeekdayColor();
        painter.setPen(ToQColor(color));
        const QString label = QString::fromUtf8(WEEKDAY_LABELS[column]);
        DrawTextAt(painter, cell.left + (cell.Width() - dayMetrics.horizontalAdvance(label)) / 2,
                   m_model->WeekdayLabelTop(), label);
    }

    const int ruleY = m_model->RuleY();
    painter.fillRect(QRect(first.left, ruleY, last.right - first.left, 1), weekday);
}

void CDrawCalendar::PaintArrows(QPainter& painter) const {
    const QColor color = ToQColor(m_model->WeekdayColor());
    painter.setPen(color);
    painter.setBrush(color);
    const CalRect prev = m_model->PrevRect().Inflated(-2);
    const CalRect next = m_model->NextRect().Inflated(-2);
    // Corner points as the platform's polygon takes them: the last pixel row and
    // column lie inside the shrunk rectangle.
    const QPoint prevPoints[] = {{prev.left, prev.top + prev.Height() / 2},
                                 {prev.right - 1, prev.top},
                                 {prev.right - 1, prev.bottom - 1}};
    const QPoint nextPoints[] = {{next.right - 1, next.top + next.Height() / 2},
                                 {next.left, next.top},
                                 {next.left, next.bottom - 1}};
    painter.drawPolygon(prevPoints, 3);
    painter.drawPolygon(nextPoints, 3);
    painter.setBrush(Qt::NoBrush);
    const CalRect& arrow = m_model->PrevRect();
    painter.fillRect(QRect(m_model->ArrowSeparatorX(), arrow.top + 2, 2, arrow.Height() - 4),
                     color);
}

void CDrawCalendar::PaintHover(QPainter& painter) const {
    const CalRect& hover = m_model->HoverRect();
    if (hover.IsEmpty()) return;
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    const int w = hover.Width();
    const int h = hover.Height();
    painter.fillRect(QRect(hover.left, hover.top, w - 1, 1), light);
    painter.fillRect(QRect(hover.left, hover.top, 1, h - 1), light);
    painter.fillRect(QRect(hover.right - 1, hover.top, 1, h), shadow);
    painter.fillRect(QRect(hover.left, hover.bottom - 1, w, 1), shadow);
}

void CDrawCalendar::PaintFocus(QPainter& painter) const {
    if (!hasFocus()) return;
    int row = 0;
    int column = 0;
    if (!m_model->CellOf(m_model->FocusDate(), &row, &column)) return;
    // Inside the cell, so that it never meets the hover frame around it.
    const CalRect& cell = m_model->CellRect(row, column);
    QPen pen(ToQColor(m_model->WeekdayColor()));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(cell.left, cell.top, cell.Width() - 1, cell.Height() - 1));
}

void CDrawCalendar::PaintAll(QPainter& painter) const {
    painter.fillRect(rect(), Qt::black);
    if (!m_model) return;
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(ToQColor(m_model->BackColor()));
    for (int row = 0; row < kCalendarRows; ++row) {
        for (int column = 0; column < kCalendarColumns; ++column) PaintDay(painter, row, column);
    }
    PaintHeader(painter);
    PaintArrows(painter);
    PaintHover(painter);
    PaintFocus(painter);
}

void CDrawCalendar::paintEvent(QPaintEvent* event) {
    (void)event;
    MakeFonts();
    QPainter painter(this);
    PaintAll(painter);
}

void CDrawCalendar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_model) return;
    const QPoint point = event->position().toPoint();
    m_model->OnMouseMove(point.x(), point.y());
}

void CDrawCalendar::mousePressEvent(QMouseEvent* event) {
    if (!m_model || event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    // Qt holds the mouse for the pressed widget until the release by itself, which is
    // the capture that the model asks for.
    m_model->OnLButtonDown(point.x(), point.y());
}

void CDrawCalendar::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_model || event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    m_model->OnLButtonUp(point.x(), point.y());
}

}  // namespace zelvo::ostrel

namespace zelvo::ostrel {

void CDrawCalendar::keyPressEvent(QKeyEvent* event) {
    static const std::map<int, CalKey> keys = {
        {Qt::Key_Left, CalKey::Left},     {Qt::Key_Right, CalKey::Right},
        {Qt::Key_Up, CalKey::Up},         {Qt::Key_Down, CalKey::Down},
        {Qt::Key_PageUp, CalKey::PageUp}, {Qt::Key_PageDown, CalKey::PageDown},
        {Qt::Key_Return, CalKey::Pick},   {Qt::Key_Enter, CalKey::Pick},
        {Qt::Key_Space, CalKey::Pick},
    };
    const auto key = keys.find(event->key());
    if (!m_model || key == keys.end() || event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Keys that the calendar does not take now (input off) still stop here: Enter
    // would otherwise press the dialog's default button.
    event->accept();
    if (m_model->OnKey(key->second)) NotifyFocusedCell();
}

void CDrawCalendar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    NotifyFocusedCell();
}

void CDrawCalendar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (!isEnabled()) {
        // Locked while it had the focus: Qt has passed it on already.
        m_bLockedWithFocus = true;
        m_focusTaker = QApplication::focusWidget();
    }
    update();
}

void CDrawCalendar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange) return;
    if (isEnabled() && m_bLockedWithFocus) {
        m_bLockedWithFocus = false;
        if (QApplication::focusWidget() == m_focusTaker) setFocus(Qt::OtherFocusReason);
        m_focusTaker = nullptr;
    }
}

void CDrawCalendar::NotifyFocusedCell() {
    if (!m_model || !hasFocus() || !QAccessible::isActive()) return;
    int row = 0;
    int column = 0;
    if (!m_model->CellOf(m_model->FocusDate(), &row, &column)) return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(CCalendarAccessible::CellIndex(row, column));
    QAccessible::updateAccessibility(&focus);
}

}  // namespace zelvo::ostrel
