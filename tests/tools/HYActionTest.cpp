// The pattern generator's framework: helpers, strips, tiling, the section and the factory.
#include "HYAction.h"

#include <gtest/gtest.h>

#include "PatternTestUtil.h"

using namespace pattern_test;

namespace {

TEST(PatternHelpers, IntegerHelpers)
{
    struct Case {
        int length, colors, frames;
    };
    for (const Case& c : {Case{10, 1, 10}, Case{10, 3, 21}, Case{2, 5, 10}, Case{100, 6, 204}, Case{0, 0, 0},
                          Case{7, 0, 14}, Case{1, 2, 4}})
        EXPECT_EQ(TCustomAction::CalcFrameCount(c.length, c.colors), c.frames) << c.length << "," << c.colors;
    EXPECT_EQ(TCustomAction::CeilDiv(7, 2), 4);
    EXPECT_EQ(TCustomAction::CeilDiv(8, 2), 4);
    EXPECT_EQ(TCustomAction::CeilDiv(-7, 2), -2);  // -3 truncated, plus 1 for the remainder
    EXPECT_EQ(TCustomAction::CeilDiv(5, 0), 0);
    EXPECT_EQ(TCustomAction::HalfUp(9), 5);
}

TEST(PatternHelpers, RepeatColors)
{
    EXPECT_EQ(TCustomAction::RepeatColors({kRed, kGreen}, 5), (TColorArray{kRed, kGreen, kRed, kGreen, kRed}));
    EXPECT_TRUE(TCustomAction::RepeatColors({kRed, kGreen}, -3).empty());
    EXPECT_TRUE(TCustomAction::RepeatColors({kRed}, 0).empty());
}

// Every strip kind on a 4 x 3 area with red, green, blue. Odd kinds are the even ones flipped;
// kinds 4-7 are transparent (' ') where no band runs and drawn with that as the key.
TEST(PatternHelpers, GradientStripKinds)
{
    const TColorArray rgb{kRed, kGreen, kBlue};
    const Grid expected[8] = {
        {"RGBBBBB", "RGBBBBB", "RGBBBBB"},
        {"BBBBBGR", "BBBBBGR", "BBBBBGR"},
        {"RRRR", "GGGG", "BBBB", "BBBB", "BBBB", "BBBB"},
        {"BBBB", "BBBB", "BBBB", "BBBB", "GGGG", "RRRR"},
        {"   RGBBBBB", "  RGBBBBBB", " RGBBBBBBB"},
        {" RGBBBBBBB", "  RGBBBBBB", "   RGBBBBB"},
        {"R   ", "GR  ", "BGR ", "BBGR", "BBBG", "BBBB", "BBBB", "BBBB", "BBBB", "BBBB"},
        {"BBBB", "BBBB", "BBBB", "BBBB", "BBBB", "BBBG", "BBGR", "BGR ", "GR  ", "R   "},
    };
    for (int kind = 0; kind < 8; ++kind) {
        std::unique_ptr<TBitmap32> strip = TCustomAction::BuildGradientStrip(kind, 4, 3, rgb);
        EXPECT_EQ(BitmapGrid(*strip), expected[kind]) << "kind " << kind;
        EXPECT_EQ(strip->DrawMode, kind >= 4 ? dmTransparent : dmOpaque) << "kind " << kind;
        EXPECT_EQ(strip->OuterColor, 0u);
    }
    EXPECT_TRUE(TCustomAction::BuildGradientStrip(8, 4, 3, rgb)->Empty());
    // No colours (a typed frame count of 0): black, or nothing to draw for the diagonal kinds.
    EXPECT_EQ(BitmapGrid(*TCustomAction::BuildGradientStrip(0, 2, 1, {})), Grid{".."});
    EXPECT_EQ(BitmapGrid(*TCustomAction::BuildGradientStrip(4, 2, 1, {})), Grid{"   "});
}

TEST(PatternHelpers, MirrorsCopyOneHalfOverTheOther)
{
    TBitmap32 b = [] {
        TBitmap32 m(5, 3);
        const TColor32 c[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                m.SetPixel(x, y, x < 2 ? c[y] : x == 2 ? clWhite32 : clBlack32);
        return m;
    }();
    TBitmap32 cols;
    cols.Assign(b);
    TCustomAction::MirrorColumns(cols, {0, 0, 5, 3}, true);
    EXPECT_EQ(BitmapGrid(cols), (Grid{"RRWRR", "GGWGG", "BBWBB"}));
    cols.Assign(b);
    TCustomAction::MirrorColumns(cols, {0, 0, 5, 3}, false);
    EXPECT_EQ(BitmapGrid(cols), (Grid{"..W..", "..W..", "..W.."}));
    TBitmap32 rows;
    rows.Assign(b);
    TCustomAction::MirrorRows(rows, {0, 0, 5, 3}, true);
    EXPECT_EQ(BitmapGrid(rows), (Grid{"RRW..", "GGW..", "RRW.."}));
    TCustomAction::MirrorRows(rows, {0, 0, 5, 3}, false);
    EXPECT_EQ(BitmapGrid(rows), (Grid{"RRW..", "GGW..", "RRW.."}));
}

// An effect that draws a fixed picture into its tile, to watch the tiling.
class TMarkAction : public TCustomAction {
public:
    using TCustomAction::TCustomAction;
    void DrawFrame(TBitmap32& Bitmap, int Index) override
    {
        Tile.Clear(0xFF0000FF);                               // blue
        Tile.FillRect(0, 0, 1, Tile.Height(), 0xFFFF0000);    // red first column
        Tile.FillRect(Tile.Width() - 1, 0, Tile.Width(), Tile.Height(), 0xFF00FF00);  // green last
        TCustomAction::DrawFrame(Bitmap, Index);
    }
};

TEST(PatternTiling, BlocksDivideTheTargetRoundedUp)
{
    TMarkAction a(100, 30);
    a.SetTargetRect({0, 0, 100, 30});
    a.SetBlocks(3, 4, 1);
    EXPECT_EQ(a.Tile.Width(), 25);
    EXPECT_EQ(a.Tile.Height(), 10);
    // A second call sizes the tile from the target again instead of dividing the tile.
    a.SetBlocks(3, 4, 1);
    EXPECT_EQ(a.Tile.Width(), 25);
    EXPECT_EQ(a.Tile.Height(), 10);

    a.SetBlocks(1, 3, 0);
    EXPECT_EQ(a.Tile.Width(), 34);
    EXPECT_EQ(a.Step, 1);
    TBitmap32 out(100, 30);
    a.DrawFrame(out, 0);
    // Tiles start at 0, 34 and 68; the third is cut at column 99, losing its green column.
    const std::string row = BitmapGrid(out)[0];
    EXPECT_EQ(row.substr(0, 35), "R" + std::string(32, 'B') + "GR");
    EXPECT_EQ(row.substr(66, 34), "BGR" + std::string(31, 'B'));
}

TEST(PatternTiling, TargetRectangleCutsAndIgnoresEmptyOrMissingRectangles)
{
    TMarkAction a(10, 6);
    const TRect whole{0, 0, 10, 6};
    for (const TRect& r : {TRect{3, 3, 3, 5}, TRect{5, 4, 2, 6}, TRect{20, 0, 30, 6}, TRect{0, -5, 10, 0}}) {
        a.SetTargetRect(r);
        EXPECT_EQ(a.TargetRect, whole);
        EXPECT_EQ(a.Tile.Width(), 10);
        EXPECT_EQ(a.Tile.Height(), 6);
    }
    a.SetTargetRect({4, 2, 20, 5});
    EXPECT_EQ(a.TargetRect, (TRect{4, 2, 10, 5}));
    EXPECT_EQ(a.Tile.Width(), 6);
    EXPECT_EQ(a.Tile.Height(), 3);

    TBitmap32 out(10, 6);
    out.Clear(clWhite32);
    a.DrawFrame(out, 0);
    const Grid g = BitmapGrid(out);
    EXPECT_EQ(g[1], "WWWWWWWWWW");
    EXPECT_EQ(g[2], "WWWWRBBBBG");
    EXPECT_EQ(g[5], "WWWWWWWWWW");
}

TEST(PatternSection, RendersOnDemandIntoOneReusedFrame)
{
    TActionSection section;
    EXPECT_EQ(section.GetFrame(3), section.FrameBuffer());  // no action: the buffer as it is
    EXPECT_EQ(section.FrameBuffer()->Width(), 1);

    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildMove(0, 4, 2, {kRed, kGreen});
    EXPECT_EQ(s->Count(), 8);  // CalcFrameCount(4, 2)
    EXPECT_EQ(s->Width, 4);
    TFrameData* first = s->GetFrame(0);
    EXPECT_EQ(FrameGrid(*first), (Grid{"...R", "...R"}));
    TFrameData* second = s->GetFrame(1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(FrameGrid(*first), (Grid{"..RG", "..RG"}));
    s->MoveFrame(0, 1);  // holds no frames: nothing to move
    EXPECT_EQ(s->Count(), 8);

    TCustomAction* action = s->Action();
    s->SetAction(action);  // the same action: kept, not freed
    EXPECT_EQ(s->Action(), action);
    s->ResetCount();
    EXPECT_EQ(s->Count(), 0);
    EXPECT_EQ(s->Action(), action);
    EXPECT_TRUE(SectionIsEmpty(s.get()));
    s->SetAction(new TMoveAction(4, 2));  // the old action is freed (the sanitizer watches)
    EXPECT_EQ(s->Count(), 0);             // an unprepared effect has no frames
}

TEST(PatternSection, CloneRendersEveryFrame)
{
    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildMove(1, 3, 1, {kRed});
    std::unique_ptr<TSection> copy = s->Clone();
    ASSERT_EQ(copy->Count(), 3);
    EXPECT_EQ(FrameGrid(*copy->GetFrame(0)), Grid{"R.."});
    EXPECT_EQ(FrameGrid(*copy->GetFrame(2)), Grid{"RRR"});
}

TEST(PatternFactory, HandsOverTargetBlocksAndFrameCount)
{
    THYActionEX factory;
    factory.TargetRect = {0, 0, 8, 4};
    factory.VertBlocks = 2;
    factory.HorzBlocks = 2;
    factory.Step = 1;
    factory.FrameCount = 6;
    factory.FixedFrameCount = true;
    std::unique_ptr<TActionSection> s = factory.BuildMove(0, 8, 4, {kRed, kGreen});
    EXPECT_EQ(s->Count(), 6);
    EXPECT_EQ(s->Action()->Tile.Width(), 4);
    EXPECT_EQ(s->Action()->Tile.Height(), 2);
    // Frame 1 in each of the four tiles: red, green at the right of every tile.
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{"..RG..RG", "..RG..RG", "..RG..RG", "..RG..RG"}));

    // The target rectangle cuts the frame; the rest stays black.
    THYActionEX part;
    part.TargetRect = {2, 1, 5, 2};
    std::unique_ptr<TActionSection> p = part.BuildJianBian(true, 6, 3, {kRed});
    EXPECT_EQ(FrameGrid(*p, 0), (Grid{"......", "..RRR.", "......"}));
}

}  // namespace
