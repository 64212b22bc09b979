// The one clock the waits measure by: milliseconds on the monotonic clock,
// which no change of the date moves.
#pragma once

#include <time.h>

inline long long monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}
