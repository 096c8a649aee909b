/*
 * Paints a picture with an outline over it and turns Qt mouse events into callback calls.
 * ShowImage and the outline methods only store state and request a repaint; paintEvent later draws
 * whatever was stored last. The mouse handlers map the Qt button to an event number and pass it to
 * Report, the one place that calls the callback. The view never sets the outline from the mouse
 * itself, so that is left to its user.
 */
#include "image_view.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelvo::pixmute {
namespace {

int FlagsOf(const QMouseEvent* mouse) {
    int flags = 0;
    // On a release, buttons() no longer holds the button that went up, so releasing the only held
    // button yields no button flag.
    const Qt::MouseButtons buttons = mouse->buttons();
    if (buttons & Qt::LeftButton) flags |= kFlagLButton;
    if (buttons & Qt::RightButton) flags |= kFlagRButton;
    if (buttons & Qt::MiddleButton) flags |= kFlagMButton;
    const Qt::KeyboardModifiers keys = mouse->modifiers();
    if (keys & Qt::ControlModifier) flags |= kFlagCtrlKey;
    if (keys & Qt::ShiftModifier) flags |= kFlagShiftKey;
    if (keys & Qt::AltModifier) flags |= kFlagAltKey;
    return flags;
}

int PressEvent(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return kEventLButtonDown;
        case Qt::RightButton:
            return kEventRButtonDown;
        case Qt::MiddleButton:
            return kEventMButtonDown;
        default:
            // No event number for this button, such as back or forward; Report drops negative
            // values.
            return -1;
    }
}

int ReleaseEvent(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return kEventLButtonUp;
        case Qt::RightButton:
            return kEventRButtonUp;
        case Qt::MiddleButton:
            return kEventMButtonUp;
        default:
            return -1;
    }
}

}  // namespace

CImageView::CImageView(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
    // Moves are reported with and without a button held, as highgui does.
    setMouseTracking(true);
    // Qt does not erase the widget first, so paintEvent has to cover the whole of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CImageView::ShowImage(const cv::Mat& picture) {
    if (picture.empty() || picture.type() != CV_8UC3) {
        m_picture.release();
        m_image = QImage();
    } else {
        m_picture = picture;
        // QImage wraps the matrix's pixels without copying. The step must be given: a row of 5
        // pixels can take 15 bytes here, while QImage would assume 16.
        m_image = QImage(m_picture.data, m_picture.cols, m_picture.rows,
                         static_cast<qsizetype>(m_picture.step), QImage::Format_BGR888);
    }
    update();
}

void CImageView::SetMouseCallback(MouseCallback callback, void* param) {
    m_callback = callback;
    m_param = param;
}

void CImageView::SetOutline(QPoint a, QPoint b) {
    m_hasOutline = true;
    m_outlineA = a;
    m_outlineB = b;
    update();
}

void CImageView::ClearOutline() {
    if (!m_hasOutline) return;
    m_hasOutline = false;
    update();
}

void CImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (!m_image.isNull()) painter.drawImage(QPoint(0, 0), m_image);
    if (!m_hasOutline) return;
    // White XOR inverts each pixel under the outline: visible on any picture, and the
    // picture itself stays as it is.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // Width 0 is a cosmetic pen, one pixel wide under any scaling.
    painter.setPen(QPen(Qt::white, 0));
    const QPoint a = m_outlineA;
    const QPoint b = m_outlineB;
    const QPoint outline[5] = {a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y()), a};
    painter.drawPolyline(outline, 5);
}

void CImageView::Report(int event, QMouseEvent* mouse) {
    if (event < 0 || !m_callback) return;
    // Rounded to whole pixels, so 10.6 becomes 11. While a button is held Qt keeps sending moves
    // from outside the view, so coordinates can be negative or beyond its size.
    const QPoint at = mouse->position().toPoint();
    m_callback(event, at.x(), at.y(), FlagsOf(mouse), m_param);
}

void CImageView::mousePressEvent(QMouseEvent* event) {
    Report(PressEvent(event->button()), event);
}

void CImageView::mouseReleaseEvent(QMouseEvent* event) {
    Report(ReleaseEvent(event->button()), event);
}

void CImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    // highgui reports the second press of a double click as a double click only.
    Report(event->button() == Qt::LeftButton ? kEventLButtonDblClk : PressEvent(event->button()),
           event);
}

void CImageView::mouseMoveEvent(QMouseEvent* event) {
    Report(kEventMouseMove, event);
}

}  // namespace zelvo::pixmute
