/*
 * Keeps edits from being applied while a frame loads: Notify starts off, and EndUpdate turns it on
 * and applies once. Also holds the clickable colour label.
 */
#include "CustomLEDForm.h"

#include <QMouseEvent>

TCustomLEDForm::TCustomLEDForm(ILEDFormHost* host, QWidget* parent) : QWidget(parent), m_host(host) {}

void TCustomLEDForm::NotifyChanged()
{
    if (Notify)
        Apply();
}

void TCustomLEDForm::EndUpdate()
{
    Notify = true;
    NotifyChanged();
}

TColorLabel::TColorLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setAutoFillBackground(true);
    setMinimumSize(40, 20);
    SetColor(0);
}

void TColorLabel::SetColor(uint32_t color)
{
    // Drops the top byte; red is the low byte, so 0x0000FF shows as red.
    m_color = color & 0xFFFFFF;
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(m_color & 0xFF, (m_color >> 8) & 0xFF, (m_color >> 16) & 0xFF));
    setPalette(p);
}

void TColorLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnClick)
        OnClick();
}
