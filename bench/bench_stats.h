// Figures the benchmarks print of a series of measurements (milliseconds per frame).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

inline double Mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

// The 99th percentile: the value below which 99 % of the series lies.
inline double P99(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * 0.99))];
}

}  // namespace bench
