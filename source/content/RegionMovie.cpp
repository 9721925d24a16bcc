#include "RegionMovie.h"

#include "LEDDisplay.h"
#include "RegionPlayers.h"
#include "Resamplers.h"

void TRegionMovie::Start(const ILEDDrawPtr& content)
{
    m_item = std::dynamic_pointer_cast<TLEDDisplayMovie>(content);
    TPlayWindow& w = *Window;
    w.FrameCounter = 0;
    w.LastDrawnFrame = -1;
    m_shown = false;
    w.ItemLength = m_item ? m_item->GetLength() : 0;
    // A frame rate of 0 gives the tick's own 25 frames per second.
    w.SetFrameRate(m_item ? m_item->GetDisplayRec().FrameRate : 0);
}

void TRegionMovie::RenderFrame(TBitmap32& bitmap)
{
    if (!m_item)
        return;
    TPlayWindow& w = *Window;
    TBitmap32& work = w.WorkBitmap();
    const int32_t rw = std::max(w.Rect.Width(), 0);
    const int32_t rh = std::max(w.Rect.Height(), 0);
    if (w.FrameCounter != w.LastDrawnFrame || work.Width() != rw || work.Height() != rh) {
        if (work.Width() != rw || work.Height() != rh) {
            work.SetSize(rw, rh);
            m_shown = false;
        }
        IFrameDecoder* decoder = m_item->Decoder();
        const TBitmap32* picture = decoder && decoder->Opened() ? decoder->DecodeFrame(w.FrameCounter) : nullptr;
        if (picture && !picture->Empty()) {
            // The item's insets shrink the picture inside its window, which stays black around it.
            const TRect& c = m_item->GetDisplayRec().CropInsets;
            work.Clear(clBlack32);
            StretchTransfer(work, QRect(c.Left, c.Top, rw - c.Left - c.Right, rh - c.Top - c.Bottom), *picture,
                            picture->BoundsRect());
            m_shown = true;
        }
        w.LastDrawnFrame = w.FrameCounter;
    }
    // Nothing decoded yet (a file that does not open): the region stays as it is.
    if (m_shown)
        DrawThroughCrop(w, bitmap, work);
    w.Pace();
    // Frames 0 to the item length - 1 are shown.
    if (w.FrameCounter >= w.ItemLength) {
        w.FrameCounter = 0;
        w.Advance();
    }
}
