/*
 * Draws one tick of the external-file mode: the trigger video or else the current file frame is
 * stretched over the bitmap, the level bars go on top, and the file then moves on by Step frames.
 * All level decisions use the levels after the offset has come off. The TPlayWindow methods at the
 * end install the player and feed it; they reach it by a cast, so the feeding calls do nothing
 * while another kind of player is in place. StartExternal with a file name makes a fresh player
 * with default settings, so levels and trigger have to be set after it.
 */
#include "RegionDec.h"

#include "FontNames.h"
#include "Numbers.h"
#include "Resamplers.h"

#include <QPainter>
#include <algorithm>

namespace {

constexpr int32_t kBarTop = 10;
constexpr int32_t kCaptionGap = 10;
constexpr int32_t kCaptionPoints = 30;
// Levels reach the full bar at 120 (x 0.833 = 100 %).
constexpr double kLevelScale = 0.833;

}  // namespace

TRegionDec::TRegionDec(std::unique_ptr<TVideoSource> video)
    : m_video(video ? std::move(video) : std::make_unique<TVLCVideoSource>())
{
}

TRegionDec::~TRegionDec() { m_video->Close(); }

void TRegionDec::SetFile(const QString& fileName)
{
    Decoder.Output32 = true;
    Decoder.CacheFrames = false;
    Decoder.Open(fileName);
    if (!fileName.isEmpty())
        Decoder.DecodeFrame(0);
    // Kept even when the file does not open, so ExternalUpdate does not try the same name again on
    // each call.
    FileName = fileName;
}

std::vector<int32_t> TRegionDec::AdjustedLevels() const
{
    std::vector<int32_t> adjusted;
    adjusted.reserve(Levels.size());
    // Subtracted in 64 bits so that a very low level cannot overflow: 160 gives 120, and 30 gives
    // 0.
    for (int32_t v : Levels)
        adjusted.push_back(std::max<int64_t>(int64_t(v) - LevelOffset, 0));
    return adjusted;
}

void TRegionDec::RenderFrame(TBitmap32& bitmap)
{
    // Stored before Trigger runs, which opens the video at this size and waits while either side
    // is 0.
    Width = bitmap.Width();
    Height = bitmap.Height();
    Trigger(AdjustedLevels());
    if (m_video->IsPlaying()) {
        m_video->WithFrame([&](const TBitmap32& frame) { StretchTransfer(bitmap, frame); });
    } else if (Decoder.Opened()) {
        // With no video playing and no file open, the bitmap keeps its content under the bars.
        StretchTransfer(bitmap, Decoder.Bitmap());
    }
    DrawBars(bitmap);
    // Steps after drawing, so the first frame decoded by SetFile is shown before the file moves
    // on.
    StepDecoder();
}

// The trigger video plays while any level is above the threshold and waits paused otherwise;
// deciding on the whole row keeps a low level ahead of a high one from pausing and resuming it on
// every tick.
void TRegionDec::Trigger(const std::vector<int32_t>& adjusted)
{
    // Strictly above: with the default threshold of 120 a raw level of 161 (121 adjusted) starts
    // the video and 160 does not. An empty row counts as low.
    const bool high = std::any_of(adjusted.begin(), adjusted.end(), [&](int32_t v) { return v > Threshold; });
    if (!high) {
        if (m_video->IsPlaying())
            m_video->Pause();
        return;
    }
    // A video already playing is left alone, so a changed TriggerFile is taken up only once the
    // current one has paused or ended.
    if (m_video->IsPlaying() || Width == 0 || Height == 0)
        return;
    if (m_video->FileName() != TriggerFile)
        m_video->Open(TriggerFile, Width, Height);
    else if (m_video->IsPaused())
        m_video->Resume();
    else if (m_video->IsStopped() || m_video->IsEnded())
        m_video->Replay();
    // Otherwise it is still opening: the next tick finds it playing.
}

std::vector<TLevelBar> TRegionDec::LayoutBars(int32_t width, int32_t height) const
{
    const std::vector<int32_t> adjusted = AdjustedLevels();
    const int64_t count = int64_t(adjusted.size());
    std::vector<TLevelBar> bars;
    if (count == 0)
        return bars;
    const int32_t barHeight = std::max(height - kBarTop, 0);
    const int64_t room = std::max<int64_t>(int64_t(width) - 2 * int64_t(Margin), 0);
    // As wide as asked when the row holds every bar side by side, else as wide as it can.
    const int32_t barWidth = int32_t(std::clamp<int64_t>(std::min<int64_t>(BarWidth, room / count), 0, INT32_MAX));
    // The spacing runs from left edge to left edge. For width 320, margin 10 and four bars of 50,
    // room is 300 and spacing (300 - 50) / 3 = 83, so the bars start at 10, 93 and 176.
    const int32_t n = int32_t(count - 1);
    const int32_t spacing = n > 0 ? int32_t((room - barWidth) / n) : 0;
    bars.reserve(adjusted.size());
    for (int32_t i = 0; i < int32_t(count); ++i) {
        TLevelBar bar;
        bar.Value = adjusted[size_t(i)];
        bar.Width = barHeight > 0 ? barWidth : 0;
        bar.Top = kBarTop;
        bar.Bottom = height - 1;
        if (count == 1) {
            bar.Left = Margin;
            bar.TextX = SingleCaptionX;
        } else if (i < n) {
            bar.Left = i * spacing + Margin;
            bar.TextX = bar.Left + barWidth + kCaptionGap;
        } else {
            // The last bar is set from the right edge and takes up the remainder of the division:
            // 320 - 10 - 50 = 260 in the same example. Its value goes on the left, where there is
            // room.
            bar.Left = width - Margin - barWidth;
            bar.TextX = bar.Left - kCaptionGap;
            bar.RightAligned = true;
        }
        // An adjusted level of 60 scales to 49.98 %, which fills 100 rows of a bar 200 high.
        // Higher levels are capped at the full bar.
        const double scaled = bar.Value * kLevelScale;
        if (scaled > 0 && bar.Width > 0)
            bar.Rows = int32_t(glimora::DelphiRound(barHeight * std::min(scaled, 100.0) * 0.01));
        bars.push_back(bar);
    }
    return bars;
}

void TRegionDec::DrawBars(TBitmap32& bitmap) const
{
    if (bitmap.Empty())
        return;
    const std::vector<TLevelBar> bars = LayoutBars(bitmap.Width(), bitmap.Height());
    if (bars.empty())
        return;
    const int32_t barHeight = std::max(bitmap.Height() - kBarTop, 1);
    for (const TLevelBar& bar : bars) {
        for (int32_t r = 0; r < bar.Rows; ++r) {
            // The colour follows the row's place in the full bar, not in the filled part, so a low
            // bar shows only the first colours.
            const TColor32 c = ColorAt(Colors, float(r) / float(barHeight));
            const int32_t y = bar.Bottom - r;
            bitmap.FillRect(bar.Left, y, bar.Left + bar.Width, y + 1, c);
        }
    }
    QImage image = bitmap.Image();
    QPainter painter(&image);
    painter.setFont(StoredFont(QStringLiteral("黑体"), kCaptionPoints, 0, true));
    const int32_t lineHeight = painter.fontMetrics().height();
    // Values are drawn in a second pass so that no later bar covers the number of the one before
    // it.
    for (const TLevelBar& bar : bars) {
        if (bar.Value <= 0)
            continue;
        painter.setPen(QColor::fromRgba(ColorAt(Colors, float(bar.Value * 0.01 * kLevelScale))));
        const QString text = QString::number(bar.Value);
        if (bar.RightAligned) {
            painter.drawText(QRect(0, CaptionY, std::max(bar.TextX, 0), lineHeight),
                             Qt::AlignRight | Qt::AlignTop | Qt::TextDontClip, text);
        } else {
            painter.drawText(QRect(bar.TextX, CaptionY, std::max(bitmap.Width() - bar.TextX, 0), lineHeight),
                             Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
        }
    }
}

void TRegionDec::StepDecoder()
{
    if (!Decoder.Opened())
        return;
    // Starts over shortly before the end: with 100 frames and a step of 8, index 90 reaches 98 and
    // rewinds. The sum is 64-bit so a large step cannot overflow.
    if (int64_t(Decoder.CurrentIndex()) + Step >= int64_t(Decoder.FrameCount()) - 2)
        Decoder.Rewind();
    Decoder.Advance(Step);
}

// The external-file operations of a play region -------------------------------------------------

void TPlayWindow::StartExternal(const QString& fileName, int32_t width, int32_t height)
{
    Rect = {0, 0, width, height};
    ClearPlaylist(true);
    if (!fileName.isEmpty()) {
        SetDecoderPlayer(nullptr);
        auto player = std::make_unique<TRegionDec>();
        player->Width = width;
        player->Height = height;
        // The reference is taken before the move empties the pointer; the player itself lives on
        // in the window.
        TRegionDec& dec = *player;
        SetDecoderPlayer(std::move(player));
        dec.SetFile(fileName);
    } else if (auto* dec = dynamic_cast<TRegionDec*>(DecoderPlayer())) {
        dec->SetFile(QString());
    }
}

void TPlayWindow::ExternalUpdate(const QString& fileName, int32_t step)
{
    auto* dec = dynamic_cast<TRegionDec*>(DecoderPlayer());
    if (!dec)
        return;
    // The same name is not opened again, so repeated calls keep the position in the file and
    // change only the speed.
    if (fileName != dec->FileName)
        dec->SetFile(fileName);
    dec->Step = step;
}

void TPlayWindow::SetLevels(const std::vector<int32_t>& values)
{
    if (auto* dec = dynamic_cast<TRegionDec*>(DecoderPlayer()))
        dec->Levels = values;
}

void TPlayWindow::SetTrigger(const QString& triggerFile, int32_t threshold)
{
    if (auto* dec = dynamic_cast<TRegionDec*>(DecoderPlayer())) {
        dec->TriggerFile = triggerFile;
        dec->Threshold = threshold;
    }
}
