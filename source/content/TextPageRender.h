#pragma once
// How a page of rich text becomes the single-colour picture that the text player shows: the page
// is drawn, everything but the text is keyed out, the text is brought to one colour, and the gaps
// between lines can be narrowed by a number of pixels.
#include <cstdint>

#include "Bitmap32.h"

class QTextDocument;

namespace glimora {

// Pixels darker than half the luma of textColor become opaque black, all others textColor.
// luma(c) = (61 R + 174 G + 21 B) >> 8.
void ThresholdText(TBitmap32& bitmap, TColor32 textColor);

// The next run of blank rows (all pixels opaque black) from fromRow down. True with start and
// length when text follows the run; when no blank row comes, start is the height and length 0
// (also true). A run that reaches the last row gives its start and length and false.
bool FindBlackRun(const TBitmap32& bitmap, int32_t fromRow, int32_t& start, int32_t& length);

// Narrows each of up to lines + 1 gaps between text blocks by n rows (a gap lower than n goes),
// moving each block up by the sum of the reductions above it. Nothing when n is 0.
void CompressLineGaps(TBitmap32& bitmap, int32_t lines, int32_t n);

// The number of laid-out lines of the document, wrapped lines counted.
int32_t DocumentLineCount(QTextDocument& doc);

// The page picture: the document laid out at textWidth, its top-left width x height drawn on
// background, text reduced to textColor, gaps narrowed by gapReduce. Rows below the editor's
// visible area are kept: the whole page size is drawn, not what a window shows.
void RenderTextPage(QTextDocument& doc, qreal textWidth, int32_t width, int32_t height, TColor32 background,
                    TColor32 textColor, int32_t gapReduce, TBitmap32& image);

}  // namespace glimora
