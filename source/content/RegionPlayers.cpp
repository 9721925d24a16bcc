#include "RegionPlayers.h"

#include "LEDDisplay.h"
#include "LEDText.h"
#include "Resamplers.h"

namespace {

void SizeTo(TBitmap32& b, const TRect& r)
{
    const int w = std::max(r.Width(), 0);
    const int h = std::max(r.Height(), 0);
    // Resizing clears; a bitmap of the right size keeps what it shows.
    if (b.Width() != w || b.Height() != h)
        b.SetSize(w, h);
}

}  // namespace

void DrawThroughCrop(TPlayWindow& window, TBitmap32& bitmap, const TBitmap32& source)
{
    if (source.Empty())
        return;
    const TRect src = window.CropRect({0, 0, source.Width(), source.Height()});
    StretchTransfer(bitmap, window.Rect.ToQRect(), source, src.ToQRect());
}

// Flash ---------------------------------------------------------------------------------------

void TRegionSWF::Start(const ILEDDrawPtr& content)
{
    (void)content;
    Window->ItemLength = 0;
}

void TRegionSWF::RenderFrame(TBitmap32& bitmap)
{
    (void)bitmap;
    // Moving on here rather than in Start: a playlist of Flash items alone would otherwise start
    // one item after the other without end inside a single call.
    if (!Window->Stay)
        Window->Advance();
}

// Pictures ------------------------------------------------------------------------------------

TRegionBitmap::TRegionBitmap() { Engine.SetStepIncrement(1); }

TRegionBitmap::~TRegionBitmap() { Detach(); }

void TRegionBitmap::Detach()
{
    if (m_item && m_item->Effect() == &Engine)
        m_item->AttachEffect(nullptr);
    m_item.reset();
}

void TRegionBitmap::Start(const ILEDDrawPtr& content)
{
    auto item = std::dynamic_pointer_cast<TLEDDisplayBitmap>(content);
    if (item != m_item)
        Detach();
    m_item = item;
    Window->FrameCounter = 0;
    Window->LastDrawnFrame = -1;
    m_drawn = {};
    if (!m_item) {
        Window->ItemLength = 0;
        return;
    }
    Engine.SetSize(Window->Rect.Width(), Window->Rect.Height());
    Window->ItemLength = m_item->GetLength();
    m_item->AttachEffect(&Engine);
    Window->SetFrameRate(m_item->GetDisplayRec().Speed);
}

void TRegionBitmap::RenderFrame(TBitmap32& bitmap)
{
    if (!m_item)
        return;
    TPlayWindow& w = *Window;
    TBitmap32& work = w.WorkBitmap();
    if (w.FrameCounter != w.LastDrawnFrame) {
        const bool kept = work.Width() == std::max(w.Rect.Width(), 0) && work.Height() == std::max(w.Rect.Height(), 0);
        SizeTo(work, w.Rect);
        const TLEDDisplayBitmap::TShownPicture shown = m_item->StepFrame(w.FrameCounter);
        // An opaque picture is copied whole, so one unchanged since its copy needs none.
        if (shown.Picture && !(kept && shown == m_drawn && shown.Picture->DrawMode == dmOpaque)) {
            work.Draw(0, 0, *shown.Picture);
            m_drawn = shown;
        }
        w.LastDrawnFrame = w.FrameCounter;
    }
    DrawThroughCrop(w, bitmap, work);
    w.Pace();
    // Frames 0 to the item length inclusive are shown.
    if (w.FrameCounter > w.ItemLength) {
        w.FrameCounter = 0;
        w.Advance();
    }
}

bool TRegionBitmap::CoversWindow() const
{
    if (!m_item || !Window)
        return false;
    const TPlayWindow& w = *Window;
    const TBitmap32* work = w.ExistingWorkBitmap();
    // A work bitmap made on the first draw is opaque.
    if (work && work->DrawMode != dmOpaque)
        return false;
    // The picture is redrawn at the window's size when its frame moved on; either way it is
    // stretched over the whole rectangle from the cropped part, which must not be empty.
    const bool redraw = w.FrameCounter != w.LastDrawnFrame;
    const int width = redraw ? std::max(w.Rect.Width(), 0) : (work ? work->Width() : 0);
    const int height = redraw ? std::max(w.Rect.Height(), 0) : (work ? work->Height() : 0);
    const QRect bounds(0, 0, width, height);
    return !w.CropRect({0, 0, width, height}).ToQRect().intersected(bounds).isEmpty();
}

void TRegionBitmap::SetRunning(uint8_t kind, bool running, bool keepPosition)
{
    (void)kind, (void)keepPosition;
    if (!running)
        Engine.ClearCache();
}

void TRegionBitmap::ForgetShown() { Engine.ForgetPictures(); }

// Scrolling characters ------------------------------------------------------------------------

void TRegionFont::Start(const ILEDDrawPtr& content)
{
    m_item = std::dynamic_pointer_cast<TLEDFont>(content);
    SizeTo(Movie.Output, Window->Rect);
    Movie.Setup(m_item);
    Window->SetFrameRate(Movie.Speed);
    Window->ItemLength = Movie.GetLength();
    Window->FrameCounter = 0;
}

void TRegionFont::RenderFrame(TBitmap32& bitmap)
{
    TPlayWindow& w = *Window;
    Movie.RenderFrame(w.FrameCounter);
    if (m_item && m_item->Transparent) {
        Movie.Output.OuterColor = m_item->BackColor;
        Movie.Output.DrawMode = dmTransparent;
    } else {
        Movie.Output.DrawMode = dmOpaque;
    }
    DrawThroughCrop(w, bitmap, Movie.Output);
    w.Pace();
    // Frames 0 to the item length - 1: at the length the strip has just left the output.
    if (w.FrameCounter >= w.ItemLength) {
        w.Advance();
        w.FrameCounter = 0;
    }
}

// Text pages ----------------------------------------------------------------------------------

void TRegionText::Start(const ILEDDrawPtr& content)
{
    m_item = std::dynamic_pointer_cast<TLEDText>(content);
    SizeTo(Movie.Output, Window->Rect);
    Movie.Setup(m_item);
    // The content period stays that of the item before: a text item sets no frame rate.
    Window->ItemLength = Movie.GetLength();
    Window->FrameCounter = 0;
}

void TRegionText::RenderFrame(TBitmap32& bitmap)
{
    TPlayWindow& w = *Window;
    Movie.RenderFrame(w.FrameCounter);
    DrawThroughCrop(w, bitmap, Movie.Output);
    w.Pace();
    if (w.FrameCounter >= w.ItemLength) {
        w.Advance();
        w.FrameCounter = 0;
    }
}

// Clock ---------------------------------------------------------------------------------------

void TRegionTime::Start(const ILEDDrawPtr& content) { Movie.Item = std::dynamic_pointer_cast<TLEDTime>(content); }

void TRegionTime::RenderFrame(TBitmap32& bitmap)
{
    if (!Movie.Item)
        return;
    const TLEDTime& item = *Movie.Item;
    const TRect& r = item.DisplayRect;
    const TRect area{r.Left + item.X, r.Top + item.Y, r.Left + item.X + item.W, r.Top + item.Y + item.H};
    Movie.Draw(bitmap, area);
}
