/*
 * Drives a play region through its public calls and checks the current index, the callbacks and
 * the log of fake players. The fixture's shop gives the region a factory for those players, and
 * their log entries begin with the item's kind number, so a test can compare the exact order of
 * calls. Loading a playlist picks the current item, while setting a play form starts its player;
 * several tests clear the log after that step so that later entries stand alone. The pacing and
 * crop tests use plain regions and compare numbers.
 */
#include <gtest/gtest.h>

#include "PlayerFakes.h"

using fakes::NewItem;
using fakes::NewWindow;
using Log = std::vector<std::string>;

namespace {

struct PlayRegionFixture : ::testing::Test {
    // Must stay declared before region: region's initializer calls shop.Factory(), and members are
    // destroyed in reverse order, so the shop also outlives the region.
    fakes::PlayerShop shop;
    TPlayWindow region{shop.Factory()};
    fakes::PlayForm form{200, 200};
    std::vector<QString> reports;
    int finished = 0;

    void SetUp() override
    {
        region.OnContentChange = [this](const ILEDDrawPtr& item) { reports.push_back(fakes::NameOf(item)); };
        region.OnFinished = [this](TPlayWindow*) { ++finished; };
    }
    // Three picture items a, b, c; marked names the one whose flag is set.
    std::vector<ILEDDrawPtr> ThreeItems(const QString& marked = {})
    {
        // With the default empty argument no name matches, so no item is marked.
        return {NewItem(3, "a", marked == "a"), NewItem(3, "b", marked == "b"), NewItem(3, "c", marked == "c")};
    }
};

}  // namespace

TEST_F(PlayRegionFixture, PlaylistStartsAtTheLastMarkedItem)
{
    struct Case { std::vector<bool> marks; int32_t start; };
    // The last mark wins, so marks on items 0 and 2 start at 2. No mark starts at 0, and an empty
    // list gives -1. That empty case must come last, because the check after the loop needs the
    // region to hold no items.
    for (const auto& c : {Case{{false, true, false}, 1}, {{false, false, false}, 0}, {{true, false, true}, 2},
                          {{}, -1}}) {
        std::vector<ILEDDrawPtr> items;
        for (size_t i = 0; i < c.marks.size(); ++i)
            items.push_back(NewItem(3, QString::number(i), c.marks[i]));
        region.LoadPlaylist(NewWindow(items));
        EXPECT_EQ(region.CurrentIndex(), c.start);
        EXPECT_EQ(region.Count(), static_cast<int32_t>(items.size()));
    }
    // An empty window starts no player.
    region.SetPlayForm(&form);
    EXPECT_EQ(region.CurrentPlayer(), nullptr);
    EXPECT_TRUE(shop.log.empty());
}

TEST_F(PlayRegionFixture, PlayFormStartsTheCurrentItemsPlayer)
{
    auto items = ThreeItems("b");
    region.LoadPlaylist(NewWindow(items));
    region.SetPlayForm(&form);
    EXPECT_EQ(shop.log, (Log{"3:Start b"}));
    EXPECT_EQ(region.CurrentPlayer()->Window, &region);
    // Dropping the form adds no log entry: the player gets no Finish here, unlike when the region
    // advances to another item.
    region.SetPlayForm(nullptr);
    EXPECT_EQ(shop.log.size(), 1u);
    region.RestartPlayer();  // no form kept: nothing starts
    EXPECT_EQ(shop.log.size(), 1u);
}

TEST_F(PlayRegionFixture, SelectingBeyondTheEndWrapsOnce)
{
    auto items = ThreeItems();
    region.LoadPlaylist(NewWindow(items));
    region.SelectIndex(1);
    EXPECT_EQ(reports, (std::vector<QString>{"b"}));
    EXPECT_FALSE(items[0]->GetSelected());
    EXPECT_TRUE(items[1]->GetSelected());
    region.SelectIndex(1);  // unchanged: no report
    EXPECT_EQ(reports.size(), 1u);

    // Index 3 is one past the last of three items, so it wraps to 0 and OnFinished fires once. The
    // selected flag moves along: it is cleared on the item left and set on the item entered.
    region.SelectIndex(3);
    EXPECT_EQ(region.CurrentIndex(), 0);
    EXPECT_EQ(reports, (std::vector<QString>{"b", "a"}));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(items[0]->GetSelected());
    EXPECT_FALSE(items[1]->GetSelected());
}

TEST_F(PlayRegionFixture, AdvanceOnTheLastItemRestartsTheFirst)
{
    auto items = ThreeItems("c");
    region.LoadPlaylist(NewWindow(items));
    region.SetPlayForm(&form);
    shop.log.clear();
    region.Advance();
    EXPECT_EQ(region.CurrentIndex(), 0);
    EXPECT_EQ(reports, (std::vector<QString>{"a"}));
    EXPECT_EQ(finished, 1);
    // Both items are of kind 3 and so share a player, yet it is still finished before it starts
    // the next item.
    EXPECT_EQ(shop.log, (Log{"3:Finish", "3:Start a"}));

    // A single item reports the end of every pass and starts again.
    region.LoadPlaylist(NewWindow({NewItem(4, "only")}));
    region.SetPlayForm(&form);
    shop.log.clear();
    finished = 0;
    region.Advance();
    region.Advance();
    EXPECT_EQ(finished, 2);  // index 0 -> 1 is beyond one item: every pass wraps
    EXPECT_EQ(shop.log, (Log{"4:Finish", "4:Start only", "4:Finish", "4:Start only"}));
}

TEST_F(PlayRegionFixture, PlayersAreMadeOncePerKindAndKindsWithoutPlayerDrawNothing)
{
    region.LoadPlaylist(NewWindow({NewItem(3, "p1"), NewItem(0, "none"), NewItem(3, "p2"), NewItem(9, "odd")}));
    region.SetPlayForm(&form);
    auto* picture = region.CurrentPlayer();
    ASSERT_NE(picture, nullptr);

    TBitmap32 frame(200, 200);
    region.Advance();  // kind 0 has no player
    EXPECT_EQ(region.CurrentPlayer(), nullptr);
    frame.Clear(clBlack32);
    region.Render(frame);
    EXPECT_EQ(frame.Pixel(10, 10), clBlack32);

    region.Advance();
    // The same pointer as for p1 shows that the player of kind 3 was kept while the item of kind 0
    // was current, and is used again for p2.
    EXPECT_EQ(region.CurrentPlayer(), picture);
    region.Advance();  // kind 9
    EXPECT_EQ(region.CurrentPlayer(), nullptr);
    EXPECT_EQ(shop.made.size(), 1u);

    // A kind whose player is not there yet draws nothing too.
    TPlayWindow bare{[](uint8_t) { return std::unique_ptr<TRegionPlayer>(); }};
    bare.LoadPlaylist(NewWindow({NewItem(5, "video")}));
    bare.SetPlayForm(&form);
    EXPECT_EQ(bare.CurrentPlayer(), nullptr);
    bare.Render(frame);
    EXPECT_EQ(frame.Pixel(10, 10), clBlack32);
}

TEST_F(PlayRegionFixture, RunningAndPausingReachThePlayer)
{
    region.LoadPlaylist(NewWindow({NewItem(7, "text")}));
    region.SetPlayForm(&form);
    shop.log.clear();
    region.SetRunning(true);
    region.SetRunning(true);
    region.SetPaused(true);
    region.SetPaused(true);
    region.SetPaused(false);
    region.SetPaused(true);
    region.SetRunning(false);  // also clears paused
    EXPECT_FALSE(region.Paused());
    // Seven calls leave five entries, since repeating a state the region already has is not passed
    // on. Pausing and resuming carry "keep"; the stop does not, and it reaches the player even
    // though the pause had already switched it off.
    EXPECT_EQ(shop.log, (Log{"7:SetRunning 7 on", "7:SetRunning 7 off keep", "7:SetRunning 7 on keep",
                             "7:SetRunning 7 off keep", "7:SetRunning 7 off"}));
}

TEST_F(PlayRegionFixture, StretchReachesOnlyTheVideoPlayer)
{
    region.LoadPlaylist(NewWindow({NewItem(3, "pic"), NewItem(5, "video")}));
    region.SetPlayForm(&form);
    region.SetStretch(true);
    region.Advance();
    region.SetStretch(false);
    // Stretch set to true while the picture is current leaves no entry, and the video's start adds
    // none either. Only the change made while the video is current is logged.
    EXPECT_EQ(shop.log, (Log{"3:Start pic", "3:Finish", "5:Start video", "5:Stretch off"}));
    EXPECT_FALSE(region.VideoStretch());
}

TEST_F(PlayRegionFixture, OwnerDecidesWhetherAChangeIsReportedAtOnce)
{
    struct Owner : IPlayRegionOwner {
        bool allow = false;
        std::vector<QString> noted;
        bool NoteContentChange(const ILEDDrawPtr& item) override
        {
            noted.push_back(fakes::NameOf(item));
            // The answer decides whether OnContentChange fires: b is noted but held back, while c
            // is noted and reported.
            return allow;
        }
    } owner;
    region.SetOwner(&owner);
    region.LoadPlaylist(NewWindow(ThreeItems()));
    region.SelectIndex(1);
    owner.allow = true;
    region.SelectIndex(2);
    EXPECT_EQ(owner.noted, (std::vector<QString>{"b", "c"}));
    EXPECT_EQ(reports, (std::vector<QString>{"c"}));
}

TEST(PlayRegionPacing, FrameCounterFollowsTheItemsFrameRate)
{
    // Frame counter after each of six ticks.
    struct Case { int32_t fps; std::vector<int32_t> counters; };
    // The counts fit a tick of 40 ms whose leftover time is dropped at a step. At 10 fps a frame
    // lasts 100 ms, so ticks 3 and 6 step; carrying the spare 20 ms over would step at tick 5. At
    // 50 fps one tick holds two frames. Rates of 0, -5 and 2000 count one frame per tick.
    for (const auto& c : {Case{0, {1, 2, 3, 4, 5, 6}}, {10, {0, 0, 1, 1, 1, 2}}, {25, {1, 2, 3, 4, 5, 6}},
                          {30, {1, 2, 3, 4, 5, 6}}, {50, {2, 4, 6, 8, 10, 12}}, {20, {0, 1, 1, 2, 2, 3}},
                          {-5, {1, 2, 3, 4, 5, 6}}, {2000, {1, 2, 3, 4, 5, 6}}}) {
        TPlayWindow region;
        region.SetFrameRate(c.fps);
        std::vector<int32_t> seen;
        for (int i = 0; i < 6; ++i) {
            region.Pace();
            seen.push_back(region.FrameCounter);
        }
        EXPECT_EQ(seen, c.counters) << "fps " << c.fps;
    }
}

TEST(PlayRegionPacing, SetFrameRateRestartsTheAccumulator)
{
    TPlayWindow region;
    region.SetFrameRate(10);
    region.Pace();
    region.Pace();
    // Setting the same rate again still discards the two ticks gathered so far. Without that the
    // next Pace would be the third tick and would step; instead three fresh ticks are needed.
    region.SetFrameRate(10);
    region.Pace();
    region.Pace();
    EXPECT_EQ(region.FrameCounter, 0);
    region.Pace();
    EXPECT_EQ(region.FrameCounter, 1);
    region.SetFrameRate(0);
    EXPECT_EQ(region.ContentPeriod(), 40);
}

TEST(PlayRegionCrop, CropRectRoundsHalvesToEven)
{
    struct Case { TRect area; float crop[4]; TRect expected; };
    // The crop holds left, top, right and bottom as fractions of the area. In the first case the
    // width is 100, so the left edge is 10 + 25 = 35 and the right edge 10 + 75 = 85.
    const Case cases[] = {
        {{10, 20, 110, 70}, {0.25f, 0, 0.75f, 1}, {35, 20, 85, 70}},
        {{0, 0, 10, 10}, {0.25f, 0.25f, 0.75f, 0.75f}, {2, 2, 8, 8}},      // 2.5 -> 2, 7.5 -> 8
        {{0, 0, 6, 2}, {0.25f, 0.25f, 0.75f, 0.75f}, {2, 0, 4, 2}},        // 1.5 -> 2, 4.5 -> 4, 0.5 -> 0
        {{5, 5, 5, 5}, {0, 0, 1, 1}, {5, 5, 5, 5}},
        {{-10, -10, 30, 10}, {0, 0, 1, 1}, {-10, -10, 30, 10}},
    };
    for (const auto& c : cases) {
        TPlayWindow region;
        region.SetCrop(c.crop);
        EXPECT_EQ(region.CropRect(c.area), c.expected) << c.area.Left << "," << c.area.Right;
    }
    TPlayWindow region;
    const float half[4] = {0.5f, 0.5f, 1, 1};
    region.SetCrop(half);
    // ResetState also puts the crop back to the whole area.
    region.ResetState();
    EXPECT_EQ(region.CropRect({0, 0, 100, 100}), (TRect{0, 0, 100, 100}));
}

TEST_F(PlayRegionFixture, PlaylistKeepsItsItemsAliveAfterTheWindowDropsThem)
{
    auto window = NewWindow(ThreeItems());
    region.LoadPlaylist(window);
    // A weak pointer watches the item without keeping it alive, so it shows whether the region
    // itself holds a share after the window is gone, and gives it up in ClearPlaylist.
    std::weak_ptr<ILEDDraw> first = region.ItemAt(0);
    window.reset();
    ASSERT_FALSE(first.expired());
    region.SelectIndex(2);
    region.SelectIndex(3);  // marks the first item again: it must still be there
    EXPECT_EQ(fakes::NameOf(region.CurrentItem()), "a");
    region.ClearPlaylist(true);
    EXPECT_TRUE(first.expired());
}
