#include <gtest/gtest.h>

#include <set>

#include "Injectables.h"
#include "LEDText.h"
#include "TextMovie.h"

namespace {

constexpr TColor32 kPageInk = 0xFF00FF00;
constexpr TColor32 kPageBack = 0xFF0000FF;
constexpr TColor32 kItemBack = 0xFF000000;

class TextMovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        item = std::make_shared<TLEDText>();
        item->X = 5;
        item->Y = 3;
        item->BackColor = kItemBack;
        movie.Output.SetSize(40, 20);
    }
    // A 10 x 6 page: its left half ink, its right half the page's background colour.
    TTextData& AddPage(int32_t effect)
    {
        item->AddPage();
        TTextData& page = *item->GetCurrentPage();
        page.Image.SetSize(10, 6);
        page.Image.Clear(kPageBack);
        page.Image.FillRect(0, 0, 5, 6, kPageInk);
        page.BackColor = kPageBack;
        page.Effect = effect;
        return page;
    }
    TColor32 Ink() const { return movie.Output.Pixel(5 + 1, 3 + 1); }
    TColor32 Back() const { return movie.Output.Pixel(5 + 8, 3 + 1); }

    std::shared_ptr<TLEDText> item;
    TTextMovie movie;
};

TEST_F(TextMovieTest, PageWithoutTransitionShowsFromTheFirstCall)
{
    AddPage(0);
    movie.Setup(item);
    EXPECT_EQ(movie.GetLength(), 200);
    movie.RenderFrame(0);
    EXPECT_EQ(Ink(), kPageInk);
    // Transparent: the page's background colour is left out, the output keeps the item's.
    EXPECT_EQ(Back(), kItemBack);
    EXPECT_EQ(movie.Output.DrawMode, dmTransparent);
    EXPECT_EQ(movie.Output.OuterColor, kItemBack);
    EXPECT_EQ(movie.Engine.Step(), 0);

    item->Transparent = false;
    movie.Setup(item);
    movie.RenderFrame(0);
    EXPECT_EQ(Back(), kPageBack);
}

TEST_F(TextMovieTest, CrossFadeRepeatsInCyclesOfTwoHundredAndTwoCalls)
{
    AddPage(9);
    movie.Setup(item);
    std::vector<int> steps;  // engine step per call, -1 when the page is drawn alone
    for (int call = 0; call < 2 * 202 + 100; ++call) {
        movie.RenderFrame(call);
        steps.push_back(movie.Counter <= TTextMovie::kTransitionSteps ? movie.Engine.Step() : -1);
    }
    // First cycle: steps 1 to 100, then the page alone for 101 calls.
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(steps[k], k + 1) << k;
    for (int k = 100; k < 201; ++k)
        ASSERT_EQ(steps[k], -1) << k;
    // Later cycles: steps 0 to 100, then the page alone for 101 calls.
    for (int cycle = 0; cycle < 2; ++cycle) {
        const int start = 201 + cycle * 202;
        for (int k = 0; k <= 100; ++k)
            ASSERT_EQ(steps[start + k], k) << cycle << ":" << k;
        if (cycle == 0) {
            for (int k = 101; k < 202; ++k)
                ASSERT_EQ(steps[start + k], -1) << k;
        }
    }
}

TEST_F(TextMovieTest, TransitionBlendsThenPageStandsAlone)
{
    AddPage(9);
    movie.Setup(item);
    for (int k = 0; k < 50; ++k)
        movie.RenderFrame(k);
    // Half-way through the cross-fade the ink is on its way from black.
    const TColor32 mid = Ink();
    EXPECT_GT(GreenComponent(mid), 60);
    EXPECT_LT(GreenComponent(mid), 200);
    for (int k = 50; k < 150; ++k)
        movie.RenderFrame(k);
    EXPECT_EQ(Ink(), kPageInk);
    EXPECT_EQ(Back(), kItemBack);
}

TEST_F(TextMovieTest, RandomEffectDrawsANewTransitionEachCycle)
{
    glimora::SetRandomSource(std::make_shared<glimora::SeededRandom>(7));
    AddPage(-1);
    movie.Engine.SetEffect(12);
    movie.Setup(item);
    std::vector<int> effects;
    for (int call = 0; call < 201 + 202 * 4 + 1; ++call) {  // six cycles begin
        movie.RenderFrame(call);
        if (call == 0 || movie.Counter == 0)
            effects.push_back(movie.Engine.EffectIndex());
    }
    glimora::SetRandomSource(nullptr);
    ASSERT_EQ(effects.size(), 6u);
    EXPECT_EQ(effects[0], 12);  // the first cycle keeps the engine's effect
    for (size_t k = 1; k < effects.size(); ++k) {
        EXPECT_GE(effects[k], 1);
        EXPECT_LE(effects[k], 45);
    }
    EXPECT_GT(std::set<int>(effects.begin() + 1, effects.end()).size(), 1u);
}

TEST_F(TextMovieTest, CounterRunsOnAcrossSetups)
{
    AddPage(9);
    movie.Setup(item);
    for (int k = 0; k < 150; ++k)
        movie.RenderFrame(k);
    movie.Setup(item);
    movie.RenderFrame(0);
    EXPECT_EQ(movie.Counter, 151);
    EXPECT_EQ(Ink(), kPageInk);
}

TEST_F(TextMovieTest, NoPageOrEmptyPageGivesTheBackgroundOnly)
{
    movie.Setup(item);
    EXPECT_EQ(movie.GetLength(), 200);
    movie.RenderFrame(0);
    EXPECT_EQ(movie.Output.DrawMode, dmTransparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(movie.Output.Pixel(x, y), kItemBack);

    // A page of 0 x 0 with a transition: nothing to bring in, nothing drawn, no arithmetic on
    // an empty picture.
    AddPage(9).Image.SetSize(0, 0);
    movie.Setup(item);
    for (int k = 0; k < 210; ++k)
        movie.RenderFrame(k);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(movie.Output.Pixel(x, y), kItemBack);
}

}  // namespace

// The page's place comes from the file: one far outside the output draws nothing.
TEST_F(TextMovieTest, PageAtTheEndsOfTheIntRangeDrawsNothing)
{
    AddPage(0);
    for (int32_t x : {INT32_MAX, INT32_MIN + 3}) {
        item->X = x;
        item->Y = x;
        movie.Setup(item);
        movie.RenderFrame(0);
        EXPECT_EQ(std::count(movie.Output.Bits(), movie.Output.Bits() + 40 * 20, kItemBack), 40 * 20) << x;
    }
}
