/*
 * Cleans up imported point and segment lists and measures the spacing of their points by sorting
 * coordinates into square cells. CellIndex rounds a coordinate to a cell index, MakeKey packs the
 * two indices into one key, and the thinning and pitch functions use hash maps on those keys so
 * that a point is compared with its neighbours rather than with the whole list. The keys wrap at
 * 16 bits per axis, so far-apart cells can share one; ThinPoints therefore confirms a match by
 * distance. The thinning functions rebuild their list in place, in input order.
 */
#include "XwCollections.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Numbers.h"

namespace {

// Keys keep 16 bits of each index, so a cell too small for the coordinates (a drawing whose
// circles have no radius) only crowds the outermost cells; it must not overflow the rounding.
int32_t CellIndex(float v, float cell)
{
    // A cell of 0 gives an infinity, which the clamp bounds, or a NaN when v is 0 too. std::clamp
    // would pass a NaN on to the rounding, so it is caught first.
    const double q = double(v) / cell;
    if (std::isnan(q))
        return 0;
    // Held as a double because a float would round it up to 2147483648, which int32_t cannot hold.
    constexpr double limit = 2147483647.0;
    return static_cast<int32_t>(glimora::DelphiRound(std::clamp(q, -limit, limit)));
}

// Indices arrive as unsigned so that negative ones shift and mask without undefined behaviour: kx
// = -1 and ky = 2 give 0x0002FFFF.
int32_t MakeKey(uint32_t kx, uint32_t ky) { return static_cast<int32_t>((ky << 16) | (kx & 0xFFFF)); }

uint32_t KeyX(int32_t key) { return static_cast<uint32_t>(key) & 0xFFFF; }
uint32_t KeyY(int32_t key) { return static_cast<uint32_t>(key) >> 16; }

// The 3 x 3 keys around a key, row by row.
template <typename F>
void ForNeighbourhood(int32_t key, F&& f)
{
    // At kx = 0 the left neighbour becomes 0xFFFFFFFF, which MakeKey masks to 0xFFFF. The walk
    // stops at the first key for which f returns true, so the row order decides which neighbour
    // wins.
    uint32_t kx = KeyX(key), ky = KeyY(key);
    for (uint32_t dy = 0; dy < 3; ++dy)
        for (uint32_t dx = 0; dx < 3; ++dx)
            if (f(MakeKey(kx + dx - 1, ky + dy - 1)))
                return;
}

bool InNeighbourhood(int32_t a, int32_t b)
{
    // Both fields are 16 bits wide and wrap, as the neighbourhood's keys do.
    auto within1 = [](uint32_t u, uint32_t v) { return ((u - v + 1) & 0xFFFF) <= 2; };
    // Adding 1 turns the differences -1, 0 and 1 into 0, 1 and 2, so one comparison covers both
    // sides. Across the wrap, 0 against 0xFFFF gives 2 and still counts as adjacent.
    return within1(KeyX(a), KeyX(b)) && within1(KeyY(a), KeyY(b));
}

}  // namespace

float Distance(const TFloatPoint& p, const TFloatPoint& q)
{
    // Widened before subtracting, so the squares of large float coordinates do not overflow.
    long double dx = static_cast<long double>(p.X) - q.X;
    long double dy = static_cast<long double>(p.Y) - q.Y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

// Compares bits, not values: 0.0 and -0.0 differ, while two NaNs with the same bits are equal.
bool PointsEqual(const TFloatPoint& p, const TFloatPoint& q) { return std::memcmp(&p, &q, sizeof p) == 0; }

// The equality test lets identical points count as near even with a tol of 0, where the strict
// comparison alone would refuse them.
bool IsNear(const TFloatPoint& p, const TFloatPoint& q, float tol) { return PointsEqual(p, q) || Distance(p, q) < tol; }

TFloatRect Bounds(const TFloatPointList& list)
{
    // The loop is seeded from list[0], so an empty list has to leave here.
    if (list.empty())
        return {};
    TFloatRect r{list[0].X, list[0].Y, list[0].X, list[0].Y};
    for (const auto& p : list) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// other must not be list itself: vector::insert does not accept a range from its own vector.
void AppendPoints(TFloatPointList& list, const TFloatPointList& other)
{
    list.insert(list.end(), other.begin(), other.end());
}

// With a cell of 10 the point (14, 26) has the indices 1 and 3, and so the key 0x00030001.
int32_t BucketKey(const TFloatPoint& p, float cell)
{
    return MakeKey(static_cast<uint32_t>(CellIndex(p.X, cell)), static_cast<uint32_t>(CellIndex(p.Y, cell)));
}

// The first point of a cluster stays and later ones within tol of it in the same cell are dropped,
// so the result depends on the input order.
void ThinPoints(TFloatPointList& list, float tol)
{
    if (tol == 0)
        return;
    TFloatPointList copy;
    copy.swap(list);
    std::unordered_map<int32_t, std::vector<TFloatPoint>> buckets;
    for (const auto& p : copy) {
        auto [it, fresh] = buckets.try_emplace(BucketKey(p, tol));
        if (!fresh) {
            bool duplicate = std::any_of(it->second.begin(), it->second.end(), [&](const TFloatPoint& k) {
                // The box test spares most distant points the square root; the distance then
                // decides, since the corners of the box lie further away than tol.
                return k.X >= p.X - tol && k.X < p.X + tol && k.Y >= p.Y - tol && k.Y < p.Y + tol &&
                       Distance(k, p) < tol;
            });
            if (duplicate)
                continue;
        }
        it->second.push_back(p);
        list.push_back(p);
    }
}

void ThinSegments(TLinePointList& segments, float tol)
{
    if (tol == 0)
        return;
    TLinePointList copy;
    copy.swap(segments);
    std::unordered_map<int32_t, TLinePoint> stored;

    auto findNear = [&](int32_t key) -> const TLinePoint* {
        const TLinePoint* found = nullptr;
        ForNeighbourhood(key, [&](int32_t k) {
            auto it = stored.find(k);
            if (it == stored.end())
                return false;
            found = &it->second;
            return true;
        });
        return found;
    };
    // Adjacent cells are enough for a match, so two ends can differ by nearly two tolerances on an
    // axis and still be close.
    auto close = [&](const TFloatPoint& a, const TFloatPoint& b) {
        return InNeighbourhood(BucketKey(a, tol), BucketKey(b, tol)) || Distance(a, b) < tol;
    };

    for (const auto& s : copy) {
        int32_t sx = CellIndex(s.Start.X, tol), sy = CellIndex(s.Start.Y, tol);
        int32_t ex = CellIndex(s.End.X, tol), ey = CellIndex(s.End.Y, tol);
        // The index differences are taken in 64 bits because clamped indices can lie almost 2^32
        // apart.
        if (std::abs(int64_t(sx) - ex) <= 1 && std::abs(int64_t(sy) - ey) <= 1 && IsNear(s.Start, s.End, tol))
            continue;  // degenerate
        int32_t startKey = BucketKey(s.Start, tol);
        TLinePoint v = s;
        if (findNear(startKey))
            v = {s.End, s.Start};
        // These two tests catch a repeat in either direction. With (0,0)-(10,0) stored and tol 1,
        // the same segment again is first turned round, then the second test finds the stored
        // start at v.End and its end at v.Start, and drops it.
        if (const TLinePoint* f = findNear(BucketKey(v.Start, tol)); f && close(v.End, f->End))
            continue;
        if (const TLinePoint* f = findNear(BucketKey(v.End, tol)); f && close(v.Start, f->End))
            continue;
        segments.push_back(v);
        // A copy, so that the averaging below changes only what later segments are compared with,
        // not the segment already put out.
        TLinePoint entry = v;
        if (auto it = stored.find(startKey); it != stored.end())
            entry.End = {(v.End.X + it->second.End.X) / 2, (v.End.Y + it->second.End.Y) / 2};
        stored[startKey] = entry;
    }
}

void TFloatPointListTool::ComputePitch(float& pitchX, float& pitchY, bool minimumSpacing, float radius) const
{
    pitchX = pitchY = 0;
    if (m_list.empty())
        return;
    // Only points in the same cell are measured against each other, so the cell must span several
    // LEDs.
    const float cell = 50 * radius;
    std::unordered_map<int32_t, std::vector<TFloatPoint>> buckets;
    for (const auto& p : m_list)
        buckets[BucketKey(p, cell)].push_back(p);

    auto spacing = [&](const TFloatPoint& p) -> double {
        const auto& bucket = buckets[BucketKey(p, cell)];
        // The bucket holds p itself, so a size of 1 means no neighbour. The callers leave out a
        // spacing of 0.
        if (bucket.size() == 1)
            return 0;
        std::vector<float> d;
        d.reserve(bucket.size());
        for (const auto& q : bucket)
            d.push_back(Distance(p, q));
        std::sort(d.begin(), d.end());
        // Skips p's own distance of 0 and points overlapping it. If nothing lies beyond radius, d0
        // becomes 0, the loop below takes nothing and the spacing is 0.
        auto first = std::find_if(d.begin(), d.end(), [&](float x) { return x > radius; });
        if (first == d.end())
            first = d.begin();
        const double d0 = *first;
        double sum = 0;
        int n = 0;
        // 1.41 is just under the square root of 2, which keeps the diagonals of a square grid out:
        // distances 10, 10 and 14.14 average to 10.
        for (auto it = first; it != d.end() && *it >= d0 && *it < 1.41 * d0; ++it) {
            sum += *it;
            ++n;
        }
        return n ? sum / n : 0;
    };

    double result = 0;
    if (!minimumSpacing) {
        double sum = 0;
        int n = 0;
        // The first 1000 points are enough for the average and bound the time on large drawings.
        for (size_t i = 0; i < m_list.size() && i < 1000; ++i)
            if (double s = spacing(m_list[i]); s > 0) {
                sum += s;
                ++n;
            }
        result = n ? sum / n : 0;
    } else {
        std::vector<double> all;
        for (const auto& p : m_list)
            if (double s = spacing(p); s > 0)
                all.push_back(s);
        std::sort(all.begin(), all.end());
        if (!all.empty()) {
            double sum = 0;
            int n = 0;
            // Averages the spacings near the smallest: 10, 11 and 30 give a bound of 15 and a
            // result of 10.5. The smallest is itself below the bound, so n is at least 1.
            for (double s : all)
                if (s < 1.5 * all.front()) {
                    sum += s;
                    ++n;
                }
            result = sum / n;
        }
    }
    pitchX = pitchY = static_cast<float>(result);
}
