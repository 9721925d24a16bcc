/*
 * Keeps a region's playlist position and its players in step. Loading a playlist only fills the
 * list and picks an index; SelectPlayer then makes the player for the item's kind on first need,
 * keeps it for later items of that kind and starts it. Advance ties the steps together: finish the
 * old player, move the index, start the new item. The current player is a plain pointer into the
 * owned player slots, and while it is null, rendering falls back to the decoder player.
 */
#include "PlayWindow.h"

#include "LEDDisplay.h"
#include "Numbers.h"

uint8_t ContentKind(const ILEDDrawPtr& item)
{
    auto kind = Supports<IDisplayKind>(item);
    return kind ? kind->GetKind() : 0;
}

TPlayWindow::TPlayWindow(TRegionPlayerFactory factory) : m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = CreateRegionPlayer;
}

TPlayWindow::~TPlayWindow()
{
    // Players may still look at the region while they shut down, so they go before its fields.
    m_currentPlayer = nullptr;
    for (auto& player : m_players)
        player.reset();
    m_decoderPlayer.reset();
}

ILEDDrawPtr TPlayWindow::ItemAt(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_playlist[static_cast<size_t>(index)];
}

uint8_t TPlayWindow::KindOf(int32_t index) const { return ContentKind(ItemAt(index)); }

TRegionPlayer* TPlayWindow::PlayerOfKind(uint8_t kind) const
{
    // Slot 0 is never filled, so content without a kind gets null here just like a kind past the
    // array.
    return kind < m_players.size() ? m_players[kind].get() : nullptr;
}

// A window that is no ILEDWindow leaves the old list and index untouched. No player is started or
// stopped here.
void TPlayWindow::LoadPlaylist(const ILEDDrawPtr& window)
{
    auto win = Supports<ILEDWindow>(window);
    if (!win)
        return;
    m_playlist.clear();
    m_currentIndex = -1;
    auto contents = win->GetContents();
    const int32_t n = contents ? contents->GetCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        ILEDDrawPtr item = contents->Get(i);
        if (!item)
            continue;
        // The last marked item is the one the region starts with.
        if (item->GetSelected())
            m_currentIndex = Count();
        // Added only after the mark was read: until then Count() equals the index this item will
        // get, with null items already left out.
        m_playlist.push_back(std::move(item));
    }
    if (!m_playlist.empty() && m_currentIndex == -1)
        m_currentIndex = 0;
}

void TPlayWindow::ClearPlaylist(bool releaseQuickText)
{
    // The index and the current player stay as they were; ItemAt answers null for an index the
    // list no longer reaches.
    m_playlist.clear();
    if (releaseQuickText)
        m_quickTextItem.reset();
}

void TPlayWindow::ResetState()
{
    // Only the flags change and no player is told, so a following SetRunning(false) returns early.
    m_running = false;
    m_paused = false;
    const float full[4] = {0, 0, 1, 1};
    SetCrop(full);
}

void TPlayWindow::SetCrop(const float crop[4])
{
    for (int i = 0; i < 4; ++i)
        m_crop[i] = crop[i];
}

void TPlayWindow::SetStretch(bool value)
{
    m_videoStretch = value;
    constexpr uint8_t kVLCKind = 5;
    // The null test matters: with no current player and no video player, two null pointers would
    // compare equal.
    if (m_currentPlayer && m_currentPlayer == PlayerOfKind(kVLCKind))
        m_currentPlayer->SetStretch(value);
}

void TPlayWindow::SetPlayForm(IPlayForm* form)
{
    m_playForm = form;
    if (form && m_currentIndex >= 0)
        SelectPlayer(ItemAt(m_currentIndex));
}

// Null content keeps the current player, while content of a kind without a player leaves none
// current.
void TPlayWindow::SelectPlayer(const ILEDDrawPtr& content)
{
    if (!content)
        return;
    const uint8_t kind = ContentKind(content);
    m_currentPlayer = nullptr;
    if (kind >= 1 && kind <= 8) {
        if (!m_players[kind])
            m_players[kind] = m_factory(kind);
        m_currentPlayer = m_players[kind].get();
    }
    if (!m_currentPlayer)
        return;
    m_currentPlayer->Window = this;
    m_currentPlayer->Start(content);
}

void TPlayWindow::ReportContent()
{
    // Without a handler the owner is not told of the change either; without an owner the report
    // goes out at once.
    if (!OnContentChange)
        return;
    ILEDDrawPtr item = ItemAt(m_currentIndex);
    const bool now = m_owner ? m_owner->NoteContentChange(item) : true;
    if (now)
        OnContentChange(item);
}

void TPlayWindow::SelectIndex(int32_t index)
{
    if (index == m_currentIndex || index < 0)
        return;
    const bool wrapped = index >= Count();
    if (wrapped && m_playlist.empty())
        return;
    // Unmark before mark: in a list of one item, index 0 moves to 1 and wraps back to 0, so both
    // calls hit the same item and it must end up marked.
    if (auto old = ItemAt(m_currentIndex))
        old->SetSelected(false);
    m_currentIndex = wrapped ? 0 : index;
    if (auto item = ItemAt(m_currentIndex))
        item->SetSelected(true);
    ReportContent();
    if (wrapped && OnFinished)
        OnFinished(this);
}

void TPlayWindow::Advance()
{
    if (m_playlist.empty())
        return;
    if (m_currentPlayer)
        m_currentPlayer->Finish();
    SelectIndex(m_currentIndex + 1);
    // The callbacks run by SelectIndex can change the list or the index, so both are checked
    // again.
    if (m_currentIndex >= 0 && m_currentIndex < Count())
        SelectPlayer(ItemAt(m_currentIndex));
    else if (m_currentIndex == -1 && m_playlist.empty() && OnFinished)
        OnFinished(this);
}

void TPlayWindow::StartCurrent()
{
    if (m_currentIndex >= 0)
        SelectPlayer(ItemAt(m_currentIndex));
}

void TPlayWindow::StartContent(const ILEDDrawPtr& content)
{
    if (content)
        SelectPlayer(content);
}

void TPlayWindow::SetRunning(bool value)
{
    if (value == m_running)
        return;
    m_running = value;
    // Cleared directly rather than through SetPaused, which would tell the player to resume.
    if (!value)
        m_paused = false;
    if (m_currentIndex >= 0 && !m_playlist.empty() && m_currentPlayer)
        m_currentPlayer->SetRunning(KindOf(m_currentIndex), value, false);
    if (!value)
        ForgetShown();
}

void TPlayWindow::ForgetShown()
{
    // The region and its players serve the next program played. A picture kept here would lead
    // that program's first picture in, or stand in the work bitmap until something new is drawn:
    // the screen would send a picture of the program stopped after the restart. Players of
    // earlier items keep theirs as well, not only the current one.
    for (const auto& player : m_players)
        if (player)
            player->ForgetShown();
    // A region that never needed a work bitmap does not get one just to be cleared.
    if (m_workBitmap)
        m_workBitmap->Clear(clBlack32);
}

void TPlayWindow::SetPaused(bool value)
{
    if (value == m_paused)
        return;
    m_paused = value;
    if (m_currentIndex >= 0 && !m_playlist.empty() && m_currentPlayer)
        m_currentPlayer->SetRunning(KindOf(m_currentIndex), !value, true);
}

void TPlayWindow::Render(TBitmap32& bitmap)
{
    if (m_currentPlayer)
        m_currentPlayer->RenderFrame(bitmap);
    else if (m_decoderPlayer)
        m_decoderPlayer->RenderFrame(bitmap);
}

const TRegionPlayer* TPlayWindow::RenderingPlayer() const
{
    return m_currentPlayer ? m_currentPlayer : m_decoderPlayer.get();
}

bool TPlayWindow::CoversRect() const
{
    const TRegionPlayer* player = RenderingPlayer();
    return player && !Rect.ToQRect().isEmpty() && player->CoversWindow();
}

void TPlayWindow::SetDecoderPlayer(std::unique_ptr<TRegionPlayer> player)
{
    m_decoderPlayer = std::move(player);
    if (m_decoderPlayer)
        m_decoderPlayer->Window = this;
}

void TPlayWindow::SetFrameRate(int32_t fps)
{
    // Milliseconds per frame, rounded down: 25 gives 40, 30 gives 33, and rates above 1000 give 0.
    m_contentPeriod = fps > 0 ? 1000 / fps : TickPeriod;
    m_accumulator = 0;
}

void TPlayWindow::Pace()
{
    // A period of 0 counts one frame per tick and must be caught here, before the division below.
    if (m_contentPeriod <= 0) {
        ++FrameCounter;
    } else if (m_contentPeriod >= TickPeriod) {
        m_accumulator += TickPeriod;
        if (m_accumulator >= m_contentPeriod) {
            m_accumulator %= TickPeriod;
            ++FrameCounter;
        }
    } else {
        // Content faster than the tick: several content frames per tick.
        m_accumulator += TickPeriod;
        // The sum starts from 0 here, so each tick passes: a period of 20 adds 2 frames, one of 33
        // adds 1.
        if (m_accumulator >= m_contentPeriod) {
            m_accumulator = 0;
            FrameCounter += TickPeriod / m_contentPeriod;
        }
    }
}

TRect TPlayWindow::CropRect(const TRect& area) const
{
    const double w = area.Width();
    const double h = area.Height();
    auto r = [](double v) { return static_cast<int32_t>(glimora::DelphiRound(v)); };
    // All four edges are offsets from the area's top left corner: an area of 0, 0, 200, 100 with
    // crop 0.25, 0, 0.75, 1 gives 50, 0, 150, 100.
    return {area.Left + r(w * m_crop[0]), area.Top + r(h * m_crop[1]), area.Left + r(w * m_crop[2]),
            area.Top + r(h * m_crop[3])};
}

TBitmap32& TPlayWindow::WorkBitmap()
{
    if (!m_workBitmap)
        m_workBitmap = std::make_unique<TBitmap32>();
    return *m_workBitmap;
}

void TPlayWindow::StartQuickText(const QString& text, TColor32 color, IPlayForm* playForm, int32_t width,
                                 int32_t height, int32_t fontSize)
{
    Rect = {0, 0, width, height};
    ClearPlaylist(true);
    auto item = std::make_shared<TLEDFont>();
    item->DisplayRect = Rect;
    item->FontSize = fontSize;
    item->Color = color;
    item->FontName = QStringLiteral("黑体");
    item->Text = text;
    // Held beside the playlist, so the item outlives a ClearPlaylist(false).
    m_quickTextItem = item;
    m_playlist.push_back(item);
    // A fresh region has no current item yet; without one the play form would start no player.
    if (m_currentIndex < 0 || m_currentIndex >= Count())
        m_currentIndex = 0;
    // Needs the list, Rect and a valid index in place, as it starts the player at once; a null
    // form is only stored and starts nothing.
    SetPlayForm(playForm);
    QuickText = true;
}
