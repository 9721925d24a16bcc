// The screen as player: the 40 ms frame tick, the render modes, fold mode, the content report,
// program-end detection and the playback operations of TLEDView.
#include <QRect>
#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "DebugUtils.h"
#include "LEDView.h"

namespace {

constexpr int kFrameInterval = 40;
constexpr int kReportInterval = 100;

// Nearest-neighbour copy of src (of source) scaled into dst of dest, clipped to dest.
void StretchNearest(TBitmap32& dest, const TRect& dst, const TBitmap32& source, const TRect& src)
{
    const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    const int y0 = std::max(dst.Top, 0), y1 = std::min(dst.Bottom, dest.Height());
    const int x0 = std::max(dst.Left, 0), x1 = std::min(dst.Right, dest.Width());
    for (int y = y0; y < y1; ++y) {
        const int sy = src.Top + static_cast<int>((static_cast<int64_t>(y - dst.Top) * sh) / dh);
        if (sy < 0 || sy >= source.Height())
            continue;
        const TColor32* in = source.ScanLine(sy);
        TColor32* out = dest.ScanLine(y);
        for (int x = x0; x < x1; ++x) {
            const int sx = src.Left + static_cast<int>((static_cast<int64_t>(x - dst.Left) * sw) / dw);
            if (sx >= 0 && sx < source.Width())
                out[x] = in[sx];
        }
    }
}

}  // namespace

void TLEDView::InitPlayer()
{
    m_tickSource = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    m_reportTimer.setInterval(kReportInterval);
    QObject::connect(&m_reportTimer, &QTimer::timeout, &m_reportTimer, [this] { ReportTimerFired(); });
    // The spare regions of the quick text and the external file belong to no program.
    m_quickRegion = std::make_shared<TPlayWindow>();
    m_externalRegion = std::make_shared<TPlayWindow>();
}

void TLEDView::SetTickSource(std::function<int64_t()> source)
{
    if (source)
        m_tickSource = std::move(source);
}

int64_t TLEDView::NowMs() const { return m_tickSource(); }

void TLEDView::StartFrameTimer(IPlayForm* playForm)
{
    const int32_t w = std::max<int32_t>(0, playForm->ClientWidth());
    const int32_t h = std::max<int32_t>(0, playForm->ClientHeight());
    if (m_frame.Width() != w || m_frame.Height() != h)
        m_frame.SetSize(w, h);
    if (!m_frameTimer) {
        m_frameTimer = std::make_unique<QTimer>();
        m_frameTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_frameTimer.get(), &QTimer::timeout, m_frameTimer.get(), [this] { FrameTick(); });
    }
    m_frameTimer->setInterval(kFrameInterval);
    m_frameTimer->start();
}

void TLEDView::SetFrameTimerEnabled(bool value)
{
    if (!m_frameTimer)
        return;
    if (value)
        m_frameTimer->start();
    else
        m_frameTimer->stop();
}

// Content report ----------------------------------------------------------------------------------

bool TLEDView::NoteContentChange(const ILEDDrawPtr& item)
{
    m_contentToReport = item;
    if (!m_reportTimer.isActive())
        m_reportTimer.start();
    const int64_t now = NowMs();
    if (m_reported && now - m_lastReportTick < kReportInterval)
        return false;
    m_reported = true;
    m_lastReportTick = now;
    return true;
}

void TLEDView::ReportTimerFired()
{
    m_reportTimer.stop();
    if (!m_contentToReport)
        return;
    // The latest change of a burst, which the immediate report may have missed.
    ILEDDrawPtr item = m_contentToReport;
    m_reported = true;
    m_lastReportTick = NowMs();
    if (OnContentChange)
        OnContentChange(item);
}

// Program end -------------------------------------------------------------------------------------

void TLEDView::RegionFinished(TPlayWindow* region)
{
    const auto it = std::find_if(m_regions.begin(), m_regions.end(),
                                 [region](const auto& r) { return r.get() == region; });
    if (it == m_regions.end())
        return;  // a region of a program that is no longer playing
    const size_t i = static_cast<size_t>(it - m_regions.begin());
    if (i < m_finished.size() && !m_finished[i]) {
        m_finished[i] = true;
        ++m_finishedCount;
    }
    if (m_finishedCount < static_cast<int32_t>(m_regions.size()) && !m_regions.empty())
        return;
    // A new cycle starts before the event, so a handler that starts the next program keeps its count.
    std::fill(m_finished.begin(), m_finished.end(), false);
    m_finishedCount = 0;
    if (OnItemEnd)
        OnItemEnd(this);
}

// Frame tick --------------------------------------------------------------------------------------

void TLEDView::FrameTick()
{
    // A failing tick must leave the timer running.
    try {
        m_claims.clear();
        if (m_playMode == pmCompose && !MirrorWindows)
            ClaimCoveredRegions();
        ClearUnclaimed();
        RunRenderStep();
        if (m_playForm)
            PaintFrame();
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("FrameTick: frame dropped"));
    }
}

void TLEDView::PaintFrame()
{
    const QRect whole = m_frame.BoundsRect();
    if (m_foldWidth <= 0) {
        OnFrame.Raise(m_frame);
        // A window that takes the frame over saves copying it: at 4K that copy costs as much as
        // composing. Every part of the next frame is drawn or cleared again, so what the frame
        // holds afterwards does not matter.
        if (TBitmap32* shown = m_playForm->TakeFrame(m_frame)) {
            OnAfterPaint.Raise(*shown);
            return;
        }
        m_playForm->PaintFrame(m_frame, whole, 0, 0);
        OnAfterPaint.Raise(m_frame);
        return;
    }
    // Fold a wide frame into strips stacked one under the other.
    const int32_t w = m_frame.Width(), h = m_frame.Height();
    const int32_t strips = (w + m_foldWidth - 1) / m_foldWidth;
    m_playForm->SetClientSize(m_foldWidth, h * strips);
    for (int32_t i = 0; i < strips; ++i) {
        OnFrame.Raise(m_frame);
        m_playForm->PaintFrame(m_frame, QRect(i * m_foldWidth, 0, m_foldWidth, h), 0, i * h);
        OnAfterPaint.Raise(m_frame);
    }
}

void TLEDView::RunRenderStep()
{
    switch (m_playMode) {
    case pmCompose:
        Compose();
        break;
    case pmQuickText:
        m_quickRegion->Render(m_frame);
        break;
    case pmDutyCycle:
        DutyStep();
        break;
    case pmExternal:
        m_externalRegion->Render(m_frame);
        break;
    case pmOverlay:
        OverlayStep();
        break;
    default:
        break;
    }
}

void TLEDView::ClaimCoveredRegions()
{
    const QRect bounds = m_frame.BoundsRect();
    for (size_t i = 0; i < m_regions.size(); ++i) {
        const TPlayWindow& region = *m_regions[i];
        if (!region.CoversRect())
            continue;
        const QRect area = region.Rect.ToQRect().intersected(bounds);
        if (area.isEmpty())
            continue;
        // Under a region drawn earlier the part is cleared as before: should this region stop
        // covering before its turn, clearing its part then would wipe what the earlier one drew.
        bool under = false;
        for (size_t j = 0; j < i && !under; ++j)
            under = m_regions[j]->Rect.ToQRect().intersects(area);
        if (!under)
            m_claims.push_back({&region, region.RenderingPlayer(), area});
    }
}

void TLEDView::ClearUnclaimed()
{
    if (m_claims.empty()) {
        m_frame.Clear(clBlack32);
        return;
    }
    // Bands of rows between claim edges share one set of covered spans.
    m_claimEdges.clear();
    m_claimEdges.push_back(0);
    m_claimEdges.push_back(m_frame.Height());
    for (const TCoverClaim& c : m_claims) {
        m_claimEdges.push_back(c.Area.top());
        m_claimEdges.push_back(c.Area.bottom() + 1);
    }
    std::sort(m_claimEdges.begin(), m_claimEdges.end());
    m_claimEdges.erase(std::unique(m_claimEdges.begin(), m_claimEdges.end()), m_claimEdges.end());
    const int width = m_frame.Width();
    for (size_t b = 0; b + 1 < m_claimEdges.size(); ++b) {
        const int top = m_claimEdges[b], bottom = m_claimEdges[b + 1];
        m_claimSpans.clear();
        for (const TCoverClaim& c : m_claims)
            if (c.Area.top() <= top && top <= c.Area.bottom())
                m_claimSpans.emplace_back(c.Area.left(), c.Area.right() + 1);
        std::sort(m_claimSpans.begin(), m_claimSpans.end());
        int x = 0;
        for (const auto& [left, right] : m_claimSpans) {
            if (left > x)
                m_frame.FillRect(x, top, left, bottom, clBlack32);
            x = std::max(x, right);
        }
        if (x < width)
            m_frame.FillRect(x, top, width, bottom, clBlack32);
    }
}

void TLEDView::KeepClaim(const TPlayWindow& region)
{
    const auto it = std::find_if(m_claims.begin(), m_claims.end(),
                                 [&region](const TCoverClaim& c) { return c.Region == &region; });
    if (it == m_claims.end())
        return;
    // Something earlier in the tick changed the region: its part gets the black it skipped.
    if (region.RenderingPlayer() != it->Player || !region.CoversRect() ||
        region.Rect.ToQRect().intersected(m_frame.BoundsRect()) != it->Area)
        m_frame.FillRect(it->Area.left(), it->Area.top(), it->Area.right() + 1, it->Area.bottom() + 1, clBlack32);
    m_claims.erase(it);
}

void TLEDView::Compose()
{
    // A copy, so that a region removed by a handler during its own turn lives to the end of the tick.
    const auto regions = m_regions;
    if (regions.empty())
        return;
    if (!MirrorWindows) {
        for (const auto& region : regions) {
            KeepClaim(*region);
            region->Render(m_frame);
        }
        return;
    }
    regions[0]->Render(m_frame);
    const TRect src = regions[0]->Rect;
    if (src.Width() <= 0 || src.Height() <= 0 || regions.size() < 2)
        return;
    // Region 0's picture is copied out first: a target may overlap it.
    m_mirrorSource.SetSize(src.Width(), src.Height());
    m_mirrorSource.Draw(0, 0, src.ToQRect(), m_frame);
    const TRect whole{0, 0, src.Width(), src.Height()};
    for (size_t i = 1; i < regions.size(); ++i)
        StretchNearest(m_frame, regions[i]->Rect, m_mirrorSource, whole);
}

// Duty cycle --------------------------------------------------------------------------------------

void TLEDView::DutyStep()
{
    // Deadlines on a monotonic clock: a phase that ends after midnight ends when it should.
    const int64_t now = NowMs();
    if (!m_dutyArmed || now - m_dutyNextSwitch >= 1) {
        m_dutyContent = !m_dutyContent;
        m_dutyNextSwitch = now + static_cast<int64_t>(m_dutyContent ? DutyPlaySeconds : DutyBlankSeconds) * 1000;
        m_dutyArmed = true;
        return;
    }
    if (!m_dutyContent)
        return;
    if (m_messageActive)
        m_quickRegion->Render(m_frame);
    else
        Compose();
}

void TLEDView::StartDutyCycle()
{
    m_dutyContent = true;
    m_dutyNextSwitch = NowMs() + static_cast<int64_t>(DutyPlaySeconds) * 1000;
    m_dutyArmed = true;
    SetPlayMode(pmDutyCycle);
}

void TLEDView::SetPlayMode(uint8_t mode)
{
    if (mode == m_playMode)
        return;
    m_playMode = mode;
    if (mode == pmCompose)
        m_messageActive = false;
    else if (mode == pmOverlay)
        ArmOverlayTiming();
}

// Playback operations -----------------------------------------------------------------------------

void TLEDView::BuildRegions(ILEDItem& item)
{
    ILEDDrawListPtr windows = item.GetWindows();
    const int32_t n = windows ? windows->GetCount() : 0;
    while (static_cast<int32_t>(m_regions.size()) > n)
        m_regions.pop_back();
    while (static_cast<int32_t>(m_regions.size()) < n)
        m_regions.push_back(std::make_shared<TPlayWindow>(m_playerFactory));
    m_finishedCount = 0;
    m_finished.assign(static_cast<size_t>(n), false);
    const float crop[4] = {Rec.CropLeft, Rec.CropTop, Rec.CropRight, Rec.CropBottom};
    for (int32_t i = 0; i < n; ++i) {
        ILEDDrawPtr window = windows->Get(i);
        auto& region = *m_regions[static_cast<size_t>(i)];
        if (auto rec = Supports<ILEDWindowRec>(window))
            region.Rect = rec->GetWindowRec().Rect;
        region.OnFinished = [this](TPlayWindow* sender) { RegionFinished(sender); };
        region.OnContentChange = [this](const ILEDDrawPtr& content) {
            if (OnContentChange)
                OnContentChange(content);
        };
        region.SetStretch(VideoStretch);
        region.ResetState();
        // Marks the first item of the playlist left from the previous program, like any change.
        region.SelectIndex(0);
        region.SetCrop(crop);
        region.SetOwner(this);
        region.LoadPlaylist(window);
    }
}

void TLEDView::StartItem(const ILEDDrawPtr& item, IPlayForm* playForm, bool stay, int32_t startFrame)
{
    try {
        auto program = Supports<ILEDItem>(item);
        if (!program)
            throw std::invalid_argument("not a program");
        BuildRegions(*program);
        for (const auto& region : m_regions)
            region->SetPlayForm(playForm);
        m_playForm = playForm;
        if (startFrame >= 0)
            for (const auto& region : m_regions)
                if (region->Count() > 0)
                    region->SelectIndex(startFrame % region->Count());
        for (const auto& region : m_regions) {
            region->Stay = stay;
            region->SetRunning(true);
        }
        if (playForm)
            StartFrameTimer(playForm);
        m_reported = false;
        m_lastReportTick = 0;
        m_contentToReport.reset();
        if (DutyCycle)
            SetPlayMode(pmDutyCycle);
        else if (!m_messageActive)
            SetPlayMode(pmCompose);
    } catch (...) {
        XwLogger().SendCaught(QStringLiteral("StartItem: program not started"));
        SetFrameTimerEnabled(false);
    }
}

void TLEDView::PlayItem(const ILEDDrawPtr& item, IPlayForm* playForm)
{
    auto program = Supports<ILEDItem>(item);
    const bool stay = program && program->GetItemRec().SinglePlay;
    StartItem(item, playForm, stay, -1);
}

void TLEDView::PlayNode(const ILEDDrawPtr& node, IPlayForm* playForm)
{
    if (node && node->GetLevel() == 2)
        PlayItem(node, playForm);
}

void TLEDView::ReloadItem(const ILEDDrawPtr& item)
{
    auto program = Supports<ILEDItem>(item);
    if (!program)
        return;
    ILEDDrawListPtr windows = program->GetWindows();
    const int32_t n = windows ? windows->GetCount() : 0;
    for (int32_t i = 0; i < static_cast<int32_t>(m_regions.size()) && i < n; ++i) {
        ILEDDrawPtr window = windows->Get(i);
        auto& region = *m_regions[static_cast<size_t>(i)];
        if (auto rec = Supports<ILEDWindowRec>(window))
            region.Rect = rec->GetWindowRec().Rect;
        region.OnFinished = [this](TPlayWindow* sender) { RegionFinished(sender); };
        region.ResetState();
        region.LoadPlaylist(window);
    }
    const auto regions = m_regions;
    for (const auto& region : regions)
        region->SetRunning(false);
    for (const auto& region : regions)
        region->StartCurrent();
    for (const auto& region : regions)
        region->SetRunning(true);
}

void TLEDView::StopPlay()
{
    SetFrameTimerEnabled(false);
    StopSound();
    // One failing region must not keep the others running.
    const auto regions = m_regions;
    for (const auto& region : regions) {
        try {
            region->SetRunning(false);
            region->SetPlayForm(nullptr);
        } catch (...) {
            XwLogger().SendCaught(QStringLiteral("StopPlay: region left running"));
        }
    }
}

void TLEDView::SetPaused(bool value)
{
    const auto regions = m_regions;
    for (const auto& region : regions)
        region->SetPaused(value);
    SetFrameTimerEnabled(!value);
}

void TLEDView::RestartPlayers()
{
    const auto regions = m_regions;
    for (const auto& region : regions)
        region->RestartPlayer();
}

void TLEDView::ActivatePlayer(bool value)
{
    SetFrameTimerEnabled(value);
    if (!value)
        StopSound();
    if (value && DutyCycle)
        StartDutyCycle();
}

bool TLEDView::GetCurrentItemLoop()
{
    TLEDItem* program = GetItem(m_itemIndex);
    return program && program->GetItemRec().SinglePlay;
}
