#pragma once
// Geometry on point and segment lists of imported drawings: distances, bounds, removal of
// duplicate points and segments by bucketing on a square grid, and the LED grid pitch.
#include <cstdint>
#include <vector>

#include "FloatTypes.h"

struct TLinePoint {
    TFloatPoint Start;
    TFloatPoint End;
    bool operator==(const TLinePoint&) const = default;
};
static_assert(sizeof(TLinePoint) == 16);

using TFloatPointList = std::vector<TFloatPoint>;
using TLinePointList = std::vector<TLinePoint>;

float Distance(const TFloatPoint& p, const TFloatPoint& q);
bool PointsEqual(const TFloatPoint& p, const TFloatPoint& q);
bool IsNear(const TFloatPoint& p, const TFloatPoint& q, float tol);
TFloatRect Bounds(const TFloatPointList& list);
void AppendPoints(TFloatPointList& list, const TFloatPointList& other);
void ThinPoints(TFloatPointList& list, float tol);
void ThinSegments(TLinePointList& segments, float tol);

// Bucket key of a point for a square cell: rounded cell indices, y in the high 16 bits.
int32_t BucketKey(const TFloatPoint& p, float cell);

class TFloatPointListTool {
public:
    explicit TFloatPointListTool(const TFloatPointList& list) : m_list(list) {}
    // Grid pitch of the points; both outputs get the same value; 0 for an empty list.
    void ComputePitch(float& pitchX, float& pitchY, bool minimumSpacing, float radius) const;

private:
    const TFloatPointList& m_list;
};
