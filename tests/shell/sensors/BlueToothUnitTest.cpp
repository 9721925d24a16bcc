// The interactive floor: replies mark cells, cells fade out in colour or play a clip at their
// place, and the queries go out with the first sent frame and then every n-th.
#include <QDir>
#include <gtest/gtest.h>

#include "../content/VideoFixtures.h"
#include "BlueToothUnit.h"
#include "TestSupport.h"

namespace {

constexpr uint32_t kBase = 0xC0A80164;  // 192.168.1.100

// The reply of a controller: words at 7, 27, 47 and 67 (little-endian), address at 90
// (big-endian).
std::vector<uint8_t> Reply(uint32_t address, TBlueToothWords words, size_t size = 94, uint8_t marker = 54)
{
    std::vector<uint8_t> r(size, 0);
    if (size == 0)
        return r;
    r[0] = marker;
    const size_t at[4] = {7, 27, 47, 67};
    for (size_t g = 0; g < 4; ++g)
        if (at[g] + 1 < size) {
            r[at[g]] = static_cast<uint8_t>(words[g]);
            r[at[g] + 1] = static_cast<uint8_t>(words[g] >> 8);
        }
    if (size >= 94)
        for (int b = 0; b < 4; ++b)
            r[90 + static_cast<size_t>(b)] = static_cast<uint8_t>(address >> (24 - 8 * b));
    return r;
}

// The lit cells after one reply reached two controllers at kBase.
std::vector<int> LitAfter(const std::vector<uint8_t>& reply)
{
    TBlueTooth bt;
    bt.SetControllers(kBase, 2);
    if (const auto r = ParseBlueToothReply(reply))
        bt.SetTriggers(r->Address, r->Words);
    std::vector<int> lit;
    for (int c = 0; c < bt.CellCount(); ++c)
        if (bt.Level(c) == 255)
            lit.push_back(c);
    return lit;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> r;
    for (int i = first; i <= last; ++i)
        r.push_back(i);
    return r;
}

TEST(BlueToothReply, MarksTheCellsItsWordsName)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> reply;
        std::vector<int> lit;
    };
    const Case cases[] = {
        {"0x00F0 from the second", Reply(kBase + 1, {0x00F0, 0, 0, 0}), Range(40, 44)},
        {"0x000F", Reply(kBase + 1, {0x000F, 0, 0, 0}), Range(45, 49)},
        {"0x00FF", Reply(kBase + 1, {0x00FF, 0, 0, 0}), Range(40, 49)},
        {"0x00E0", Reply(kBase + 1, {0x00E0, 0, 0, 0}), {}},
        {"high byte unused", Reply(kBase + 1, {0xFF00, 0, 0, 0}), {}},
        {"group 3 of the first", Reply(kBase, {0, 0, 0, 0x00F0}), Range(30, 34)},
        {"below the base", Reply(kBase - 1, {0x00FF, 0x00FF, 0x00FF, 0x00FF}), {}},
        {"all words 0", Reply(kBase + 1, {0, 0, 0, 0}), {}},
        {"past the last controller", Reply(kBase + 2, {0x00FF, 0, 0, 0}), {}},
        {"far past the base", Reply(kBase + 0x08000000, {0x00FF, 0, 0, 0}), {}},
        {"highest address", Reply(0xFFFFFFFF, {0x00FF, 0, 0, 0}), {}},
        {"address 0", Reply(0, {0x00FF, 0, 0, 0}), {}},
        {"93 bytes", Reply(kBase, {0x00FF, 0, 0, 0}, 93), {}},
        {"wrong marker", Reply(kBase, {0x00FF, 0, 0, 0}, 94, 53), {}},
        {"longer is fine", Reply(kBase, {0x00FF, 0, 0, 0}, 773), Range(0, 9)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LitAfter(c.reply), c.lit) << c.what;
}

// The query's bytes are the Birch family's (tests/output/families/birch).
TEST(BlueToothReply, ControllerAddressesAsTextAndNumber)
{
    EXPECT_EQ(BlueToothAddress(" 192.168.1.100 "), kBase);
    EXPECT_EQ(BlueToothAddress("192.168.1"), 0u);
    EXPECT_EQ(BlueToothAddressText(kBase + 1), "192.168.1.101");
}

// Ports whose lamp i sits at (i, port index); a port list the effect reads.
struct Ports {
    explicit Ports(int count, int lamps, int firstColumn = 0)
    {
        for (int p = 0; p < count; ++p) {
            auto port = TCom::Create();
            for (int i = 0; i < lamps; ++i) {
                auto node = TLnfData::Create();
                node->Column = firstColumn + i;
                node->Row = p;
                port->Add(node);
            }
            List.push_back(port.get());
            Owned.push_back(std::move(port));
        }
    }
    std::vector<std::unique_ptr<TCom>> Owned;
    TComList List;
};

TEST(BlueToothColours, FadeFrom255InStepsOfEightHoldingEachLevelOneFrame)
{
    Ports ports(1, 45);
    TBlueTooth bt;
    bt.SetLevel(32);
    bt.SetCount(1);
    bt.SetControllers(kBase, 1);
    bt.SetPorts(&ports.List);
    bt.SetTriggers(kBase, {0x00F0, 0, 0, 0});
    ASSERT_EQ(bt.FadeStep(), 8);

    TBitmap32 frame(64, 2);
    std::vector<int> drawn;
    for (int f = 0; f < 70; ++f) {
        frame.Clear(0xFF000000);
        bt.Draw(frame);
        const TColor32 c = frame.Pixel(0, 0);
        if (c == 0xFF000000)
            break;
        drawn.push_back(RedComponent(c));
        // Every channel, alpha included, is scaled; every lamp of the lit cells carries it, and
        // only those.
        EXPECT_EQ(AlphaComponent(c), RedComponent(c));
        EXPECT_EQ(frame.Pixel(44, 0), c);
        EXPECT_EQ(frame.Pixel(45, 0), 0xFF000000u);
    }
    std::vector<int> expected;
    for (int level = 255; level > 0; level -= 8)
        expected.insert(expected.end(), {level * 255 / 256, level * 255 / 256});
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(drawn.size(), 64u);
    EXPECT_EQ(bt.Level(0), 0);

    // Only idle cells start again.
    bt.SetTriggers(kBase, {0x00F0, 0, 0, 0});
    bt.Draw(frame);
    bt.Draw(frame);
    bt.SetTriggers(kBase, {0x00F0, 0, 0, 0});
    EXPECT_EQ(bt.Level(0), 247);
    bt.Reset();
    EXPECT_EQ(bt.Level(0), 0);
}

TEST(BlueToothColours, SettingsAndFramesThatDoNotHoldTheLamps)
{
    TBlueTooth bt;
    bt.SetCount(-3);
    EXPECT_EQ(bt.HoldFrames(), 1);
    bt.SetCount(4);
    bt.SetCount(0);
    EXPECT_EQ(bt.HoldFrames(), 4);
    bt.SetLevel(0);
    EXPECT_EQ(bt.FadeStep(), 8);
    bt.SetLevel(300);
    EXPECT_EQ(bt.FadeStep(), 0);

    // Lamps far outside the frame, a port list without the second controller's ports: nothing
    // is written outside the bitmap and nothing fails.
    Ports ports(1, 40, 5000);
    bt.SetControllers(kBase, 2);
    bt.SetPorts(&ports.List);
    bt.SetTriggers(kBase, {0x00FF, 0, 0, 0});
    bt.SetTriggers(kBase + 1, {0x00FF, 0, 0, 0});
    TBitmap32 frame(8, 8);
    frame.Clear(0xFF000000);
    bt.Draw(frame);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(frame.Pixel(x, y), 0xFF000000u);
}

class BlueToothClips : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two clips, told apart by their length; the effect takes them in name order.
        ASSERT_EQ(WriteTestVideo(TTestVideo{home.File("clips/a.avi"), "mpeg4", 128, 64, 4, 25, 0, 10}), "");
        ASSERT_EQ(WriteTestVideo(TTestVideo{home.File("clips/b.avi"), "mpeg4", 128, 64, 6, 25, 0, 10}), "");
    }
    TempHome home;
    bool made = QDir().mkpath(home.File("clips"));
    int64_t now = 86'100'000;  // 23:55 as milliseconds of a day: the clock runs on past midnight
};

TEST_F(BlueToothClips, CellsPlayTheClipOnceFromItsSecondFrameAndShareNoBlock)
{
    TBlueTooth bt([this] { return now; });
    bt.SetClipMode(true);
    bt.LoadClips(home.File("clips/a.avi"));
    ASSERT_EQ(bt.ClipCount(), 2);
    ASSERT_EQ(bt.CurrentClip(), 0);
    ASSERT_EQ(bt.ClipFrameCount(), 4);

    // Cell 0 at column 10 and cell 1 at column 30 share block 0; cell 2 at column 60 is block 1.
    auto port = TCom::Create();
    for (int i = 0; i < 120; ++i) {
        auto node = TLnfData::Create();
        node->Column = i < 40 ? 10 : i < 80 ? 30 : 60;
        port->Add(node);
    }
    TComList list{port.get()};
    bt.SetControllers(kBase, 1);
    bt.SetPorts(&list);
    bt.SetTriggers(kBase, {0x00F0, 0, 0, 0});

    const TColor32 sentinel = 0xFF0000FF;
    TBitmap32 frame(120, 8);
    std::vector<std::tuple<int, int, bool, bool>> steps;  // cell 0 position, cell 2 position, drawn at 0 / 50
    for (int f = 0; f < 6; ++f) {
        frame.Clear(sentinel);
        bt.Draw(frame);
        steps.emplace_back(bt.ClipPosition(0), bt.ClipPosition(2), frame.Pixel(20, 1) != sentinel,
                           frame.Pixel(70, 1) != sentinel);
        if (f == 0) {
            EXPECT_EQ(bt.Level(1), 0) << "cell 1 shares cell 0's block";
        }
        EXPECT_EQ(frame.Pixel(20, 5), sentinel) << "a clip is 4 rows high";
    }
    const std::vector<std::tuple<int, int, bool, bool>> expected{
        {1, 1, true, true}, {2, 2, true, true}, {3, 3, true, true},
        {4, 4, false, false},  // one step without drawing
        {-1, -1, false, false}, {-1, -1, false, false}};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(bt.Level(0), 0);
    EXPECT_EQ(bt.Level(2), 0);
}

TEST_F(BlueToothClips, ClipsSwitchEveryTenMinutesOfAMonotonicClock)
{
    TBlueTooth bt([this] { return now; });
    bt.SetClipMode(true);
    Ports ports(1, 40);
    bt.SetPorts(&ports.List);
    bt.LoadClips(home.File("clips/b.avi"));
    TBitmap32 frame(60, 4);
    std::vector<int> clips;
    for (int64_t at : {599'999, 600'000, 1'199'999, 1'200'000, 1'800'000}) {
        now = 86'100'000 + at;
        bt.Draw(frame);
        clips.push_back(bt.CurrentClip());
    }
    EXPECT_EQ(clips, (std::vector<int>{0, 1, 1, 0, 1}));
    EXPECT_EQ(bt.ClipFrameCount(), 6);

    // The same name loads nothing again; a missing file keeps what was loaded.
    bt.LoadClips(home.File("clips/b.avi"));
    bt.LoadClips(home.File("clips/none.avi"));
    EXPECT_EQ(bt.ClipCount(), 2);
}

}  // namespace
