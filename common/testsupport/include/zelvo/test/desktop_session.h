#pragma once
// A private X display with a real window manager for tests that look at windows as a
// user sees them: Xvfb on a display number it picks itself, openbox on it, and small
// look-ups done with xdotool, xwininfo and xprop. Tests skip when these cannot start.

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo::test {

class DesktopSession final {
  public:
    using WindowId = unsigned long;

    // Starts Xvfb (1920x1080) and openbox; nullptr with the reason in `whyNot` when
    // either is missing or does not come up.
    static std::unique_ptr<DesktopSession> Start(QString* whyNot);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    QString Display() const { return m_display; }
    QRect ScreenRect() const { return QRect(0, 0, 1920, 1080); }
    // The caller's environment pointed at this display, with Qt's scale factor.
    QProcessEnvironment Environment(double scale) const;

    // The first visible window whose title is exactly `title` (other than `except`),
    // waiting for it.
    std::optional<WindowId> WaitForWindow(
        const QString& title, std::chrono::milliseconds timeout = std::chrono::seconds(15),
        std::optional<WindowId> except = std::nullopt) const;
    // Activates the window and types `key` (an X key name such as "Return") into it.
    bool PressKey(WindowId window, const QString& key) const;
    // The window's whole frame (its client area grown by the decoration) on the screen.
    std::optional<QRect> FrameOf(WindowId window) const;
    // Managed windows from bottom to top, as the window manager stacks them.
    std::vector<WindowId> Stacking() const;
    // The window that `window` is declared transient for, if any.
    std::optional<WindowId> TransientFor(WindowId window) const;
    // A left click at a point of the window's client area.
    bool Click(WindowId window, QPoint at) const;
    // The whole screen as a PNG file.
    bool Screenshot(const QString& pngFile) const;

  private:
    DesktopSession() = default;
    QString Run(const QString& program, const QStringList& args) const;

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_wm;
    QString m_display;
};

}  // namespace zelvo::test

// Skips the test, with the reason, when no desktop session could be started. The
// argument names the variable it declares, so it cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZELVO_DESKTOP_OR_SKIP(session)                                          \
    QString desktopWhyNot_;                                                     \
    const auto session = ::zelvo::test::DesktopSession::Start(&desktopWhyNot_); \
    if (!session) GTEST_SKIP() << "no desktop session: " << desktopWhyNot_.toStdString()
// NOLINTEND(bugprone-macro-parentheses)
