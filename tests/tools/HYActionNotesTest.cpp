// Note bars, sparkles, the slide show and sprite paths.
#include "HYAction.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <set>

#include "PatternTestUtil.h"

using namespace pattern_test;

namespace {

// The note bars as first designed: every frame of the lead-in and of the show held at once,
// each band drawing its bars into them, the second pass over the first.
std::vector<TFrameData> PlainNoteBars(int band, int variant, int w, int h, const TColorArray& colors, int frames,
                                      IRandomSource& random)
{
    // Variants 0 and 1 stack their bands down the height and grow the bars along the width;
    // variants 2 and 3 swap the two axes.
    const bool vertical = variant >= 2;
    // The 50 lead-in frames are computed but not returned, so the first frame shown can fall
    // anywhere inside a band's rhythm.
    const int total = frames + 50;
    std::vector<std::vector<TColor>> a(static_cast<size_t>(total), std::vector<TColor>(size_t(w) * h, 0));
    const int along = vertical ? w : h, across = vertical ? h : w;
    // draw reads one colour for each pixel of length, so a bar must not outgrow the colour list or
    // the area. The peak is len + 1, which fits as long as Next returns less than its argument.
    const int maxLen = std::min(across, static_cast<int>(colors.size()));
    auto draw = [&](int frame, int pos, int length) {
        for (int b = pos; b < pos + band && b < along; ++b)
            for (int j = 0; j < length; ++j) {
                // Bars are anchored at the far edge and their colours count from the tip: with
                // across 7 and length 3, colours 0, 1 and 2 land on 4, 5 and 6.
                const int c = across - length + j;
                const int x = vertical ? b : c, y = vertical ? c : b;
                // Pixels are written but not cleared. Where the second pass draws a shorter bar
                // than the first, the tip of the longer one stays visible beyond it.
                a[size_t(frame)][size_t(y) * w + x] = colors[size_t(j)];
            }
    };
    auto run = [&](int pos) {
        int cursor = 0;
        while (cursor < total) {
            // One random number sets one cycle: 2 gives the lengths 1 2 3 3 2 1 0, and 0 gives 1 1
            // 0. The last cycle is cut where the frames run out.
            const int len = random.Next(maxLen);
            for (int i = 1; i <= len + 1 && cursor < total; ++i)
                draw(cursor++, pos, i);
            for (int i = len + 1; i >= 0 && cursor < total; --i)
                draw(cursor++, pos, i);
        }
    };
    // A band takes all its random numbers before the next band starts. A builder fed with the same
    // seed has to ask in this order to produce the same bars.
    for (int pos = 0; pos < along; pos += band)
        run(pos);
    // The second pass starts one band further on, so the first band is drawn only once.
    for (int pos = band; pos < along; pos += band)
        run(pos);
    std::vector<TFrameData> out;
    for (int f = 50; f < total; ++f) {
        TFrameData frame(h, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame.SetPixel(y, x, a[size_t(f)][size_t(y) * w + x]);
        // The bars were drawn against the right edge, or the bottom edge when vertical. Flipping
        // makes variant 1 grow from the left and variant 3 from the top.
        if (variant == 1)
            frame.FlipHorizontal();
        if (variant == 3)
            frame.FlipVertical();
        out.push_back(std::move(frame));
    }
    return out;
}

TEST(PatternNoteBars, RenderedOnDemandEqualsThePlainPreRender)
{
    struct Case {
        int band, w, h;
        TColorArray colors;
    };
    // The sizes reach the limits: a band of 10 is thicker than its whole 5 x 4 area, and a band of
    // 3 on 4 rows leaves a second band of one row.
    const Case cases[] = {{1, 7, 5, {kRed, kGreen, kBlue, kWhite}}, {2, 6, 9, {kRed, kGreen, kBlue}},
                          {10, 5, 4, {kRed, kGreen, kBlue, kWhite, kRed}}, {3, 4, 4, {kRed}}};
    for (const Case& c : cases)
        for (int variant = 0; variant < 4; ++variant) {
            THYYingfu params;
            params.Band = c.band;
            // Each side draws from its own generator with the same seed, so one random number too
            // many or too few on either side shifts the later bars and the frames differ.
            glimora::SeededRandom r1(99), r2(99);
            std::unique_ptr<TSection> s = BuildNoteBars(params, variant, {0, 0, c.w, c.h}, c.colors, 20, r1);
            const std::vector<TFrameData> plain = PlainNoteBars(c.band, variant, c.w, c.h, c.colors, 20, r2);
            ASSERT_EQ(s->Count(), 20);
            for (int f = 0; f < 20; ++f)
                EXPECT_EQ(FrameGrid(*s->GetFrame(f)), FrameGrid(plain[size_t(f)]))
                    << "band " << c.band << " variant " << variant << " frame " << f;
        }
    THYYingfu params;
    glimora::SeededRandom r(1);
    EXPECT_EQ(BuildNoteBars(params, 4, {0, 0, 3, 3}, {kRed}, 5, r), nullptr);
}

TEST(PatternNoteBars, OneColourRepeatsAThreeFrameCycle)
{
    THYActionEX factory;
    // One colour limits the bars to one pixel and the random number to 0, so every band repeats 1
    // 1 0 in step. Frame 0 is computed frame 50, and 50 % 3 = 2 is the dark one.
    std::unique_ptr<TActionSection> s = factory.BuildYingfu(0, 4, 3, {kRed});
    ASSERT_EQ(s->Count(), 200);  // frame count 0 becomes 200
    // Computed frame 50 + f: rising 1, falling 1, falling 0.
    for (int f = 0; f < 9; ++f)
        EXPECT_EQ(FrameGrid(*s, f), Grid(3, (f + 50) % 3 == 2 ? "...." : "...R")) << f;
    s = factory.BuildYingfu(3, 2, 3, {kRed});
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{"RR", "..", ".."}));
}

TEST(PatternNoteBars, BandsRunIndependently)
{
    // One generator for the whole build: no two bands share their rhythm.
    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildYingfu(0, 16, 40, {kRed, kGreen, kBlue, kWhite, kRed, kGreen});
    // Each string gathers one row over 60 frames, so equal strings mean two rows that moved alike
    // all the time.
    std::vector<std::string> rows(40);
    for (int f = 0; f < 60; ++f) {
        const Grid g = FrameGrid(*s, f);
        for (int y = 0; y < 40; ++y)
            rows[size_t(y)] += g[size_t(y)];
    }
    // Two of the 40 rows may repeat others by chance; bands sharing one rhythm would leave far
    // fewer different strings.
    EXPECT_GE(std::set<std::string>(rows.begin(), rows.end()).size(), 38u);
}

TEST(PatternNoteBars, KeepsLengthsNotFrames)
{
    THYYingfu params;
    glimora::SeededRandom r(5);
    std::unique_ptr<TSection> s = BuildNoteBars(params, 0, {0, 0, 1920, 1080}, {kRed, kGreen, kBlue}, 200, r);
    ASSERT_EQ(s->Count(), 200);
    // One 1920 x 1080 frame has 2,073,600 pixels, so even a single stored frame would break this
    // limit of 1 MiB.
    EXPECT_LT(static_cast<TNoteBarSection*>(s.get())->LengthBytes(), size_t(1) << 20);
    EXPECT_EQ(s->GetFrame(199)->Width(), 1920);
    // A band thicker than the area: one band, cut at the last row.
    params.Band = 50;
    s = BuildNoteBars(params, 2, {0, 0, 3, 2}, {kRed, kGreen}, 10, r);
    // Twenty bytes for ten frames: the lead-in frames add nothing to what is kept.
    EXPECT_EQ(static_cast<TNoteBarSection*>(s.get())->LengthBytes(), 10u * 2);
}

TEST(PatternRand, OneColourFadesOverThirtyTwoFramesAndComesBack)
{
    THYActionEX factory;
    factory.Step = 1;  // one sparkle of 1 x 1
    factory.Period = 2;
    std::unique_ptr<TActionSection> s = factory.BuildRand(1, 3, 3, {kWhite});
    auto* a = static_cast<TRandAction*>(s->Action());
    ASSERT_EQ(a->Colors.size(), 32u);
    EXPECT_EQ(a->Colors.front(), kWhite);
    EXPECT_EQ(a->Colors.back(), 0u);
    EXPECT_EQ(s->Count(), 200);
    ASSERT_EQ(a->Sparkles.size(), 1u);
    // The first sparkle may start at any age, so the model below takes over its age before the
    // first frame is drawn.
    int age = a->Sparkles[0]->Age;
    int dark = 0;  // frames left before the next sparkle shows
    // The model advances one step for each frame, so the frames have to be asked for in order. A
    // cycle is 32 ages and 2 dark frames, and 120 frames cover it more than three times.
    for (int f = 0; f < 120; ++f) {
        TColor expected = 0;
        if (dark > 0) {
            --dark;
        } else {
            expected = a->Colors[size_t(age)];
            if (++age == 32) {
                age = 0;
                dark = 2;  // replaced Period + 1 frames after it died
            }
        }
        const TFrameData& frame = *s->GetFrame(f);
        TColor lit = 0;
        // The sparkle may come back at another place, so all nine pixels are searched. The rest
        // are 0, which makes the maximum the sparkle's own colour.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                lit = std::max(lit, frame.GetColor(y, x));
        EXPECT_EQ(lit, expected) << "frame " << f;
    }
}

TEST(PatternRand, SparklesRespawnOnlyAtFreePlaces)
{
    THYActionEX factory;
    factory.Step = 100;  // more than the places: 2 x 2 - 1 sparkles
    factory.Period = 1;
    std::unique_ptr<TActionSection> s = factory.BuildRand(1, 2, 2, {kRed, kGreen, kBlue});
    auto* a = static_cast<TRandAction*>(s->Action());
    // One place fewer than the area holds, so a new sparkle can still find a free one.
    EXPECT_EQ(a->SparkleCount, 3);
    for (int f = 0; f < 300; ++f) {
        s->GetFrame(f);
        for (const auto& fresh : a->Sparkles) {
            // Age 0 marks a sparkle that has just been placed; older ones are not compared.
            if (fresh->Age != 0)
                continue;
            int sharing = 0;
            for (const auto& other : a->Sparkles)
                sharing += other->X == fresh->X && other->Y == fresh->Y;
            // The count includes the sparkle itself, so 1 means that it has the place alone.
            EXPECT_EQ(sharing, 1) << "frame " << f;
        }
        // The list may be shorter than 3 while a dead sparkle waits for its replacement.
        EXPECT_LE(a->Sparkles.size(), 3u);
    }
}

TEST(PatternRand, PlacesChangeEveryPeriodAndColoursCycle)
{
    SeedScope seed(3);  // two sparkles on one place would hide a colour
    THYActionEX factory;
    factory.Step = 2;
    factory.Period = 3;
    std::unique_ptr<TActionSection> s = factory.BuildRand(0, 40, 40, {kRed, kGreen, kBlue});
    auto* a = static_cast<TRandAction*>(s->Action());
    std::vector<QPoint> places;
    std::string colours;
    for (int f = 0; f < 6; ++f) {
        const Grid g = FrameGrid(*s, f);
        // The places are taken after the frame is drawn, and the two frames that follow must still
        // have them.
        if (f % 3 == 0)
            places = a->Points;
        EXPECT_EQ(a->Points, places) << f;
        for (const QPoint& p : a->Points)
            colours += g[size_t(p.y())][size_t(p.x())];
    }
    // The colour index runs on across sparkles and frames. Two sparkles give RG, BR, GB in three
    // frames, then the same again when the places are renewed.
    EXPECT_EQ(colours, "RGBRGBRGBRGB");

    // A radial sprite: full colour in the middle of the sparkle, nothing at its corners.
    factory.Step = 1;
    // The block counts set the sparkle's size here: 5 x 5 pixels, with its middle 2 right of and 2
    // below the corner held in Points.
    factory.HorzBlocks = factory.VertBlocks = 5;
    factory.Mode = 2;
    s = factory.BuildRand(0, 30, 30, {kWhite});
    a = static_cast<TRandAction*>(s->Action());
    const TFrameData& frame = *s->GetFrame(0);
    const QPoint p = a->Points[0];
    // A sparkle near the right or bottom edge may have its middle outside the frame, where there
    // is no pixel to check.
    if (p.x() + 2 < 30 && p.y() + 2 < 30) {
        EXPECT_EQ(frame.GetColor(p.y() + 2, p.x() + 2), kWhite);
    }
    EXPECT_EQ(frame.GetColor(p.y(), p.x()), 0u);
}

QString SavePicture(const QTemporaryDir& dir, const char* name, QColor color, int w = 8, int h = 6)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(QString::fromLatin1(name));
    // The suffix of the name selects the file format. EXPECT is used because ASSERT cannot return
    // from a function that has a result.
    EXPECT_TRUE(image.save(path));
    return path;
}

TEST(PatternPic, SlideShowOfFiftyFramesAPicture)
{
    QTemporaryDir dir;
    const QStringList one{SavePicture(dir, "red.png", Qt::red)};
    THYActionEX factory;
    factory.FrameCount = 50;
    factory.Pictures = &one;
    std::unique_ptr<TActionSection> s = factory.BuildPic(9, 8, 6, {});
    ASSERT_EQ(s->Count(), 50);
    EXPECT_NE(FrameGrid(*s, 0), Filled(8, 6, 'R'));
    EXPECT_EQ(FrameGrid(*s, 49), Filled(8, 6, 'R'));  // the transition played once

    const QStringList two{one[0], SavePicture(dir, "blue.bmp", Qt::blue)};
    factory.Pictures = &two;
    s = factory.BuildPic(9, 8, 6, {});
    ASSERT_EQ(s->Count(), 100);
    EXPECT_EQ(FrameGrid(*s, 49), Filled(8, 6, 'R'));
    EXPECT_EQ(FrameGrid(*s, 99), Filled(8, 6, 'B'));
    EXPECT_EQ(FrameGrid(*s, 149), Filled(8, 6, 'R'));  // past the end: the show starts again

    // A missing picture keeps the last one showing.
    const QStringList gap{one[0], dir.filePath("missing.png"), dir.filePath("missing.jpg")};
    factory.Pictures = &gap;
    s = factory.BuildPic(9, 8, 6, {});
    // Steps of 7 reach every picture's 50 frames several times, so both missing files come up
    // before the last frame is checked.
    for (int f = 0; f < 150; f += 7)
        s->GetFrame(f);
    EXPECT_EQ(FrameGrid(*s, 149), Filled(8, 6, 'R'));
}

TEST(PatternParticle, PathsWithoutSpriteAreWhitePixels)
{
    // The outer list is indexed by frame and the inner one holds that frame's points; the third
    // frame has none.
    const TParticlePaths paths{{{0, 0}, {2, 1}}, {{5, 5}, {-1, 0}}, {}};
    THYActionEX factory;
    factory.FrameCount = 3;
    factory.Paths = &paths;
    factory.SpriteFile = QStringLiteral("/nonexistent/sprite.png");
    factory.SpriteWidth = factory.SpriteHeight = 3;
    std::unique_ptr<TActionSection> s = factory.BuildParticle(0, 3, 2, {});
    EXPECT_EQ(s->Count(), 3);
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{"W..", "..W"}));
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{"...", "..."}));  // points outside are cut
    EXPECT_EQ(FrameGrid(*s, 3), (Grid{"...", "..."}));  // past the paths
}

TEST(PatternParticle, SpritesAreCentredOnThePoints)
{
    QTemporaryDir dir;
    // A keyed picture: green all round (the top-left pixel is the key), red in the middle.
    QImage keyed(3, 3, QImage::Format_RGB32);
    keyed.fill(Qt::green);
    keyed.setPixelColor(1, 1, Qt::red);
    const QString bmp = dir.filePath("sprite.bmp");
    ASSERT_TRUE(keyed.save(bmp));
    // A 3 x 3 sprite on (2, 2) covers columns and rows 1 to 3. The green key is left out, so only
    // the red middle pixel shows.
    const TParticlePaths paths{{{2, 2}}};
    THYActionEX factory;
    factory.FrameCount = 1;
    factory.Paths = &paths;
    factory.SpriteFile = bmp;
    factory.SpriteWidth = factory.SpriteHeight = 3;
    std::unique_ptr<TActionSection> s = factory.BuildParticle(0, 5, 5, {});
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{".....", ".....", "..R..", ".....", "....."}));

    // A PNG blends with its alpha: opaque blue over the black.
    const QString png = SavePicture(dir, "sprite.png", Qt::blue, 3, 3);
    factory.SpriteFile = png;
    s = factory.BuildParticle(0, 5, 5, {});
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{".....", ".BBB.", ".BBB.", ".BBB.", "....."}));
}

TEST(PatternRandom, OneSeedGivesTheSameFrames)
{
    QTemporaryDir dir;
    const QStringList pictures{SavePicture(dir, "a.png", Qt::red), SavePicture(dir, "b.png", Qt::blue)};
    auto hashes = [&](uint64_t seed) {
        // The seed has to cover building as well as drawing, since effects may take random numbers
        // in both.
        SeedScope scope(seed);
        std::vector<uint64_t> out;
        THYActionEX factory;
        factory.Step = 3;
        factory.Period = 2;
        factory.FrameCount = 10;
        factory.Pictures = &pictures;
        const TColorArray colors{kRed, kGreen, kBlue, kWhite};
        // Braced initialisers are evaluated from left to right, so the four effects take their
        // random numbers in the same order on every run.
        std::unique_ptr<TActionSection> sections[] = {
            factory.BuildYingfu(1, 12, 9, colors), factory.BuildRand(0, 12, 9, colors),
            factory.BuildRand(1, 12, 9, colors), factory.BuildPic(0, 12, 9, colors)};
        // The effects were given 10 frames but 25 are drawn, so the repeat past the end has to be
        // reproducible too.
        for (auto& s : sections)
            for (int f = 0; f < 25; ++f)
                out.push_back(FrameHash(*s->GetFrame(f)));
        return out;
    };
    const std::vector<uint64_t> first = hashes(11);
    EXPECT_EQ(hashes(11), first);
    EXPECT_NE(hashes(12), first);
}

}  // namespace
