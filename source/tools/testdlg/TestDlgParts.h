#pragma once
// What the pages of the test dialog share beside the dialog itself: the conversions between the
// dialog's colours and Qt's, its texts in the interface language, the captions a run changes and
// plain spins.
#include <QColor>
#include <QString>

#include "Bitmap32.h"
#include "FrameDataUnit.h"

class QAbstractButton;
class QPushButton;
class QSpinBox;

namespace testdlgui {

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);
QColor ToQColor32(TColor32 c);

QString TestText(const char* text);

// A caption the dialog changes while it runs keeps its built-in text, so that a language switch
// shows it again in the new language.
extern const char* const kRunCaption;

void SetCaption(QAbstractButton* button, const char* builtIn);
void SetButtonColor(QPushButton* button, const QColor& color);
QSpinBox* Spin(int minimum, int maximum, int value);

}  // namespace testdlgui
