#pragma once
// Font names as program files store them (Windows faces such as "宋体" or "Tahoma") mapped onto
// the fonts installed here, and the QFont that a stored face, size and style set stand for.
#include <QFont>
#include <QString>
#include <cstdint>

// Registers the substitutes of the Windows faces with Qt's font matching. The shell calls it once
// at start-up, before anything is drawn; calling it again changes nothing.
void InstallFontSubstitutes();

// A face at a size in points as the stored files mean it: points at 96 pixels per inch, whatever
// the screen says. Style bits: bold, italic, underline, strike-out (bits 0 to 3).
QFont StoredFont(const QString& face, int32_t points, uint8_t style, bool antialiased);
