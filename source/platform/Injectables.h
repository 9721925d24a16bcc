#pragma once
// Time of day and random choices come from replaceable sources, so tests can pin them. Durations
// and deadlines use std::chrono::steady_clock directly; only wall-clock time goes through here.
#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>

class IWallClock {
public:
    virtual ~IWallClock() = default;
    virtual QDateTime Now() const = 0;  // local time
};

class IRandomSource {
public:
    virtual ~IRandomSource() = default;
    // A uniformly chosen integer in [0, range); 0 when range <= 0.
    virtual int32_t Next(int32_t range) = 0;
};

namespace glimora {

IWallClock& WallClock();
// Milliseconds of the steady clock, for durations and deadlines (never replaced).
inline int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Replaces the clock; nullptr restores the system clock. Returns the previous override.
void SetWallClock(std::shared_ptr<IWallClock> clock);
// TDateTime of WallClock().Now().
double NowDateTime();

IRandomSource& Random();
void SetRandomSource(std::shared_ptr<IRandomSource> source);

// A fixed clock for tests and replays.
class FixedClock : public IWallClock {
public:
    explicit FixedClock(QDateTime t) : m_time(std::move(t)) {}
    QDateTime Now() const override { return m_time; }
    void Set(QDateTime t) { m_time = std::move(t); }

private:
    QDateTime m_time;
};

// A seeded generator; the program seeds one at start-up, tests seed their own.
class SeededRandom final : public IRandomSource {
public:
    explicit SeededRandom(uint64_t seed) : m_engine(seed) {}
    int32_t Next(int32_t range) override;

private:
    std::mt19937_64 m_engine;
};

}  // namespace glimora
