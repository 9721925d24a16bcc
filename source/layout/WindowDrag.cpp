#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool TWindowDrag::Begin(const QPoint& global, bool systemMove)
{
    if (systemMove && m_window.windowHandle() && m_window.windowHandle()->startSystemMove())
        return true;
    m_dragging = true;
    m_offset = global - m_window.frameGeometry().topLeft();
    return true;
}

bool TWindowDrag::Follow(const QPoint& global)
{
    if (!m_dragging)
        return false;
    m_window.move(global - m_offset);
    return true;
}

bool TWindowDrag::End()
{
    const bool was = m_dragging;
    m_dragging = false;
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
    case QEvent::MouseMove: return (me->buttons() & Qt::LeftButton) && Follow(global);
    case QEvent::MouseButtonRelease: End(); return false;
    default: return false;
    }
}

QWidget* NewTitleStrip(QWidget* parent, const QColor& colour, int height)
{
    auto* strip = new QWidget(parent);
    if (height > 0)
        strip->setFixedHeight(height);
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Qt::white);
    strip->setPalette(pal);
    return strip;
}
