#pragma once
// The embedded image view: shows one 8-bit three-channel picture at its own size from
// the view's top-left corner and reports the mouse in view coordinates through a
// callback with the event numbers and flags that OpenCV's highgui uses. It also draws
// the outline of the rectangle being dragged, inverting what lies under it on screen
// without touching the picture.

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <opencv2/core.hpp>

#include "mouse_events.h"

namespace zelvo::pixmute {

using MouseCallback = void (*)(int event, int x, int y, int flags, void* param);

class CImageView final : public QWidget {
    Q_OBJECT
  public:
    CImageView(const QString& name, QWidget* parent);

    // Shows `picture` (8-bit, three channels, BGR); the view keeps a reference to it.
    void ShowImage(const cv::Mat& picture);
    const QImage& Shown() const { return m_image; }

    void SetMouseCallback(MouseCallback callback, void* param);

    // The closed outline from `a` to `b` in view coordinates, or none.
    void SetOutline(QPoint a, QPoint b);
    void ClearOutline();
    bool HasOutline() const { return m_hasOutline; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void Report(int event, QMouseEvent* mouse);

    cv::Mat m_picture;  // owns the pixels that m_image shows
    QImage m_image;
    MouseCallback m_callback = nullptr;
    void* m_param = nullptr;
    bool m_hasOutline = false;
    QPoint m_outlineA;
    QPoint m_outlineB;
};

}  // namespace zelvo::pixmute
