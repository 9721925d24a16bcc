#include "LocationFrm.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TLocationFrm::TLocationFrm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Full screen, but a window of its own: the task bar lists it under this title.
    setWindowTitle(QStringLiteral("坐标定位"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLocationFrm::ShowLocator()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    setGeometry(0, 0, area.width(), area.height());
    // The still is taken before the play window hides, as the operator saw the desktop.
    m_desktop = screen ? screen->grabWindow(0) : QPixmap();
    if (m_desktop.isNull() || m_desktop.size() != area.size()) {
        QPixmap sized(area.size());
        sized.fill(Qt::black);
        if (!m_desktop.isNull()) {
            QPainter p(&sized);
            p.drawPixmap(0, 0, m_desktop);
        }
        m_desktop = sized;
    }
    m_playWindow = m_playWindowSource ? m_playWindowSource() : nullptr;
    m_playWindowWasVisible = m_playWindow && m_playWindow->isVisible();
    if (m_playWindow)
        m_playWindow->hide();
    // Opened from a modal dialog, the locator must take the mouse and keys above it, or nothing
    // could close it.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    update();
}

void TLocationFrm::PaintCrosshair(QPainter& p)
{
    p.drawPixmap(0, 0, m_desktop);
    p.setPen(Qt::white);
    p.drawLine(0, Y, width(), Y);
    p.drawLine(X, 0, X, height());
    p.setPen(Qt::black);
    p.drawPoint(X, Y);
    p.setPen(Qt::white);
    p.setFont(font());
    const QFontMetrics fm(font());
    p.drawText(X + 10, Y + 10 + fm.ascent(), QStringLiteral("x:%1 y:%2").arg(X).arg(Y));
}

void TLocationFrm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintCrosshair(p);
}

void TLocationFrm::keyPressEvent(QKeyEvent* e)
{
    // The locator covers the whole screen; Esc leaves it as a click does.
    if (e->key() == Qt::Key_Escape) {
        Leave();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Left: --X; break;
    case Qt::Key_Up: --Y; break;
    case Qt::Key_Right: ++X; break;
    case Qt::Key_Down: ++Y; break;
    default: break;
    }
    update();
}

void TLocationFrm::mouseMoveEvent(QMouseEvent* e)
{
    X = static_cast<int>(e->position().x());
    Y = static_cast<int>(e->position().y());
    update();
}

void TLocationFrm::mousePressEvent(QMouseEvent*) { Leave(); }

void TLocationFrm::Leave()
{
    close();
    if (m_playWindowWasVisible && m_playWindow)
        m_playWindow->show();
}
