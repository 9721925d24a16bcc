#pragma once
// A play region: the part of the screen's frame that one window of the current program fills. It
// holds the window's playlist, keeps one region player per content kind and runs the player of the
// current item, paces the player's frame counter against the 40 ms tick, moves on when an item has
// finished, and reports item changes and playlist wraps to the screen.
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Bitmap32.h"
#include "LEDControlIntf.h"
#include "StreamUtils.h"

class IPlayForm;
class TPlayWindow;

// Base of the players of the content kinds. The region sets Window before every Start.
class TRegionPlayer {
public:
    TRegionPlayer() = default;
    TRegionPlayer(const TRegionPlayer&) = delete;
    TRegionPlayer& operator=(const TRegionPlayer&) = delete;
    virtual ~TRegionPlayer() = default;

    virtual void RenderFrame(TBitmap32& bitmap) { (void)bitmap; }
    virtual void Start(const ILEDDrawPtr& content) { (void)content; }
    virtual bool IsFinished() { return false; }
    // Start/stop (keepPosition false) and pause/resume (keepPosition true).
    virtual void SetRunning(uint8_t kind, bool running, bool keepPosition)
    {
        (void)kind, (void)running, (void)keepPosition;
    }
    virtual void Finish() {}
    // Only the video player draws stretched or not; it takes a new value at once.
    virtual void SetStretch(bool value) { (void)value; }
    // True when the next RenderFrame will write every pixel of the window's rectangle opaquely, so
    // the screen need not clear that part of the frame first.
    virtual bool CoversWindow() const { return false; }
    // The region stopped: what the player keeps of the pictures it showed goes, so that nothing
    // shown before the stop is drawn again after it. Nothing to do for the players that draw
    // every frame afresh from their item.
    virtual void ForgetShown() {}

    TPlayWindow* Window = nullptr;
};

using TRegionPlayerFactory = std::function<std::unique_ptr<TRegionPlayer>(uint8_t kind)>;

// The player of a content kind (1..8); null for a kind that has none.
std::unique_ptr<TRegionPlayer> CreateRegionPlayer(uint8_t kind);

// The screen side of a region's content report.
class IPlayRegionOwner {
public:
    virtual ~IPlayRegionOwner() = default;
    // Keeps item as the latest change for the delayed report and answers whether the region may
    // report it at once.
    virtual bool NoteContentChange(const ILEDDrawPtr& item) = 0;
};

class TPlayWindow {
public:
    using TFinishedEvent = std::function<void(TPlayWindow* sender)>;
    using TContentEvent = std::function<void(const ILEDDrawPtr& content)>;

    static constexpr int32_t TickPeriod = 40;

    // factory: how players are made; empty uses CreateRegionPlayer.
    explicit TPlayWindow(TRegionPlayerFactory factory = {});
    TPlayWindow(const TPlayWindow&) = delete;
    TPlayWindow& operator=(const TPlayWindow&) = delete;
    ~TPlayWindow();

    // Used by the screen.
    void LoadPlaylist(const ILEDDrawPtr& window);
    void ClearPlaylist(bool releaseQuickText);
    void ResetState();
    void SetCrop(const float crop[4]);
    void SetStretch(bool value);
    void SetPlayForm(IPlayForm* form);
    void RestartPlayer() { SetPlayForm(m_playForm); }
    void SelectIndex(int32_t index);
    void Advance();
    void StartCurrent();
    void StartContent(const ILEDDrawPtr& content);
    // Stopping (false) also lets every player forget what it showed (ForgetShown).
    void SetRunning(bool value);
    void SetPaused(bool value);
    void Render(TBitmap32& bitmap);
    // The player that the next Render calls, and whether it will cover Rect (see CoversWindow).
    const TRegionPlayer* RenderingPlayer() const;
    bool CoversRect() const;
    int32_t Count() const { return static_cast<int32_t>(m_playlist.size()); }

    // Used by the players.
    void SetFrameRate(int32_t fps);
    void Pace();
    TRect CropRect(const TRect& area) const;
    TBitmap32& WorkBitmap();
    bool HasWorkBitmap() const { return m_workBitmap != nullptr; }
    const TBitmap32* ExistingWorkBitmap() const { return m_workBitmap.get(); }

    IPlayForm* PlayForm() const { return m_playForm; }
    bool Running() const { return m_running; }
    bool Paused() const { return m_paused; }
    int32_t CurrentIndex() const { return m_currentIndex; }
    ILEDDrawPtr CurrentItem() const { return ItemAt(m_currentIndex); }
    ILEDDrawPtr ItemAt(int32_t index) const;
    TRegionPlayer* CurrentPlayer() const { return m_currentPlayer; }
    TRegionPlayer* PlayerOfKind(uint8_t kind) const;
    bool VideoStretch() const { return m_videoStretch; }
    int32_t ContentPeriod() const { return m_contentPeriod; }
    const float* Crop() const { return m_crop; }
    void SetOwner(IPlayRegionOwner* owner) { m_owner = owner; }
    IPlayRegionOwner* Owner() const { return m_owner; }
    // The player of the screen's external-file mode; it draws when no item player is current.
    void SetDecoderPlayer(std::unique_ptr<TRegionPlayer> player);
    TRegionPlayer* DecoderPlayer() const { return m_decoderPlayer.get(); }
    // The external-file mode: a fresh decoder player over (0, 0, width, height) for a file name,
    // or the running one stopped for an empty name.
    void StartExternal(const QString& fileName, int32_t width, int32_t height);
    // A changed file name opens that file; the step is the frames advanced per tick.
    void ExternalUpdate(const QString& fileName, int32_t step);
    void SetLevels(const std::vector<int32_t>& values);
    void SetTrigger(const QString& triggerFile, int32_t threshold);
    // The screen's quick text: one scrolling-character item in "黑体" over (0, 0, width, height),
    // the only item of the playlist, started on playForm.
    void StartQuickText(const QString& text, TColor32 color, IPlayForm* playForm, int32_t width, int32_t height,
                        int32_t fontSize);
    ILEDDrawPtr QuickTextItem() const { return m_quickTextItem; }

    TRect Rect;
    int32_t ItemLength = 0;     // content frames of the current item, set by its player at Start
    int32_t FrameCounter = 0;   // advanced by Pace
    int32_t LastDrawnFrame = 0;
    bool Stay = false;          // the program stays: players loop their item
    bool QuickText = false;
    TFinishedEvent OnFinished;
    TContentEvent OnContentChange;

private:
    void ForgetShown();
    void SelectPlayer(const ILEDDrawPtr& content);
    void ReportContent();
    uint8_t KindOf(int32_t index) const;

    TRegionPlayerFactory m_factory;
    // Counted references: an item deleted from its program while the region still lists it stays
    // alive until the region lets it go.
    std::vector<ILEDDrawPtr> m_playlist;
    IPlayForm* m_playForm = nullptr;
    bool m_running = false;
    bool m_paused = false;
    int32_t m_currentIndex = -1;
    std::unique_ptr<TBitmap32> m_workBitmap;
    bool m_videoStretch = false;
    ILEDDrawPtr m_quickTextItem;
    float m_crop[4] = {0, 0, 1, 1};
    int32_t m_accumulator = 0;
    int32_t m_contentPeriod = TickPeriod;
    std::array<std::unique_ptr<TRegionPlayer>, 9> m_players;
    TRegionPlayer* m_currentPlayer = nullptr;
    std::unique_ptr<TRegionPlayer> m_decoderPlayer;
    IPlayRegionOwner* m_owner = nullptr;
};

// The kind byte of a content item (IDisplayKind); 0 for anything else.
uint8_t ContentKind(const ILEDDrawPtr& item);
