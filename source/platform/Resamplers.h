#pragma once
// Stretched drawing between 32-bit bitmaps with the source's resampler and draw mode.
#include <QRect>
#include <QString>

#include "Bitmap32.h"

// Draws srcRect of source scaled into dstRect of dest, clipped to dest. The source's resampler
// picks the samples (rkNearest: the pixel under each destination pixel's centre; rkLinear:
// bilinear between the four nearest pixel centres) and its draw mode how they land. A source
// rectangle reaching outside the source is cut to it first.
void StretchTransfer(TBitmap32& dest, const QRect& dstRect, const TBitmap32& source, const QRect& srcRect);

// Whole source stretched over the whole of dest.
inline void StretchTransfer(TBitmap32& dest, const TBitmap32& source)
{
    StretchTransfer(dest, dest.BoundsRect(), source, source.BoundsRect());
}

// Selects the resampler by its class name: "TLinearResampler" or "TNearestResampler". Any other
// name, the empty one included, leaves the bitmap's resampler as it is.
void SetResamplerClassName(TBitmap32& bitmap, const QString& className);
