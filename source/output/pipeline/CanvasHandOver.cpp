/*
 * Lets the producer do the scaling of opaque frames, so the consumer can take them over by
 * swapping pixel buffers.
 */
#include "CanvasHandOver.h"

bool PutFrameForCanvas(TFrameMailbox& Box, TCanvasScaler& Scaler, const TBitmap32& Frame, int32_t Width, int32_t Height)
{
    if (Frame.DrawMode != dmOpaque || Frame.Empty() || Width <= 0 || Height <= 0)
        return Box.Put(Frame);
    return Box.PutWith([&](TBitmap32& canvas) {
        if (canvas.Width() != Width || canvas.Height() != Height)
            canvas.SetSize(Width, Height);
        // The spare comes round with the modes of an earlier frame; SwapInCanvas takes the frame
        // only when it is marked opaque.
        canvas.DrawMode = dmOpaque;
        Scaler.Scale(Frame, canvas);
    });
}

bool SwapInCanvas(TBitmap32& Source, TBitmap32& Canvas)
{
    // An opaque scale to the same size copies every pixel, whatever Canvas held.
    if (Source.DrawMode != dmOpaque || Source.Empty() || Source.Width() != Canvas.Width() ||
        Source.Height() != Canvas.Height())
        return false;
    Canvas.SwapPixels(Source);
    return true;
}
