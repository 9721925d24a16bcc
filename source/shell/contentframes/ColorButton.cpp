/*
 * Keeps a button's background in step with its 24-bit colour and reports changes through a
 * callback.
 */
#include "ColorButton.h"

TColorButton::TColorButton(uint32_t color, QWidget* parent) : QToolButton(parent)
{
    setFixedSize(48, 22);
    // The complement differs from color in its low 24 bits, so SetColor cannot return early and
    // the first style is set.
    m_color = ~color;
    SetColor(color);
    OnColorChange = nullptr;
    connect(this, &QToolButton::clicked, this, [this] {
        uint32_t c = m_color;
        if (Choose && Choose(c))
            SetColor(c);
    });
}

void TColorButton::SetColor(uint32_t color)
{
    color &= 0xFFFFFF;
    if (color == m_color)
        return;
    m_color = color;
    // Red is the lowest byte: 0x0000FF becomes #ff0000.
    setStyleSheet(QStringLiteral("background-color: #%1%2%3")
                      .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
                      .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                      .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0')));
    if (OnColorChange)
        OnColorChange();
}
