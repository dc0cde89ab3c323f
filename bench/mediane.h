/*
 * Median of a sorted copy of the values; an empty vector gives 0.
 */
#pragma once

#include <algorithm>
#include <vector>

inline double mediane(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n == 0)
        return 0;
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
