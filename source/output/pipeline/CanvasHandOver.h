#pragma once
// How the play window's frames cross the mailbox to the conversion thread, which works on the
// canvas (the layout's grid size). An opaque frame is scaled straight into the mailbox, so the
// hand-over carries a canvas instead of a copy of the whole window. Other draw modes land on the
// canvas the conversion thread holds; those frames go across whole and are scaled there.
#include <cstdint>

#include "Bitmap32.h"
#include "CanvasScaler.h"
#include "FrameMailbox.h"

// Producer: Frame into Box, at Width x Height where it can be (see above). Scaler is the
// producer's own. False while the mailbox is closed.
bool PutFrameForCanvas(TFrameMailbox& Box, TCanvasScaler& Scaler, const TBitmap32& Frame, int32_t Width, int32_t Height);

// Consumer: true when Source, as taken from the mailbox, is the canvas already (opaque and of
// Canvas's size); it is then swapped into Canvas, which ends as a scale of it would leave it, and
// Source holds the canvas before. False leaves both alone: Source is for scaling.
bool SwapInCanvas(TBitmap32& Source, TBitmap32& Canvas);
