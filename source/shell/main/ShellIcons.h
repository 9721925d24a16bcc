#pragma once
// The program's own button pictures, drawn with QPainter at the size a button needs; no picture
// file is shipped for them.
#include <QColor>
#include <QPixmap>
#include <QSize>

namespace glimora {

// The colour of the title strips (red 43, green 46, blue 54).
QColor TitleStripColor();

// A white cross on a transparent ground; on a red ground while hovered.
QPixmap CloseGlyph(QSize size, bool hover);
// A white bar near the bottom; on a lighter ground while hovered.
QPixmap MinimiseGlyph(QSize size, bool hover);
// A play triangle and a pause pair, for the play toggles.
QPixmap PlayGlyph(QSize size, bool hover);
QPixmap PauseGlyph(QSize size, bool hover);
// A square on a round ground, for the stop buttons.
QPixmap StopGlyph(QSize size, bool hover);

}  // namespace glimora

class TBitSpeedpanel;
namespace glimora {
// The play/pause toggle's four pictures at size, without stretching, showing the play look.
void DressPlayToggle(TBitSpeedpanel& button, QSize size);
}  // namespace glimora
