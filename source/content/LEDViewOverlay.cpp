// The screen's messages and overlays: the full-screen quick text, the message overlay (a picture
// inside a decorative mask with its looping sound, or text lanes scrolling over the program) and
// the external file driven by a level sensor, with the OnMessageEnd event.
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "AppPaths.h"
#include "DebugUtils.h"
#include "Injectables.h"
#include "LEDView.h"
#include "Resamplers.h"
#include "Streams.h"

namespace {

constexpr int64_t kMsPerSecond = 1000;
// Durations come from order servers; anything beyond a year is as good as for ever.
constexpr int64_t kLongestOverlayMs = 366LL * 24 * 3600 * 1000;
// A picture overlay shows this much longer than asked, for the mask to come in.
constexpr int64_t kPictureExtraMs = 2000;

int64_t ClampDuration(double ms) { return int64_t(std::clamp<double>(ms, -kLongestOverlayMs, kLongestOverlayMs)); }

// The files of folder, sorted by ordinal comparison of their paths.
QStringList SortedFiles(const QString& folder)
{
    QStringList files;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        files.append(entry.filePath());
    std::sort(files.begin(), files.end());
    return files;
}

// Only PNG pictures are taken, with their transparency; anything else gives no picture.
std::unique_ptr<TBitmap32> LoadOverlayPicture(const QString& fileName)
{
    if (!fileName.toLower().contains(QLatin1String(".png")))
        return nullptr;
    try {
        auto picture = std::make_unique<TBitmap32>();
        bool alpha = false;
        LoadPngFromFile(*picture, fileName, alpha);
        if (picture->Empty())
            return nullptr;
        return picture;
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("Overlay picture not loaded: ") + fileName);
        return nullptr;
    }
}

// The bounds of the fully transparent pixels (right and bottom exclusive, so the window covers
// every one of them); the whole mask when it has none.
TRect TransparentBounds(const TBitmap32& mask)
{
    int32_t left = mask.Width(), top = mask.Height(), right = -1, bottom = -1;
    for (int32_t y = 0; y < mask.Height(); ++y) {
        const TColor32* line = mask.ScanLine(y);
        for (int32_t x = 0; x < mask.Width(); ++x) {
            if (AlphaComponent(line[x]) != 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {0, 0, mask.Width(), mask.Height()};
    return {left, top, right + 1, bottom + 1};
}

}  // namespace

std::vector<TRect> TLEDView::RegionRects() const
{
    std::vector<TRect> rects;
    rects.reserve(m_regions.size());
    for (const auto& region : m_regions)
        rects.push_back(region->Rect);
    return rects;
}

// Quick text ----------------------------------------------------------------------------------

void TLEDView::ShowText(const QString& text, TColor32 color, IPlayForm* playForm, int32_t fontSize)
{
    try {
        m_quickRegion->ResetState();
        m_quickRegion->StartQuickText(text, color, playForm, Rec.Width, Rec.Height, fontSize);
        m_quickRegion->OnContentChange = [this](const ILEDDrawPtr&) { QuickTextEnded(); };
        m_playForm = playForm;
        m_quickRegion->SelectIndex(0);
        m_quickRegion->SetRunning(true);
        if (playForm)
            StartFrameTimer(playForm);
        m_messageActive = true;
        SetPlayMode(pmQuickText);
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("ShowText: quick text not started"));
        SetFrameTimerEnabled(false);
        m_messageActive = false;
    }
}

// The single-item playlist wrapped: the text has passed once.
void TLEDView::QuickTextEnded()
{
    if (!m_messageActive)
        return;
    m_quickRegion->ClearPlaylist(true);
    SetPlayMode(pmCompose);
    SetPaused(false);
    m_messageActive = false;
    if (OnMessageEnd)
        OnMessageEnd(this);
}

// Message overlay -----------------------------------------------------------------------------

void TLEDView::ShowOverlay(const TBitmap32* picture, const TTextDataRec& rec, int32_t fontSize, int32_t duration)
{
    if (!picture && rec.Text.isEmpty())
        return;
    try {
        SetPaused(true);
        m_textLanes = false;
        m_fontSize = fontSize;
        double durationMs = double(duration) * kMsPerSecond;
        if (picture) {
            m_overlayPicture.Assign(*picture);
            m_lanes.Clear();
            m_textRec = rec;
            PrepareMaskOverlay();
            m_effectCycleCount = 0;
            durationMs += kPictureExtraMs;
        } else {
            StopSound();
            m_textRec = rec;
            m_lanes.MaxRows = rec.FontCount;
            durationMs *= rec.FontTime;
            auto lane = std::make_unique<TDScreenData>(m_lanes.ChooseRow(), RegionRects(), rec, fontSize);
            // The lane's own time across the screen, in milliseconds.
            if (lane->TravelValue() >= 0)
                durationMs = lane->TravelValue();
            m_lanes.Add(std::move(lane));
            m_textLanes = true;
        }
        m_overlayDurationMs = ClampDuration(durationMs);
        if (m_playForm)
            StartFrameTimer(m_playForm);
        m_overlayEndPending = true;
        // A new overlay while the lanes of the last one still run starts its own timing.
        if (m_playMode == pmOverlay)
            ArmOverlayTiming();
        else
            SetPlayMode(pmOverlay);
        m_messageActive = true;
        m_overlayRects = RegionRects();
        if (picture)
            PlaySound(rec.Scene - 1);
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("ShowOverlay: overlay not started"));
        SetFrameTimerEnabled(false);
        SetPlayMode(pmCompose);
    }
}

void TLEDView::ArmOverlayTiming()
{
    const int64_t now = NowMs();
    m_overlayEnd = now + m_overlayDurationMs;
    if (m_textLanes)
        m_lanesEnd = now + m_lanes.FirstLaneValue();
    m_overlayRects = RegionRects();
}

void TLEDView::OverlayStep()
{
    const int64_t now = NowMs();
    if (now >= m_overlayEnd) {
        SetPlayMode(pmCompose);
        m_lanes.Clear();
        SetPaused(false);
        OverlayEnd();
        return;
    }
    if (!m_textLanes) {
        ComposePictureOverlay();
        return;
    }
    Compose();
    m_lanes.Draw(m_frame);
    m_lanes.Advance();
    // Once the newest text has come in whole, the next message may follow while it scrolls on.
    if (now > m_lanesEnd)
        OverlayEnd();
    if (m_lanes.IsEmpty()) {
        SetPlayMode(pmCompose);
        SetPaused(false);
        OverlayEnd();
    }
}

void TLEDView::OverlayEnd()
{
    if (!m_overlayEndPending)
        return;
    m_overlayEndPending = false;
    m_messageActive = false;
    if (!m_textLanes)
        StopSound();
    if (OnMessageEnd)
        OnMessageEnd(this);
}

void TLEDView::PrepareMaskOverlay()
{
    const QString base = glimora::ProgramFolder() + QLatin1Char('/') + SoundFolder + QLatin1Char('/');
    const int32_t number = m_textRec.Scene - 1;

    m_mask.reset();
    m_maskFile.clear();
    const QStringList masks = SortedFiles(base + QStringLiteral("mask"));
    if (number < masks.size()) {
        // The last file whose name holds the number; the first file when none does.
        const QString digits = QString::number(number);
        QString chosen = masks.isEmpty() ? QString() : masks.first();
        for (qsizetype i = masks.size() - 1; i >= 0; --i) {
            if (QFileInfo(masks[i]).fileName().contains(digits)) {
                chosen = masks[i];
                break;
            }
        }
        if (!chosen.isEmpty()) {
            m_maskFile = chosen;
            m_mask = LoadOverlayPicture(chosen);
        }
    }

    m_background.reset();
    m_backgroundFile.clear();
    const QStringList backs = SortedFiles(base + QStringLiteral("back"));
    if (!backs.isEmpty()) {
        m_backgroundFile = backs[glimora::Random().Next(int32_t(backs.size()))];
        m_background = LoadOverlayPicture(m_backgroundFile);
    }

    if (m_mask)
        m_maskWork.SetSize(m_mask->Width(), m_mask->Height());
    m_caption = std::make_unique<TDScreenData>(-1, RegionRects(), m_textRec, m_fontSize);

    if (!m_mask)
        return;
    m_mask->OuterColor = 0;
    m_maskWindow = TransparentBounds(*m_mask);
    m_pictureEffect.SetSize(m_maskWindow.Width(), m_maskWindow.Height());
    m_pictureEffect.SetRandomEffect();
    m_pictureEffect.SetStepIncrement(1);
    m_pictureEffect.SetPicture(m_overlayPicture);
    m_pictureEffect.SetStep(0);
    m_pictureEffect.SetSteps(100);
    m_maskEffect.SetSize(m_mask->Width(), m_mask->Height());
    m_maskEffect.SetRandomEffect();
    m_maskEffect.SetStepIncrement(2);
    m_maskEffect.SetPicture(*m_mask);
    m_maskEffect.SetStep(0);
    m_maskEffect.SetSteps(100);
}

// The work bitmap is composed once per tick and stretched into every rectangle, so the
// transitions run at the same pace whatever the number of play regions.
void TLEDView::ComposePictureOverlay()
{
    if (m_overlayRects.empty())
        return;
    const TRect& first = m_overlayRects.front();
    if (m_regionWork.Width() != first.Width() || m_regionWork.Height() != first.Height())
        m_regionWork.SetSize(first.Width(), first.Height());
    if (m_regionWork.Empty())
        return;
    m_regionWork.Clear(clBlack32);
    if (m_background)
        StretchTransfer(m_regionWork, *m_background);
    if (m_mask) {
        const TRect fit = AspectFitRect(TRect{0, 0, m_regionWork.Width(), m_regionWork.Height()}, m_mask->Width(),
                                        m_mask->Height());
        m_maskWork.Clear(0);
        if (AdvanceMaskEffect())
            AdvancePictureEffect();
        m_maskWork.DrawMode = dmBlend;
        StretchTransfer(m_regionWork, fit.ToQRect(), m_maskWork, m_maskWork.BoundsRect());
        if (m_caption)
            m_caption->DrawFitted(m_regionWork);
    }
    m_regionWork.DrawMode = dmOpaque;
    for (const TRect& r : m_overlayRects)
        StretchTransfer(m_frame, r.ToQRect(), m_regionWork, m_regionWork.BoundsRect());
}

bool TLEDView::AdvanceMaskEffect()
{
    if (m_maskEffect.Step() < m_maskEffect.Steps()) {
        m_maskEffect.SetStep(m_maskEffect.Step() + 1);
        TBitmap32& out = m_maskEffect.Output();
        out.DrawMode = dmTransparent;
        out.OuterColor = 0;
        m_maskWork.Draw(0, 0, out);
        return false;
    }
    m_mask->DrawMode = dmBlend;
    m_maskWork.Draw(0, 0, *m_mask);
    return true;
}

void TLEDView::AdvancePictureEffect()
{
    m_pictureEffect.SetStep(std::min(m_pictureEffect.Step() + 1, m_pictureEffect.Steps()));
    if (m_pictureEffect.Step() == m_pictureEffect.Steps() && ++m_effectCycleCount >= EffectCycles) {
        // The picture has stood for a while: it comes in again with another transition.
        m_effectCycleCount = 0;
        m_pictureEffect.SetRandomEffect();
        m_pictureEffect.SetStep(0);
    }
    TBitmap32& out = m_pictureEffect.Output();
    out.DrawMode = dmOpaque;
    StretchTransfer(m_maskWork, m_maskWindow.ToQRect(), out, out.BoundsRect());
    m_maskWork.Draw(0, 0, *m_mask);
}

// Sound ---------------------------------------------------------------------------------------

void TLEDView::PlaySound(int32_t number)
{
    try {
        const QString file = glimora::ProgramFolder() + QLatin1Char('/') + SoundFolder +
                             QStringLiteral("/mp3/%1.mp3").arg(number);
        if (!QFileInfo(file).isFile())
            return;
        TMemoryStream data;
        data.LoadFromFile(file);
        data.SetPosition(0);
        if (!m_sound)
            m_sound = std::make_unique<TBassPlayer>();
        m_sound->LoadFromStream(data, true);
        m_sound->Play(false);
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("Overlay sound not started"));
    }
}

void TLEDView::StopSound()
{
    if (!m_sound)
        return;
    try {
        m_sound->Stop();
        m_sound->FreeStream();
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("Overlay sound not stopped"));
    }
}

// External file -------------------------------------------------------------------------------

void TLEDView::PlayExternal(const QString& fileName, IPlayForm* playForm, int32_t step)
{
    try {
        if (m_externalActive) {
            if (step < 0) {
                m_externalRegion->SetRunning(false);
                m_externalRegion->StartExternal(QString(), Rec.Width, Rec.Height);
                SetPlayMode(pmCompose);
                SetPaused(false);
                m_externalActive = false;
            } else {
                m_externalRegion->ExternalUpdate(fileName, step);
            }
            return;
        }
        if (step < 0)
            return;
        m_externalRegion->ResetState();
        m_externalRegion->StartExternal(fileName, Rec.Width, Rec.Height);
        // The level that starts the file sets its speed at once.
        m_externalRegion->ExternalUpdate(fileName, step);
        m_playForm = playForm;
        SetPaused(true);
        m_externalRegion->SetRunning(true);
        if (playForm)
            StartFrameTimer(playForm);
        m_externalActive = true;
        SetPlayMode(pmExternal);
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("PlayExternal: external file stopped"));
        SetFrameTimerEnabled(false);
        m_externalActive = false;
    }
}

void TLEDView::SetLevels(const std::vector<int32_t>& values)
{
    if (m_externalActive)
        m_externalRegion->SetLevels(values);
}

void TLEDView::SetTrigger(const QString& triggerFile, int32_t threshold)
{
    m_externalRegion->SetTrigger(triggerFile, threshold);
}
