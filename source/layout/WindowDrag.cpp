/*
 * Moves a window by dragging its surface: a left press stores the distance from the frame's corner
 * to the pointer, moves keep that distance, and a release ends the drag. Filter feeds mouse events
 * to Begin, Follow and End. If asked to, the first Follow offers the drag to the window manager.
 */
#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

// Returned by reference so that a caller can replace the function; an empty one switches the
// system move off.
std::function<bool(QWindow& window)>& TWindowDrag::SystemMove()
{
    static std::function<bool(QWindow&)> move = [](QWindow& window) { return window.startSystemMove(); };
    return move;
}

bool TWindowDrag::Begin(const QPoint& global, bool systemMove)
{
    m_dragging = true;
    m_askSystem = systemMove;
    // With the pointer at 110,60 and the frame at 100,50 the offset is 10,10.
    m_offset = global - m_window.frameGeometry().topLeft();
    return true;
}

bool TWindowDrag::Follow(const QPoint& global)
{
    if (!m_dragging)
        return false;
    // On the first move too: the window manager moves the window on from where it is.
    m_window.move(global - m_offset);
    if (m_askSystem) {
        // Cleared before asking, so the system is asked once per drag. If it refuses, later moves
        // go on by hand.
        m_askSystem = false;
        QWindow* handle = m_window.windowHandle();
        // Taken, the window manager moves the window until the button comes up.
        if (handle && SystemMove() && SystemMove()(*handle))
            m_dragging = false;
    }
    return true;
}

bool TWindowDrag::End()
{
    const bool was = m_dragging;
    m_dragging = false;
    m_askSystem = false;
    return was;
}

bool TWindowDrag::Filter(QEvent* e, bool systemMove)
{
    auto* me = dynamic_cast<QMouseEvent*>(e);
    if (!me)
        return false;
    const QPoint global = me->globalPosition().toPoint();
    switch (e->type()) {
    case QEvent::MouseButtonPress: return me->button() == Qt::LeftButton && Begin(global, systemMove);
    // A move event names no single button, so the held buttons are tested.
    case QEvent::MouseMove: return (me->buttons() & Qt::LeftButton) && Follow(global);
    // Returns false even when a drag ended.
    case QEvent::MouseButtonRelease: End(); return false;
    default: return false;
    }
}

bool TWindowDrag::Filter(QWidget& strip, QEvent* e, bool systemMove)
{
    // Only the press is tested: a drag already begun may pass over child controls.
    if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (!OnStripItself(strip, me->position().toPoint()))
            return false;
    }
    return Filter(e, systemMove);
}

bool OnStripItself(const QWidget& strip, const QPoint& pos)
{
    // A press a control did not take reaches the strip too, in the strip's coordinates.
    return strip.childAt(pos) == nullptr;
}

QWidget* NewTitleStrip(QWidget* parent, const QColor& colour, int height)
{
    auto* strip = new QWidget(parent);
    if (height > 0)
        strip->setFixedHeight(height);
    // A plain child widget paints its palette's Window colour only with this set.
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Qt::white);
    strip->setPalette(pal);
    return strip;
}
