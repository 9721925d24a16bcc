// Golden frames of the sliding-strip effects.
#include "HYAction.h"

#include <gtest/gtest.h>

#include "PatternTestUtil.h"

using namespace pattern_test;

namespace {

Grid Rows(int height, const std::string& row) { return Grid(static_cast<size_t>(height), row); }

TEST(PatternMove, RedAndGreenEnterAtTheRight)
{
    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildMove(0, 10, 4, {kRed, kGreen});
    EXPECT_EQ(s->Count(), 20);
    EXPECT_EQ(FrameGrid(*s, 0), Rows(4, ".........R"));
    EXPECT_EQ(FrameGrid(*s, 1), Rows(4, "........RG"));
    EXPECT_EQ(FrameGrid(*s, 19), Rows(4, "RGRGRGRGRG"));  // the strip's left edge at -10
    EXPECT_EQ(FrameGrid(*s, 25), Rows(4, "RGRGGGGGGG"));  // the last colours, then the tail
    EXPECT_EQ(FrameGrid(*s, 29), Rows(4, "GGGGGGGGGG"));

    factory.Step = 3;
    s = factory.BuildMove(0, 10, 4, {kRed, kGreen});
    EXPECT_EQ(s->Count(), 7);
    EXPECT_EQ(FrameGrid(*s, 0), Rows(4, ".......RGR"));
    EXPECT_EQ(FrameGrid(*s, 1), Rows(4, "....RGRGRG"));
}

TEST(PatternMove, EveryDirectionEntersFromItsSide)
{
    // Frame 0 of each direction on a 3 x 3 tile with red and green.
    const Grid expected[8] = {
        {"..R", "..R", "..R"}, {"R..", "R..", "R.."}, {"...", "...", "RRR"}, {"RRR", "...", "..."},
        {"...", "...", "..."},  // the band of kind 4 starts one column right of the tile
        {"...", "...", "..."}, {"...", "...", "R.."}, {"R..", "...", "..."},
    };
    THYActionEX factory;
    for (int d = 0; d < 8; ++d) {
        std::unique_ptr<TActionSection> s = factory.BuildMove(d, 3, 3, {kRed, kGreen});
        EXPECT_EQ(FrameGrid(*s, 0), expected[d]) << "direction " << d;
    }
    // Diagonal bands later on: direction 4 moves left, the lowest row leading.
    std::unique_ptr<TActionSection> s = factory.BuildMove(4, 3, 3, {kRed, kGreen});
    EXPECT_EQ(FrameGrid(*s, 2), (Grid{"...", "..R", ".RG"}));
    s = factory.BuildMove(5, 3, 3, {kRed, kGreen});
    EXPECT_EQ(FrameGrid(*s, 2), (Grid{".RG", "..R", "..."}));
}

TEST(PatternMove, FixedFrameCountZeroGivesOneBlackFrame)
{
    THYActionEX factory;
    factory.FixedFrameCount = true;
    factory.FrameCount = 0;
    std::unique_ptr<TActionSection> s = factory.BuildMove(0, 4, 1, {kRed});
    EXPECT_EQ(s->Count(), 1);
    EXPECT_EQ(FrameGrid(*s, 0), Grid{"...."});
}

TEST(PatternColorMove, ColumnsLagStepColoursBehind)
{
    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildColorMove(0, 3, 2, {kRed, kGreen, kBlue});
    // L = 3 colours + 3 columns x step 1 = 6; CalcFrameCount(6, 3) = 12.
    EXPECT_EQ(s->Count(), 12);
    EXPECT_EQ(FrameGrid(*s, 0), Rows(2, "R.."));
    EXPECT_EQ(FrameGrid(*s, 2), Rows(2, "BGR"));
    EXPECT_EQ(FrameGrid(*s, 12), Rows(2, ".BG"));  // colour 12 is past the repeated list
    EXPECT_EQ(FrameGrid(*s, 13), Rows(2, "..B"));
    s = factory.BuildColorMove(1, 3, 2, {kRed, kGreen, kBlue});
    EXPECT_EQ(FrameGrid(*s, 2), Rows(2, "RGB"));
    s = factory.BuildColorMove(3, 2, 3, {kRed, kGreen, kBlue});
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{"..", "RR", "GG"}));
    s = factory.BuildColorMove(4, 2, 3, {kRed});
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{"..", "..", ".."}));

    // Step does not shorten this effect; it widens the lag.
    factory.Step = 2;
    s = factory.BuildColorMove(0, 3, 1, {kRed, kGreen, kBlue});
    EXPECT_EQ(s->Count(), TCustomAction::CalcFrameCount(3 + 3 * 2, 3));
    EXPECT_EQ(FrameGrid(*s, 2), Grid{"BR."});
}

TEST(PatternDuiCheng, HalvesMirrorAboutTheCentreOfAnOddWidth)
{
    THYActionEX factory;
    // Half 5 wide; the strip holds R G R G R G R G and the tail.
    std::unique_ptr<TActionSection> out = factory.BuildDuiChengMove(0, 9, 2, {kRed, kGreen});
    EXPECT_EQ(out->Count(), 8);
    EXPECT_EQ(FrameGrid(*out, 0), Rows(2, "....RR..."));
    EXPECT_EQ(FrameGrid(*out, 2), Rows(2, "..RGRRGR."));
    EXPECT_EQ(FrameGrid(*out, 4), Rows(2, "RGRGRRGRG"));  // the mirror's last column is cut

    std::unique_ptr<TActionSection> in = factory.BuildDuiChengMove(1, 9, 2, {kRed, kGreen});
    EXPECT_EQ(FrameGrid(*in, 0), Rows(2, "R.......R"));
    EXPECT_EQ(FrameGrid(*in, 2), Rows(2, "RGR...RGR"));
    EXPECT_EQ(FrameGrid(*in, 4), Rows(2, "RGRGRGRGR"));  // the mirror overlaps the centre column

    std::unique_ptr<TActionSection> down = factory.BuildDuiChengMove(2, 1, 4, {kRed, kGreen});
    EXPECT_EQ(FrameGrid(*down, 0), (Grid{".", "R", "R", "."}));
    std::unique_ptr<TActionSection> up = factory.BuildDuiChengMove(3, 1, 4, {kRed, kGreen});
    EXPECT_EQ(FrameGrid(*up, 0), (Grid{"R", ".", ".", "R"}));
}

TEST(PatternJiaoCuo, EvenAndOddLinesRunApart)
{
    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildJiaoCuo(0, 4, 3, {kRed, kGreen});
    EXPECT_EQ(s->Count(), 8);
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{"...R", "R...", "...R"}));
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{"..RG", "GR..", "..RG"}));
    s = factory.BuildJiaoCuo(1, 3, 4, {kRed, kGreen});
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{".G.", ".R.", "R.R", "G.G"}));
}

TEST(PatternVMove, FrontsAreSymmetricAndComeBack)
{
    THYActionEX factory;
    // Direction 0: the middle row leads, the outer rows lag one step; the front enters at the
    // right. One colour: FrameCount = 1 + E with E = 6 + HalfUp(6) x 1 = 9, so a run of 10 red
    // pixels followed by 9 black ones.
    std::unique_ptr<TActionSection> s = factory.BuildVMove(0, 6, 3, {kRed});
    EXPECT_EQ(s->Count(), (1 + 9) + 9);
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{"......", ".....R", "......"}));
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{".....R", "....RR", ".....R"}));
    EXPECT_EQ(FrameGrid(*s, 12), (Grid{"RRRR..", "RRR...", "RRRR.."}));
    std::unique_ptr<TActionSection> right = factory.BuildVMove(1, 6, 3, {kRed});
    EXPECT_EQ(FrameGrid(*right, 1), (Grid{"R.....", "RR....", "R....."}));
    // Mode 1 (direction 4) comes back from the left once the frame passes the width, the
    // middle row leading again.
    factory.Mode = 1;
    std::unique_ptr<TActionSection> back = factory.BuildVMove(0, 6, 3, {kRed});
    EXPECT_EQ(back->Count(), (1 + 9) + 9 + 6);
    EXPECT_EQ(FrameGrid(*back, 16), (Grid{"RRRRRR", ".RRRRR", "RRRRRR"}));
    EXPECT_EQ(FrameGrid(*back, 24), (Grid{"......", "......", "......"}));  // gone again
    // Mode 2 (direction 8) mirrors its left half onto the right.
    factory.Mode = 2;
    std::unique_ptr<TActionSection> mirrored = factory.BuildVMove(0, 6, 3, {kRed});
    for (int i = 0; i < mirrored->Count(); ++i)
        for (const std::string& row : FrameGrid(*mirrored, i))
            EXPECT_EQ(row, std::string(row.rbegin(), row.rend())) << "frame " << i;
    // Direction 10, the vertical counterpart: a front of half height from the top, its top half
    // mirrored onto the bottom.
    std::unique_ptr<TActionSection> vertical = factory.BuildVMove(2, 3, 6, {kRed});
    EXPECT_EQ(vertical->Count(), (1 + 3 + 3) + 3 + 3 + 3);
    bool lit = false;
    for (int i = 0; i < vertical->Count(); ++i) {
        const Grid g = FrameGrid(*vertical, i);
        for (size_t y = 0; y < g.size(); ++y)
            EXPECT_EQ(g[y], g[g.size() - 1 - y]) << "frame " << i;
        lit = lit || g[0].find('R') != std::string::npos;
    }
    EXPECT_TRUE(lit);
}

}  // namespace
