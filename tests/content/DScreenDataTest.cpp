/*
 * Scrolling text lanes are checked here, alone and inside the list that owns them. A lane is built
 * from a row, its rectangles and a text record; Move shifts its copies to the left, while the
 * list's Advance also drops a lane whose text has left. Expected positions are computed from the
 * size of the lane's own text bitmap, because the width of rendered text depends on the fonts of
 * the machine.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "DScreenData.h"

namespace {

TTextDataRec Rec(const QString& text, float speed = 2, int32_t rows = 1)
{
    TTextDataRec r;
    r.Text = text;
    r.FontName = QStringLiteral("黑体");
    r.Color = 0x0000FF;  // red
    r.FontSpeed = speed;
    r.FontCount = rows;
    r.TopScale = 0.3f;
    r.FontScale = 0.85f;
    return r;
}

std::unique_ptr<TDScreenData> LaneInRow(int32_t row)
{
    return std::make_unique<TDScreenData>(row, std::vector<TRect>{{0, 0, 100, 50}}, Rec("x"), 10);
}

}  // namespace

TEST(MessageLanes, ChooseRowTakesAFreeRowElseTheLeastUsed)
{
    struct Case {
        int32_t maxRows;
        std::vector<int32_t> rows;
        int32_t expected;
    };
    const Case cases[] = {
        {3, {}, 0},
        {3, {0, 1}, 2},
        {3, {0, 1, 1, 2}, 0},     // row 0 and 2 hold one lane each: the lowest wins
        {3, {1, 0, 0, 2, 2}, 1},  // fewest lanes in row 1
        {3, {0, 2}, 1},
        {0, {}, 0},               // no rows at all: 0 for an empty list
        {0, {4}, 0},
    };
    for (const Case& c : cases) {
        TDScreenDataList list;
        list.MaxRows = c.maxRows;
        for (int32_t row : c.rows)
            list.Add(LaneInRow(row));
        EXPECT_EQ(list.ChooseRow(), c.expected) << "max " << c.maxRows << " lanes " << c.rows.size();
    }
    TDScreenDataList list;
    // An empty list answers 2, the same value that EntryValue gives below for a lane without
    // rectangles.
    EXPECT_EQ(list.FirstLaneValue(), 2);
    list.Add(LaneInRow(1));
    EXPECT_TRUE(list.UsesRow(1));
    EXPECT_FALSE(list.UsesRow(0));
    EXPECT_EQ(list.CountRow(1), 1);
    EXPECT_EQ(list.FirstLaneValue(), list.Lane(0).EntryValue());
}

TEST(MessageLanes, WiderRectanglesMoveFasterSoAllCopiesLeaveTogether)
{
    TDScreenData lane(0, {{0, 0, 200, 60}, {300, 0, 400, 60}}, Rec("ABC", 2), 12);
    ASSERT_EQ(lane.Velocities().size(), 2u);
    const auto before = lane.Positions();
    EXPECT_EQ(before[0].X, 200.f);  // starts just right of its rectangle
    EXPECT_EQ(before[1].X, 400.f);
    // The first rectangle moves at the text's own speed of 2, the second at 2 x 100 / 200 = 1, in
    // proportion to its width.
    lane.Move();
    EXPECT_FLOAT_EQ(lane.Positions()[0].X, 198.f);
    EXPECT_FLOAT_EQ(lane.Positions()[1].X, 399.f);
    EXPECT_EQ(lane.Ends()[0].X, float(0 - lane.TextBitmap().Width()));
    EXPECT_EQ(lane.Ends()[1].X, float(300 - lane.TextBitmap().Width()));

    // The list drops the lane exactly when its text has left.
    TDScreenDataList list;
    list.MaxRows = 1;
    list.Add(std::make_unique<TDScreenData>(0, std::vector<TRect>{{0, 0, 200, 60}}, Rec("ABC", 2), 12));
    const int32_t w = list.Lane(0).TextBitmap().Width();
    ASSERT_GT(w, 0);
    int ticks = 0;
    // The tick limit ends the loop with a failed check if a lane never leaves, where the test
    // would otherwise hang.
    while (!list.IsEmpty() && ticks < 10000) {
        list.Advance();
        ++ticks;
    }
    // For w = 30 the text stands at 200 - 115 x 2 = -30 after 115 ticks, exactly on its end, and
    // the lane is still listed; tick 116 removes it.
    EXPECT_EQ(ticks, (200 + w) / 2 + 1);
}

TEST(MessageLanes, TravelAndEntryAreMillisecondsOfTicks)
{
    // 300 pixels at 0.5 per tick are 600 ticks, so a tick lasts 40 ms. The entry is 220 ticks, 20
    // more than its 100 pixels need.
    EXPECT_EQ(TDScreenData::TravelMs(200, 100, 0.5f), 24000);
    EXPECT_EQ(TDScreenData::EntryMs(100, 0.5f), 8800);
    TDScreenData lane(0, {{0, 0, 200, 60}}, Rec("Hello", 0.5f), 12);
    const int32_t w = lane.TextBitmap().Width();
    EXPECT_EQ(lane.TravelValue(), TDScreenData::TravelMs(200, w, 0.5f));
    EXPECT_EQ(lane.EntryValue(), TDScreenData::EntryMs(w, 0.5f));
    // Without rectangles there is nothing to cross.
    TDScreenData none(0, {}, Rec("Hello", 0.5f), 12);
    EXPECT_EQ(none.TravelValue(), -1);
    EXPECT_EQ(none.EntryValue(), 2);
}

TEST(MessageLanes, ScalesOutsideTheirRangeFallBack)
{
    const std::vector<TRect> rect{{0, 0, 300, 200}};
    auto with = [&](float fontScale, float topScale) {
        TTextDataRec r = Rec("Lane", 1, 2);
        r.FontScale = fontScale;
        r.TopScale = topScale;
        return TDScreenData(1, rect, r, 20);
    };
    EXPECT_EQ(with(1.5f, 0.3f).FontSize(), with(0.85f, 0.3f).FontSize());
    EXPECT_EQ(with(0.f, 0.3f).FontSize(), with(0.85f, 0.3f).FontSize());
    EXPECT_EQ(with(0.85f, 1.f).Positions(), with(0.85f, 0.f).Positions());
    EXPECT_EQ(with(0.85f, -0.5f).Positions(), with(0.85f, 0.f).Positions());
    // Row 1 of 2 under a top share of 0.3: round(0.7 x 200) div 2 = 70 per row.
    const TDScreenData lane = with(1.f, 0.3f);
    const int32_t textH = lane.TextBitmap().Height();
    // 60 is the top share, 0.3 x 200, and the first 70 skips row 0; the rest centres the text in
    // its row, halved as integers before the conversion to float.
    EXPECT_EQ(lane.Positions()[0].Y, float(60 + 70 + (70 - textH) / 2));
    EXPECT_LE(textH, 72);  // the font was fitted to the row
}

TEST(MessageLanes, SpeedsAtOrBelowZeroAreClampedSoLanesStillLeave)
{
    // NaN compares false with everything, so a plain test for values below the minimum would let
    // it through; 0.01 is positive but still too slow.
    const float speeds[] = {0.f, -3.f, std::numeric_limits<float>::quiet_NaN(), 0.01f};
    for (float speed : speeds) {
        TDScreenData lane(0, {{0, 0, 40, 20}}, Rec("A", speed), 8);
        EXPECT_EQ(lane.Speed(), TDScreenData::MinSpeed);
        EXPECT_LT(lane.Velocities()[0].X, 0.f);
        EXPECT_GT(lane.TravelValue(), 0);
    }
    // A first rectangle without width divides nothing by zero.
    TDScreenData lane(0, {{10, 0, 10, 20}, {0, 30, 100, 50}}, Rec("A", 2), 8);
    // The other widths cannot be set in proportion to a first width of 0, so both copies keep the
    // plain speed.
    for (const auto& v : lane.Velocities())
        EXPECT_EQ(v.X, -2.f);
}

TEST(MessageLanes, RollTwoReversesCodePointsAndLongTextsAreCapped)
{
    EXPECT_EQ(TDScreenData(0, {}, [] { auto r = Rec("ABC"); r.Roll = 2; return r; }(), 10).ShownText(), "CBA");
    EXPECT_EQ(TDScreenData(0, {}, [] { auto r = Rec("ABC"); r.Roll = 1; return r; }(), 10).ShownText(), "ABC");
    // A character outside the basic plane stays whole.
    const QString smile = QString::fromUcs4(U"a\U0001F600b");
    // In UTF-16 the smile takes two units, and reversing unit by unit would swap them into an
    // invalid pair.
    EXPECT_EQ(ReverseCodePoints(smile), QString::fromUcs4(U"b\U0001F600a"));

    TDScreenData big(0, {{0, 0, 1920, 1080}}, Rec(QString(20000, QChar(u'字')), 1, 1), 40);
    EXPECT_LE(big.TextBitmap().Width(), TDScreenData::MaxTextWidth);
    EXPECT_LE(int64_t(big.TextBitmap().Width()) * big.TextBitmap().Height(), TDScreenData::MaxTextPixels);
    EXPECT_EQ(big.ShownText().size(), TDScreenData::MaxTextChars);
}

TEST(MessageLanes, DrawStaysInsideEachRectangleAndCaptionsAreCentred)
{
    TBitmap32 frame(200, 100);
    frame.Clear(clBlack32);
    // After two moves of 30 the text starts at x = 90, so a text wider than 60 pixels still
    // reaches past the right edge at 150 and has to be cut there.
    TDScreenData lane(0, {{50, 20, 150, 80}}, Rec("WWWWWW", 30), 20);
    lane.Move();
    lane.Move();
    lane.Draw(frame);
    bool drewInside = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const bool inside = x >= 50 && x < 150 && y >= 20 && y < 80;
            if (frame.Pixel(x, y) != clBlack32) {
                EXPECT_TRUE(inside) << x << "," << y;
                drewInside = true;
            }
        }
    EXPECT_TRUE(drewInside);

    TDScreenData caption(-1, {{0, 10, 200, 110}}, Rec("Hi"), 20);
    EXPECT_EQ(caption.Row(), -1);
    // A caption is centred over the full height of its rectangle; the record's top scale of 0.3
    // does not shift it.
    EXPECT_EQ(caption.Positions()[0].Y, float(10 + (100 - caption.TextBitmap().Height()) / 2));
    TBitmap32 work(80, 80);
    work.Clear(clBlack32);
    caption.DrawFitted(work);
    int lit = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            lit += work.Pixel(x, y) != clBlack32;
    EXPECT_GT(lit, 20);
}
