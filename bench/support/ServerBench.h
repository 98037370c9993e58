#pragma once
// What the benchmarks that run knockoff-server as a child share: which server to run, and how
// their latency figures are read.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Bench {

// KNOCKOFF_BENCH_SERVER_EXECUTABLE runs another build of knockoff-server (an earlier one, to
// compare) under the same load; otherwise BUILT, this build's.
inline std::string ServerExecutable(const char* built) {
    const char* path = std::getenv("KNOCKOFF_BENCH_SERVER_EXECUTABLE");
    return path && *path ? path : built;
}

// The nearest-rank P-th percentile (P in 0..1) of the values; -1 when there are none.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    size_t index = size_t(std::ceil(p * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

}  // namespace Bench
