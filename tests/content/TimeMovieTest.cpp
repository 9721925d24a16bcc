#include <gtest/gtest.h>

#include <cmath>

#include "FontNames.h"
#include "Injectables.h"
#include "LEDText.h"
#include "TimeMovie.h"

namespace {

constexpr TColor32 kBlack = 0xFF000000;

class TimeMovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallFontSubstitutes();
        clock = std::make_shared<glimora::FixedClock>(QDateTime(QDate(2029, 3, 5), QTime(15, 40, 0)));
        glimora::SetWallClock(clock);
        movie.Item = std::make_shared<TLEDTime>();
        movie.Item->FixedText.clear();
    }
    void TearDown() override { glimora::SetWallClock(nullptr); }

    TBitmap32 Draw(int w, int h)
    {
        TBitmap32 b(w, h);
        b.Clear(kBlack);
        movie.Draw(b, {0, 0, w, h});
        return b;
    }
    // Bounding box of the pixels of one colour.
    static QRect Box(const TBitmap32& b, TColor32 c)
    {
        QRect r;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x)
                if (b.Pixel(x, y) == c)
                    r |= QRect(x, y, 1, 1);
        return r;
    }
    static int Count(const TBitmap32& b, TColor32 c)
    {
        return static_cast<int>(std::count(b.Bits(), b.Bits() + b.Width() * b.Height(), c));
    }

    std::shared_ptr<glimora::FixedClock> clock;
    TTimeMovie movie;
};

TEST_F(TimeMovieTest, RadiusAndSecondHandLengthFollowTheSmallerSide)
{
    Draw(200, 100);
    EXPECT_EQ(movie.Radius, 45);  // 50 less the 5-pixel quarter mark
    movie.Item->HourMarkWidth = 3;
    movie.Item->HourMarkHeight = 9;
    Draw(101, 300);
    EXPECT_EQ(movie.Radius, 50 - 9);
}

TEST_F(TimeMovieTest, MarksLieOnTheRadius)
{
    auto& item = *movie.Item;
    item.HourMarkColor = 0xFFFFFFFF;
    item.MinuteMarkColor = 0xFF00FF00;
    item.MinuteMarkWidth = item.MinuteMarkHeight = 3;
    item.HourHandLength = item.MinuteHandLength = 1;
    item.HourHandTail = item.MinuteHandTail = 0;
    item.SecondHandWidth = 0;
    const TBitmap32 b = Draw(200, 100);
    // Centre (100, 50), radius 50: quarter marks at 12, 3, 6 and 9.
    for (auto [x, y] : {std::pair{100, 0}, {150, 50}, {100, 99}, {50, 50}})
        EXPECT_EQ(b.Pixel(x, y), item.HourMarkColor) << x << "," << y;
    // Minute marks at 5 and 10 past, none between the marks.
    for (int i : {5, 10, 20, 40}) {
        const double a = (i * 6 - 90) * 3.14159265358979 / 180;
        const int x = static_cast<int>(std::lround(100 + 50 * std::cos(a)));
        const int y = static_cast<int>(std::lround(50 + 50 * std::sin(a)));
        EXPECT_EQ(b.Pixel(x, y), item.MinuteMarkColor) << i;
    }
    // The 9 o'clock mark spans x 47.5 to 52.5: whole pixels 48 to 51, its edges antialiased.
    const QRect hour = Box(b, item.HourMarkColor);
    EXPECT_EQ(hour.left(), 48);
    EXPECT_EQ(hour.right(), 151);
}

TEST_F(TimeMovieTest, MarkShapesTable)
{
    auto& item = *movie.Item;
    item.HourHandLength = item.MinuteHandLength = 1;
    item.SecondHandWidth = 0;
    item.MinuteMarkWidth = item.MinuteMarkHeight = 0;
    item.HourMarkWidth = item.HourMarkHeight = 10;
    item.HourMarkColor = 0xFFFFFFFF;
    // A square of 10 covers its corners; a circle and shape 7 (drawn as a circle) do not.
    for (auto [shape, cornerCovered] : {std::pair{2, true}, {0, false}, {7, false}, {1, false}}) {
        item.HourMarkShape = shape;
        const TBitmap32 b = Draw(200, 200);
        // The 3 o'clock mark is centred on (200, 100): its visible half spans x 195..199.
        EXPECT_EQ(b.Pixel(196, 100), item.HourMarkColor) << shape;
        EXPECT_EQ(b.Pixel(195, 95) == item.HourMarkColor, cornerCovered) << shape;
    }
}

TEST_F(TimeMovieTest, HandsPointAtTheHourAndTheMinute)
{
    // 15:40: the hour hand on 3 o'clock (the minutes do not move it), the minute hand on 8.
    const auto hour = TTimeMovie::HandPolygon({100, 100}, 15 * 30 - 90, 5, 8, 10, 30, 5);
    EXPECT_NEAR(hour[1].x(), 130, 1e-9);
    EXPECT_NEAR(hour[1].y(), 97.5, 1e-9);
    EXPECT_NEAR(hour[2].y(), 102.5, 1e-9);
    EXPECT_NEAR(hour[0].y(), 96, 1e-9);   // middle width 8
    EXPECT_NEAR(hour[4].x(), 95, 1e-9);   // tail 5
    EXPECT_NEAR(hour[4].y(), 105, 1e-9);  // end width 10
    const auto minute = TTimeMovie::HandPolygon({100, 100}, 40 * 6 - 90, 3, 4, 5, 40, 8);
    const QPointF tip = (minute[1] + minute[2]) / 2;
    EXPECT_NEAR(tip.x(), 100 - 40 * std::sqrt(3.0) / 2, 1e-9);
    EXPECT_NEAR(tip.y(), 120, 1e-9);

    auto& item = *movie.Item;
    item.SecondHandWidth = 0;
    const TBitmap32 b = Draw(200, 200);
    EXPECT_EQ(b.Pixel(120, 100), item.HourHandColor);
    EXPECT_EQ(b.Pixel(100 - 26, 100 + 15), item.MinuteHandColor);
    EXPECT_EQ(b.Pixel(100, 75), kBlack);  // nothing towards 12
    EXPECT_EQ(Count(b, item.SecondHandColor), 0);
}

TEST_F(TimeMovieTest, SecondHandStyles)
{
    auto& item = *movie.Item;
    item.SecondHandColor = 0xFFFF00FF;
    item.HourHandLength = item.MinuteHandLength = 1;
    clock->Set(QDateTime(QDate(2029, 3, 5), QTime(15, 40, 15)));  // pointing at 3 o'clock
    // Antialiased over black, the hand's pixels are shades of its magenta.
    auto handBox = [](const TBitmap32& b) {
        QRect r;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
                const TColor32 c = b.Pixel(x, y);
                if (RedComponent(c) > 0 && RedComponent(c) == BlueComponent(c) && GreenComponent(c) == 0)
                    r |= QRect(x, y, 1, 1);
            }
        return r;
    };
    for (auto [width, minRows, maxRows] : {std::tuple{1, 1, 2}, {4, 4, 6}, {0, 0, 0}}) {
        item.SecondHandWidth = width;
        const QRect box = handBox(Draw(200, 200));
        if (width == 0) {
            EXPECT_TRUE(box.isEmpty());
            continue;
        }
        EXPECT_GE(box.height(), minRows) << width;
        EXPECT_LE(box.height(), maxRows) << width;
        // Length 100 less the 5-pixel quarter mark; a wide hand has round ends.
        EXPECT_GE(box.right(), 100 + 95 - 1) << width;
        EXPECT_LE(box.right(), 100 + 95 + width / 2) << width;
    }
}

TEST_F(TimeMovieTest, OpaqueClockFillsItsAreaOnly)
{
    auto& item = *movie.Item;
    item.Transparent = false;
    item.BackColor = 0xFF102030;
    TBitmap32 b(100, 100);
    b.Clear(kBlack);
    movie.Draw(b, {20, 10, 60, 50});
    EXPECT_EQ(b.Pixel(21, 11), item.BackColor);
    EXPECT_EQ(b.Pixel(19, 11), kBlack);
    EXPECT_EQ(b.Pixel(60, 11), kBlack);

    item.Transparent = true;
    b.Clear(kBlack);
    movie.Draw(b, {20, 10, 60, 50});
    EXPECT_EQ(b.Pixel(21, 11), kBlack);
}

TEST_F(TimeMovieTest, CaptionAboveAndDateBlockBelowTheCentre)
{
    auto& item = *movie.Item;
    item.HourHandLength = item.MinuteHandLength = 1;
    item.SecondHandWidth = 0;
    item.FixedText = QStringLiteral("北京");
    item.FixedTextFont = {QStringLiteral("黑体"), 9, 0x00FFFF, 0, 1};  // yellow
    item.ShowDate = item.ShowWeekday = true;
    item.DateFont = {QStringLiteral("黑体"), 9, 0x0000FF, 0, 1};     // red
    item.WeekdayFont = {QStringLiteral("黑体"), 9, 0xFF0000, 0, 1};  // blue
    EXPECT_EQ(TTimeMovie::DateLines(item, QDate(2029, 3, 5)),
              (QStringList{QStringLiteral("3月5日"), QStringLiteral("星期一")}));
    item.ShowLunar = true;
    EXPECT_EQ(TTimeMovie::DateLines(item, QDate(2029, 3, 11)),
              (QStringList{QStringLiteral("3月11日"), QStringLiteral("3月11"), QStringLiteral("星期日")}));
    item.ShowLunar = false;

    const TBitmap32 b = Draw(200, 100);  // centre (100, 50), radius 50
    const QRect date = Box(b, 0xFFFF0000);
    const QRect weekday = Box(b, 0xFF0000FF);
    ASSERT_FALSE(date.isEmpty());
    ASSERT_FALSE(weekday.isEmpty());
    EXPECT_LT(date.bottom(), weekday.top());
    // Each line centred on the clock's axis, the block around 25 pixels below the centre.
    EXPECT_NEAR((date.left() + date.right()) / 2.0, 100, 2);
    EXPECT_NEAR((weekday.left() + weekday.right()) / 2.0, 100, 2);
    EXPECT_NEAR((date.top() + weekday.bottom()) / 2.0, 75, 3);

    // The caption is antialiased, so its box is taken from every pixel that is neither black
    // nor a mark, above the centre.
    QRect caption;
    for (int y = 0; y < 50; ++y)
        for (int x = 60; x < 140; ++x) {
            const TColor32 c = b.Pixel(x, y);
            if (c != kBlack && c != item.HourMarkColor && c != item.MinuteMarkColor && y > 5)
                caption |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_NEAR((caption.left() + caption.right()) / 2.0, 100, 2);
    EXPECT_NEAR((caption.top() + caption.bottom()) / 2.0, 25, 3);
}

}  // namespace

// Clock areas are placed by stored offsets: one far off the bitmap draws nothing on it.
TEST_F(TimeMovieTest, AreaFarOutsideTheBitmapDrawsNothing)
{
    movie.Item->FixedText = QStringLiteral("北京");
    movie.Item->ShowDate = true;
    movie.Item->ShowWeekday = true;
    TBitmap32 b(20, 20);
    b.Clear(kBlack);
    movie.Draw(b, {INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX});
    movie.Draw(b, {INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 10});
    EXPECT_EQ(Count(b, kBlack), 20 * 20);
}
