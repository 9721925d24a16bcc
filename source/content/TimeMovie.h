#pragma once
// The analog clock of a clock item, drawn straight into the frame bitmap on every tick at the time
// of that moment.
#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "Bitmap32.h"
#include "StreamUtils.h"

class QDate;
class TLEDTime;

class TTimeMovie {
public:
    // Weekday names, Monday first.
    static std::array<QString, 7> WeekdayNames();

    // Draws the clock of Item inside area of bitmap; nothing without an item.
    void Draw(TBitmap32& bitmap, const TRect& area);

    // The hour and minute hand as a six-point polygon: centre plus the hand's widths (tip, middle,
    // tail end) and lengths (tip, tail) at angleDeg, measured clockwise from 3 o'clock.
    static std::array<QPointF, 6> HandPolygon(QPointF centre, double angleDeg, int32_t tipWidth, int32_t midWidth,
                                              int32_t endWidth, int32_t length, int32_t tail);
    // The lines of the date block for a day, in order: date, second date, weekday (as switched on).
    static QStringList DateLines(const TLEDTime& item, const QDate& date);

    std::shared_ptr<TLEDTime> Item;
    int32_t Radius = 0;
};
