#pragma once
// The screen: root node of the content tree, holding the programs, with its stored record.
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BassUtils.h"
#include "DScreenData.h"
#include "Effect.h"
#include "FrameHandlers.h"
#include "LEDControl.h"
#include "PlayWindow.h"
#include "ShellServices.h"

struct TLEDViewRec {
    QString Name = QStringLiteral("显示屏");
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    QString BackgroundFile;
    int32_t BackgroundFit = 0;
    uint32_t BackgroundColor = 0;
    int32_t Reserved1 = 0;
    uint8_t Reserved2 = 0;
    uint8_t Reserved3 = 0;
    uint8_t Reserved4 = 0;
    uint8_t Empty = 1;  // not stored
    uint8_t Selected = 0;
    float CropLeft = 0;
    float CropTop = 0;
    float CropRight = 1;
    float CropBottom = 1;
    bool operator==(const TLEDViewRec&) const = default;
};

// True when the 32-bit length at the stream's position announces a block that the remaining bytes
// hold whole. The position is left where it was.
bool NextBlockComplete(TStream& stream);

// One entry of the daily timing list: a scheduled program and its start time of day (to the second).
struct TTimingRec {
    double Time = 0;
    ILEDDrawPtr Item;
};

// Render modes of the screen's frame tick.
enum : uint8_t { pmCompose = 0, pmQuickText = 1, pmOverlay = 2, pmDutyCycle = 3, pmExternal = 4 };

class TLEDView : public TInterfacedObjectEx, public IStreamPersist, public ILEDDraw, public IPlayRegionOwner {
public:
    TLEDView();
    ~TLEDView() override;

    // The shell reads and writes the record as a whole.
    TLEDViewRec Rec;
    // No LED screen comes near this many pixels a side; the play bitmap and window are sized
    // from the screen, so a larger (or negative) size read from a file is damage.
    static constexpr int32_t MaxScreenSide = 16384;

    // Tree operations
    void AddItem(ILEDDrawPtr item);
    ILEDDrawPtr NewItem();
    void RemoveItem(const ILEDDrawPtr& item);
    void ClearItems();
    TLEDItem* GetItem(int32_t index);
    int32_t GetItemCount() { return m_items->GetCount(); }
    ILEDDrawListPtr GetItems() { return m_items; }
    void SetItemIndex(int32_t value);
    int32_t ItemIndex() const { return m_itemIndex; }
    int32_t ItemCounter() const { return m_itemCounter; }
    // The first program that is node, holds it as a window, or holds it in a window's contents.
    ILEDDrawPtr FindOwnerItem(const ILEDDrawPtr& node);
    int32_t IndexOfOwnerItem(const ILEDDrawPtr& node);

    // IStreamPersist: the screen's entry of the program file (the reader has taken the tag).
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;

    // ILEDDraw
    void GoToFrame(TBitmap32&, int32_t) override {}
    int32_t GetLength() override { return 0; }
    uint8_t GetLevel() override { return 1; }
    QString GetName() override { return Rec.Name; }
    void SetState(int32_t value) override;
    void SetActive(bool value) override;
    void SetMarked(bool) override {}
    bool GetSelected() override { return Rec.Selected != 0; }
    void SetSelected(bool value) override { Rec.Selected = value ? 1 : 0; }
    void RenumberNames() override;

    void WritePropertyBlock(TStream& stream);
    void ReadPropertyBlock(TStream& stream);

    // Every window of every program keeps its left and top and takes the new size.
    void SetScreenSize(int32_t width, int32_t height);
    // kind 0: path itself; 1 "AVI/", 2 "SWF/", 3 "BMP/" appended to path; other kinds leave folder.
    static void GetMediaFolder(const QString& path, uint8_t kind, QString& folder);
    // Points every libVLC video, Flash and picture item at its bare file name in the media folder
    // of its kind under programFolder (with a trailing separator).
    void RelocateMediaFiles(const QString& programFolder);
    // Every media file once, in tree order.
    std::vector<TFileInfo> GetMediaFiles();
    // Bare file names of the windows' first items that are libVLC videos.
    QStringList GetVideoFileNames();
    std::vector<int32_t> GetStepDurations();
    std::vector<int32_t> GetItemStepCounts();
    // Null without programs; else one entry per program scheduled by date or weekday.
    std::unique_ptr<std::vector<TTimingRec>> BuildTimingList();

    // Playback (main thread). The screen never frees the play form it is given.
    void StartItem(const ILEDDrawPtr& item, IPlayForm* playForm, bool stay, int32_t startFrame);
    void PlayItem(const ILEDDrawPtr& item, IPlayForm* playForm);
    void PlayNode(const ILEDDrawPtr& node, IPlayForm* playForm);
    void ReloadItem(const ILEDDrawPtr& item);
    void StopPlay();
    void SetPaused(bool value);
    void RestartPlayers();
    void SetPlayMode(uint8_t mode);
    uint8_t PlayMode() const { return m_playMode; }
    bool GetCurrentItemLoop();

    // Messages and overlays (main thread). The full-screen quick text on the spare region.
    void ShowText(const QString& text, TColor32 color, IPlayForm* playForm, int32_t fontSize);
    // A picture inside the decorative mask (with its sound), or the record's text in a scrolling
    // lane over the program; nothing when there is neither. The caller keeps the picture.
    void ShowOverlay(const TBitmap32* picture, const TTextDataRec& rec, int32_t fontSize, int32_t duration);
    // The external file on the spare region; a negative step ends it.
    void PlayExternal(const QString& fileName, IPlayForm* playForm, int32_t step);
    void SetLevels(const std::vector<int32_t>& values);
    void SetTrigger(const QString& triggerFile, int32_t threshold);
    // A quick text or a message overlay has ended; raised once per overlay.
    std::function<void(TLEDView* sender)> OnMessageEnd;
    bool MessageActive() const { return m_messageActive; }
    bool ExternalActive() const { return m_externalActive; }
    // The sub-folder of the program folder that holds the "mp3", "mask" and "back" folders.
    QString SoundFolder = QStringLiteral("weixin");
    int32_t EffectCycles = 100;
    // Replaces the overlay's sound player (tests record what it is asked).
    void SetSoundPlayer(std::unique_ptr<TBassPlayer> player) { m_sound = std::move(player); }
    TDScreenDataList& Lanes() { return m_lanes; }
    bool TextLanes() const { return m_textLanes; }
    int64_t OverlayEndMs() const { return m_overlayEnd; }
    int64_t LanesEndMs() const { return m_lanesEnd; }
    const std::vector<TRect>& OverlayRects() const { return m_overlayRects; }
    const TBitmap32* Mask() const { return m_mask.get(); }
    const TBitmap32* Background() const { return m_background.get(); }
    const QString& MaskFileName() const { return m_maskFile; }
    const QString& BackgroundFileName() const { return m_backgroundFile; }
    const TRect& MaskWindow() const { return m_maskWindow; }
    const TDScreenData* Caption() const { return m_caption.get(); }
    TBitmapEffect& PictureEffect() { return m_pictureEffect; }
    TBitmapEffect& MaskEffect() { return m_maskEffect; }
    TPlayWindow& QuickTextRegion() { return *m_quickRegion; }
    TPlayWindow& ExternalRegion() { return *m_externalRegion; }

    // The frame timer's and the report timer's handlers (tests call them directly).
    void FrameTick();
    void ReportTimerFired();

    // Set by the shell before PlayItem. A negative fold width counts as no folding.
    void SetFoldWidth(int32_t value) { m_foldWidth = std::max<int32_t>(0, value); }
    int32_t FoldWidth() const { return m_foldWidth; }
    bool VideoStretch = false;
    bool DutyCycle = false;
    int32_t DutyPlaySeconds = 20;
    int32_t DutyBlankSeconds = 20;
    bool MirrorWindows = false;

    // The frame bitmap before painting (handlers may change it) and after each painting.
    TFrameHandlerChain OnFrame;
    TFrameHandlerChain OnAfterPaint;
    // Every play region of the current program has finished its playlist once.
    std::function<void(TLEDView* sender)> OnItemEnd;
    // A play region moved to another content item.
    std::function<void(const ILEDDrawPtr& content)> OnContentChange;

    // The frame the tick composes; once a play window has taken a frame over, it holds the pixels
    // handed back, to be drawn over by the next tick.
    TBitmap32& FrameBitmap() { return m_frame; }
    IPlayForm* PlayForm() const { return m_playForm; }
    const std::vector<std::shared_ptr<TPlayWindow>>& PlayRegions() const { return m_regions; }
    bool FrameTimerActive() const { return m_frameTimer && m_frameTimer->isActive(); }
    bool ReportTimerActive() const { return m_reportTimer.isActive(); }
    bool DutyContentPhase() const { return m_dutyContent; }
    // The test dialog runs its own on/off alternation while the screen is not playing.
    void SetDutyContentPhase(bool value) { m_dutyContent = value; }
    // Milliseconds of a monotonic clock; tests pass their own.
    void SetTickSource(std::function<int64_t()> source);
    // How the play regions make their players; empty for the players of the content kinds.
    void SetPlayerFactory(TRegionPlayerFactory factory) { m_playerFactory = std::move(factory); }

    // IPlayRegionOwner
    bool NoteContentChange(const ILEDDrawPtr& item) override;

private:
    void InitPlayer();
    void ActivatePlayer(bool value);
    void BuildRegions(ILEDItem& item);
    void RegionFinished(TPlayWindow* region);
    void RunRenderStep();
    // The frame is cleared to black before each tick except where a region will draw every
    // pixel of its rectangle; a region that stops covering before its turn clears its own part.
    void ClaimCoveredRegions();
    void ClearUnclaimed();
    void KeepClaim(const TPlayWindow& region);
    void Compose();
    void DutyStep();
    void StartDutyCycle();
    void SetFrameTimerEnabled(bool value);
    void PaintFrame();
    int64_t NowMs() const;
    // Sizes the frame bitmap to the form and (re)starts the 40 ms frame timer.
    void StartFrameTimer(IPlayForm* playForm);
    // Overlays
    std::vector<TRect> RegionRects() const;
    void QuickTextEnded();
    void ArmOverlayTiming();
    void OverlayStep();
    void OverlayEnd();
    void PrepareMaskOverlay();
    void ComposePictureOverlay();
    bool AdvanceMaskEffect();
    void AdvancePictureEffect();
    void PlaySound(int32_t number);
    void StopSound();

    // Player state
    std::vector<std::shared_ptr<TPlayWindow>> m_regions;
    std::vector<bool> m_finished;
    int32_t m_finishedCount = 0;
    std::unique_ptr<QTimer> m_frameTimer;  // made by the first start with a play form
    IPlayForm* m_playForm = nullptr;
    TBitmap32 m_frame;
    bool m_dutyContent = false;
    bool m_dutyArmed = false;       // false until the first switch: the first duty tick switches
    int64_t m_dutyNextSwitch = 0;   // monotonic ms
    QTimer m_reportTimer;
    uint8_t m_playMode = pmCompose;
    bool m_messageActive = false;
    int32_t m_foldWidth = 0;
    int64_t m_lastReportTick = 0;
    bool m_reported = false;        // a report was made since the last start
    ILEDDrawPtr m_contentToReport;  // counted: survives the program being deleted
    std::shared_ptr<TPlayWindow> m_quickRegion;
    std::shared_ptr<TPlayWindow> m_externalRegion;
    std::function<int64_t()> m_tickSource;
    TRegionPlayerFactory m_playerFactory;
    TBitmap32 m_mirrorSource;
    struct TCoverClaim {
        const TPlayWindow* Region;
        const TRegionPlayer* Player;
        QRect Area;  // the region's rectangle within the frame
    };
    std::vector<TCoverClaim> m_claims;         // kept between ticks for its capacity
    std::vector<int> m_claimEdges;
    std::vector<std::pair<int, int>> m_claimSpans;

    // Messages and overlays
    bool m_externalActive = false;
    bool m_overlayEndPending = false;  // OnMessageEnd not yet raised for the current overlay
    int64_t m_overlayDurationMs = 0;
    int64_t m_overlayEnd = 0;          // monotonic ms
    int64_t m_lanesEnd = 0;            // monotonic ms
    std::vector<TRect> m_overlayRects;
    TBitmap32 m_overlayPicture;
    TTextDataRec m_textRec;
    bool m_textLanes = false;
    int32_t m_fontSize = 0;
    TDScreenDataList m_lanes;
    std::unique_ptr<TBitmap32> m_background;
    std::unique_ptr<TBitmap32> m_mask;
    QString m_maskFile;
    QString m_backgroundFile;
    std::unique_ptr<TBassPlayer> m_sound;  // made when a sound first plays
    TBitmapEffect m_pictureEffect;
    TBitmapEffect m_maskEffect;
    TRect m_maskWindow;
    TBitmap32 m_maskWork;
    TBitmap32 m_regionWork;
    int32_t m_effectCycleCount = 0;
    std::unique_ptr<TDScreenData> m_caption;

private:
    TLEDDrawType m_drawType;
    int32_t m_itemCounter = 1;
    int32_t m_itemIndex = 0;
    std::shared_ptr<TLEDDrawList> m_items;
};
