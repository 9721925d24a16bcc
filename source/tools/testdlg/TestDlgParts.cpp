/*
 * Supplies the test pages with colour conversions, translated captions and ready-made spins,
 * holding no state beyond a property name.
 */
#include "TestDlgParts.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QSpinBox>

#include "UiText.h"

namespace testdlgui {

// Red sits in the lowest byte, so 0x0000FF is pure red; bits above the third byte are ignored.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c)
{
    return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}
QColor ToQColor32(TColor32 c) { return QColor(RedComponent(c), GreenComponent(c), BlueComponent(c)); }

QString TestText(const char* text) { return glimora::UiText("TTestDlgFrm", QString::fromUtf8(text)); }

const char* const kRunCaption = "glimoraRunCaption";

void SetCaption(QAbstractButton* button, const char* builtIn)
{
    button->setProperty(kRunCaption, QString::fromUtf8(builtIn));
    button->setText(TestText(builtIn));
}

void SetButtonColor(QPushButton* button, const QColor& color)
{
    button->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(color.name()));
}

QSpinBox* Spin(int minimum, int maximum, int value)
{
    auto* spin = new QSpinBox;
    // The range is set before the value, because a new QSpinBox stops at 99 and would cut a start
    // value of 255.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

}  // namespace testdlgui
