/*
 * Keeps one replaceable clock and one replaceable random source for the process, both guarded by
 * the same mutex. Without an override the system clock answers, while a random generator is seeded
 * on first use and then kept.
 */
#include "Injectables.h"

#include <atomic>
#include <mutex>

#include "Numbers.h"

namespace glimora {

namespace {

class SystemClock : public IWallClock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

std::mutex g_mutex;
std::shared_ptr<IWallClock> g_clock;
std::shared_ptr<IRandomSource> g_random;

}  // namespace

IWallClock& WallClock()
{
    static SystemClock system;
    std::lock_guard lock(g_mutex);
    return g_clock ? *g_clock : system;
}

void SetWallClock(std::shared_ptr<IWallClock> clock)
{
    std::lock_guard lock(g_mutex);
    g_clock = std::move(clock);
}

double NowDateTime() { return DateTimeFromQDateTime(WallClock().Now()); }

int32_t SeededRandom::Next(int32_t range)
{
    if (range <= 0)
        return 0;
    // The distribution includes both ends, so a range of 6 draws from 0 to 5.
    return static_cast<int32_t>(std::uniform_int_distribution<int64_t>(0, range - 1)(m_engine));
}

IRandomSource& Random()
{
    std::lock_guard lock(g_mutex);
    if (!g_random)
        g_random = std::make_shared<SeededRandom>(std::random_device{}());
    return *g_random;
}

void SetRandomSource(std::shared_ptr<IRandomSource> source)
{
    std::lock_guard lock(g_mutex);
    // After nullptr the next Random() call seeds a fresh generator.
    g_random = std::move(source);
}

}  // namespace glimora
