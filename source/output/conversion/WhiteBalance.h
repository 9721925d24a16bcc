#pragma once
// White balance and mask: the two per-pixel corrections between the composed frame and the
// LEDs. White balance scales each colour channel of the captured canvas by the same channel of a
// white-balance bitmap (255 leaves it unchanged); the mask blacks out every frame pixel whose
// mask pixel is black.
#include <QString>
#include <array>
#include <cstdint>

#include "Bitmap32.h"

// t[a + 256 * b] = Round(a * b / 255); a * b / 255 is never exactly halfway.
using TProductTable = std::array<uint8_t, 256 * 256>;
// Builds the table once; later calls and ProductTable() only read it.
void BuildProductTable();
const TProductTable& ProductTable();

// Scales blue, green and red of every pixel of Frame by the same channel of Balance; alpha stays.
// Nothing (false) unless Balance has exactly Frame's width and height.
bool ApplyWhiteBalance(TBitmap32& Frame, const TBitmap32& Balance);

// Loads the mask picture FileName into Mask with every alpha byte 0, so that a mask pixel is 0
// exactly where the picture is black. A missing or unreadable file leaves Mask empty (no mask).
bool LoadMaskFile(TBitmap32& Mask, const QString& FileName);
// Stretches a mask of another size to Width x Height; nothing for an empty mask or size.
void FitMaskBitmap(TBitmap32& Mask, int32_t Width, int32_t Height);
// Clears (all four bytes) every Frame pixel whose mask pixel is 0. A mask of another size than
// the frame belongs to another canvas: the frame is left untouched (false).
bool ApplyMask(TBitmap32& Frame, const TBitmap32& Mask);
