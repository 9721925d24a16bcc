#pragma once
// Floating-point geometry of the drawing platform: 8-byte points, as stored in drawing and layout data.
#include <cmath>

struct TFloatPoint {
    float X = 0;
    float Y = 0;
    bool operator==(const TFloatPoint&) const = default;
};
static_assert(sizeof(TFloatPoint) == 8);

struct TFloatRect {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    bool operator==(const TFloatRect&) const = default;
};

constexpr TFloatPoint FloatPoint(float x, float y) { return {x, y}; }
