#pragma once
// The player of libVLC video items (kind 5): it opens the item's file in a video source, draws the
// source's latest frame into the region on every tick and decides when a pass over the item ends
// from the item's start position, end time and play count, from the file's length when the source
// knows it, and from the clock otherwise.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "PlayWindow.h"
#include "VLCUtils.h"

class TLEDVLCDisplayMovie;

// What the video players need of a video source. TVLCVideoSource serves it with libVLC; tests put
// in a scripted source so that positions and states are theirs to set.
class TVideoSource {
public:
    virtual ~TVideoSource() = default;
    virtual void SetStretch(bool value) = 0;
    virtual void Open(const QString& fileName, int32_t width, int32_t height) = 0;
    virtual void Close() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Replay() = 0;
    virtual void SeekTime(int64_t ms) = 0;
    virtual void SetFrameRate(int32_t fps) = 0;
    virtual int32_t GetState() const = 0;
    virtual int64_t GetTime() const = 0;
    virtual int64_t GetLength() const = 0;
    virtual QString FileName() const = 0;
    // Calls draw with the latest frame while no new frame can land in it; nothing before the
    // first open.
    virtual void WithFrame(const std::function<void(const TBitmap32& frame)>& draw) const = 0;

    bool IsPlaying() const { return GetState() == TVLCDec::StatePlaying; }
    bool IsPaused() const { return GetState() == TVLCDec::StatePaused; }
    bool IsStopped() const { return GetState() == TVLCDec::StateStopped; }
    bool IsEnded() const { return GetState() == TVLCDec::StateEnded; }
};

class TVLCVideoSource final : public TVideoSource {
public:
    void SetStretch(bool value) override { Dec.SetStretch(value); }
    void Open(const QString& fileName, int32_t width, int32_t height) override { Dec.Open(fileName, width, height); }
    void Close() override { Dec.Close(); }
    void Pause() override { Dec.Pause(); }
    void Resume() override { Dec.Resume(); }
    void Replay() override { Dec.Replay(); }
    void SeekTime(int64_t ms) override { Dec.SeekTime(ms); }
    void SetFrameRate(int32_t fps) override { Dec.SetFrameRate(fps); }
    int32_t GetState() const override { return Dec.GetState(); }
    int64_t GetTime() const override { return Dec.GetTime(); }
    int64_t GetLength() const override { return Dec.GetLength(); }
    QString FileName() const override { return Dec.FileName; }
    void WithFrame(const std::function<void(const TBitmap32& frame)>& draw) const override;

    TVLCDec Dec;
};

// Milliseconds of a monotonic clock.
using TTickSource = std::function<int64_t()>;
int64_t MonotonicMs();

// Draws a video frame into the region's rectangle of bitmap: with stretch the whole frame, else
// its largest centred part with the region's proportions; either is cut by the region's crop.
void DrawVideoFrame(TPlayWindow& window, TBitmap32& bitmap, const TBitmap32& frame, bool stretch);

class TRegionVLC : public TRegionPlayer {
public:
    // The window before the end of a file (or of the end time) at which a pass counts as over.
    static constexpr int64_t EndSlackMs = 100;

    // decoder: null plays through libVLC; clock: empty uses MonotonicMs.
    explicit TRegionVLC(std::unique_ptr<TVideoSource> decoder = nullptr, TTickSource clock = {});
    ~TRegionVLC() override;

    void Start(const ILEDDrawPtr& content) override;
    void RenderFrame(TBitmap32& bitmap) override;
    bool IsFinished() override;
    void SetRunning(uint8_t kind, bool running, bool keepPosition) override;
    void Finish() override;
    void SetStretch(bool value) override { m_decoder->SetStretch(value); }

    TVideoSource& Decoder() { return *m_decoder; }

    int32_t PlayCount = 0;
    int32_t PassCount = 0;  // passes beyond the first
    int64_t StartMs = 0;
    int64_t EndMs = 0;      // counts down by the file's length while an end time beyond it plays
    int64_t StartTick = 0;  // monotonic ms at the start of the pass
    int64_t LengthMs = 0;   // 0 until the source knows the length
    int32_t FrameRate = 0;

private:
    void Open(const QString& fileName);
    void SeekToStart();
    void LengthCheck();
    void TimeCheck();
    void PassEnd();
    void TakeLateEnd();
    int64_t Now() const { return m_clock(); }

    std::unique_ptr<TVideoSource> m_decoder;
    TTickSource m_clock;
    int64_t m_itemEndMs = 0;  // the item's end time, for every new pass
    // The item played, to take an end that its length read sets after the start.
    std::weak_ptr<TLEDVLCDisplayMovie> m_item;
};
