#pragma once
// The machine's load beside a figure: on a shared machine a timing means little without it.
#include <benchmark/benchmark.h>
#include <cstdlib>

// The one-minute load average when the benchmark ends, as the counter "load1".
inline void ReportLoad(benchmark::State& state)
{
    double load[1];
    if (getloadavg(load, 1) == 1)
        state.counters["load1"] = load[0];
}
