/*
 * Runs a private Xvfb server with openbox on it, and inspects and drives its windows by starting
 * command-line X tools. Start brings the pieces up in a fixed order: the server reports its
 * display number, that number goes into m_display, and Environment then points the window manager
 * and later tools at it. The look-ups fetch a tool's text through Run and pick numbers out of it
 * with Field, WindowIds or a pattern, while the input and screenshot methods start their tool
 * directly because they need its exit code. The calls block and need no event loop.
 */
#include "zelvo/test/desktop_session.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace zelvo::test {
namespace {

// Applies to each wait separately: launching and becoming ready, for the server and then for
// openbox, so a slow Start can take about 40 s before it gives up.
constexpr int kStartMs = 10000;

// Accepts null and a process that has already ended. The polite request comes first so that the X
// server can remove its lock file and socket; kill follows after 3 s.
void Stop(QProcess* process) {
    if (!process || process->state() == QProcess::NotRunning) return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

// Polls `probe` every 50 ms until it holds or the time is up, without an event loop
// (the session is used by tests with and without one).
template <typename Probe>
bool Poll(Probe probe, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The probe runs before the clock is looked at, so it is tried at least once even with a
        // zero timeout. A slow probe is not interrupted and can push the call past its limit.
        if (probe()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        QThread::msleep(50);
    }
}

std::optional<int> Field(const QString& text, const QString& name) {
    // Takes the first "name: number" in the text and allows a minus sign, as a window may start
    // left of or above the screen: "Absolute upper-left X:  -5" gives -5. Case matters, so "Width"
    // does not match "Border width".
    const QRegularExpression re(QRegularExpression::escape(name) + QStringLiteral(":\\s*(-?\\d+)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

// Collects hexadecimal ids in the order they are printed: "0x1a00003, 0x2200007" gives two
// entries.
std::vector<DesktopSession::WindowId> WindowIds(const QString& text) {
    std::vector<DesktopSession::WindowId> ids;
    const QRegularExpression re(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = re.globalMatch(text); it.hasNext();) {
        ids.push_back(it.next().captured(0).toULong(nullptr, 16));
    }
    return ids;
}

}  // namespace

std::unique_ptr<DesktopSession> DesktopSession::Start(QString* whyNot) {
    // Returning through this after the session exists also destroys it, and its destructor stops
    // whatever had been started.
    const auto fail = [whyNot](const QString& why) {
        if (whyNot) *whyNot = why;
        return std::unique_ptr<DesktopSession>();
    };
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return fail(QStringLiteral("%1 is not installed (scripts/install-deps)").arg(tool));
        }
    }
    std::unique_ptr<DesktopSession> session(new DesktopSession);
    session->m_server = std::make_unique<QProcess>();
    // -displayfd: the server takes a free display number and writes it to stdout.
    session->m_server->start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
         QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
         QStringLiteral("tcp")});
    QByteArray number;
    const bool started =
        session->m_server->waitForStarted(kStartMs) &&
        Poll(
            [&] {
                // With no event loop running, this wait is what moves data from the pipe into
                // QProcess. The digits may come in pieces, so they are gathered until the newline;
                // otherwise display 12 could be read as 1.
                session->m_server->waitForReadyRead(100);
                number += session->m_server->readAllStandardOutput();
                return number.contains('\n') || session->m_server->state() == QProcess::NotRunning;
            },
            std::chrono::milliseconds(kStartMs));
    // The poll also ends when the server exits, so the newline has to be checked again here.
    // "99\n" then becomes the display ":99".
    if (!started || !number.contains('\n')) {
        return fail(QStringLiteral("Xvfb did not start: ") +
                    QString::fromLocal8Bit(session->m_server->readAllStandardError()).trimmed());
    }
    session->m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    session->m_wm = std::make_unique<QProcess>();
    session->m_wm->setProcessEnvironment(session->Environment(1.0));
    session->m_wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    const bool managed =
        session->m_wm->waitForStarted(kStartMs) &&
        Poll(
            [&] {
                // A window manager following the EWMH standard sets this root property once it is
                // in charge. Windows opened earlier might have no frame yet.
                return session
                    ->Run(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id"));
            },
            std::chrono::milliseconds(kStartMs));
    if (!managed) return fail(QStringLiteral("openbox did not take the display"));
    return session;
}

// The window manager goes first because it is a client of the server. Either pointer may be null
// when Start failed halfway.
DesktopSession::~DesktopSession() {
    Stop(m_wm.get());
    Stop(m_server.get());
}

QProcessEnvironment DesktopSession::Environment(double scale) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    // Replaces the "offscreen" that a GUI test's main may have put into the environment, as the
    // started program has to open real X windows.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    // The caller's authority file belongs to another display, and this server is started without
    // one.
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

QString DesktopSession::Run(const QString& program, const QStringList& args) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment(1.0));
    tool.start(program, args);
    // A tool that hangs or cannot be started yields an empty text, which the callers' parsing then
    // treats as "not found". The exit code is not looked at.
    if (!tool.waitForFinished(5000)) {
        tool.kill();
        tool.waitForFinished(1000);
        return QString();
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

std::optional<DesktopSession::WindowId> DesktopSession::WaitForWindow(
    const QString& title, std::chrono::milliseconds timeout, std::optional<WindowId> except) const {
    std::optional<WindowId> found;
    // xdotool takes the name as a regular expression, so the title is escaped and anchored: "Log"
    // must not find "Login".
    const QString pattern =
        QStringLiteral("^") + QRegularExpression::escape(title) + QStringLiteral("$");
    Poll(
        [&] {
            const QString out = Run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), pattern});
            for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                // An empty `except` compares unequal to every id, so without one the first window
                // listed is taken.
                if (line.toULong() != except) {
                    found = line.toULong();
                    break;
                }
            }
            return found.has_value();
        },
        timeout);
    return found;
}

std::optional<QRect> DesktopSession::FrameOf(WindowId window) const {
    const QString id = QString::number(window);
    const QString info = Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const auto x = Field(info, QStringLiteral("Absolute upper-left X"));
    const auto y = Field(info, QStringLiteral("Absolute upper-left Y"));
    const auto w = Field(info, QStringLiteral("Width"));
    const auto h = Field(info, QStringLiteral("Height"));
    if (!x || !y || !w || !h) return std::nullopt;
    const QString extents = Run(QStringLiteral("xprop"),
                                {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    // left, right, top, bottom
    const QRegularExpression re(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const auto m = re.match(extents);
    // Without the frame property there is no answer, rather than a client area passed off as the
    // frame.
    if (!m.hasMatch()) return std::nullopt;
    const int left = m.captured(1).toInt();
    const int right = m.captured(2).toInt();
    const int top = m.captured(3).toInt();
    const int bottom = m.captured(4).toInt();
    // A 640x480 client at (105, 130) with extents 5, 5, 25, 5 gives a frame at (100, 105) of
    // 650x510.
    return QRect(*x - left, *y - top, *w + left + right, *h + top + bottom);
}

std::vector<DesktopSession::WindowId> DesktopSession::Stacking() const {
    const QString out = Run(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    // The ids follow the '#'. When the property is not set there is none, and the list is empty.
    const qsizetype at = out.indexOf(QLatin1Char('#'));
    return at < 0 ? std::vector<WindowId>() : WindowIds(out.mid(at));
}

std::optional<DesktopSession::WindowId> DesktopSession::TransientFor(WindowId window) const {
    const QString out =
        Run(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_TRANSIENT_FOR")});
    // Without a '#', indexOf gives -1 and the whole text is searched; the check on the next line
    // discards that result.
    const auto ids = WindowIds(out.mid(out.indexOf(QLatin1Char('#')) + 1));
    if (!out.contains(QLatin1Char('#')) || ids.empty()) return std::nullopt;
    return ids.front();
}

// The point is relative to the window, but the click goes to whatever lies on top there, as the
// window is not raised first. True means xdotool succeeded, not that the program has reacted.
bool DesktopSession::Click(WindowId window, QPoint at) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment(1.0));
    tool.start(QStringLiteral("xdotool"),
               {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window),
                QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                QStringLiteral("1")});
    return tool.waitForFinished(5000) && tool.exitCode() == 0;
}

bool DesktopSession::PressKey(WindowId window, const QString& key) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment(1.0));
    // --sync waits until the window is active; without it the key could go to the window that had
    // the focus before.
    tool.start(QStringLiteral("xdotool"),
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window),
                QStringLiteral("key"), key});
    return tool.waitForFinished(5000) && tool.exitCode() == 0;
}

bool DesktopSession::Screenshot(const QString& pngFile) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment(1.0));
    // Start does not check for `import`, so where it is absent this returns false while the rest
    // of the session works.
    tool.start(QStringLiteral("import"),
               {QStringLiteral("-window"), QStringLiteral("root"), pngFile});
    return tool.waitForFinished(15000) && tool.exitCode() == 0;
}

}  // namespace zelvo::test
