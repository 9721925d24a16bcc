/*
 * Pins the arithmetic helpers and the date conversions to exact results. The rounding and MulDiv
 * tests walk tables of inputs with their expected outputs and print the inputs of a case that
 * fails, while the rest check single calls. Dates are doubles counting days, with the time of day
 * as the fraction, so a date and a time are encoded apart, added, and decoded from the same sum.
 */
#include <QDateTime>
#include <gtest/gtest.h>

#include "Numbers.h"

using namespace glimora;

TEST(Numbers, DelphiRoundHalvesToEven)
{
    struct Case { double in; int64_t out; };
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; just off the tie, 2.5001
    // gives 3.
    const Case cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
                          {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {1e9 + 0.5, 1000000000}};
    for (const auto& c : cases)
        EXPECT_EQ(DelphiRound(c.in), c.out) << c.in;
}

TEST(Numbers, MulDivRoundsHalfAwayFromZeroAndFlagsErrors)
{
    struct Case { int32_t a, b, c, out; };
    // An error is reported as -1, which a valid quotient can equal too. In the last row -21 / -2
    // is 10.5, which rounds to 11.
    const Case cases[] = {
        {10, 10, 4, 25}, {5, 1, 2, 3}, {-5, 1, 2, -3}, {5, -1, 2, -3}, {7, 1, 3, 2},
        {1, 1, 0, -1}, {2000000000, 2, 2, 2000000000},  // 64-bit intermediate
        {2000000000, 4, 2, -1},                          // does not fit in 32 bits
        {100, 255, 100, 255}, {-7, 3, -2, 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.out) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Numbers, TruncatingDivisionAndModulo)
{
    EXPECT_EQ(DivTrunc(-7, 2), -3);
    // The remainder takes the sign of the dividend: -3 * 2 + -1 is -7.
    EXPECT_EQ(ModTrunc(-7, 2), -1);
    EXPECT_EQ(DivTrunc(7, 0), 0);
    // The flooring form stays in 0 to 2 for a divisor of 3: -7 is -3 * 3 + 2.
    EXPECT_EQ(ModFloor(-7, 3), 2);
    EXPECT_EQ(ModFloor(7, 3), 1);
    EXPECT_EQ(Trunc(-2.9), -2);
    EXPECT_DOUBLE_EQ(Frac(3.25), 0.25);
}

TEST(Numbers, DateTimeDayCount)
{
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);

    double t = EncodeDate(2024, 3, 1) + EncodeTime(13, 5, 7, 42);
    int y, mo, d, h, mi, s, ms;
    DecodeDate(t, y, mo, d);
    DecodeTime(t, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 3, 1, 13, 5, 7, 42}));
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 4)), 1);   // a Monday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 10)), 7);  // a Sunday

    QDateTime q(QDate(2026, 12, 17), QTime(8, 30, 15, 250));
    EXPECT_EQ(QDateTimeFromDateTime(DateTimeFromQDateTime(q)), q);
}
