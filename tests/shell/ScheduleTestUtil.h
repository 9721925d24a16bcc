#pragma once
// Moments of the schedules' tests: a day of March 2026 and a time of that day.
#include <QDateTime>

namespace scheduletest {

inline QDateTime At(int day, int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(h, m, s, ms));
}

}  // namespace scheduletest
