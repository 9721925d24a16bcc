/*
 * Rounding, division and date arithmetic on plain numbers, with no state but a constant epoch. A
 * date-time is a day count whose fraction is the time of day: encoding adds the two parts,
 * decoding splits them with Trunc and Frac. A zero divisor or an impossible date yields a fixed
 * value rather than an error.
 */
#include "Numbers.h"

#include <QDateTime>
#include <cmath>
#include <limits>

namespace glimora {

int64_t DelphiRound(double value)
{
    double whole = std::floor(value);
    double diff = value - whole;
    int64_t w = static_cast<int64_t>(whole);
    if (diff > 0.5)
        return w + 1;
    if (diff < 0.5)
        return w;
    // An exact half: 2.5 stays 2, 3.5 becomes 4, and -2.5 (floor -3, odd) becomes -2.
    return (w % 2 == 0) ? w : w + 1;
}

int64_t Trunc(double value) { return static_cast<int64_t>(std::trunc(value)); }

double Frac(double value) { return value - std::trunc(value); }

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    int64_t num = static_cast<int64_t>(a) * b;
    bool negative = (num < 0) != (c < 0);
    // Working on magnitudes lets adding half the divisor round both signs away from zero: 7 / 2
    // gives (7 + 1) / 2 = 4, and -7 / 2 gives -4.
    uint64_t un = num < 0 ? static_cast<uint64_t>(-num) : static_cast<uint64_t>(num);
    uint64_t uc = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
    uint64_t q = (un + uc / 2) / uc;  // half away from zero
    int64_t result = negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
        return -1;
    return static_cast<int32_t>(result);
}

int64_t DivTrunc(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }
int64_t ModTrunc(int64_t a, int64_t b) { return b == 0 ? 0 : a % b; }
int64_t ModFloor(int64_t a, int64_t b)
{
    if (b == 0)
        return 0;
    int64_t m = a % b;
    // The C++ remainder takes the dividend's sign; adding b moves it to the divisor's, so -30 by
    // 360 gives 330.
    if (m != 0 && ((m < 0) != (b < 0)))
        m += b;
    return m;
}

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}  // namespace

TDateTime EncodeDate(int year, int month, int day)
{
    QDate d(year, month, day);
    // An impossible date such as 30 February gives 0, which is also the epoch day itself.
    if (!d.isValid())
        return 0;
    return static_cast<double>(kEpoch.daysTo(d));
}

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    QDate d = kEpoch.addDays(Trunc(value));
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec)
{
    // The sign is dropped, so -1.25 is 06:00 on 29 December 1899.
    int64_t ms = DelphiRound(std::fabs(Frac(value)) * kMsPerDay);
    // Rounding can reach a full day, but the date gets no carry from here, so the time stops at
    // 23:59:59.999.
    if (ms >= 86400000)
        ms = 86399999;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfTheWeek(TDateTime value) { return kEpoch.addDays(Trunc(value)).dayOfWeek(); }

TDateTime DateTimeFromQDateTime(const QDateTime& value)
{
    QTime t = value.time();
    return EncodeDate(value.date().year(), value.date().month(), value.date().day()) +
           EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime QDateTimeFromDateTime(TDateTime value)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

}  // namespace glimora
