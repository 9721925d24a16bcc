#pragma once
// Integer arithmetic with the exact rounding rules that stored files and device packets were
// produced with: banker's rounding, 64-bit MulDiv, truncating division, and day-count dates.
#include <cstdint>

class QDateTime;

namespace glimora {

// Nearest integer, exact halves to the even neighbour.
// Milliseconds in a day: a TDateTime's fraction times this is the time of day.
inline constexpr int64_t MsPerDay = 86400000;

int64_t DelphiRound(double value);
// Drops the fraction (towards zero).
int64_t Trunc(double value);
double Frac(double value);

// (a * b) / c in 64 bits, rounded half away from zero; -1 when c is 0 or the result does not fit
// into 32 bits.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// Division and remainder truncating towards zero; a zero divisor yields 0 instead of trapping.
int64_t DivTrunc(int64_t a, int64_t b);
int64_t ModTrunc(int64_t a, int64_t b);
// Remainder that is never negative (for angles and ring indices).
int64_t ModFloor(int64_t a, int64_t b);

// Days since 30 December 1899, time of day as the fraction.
using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// ISO weekday: 1 Monday .. 7 Sunday.
int DayOfTheWeek(TDateTime value);
TDateTime DateTimeFromQDateTime(const QDateTime& value);  // local wall time, no zone shift
QDateTime QDateTimeFromDateTime(TDateTime value);

}  // namespace glimora
