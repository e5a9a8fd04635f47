/*
 * Gives the elapsed milliseconds since a steady-clock point and the middle value of a set of
 * samples.
 */
#pragma once
// Small timing helpers shared by the benchmarks.
#include <algorithm>
#include <chrono>
#include <vector>

inline double ms_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Sorts its own copy. `v` must not be empty; an even count gives the upper middle, so {1, 2, 3, 4}
// gives 3.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
