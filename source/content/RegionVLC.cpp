#include "RegionVLC.h"

#include "DebugUtils.h"
#include "LEDControl.h"
#include "LEDDisplay.h"
#include "Numbers.h"
#include "Resamplers.h"

#include <QDateTime>
#include <chrono>

void TVLCVideoSource::WithFrame(const std::function<void(const TBitmap32& frame)>& draw) const
{
    auto lock = Dec.FrameLock();
    if (const TBitmap32* frame = Dec.Bitmap(); frame && !frame->Empty())
        draw(*frame);
}

int64_t MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void DrawVideoFrame(TPlayWindow& window, TBitmap32& bitmap, const TBitmap32& frame, bool stretch)
{
    if (frame.Empty())
        return;
    const TRect& r = window.Rect;
    TRect source{0, 0, frame.Width(), frame.Height()};
    if (!stretch)
        source = AspectFitRect(source, r.Width(), r.Height());
    const TRect cut = window.CropRect(source);
    StretchTransfer(bitmap, r.ToQRect(), frame, cut.ToQRect());
}

TRegionVLC::TRegionVLC(std::unique_ptr<TVideoSource> decoder, TTickSource clock)
    : m_decoder(decoder ? std::move(decoder) : std::make_unique<TVLCVideoSource>()),
      m_clock(clock ? std::move(clock) : TTickSource(MonotonicMs))
{
}

TRegionVLC::~TRegionVLC() { m_decoder->Close(); }

void TRegionVLC::Start(const ILEDDrawPtr& content)
{
    auto item = std::dynamic_pointer_cast<TLEDVLCDisplayMovie>(content);
    m_item = item;
    if (!item) {
        m_decoder->Close();
        return;
    }
    const TDisplayMovieRec rec = item->GetDisplayRec();
    // A count below 1 would end the pass inside Start and, with one item, start it again there
    // without end: it counts as 1, as 0 does.
    PlayCount = rec.PlayCount >= 1 ? rec.PlayCount : 1;
    PassCount = 0;
    StartMs = int64_t(rec.StartTime) * 1000;
    EndMs = int64_t(rec.EndTime) * 1000;
    m_itemEndMs = EndMs;
    LengthMs = 0;
    StartTick = Now();
    FrameRate = rec.FrameRate;
    Open(item->ItemFile());
}

void TRegionVLC::Open(const QString& fileName)
{
    if (fileName.isEmpty())
        return;
    if (!MediaFileExists(fileName)) {
        m_decoder->Close();
        PassEnd();
        return;
    }
    m_decoder->SetStretch(Window->VideoStretch());
    m_decoder->Open(fileName, Window->Rect.Width(), Window->Rect.Height());
    if (m_decoder->IsPlaying())
        m_decoder->Pause();
    m_decoder->SetFrameRate(FrameRate);
}

void TRegionVLC::SeekToStart() { m_decoder->SeekTime(StartMs); }

void TRegionVLC::RenderFrame(TBitmap32& bitmap)
{
    TPlayWindow& w = *Window;
    if (m_decoder->IsPaused())
        m_decoder->Resume();
    const bool stretch = w.VideoStretch();
    m_decoder->WithFrame([&](const TBitmap32& frame) { DrawVideoFrame(w, bitmap, frame, stretch); });

    const bool playing = m_decoder->IsPlaying();
    const bool ended = m_decoder->IsEnded();
    if (w.Stay) {
        if (!playing && ended)
            PassEnd();
        return;
    }
    if (!playing && w.QuickText && ended) {
        PassEnd();
        return;
    }
    TakeLateEnd();
    if (LengthMs == 0)
        LengthMs = m_decoder->GetLength();
    if (LengthMs > 0)
        LengthCheck();
    else
        TimeCheck();
}

void TRegionVLC::TakeLateEnd()
{
    // A video added a moment ago can start before its file's length has been read; the read
    // sets the item's end later, and the passes end there from then on. Without it the item
    // would play with no end at all and hold its window on the last frame.
    if (m_itemEndMs != 0)
        return;
    const std::shared_ptr<TLEDVLCDisplayMovie> item = m_item.lock();
    if (!item)
        return;
    const int32_t end = item->GetDisplayRec().EndTime;
    if (end <= 0)
        return;
    m_itemEndMs = int64_t(end) * 1000;
    EndMs = m_itemEndMs;
}

void TRegionVLC::LengthCheck()
{
    const int64_t p = m_decoder->GetTime();
    const bool ended = m_decoder->IsEnded();
    if (EndMs <= LengthMs) {
        if (EndMs > 0 && (p >= EndMs - EndSlackMs || ended))
            PassEnd();
        return;
    }
    // An end time beyond the file plays the file from the start position again until that much
    // time has gone by.
    if (p >= LengthMs - EndSlackMs || ended) {
        EndMs -= LengthMs;
        if (EndMs <= 0)
            PassEnd();
        else
            SeekToStart();
    }
}

void TRegionVLC::TimeCheck()
{
    if (EndMs == 0) {
        if (m_decoder->IsEnded())
            PassEnd();
        return;
    }
    if (StartTick + EndMs < Now())
        PassEnd();
    else if (m_decoder->IsEnded())
        SeekToStart();
}

void TRegionVLC::PassEnd()
{
    TPlayWindow& w = *Window;
    if (PassCount + 1 > PlayCount) {
        XwLogger().SendTime(QStringLiteral("Timer"), glimora::DateTimeFromQDateTime(QDateTime::currentDateTime()));
        m_decoder->Close();
        w.Advance();
        return;
    }
    ILEDDrawPtr item = w.CurrentItem();
    if (item)
        item->SetSelected(false);
    ++PassCount;
    // Every pass plays the whole end time again and times itself from its own start.
    EndMs = m_itemEndMs;
    StartTick = Now();
    SeekToStart();
    if (item)
        item->SetSelected(true);
    XwLogger().SendTime(QStringLiteral("Timer"), glimora::DateTimeFromQDateTime(QDateTime::currentDateTime()));
}

bool TRegionVLC::IsFinished()
{
    if (EndMs < 1)
        return false;
    return m_decoder->GetTime() >= EndMs - EndSlackMs || m_decoder->IsEnded();
}

void TRegionVLC::SetRunning(uint8_t kind, bool running, bool keepPosition)
{
    (void)kind;
    if (running) {
        if (!keepPosition)
            SeekToStart();
        m_decoder->Resume();
    } else if (keepPosition) {
        m_decoder->Pause();
    } else {
        m_decoder->Close();
    }
}

void TRegionVLC::Finish()
{
    if (PassCount + 1 < PlayCount) {
        ++PassCount;
        m_decoder->SeekTime(0);
    } else {
        PassCount = 0;
        m_decoder->Close();
    }
}
