#pragma once
// Runs a program as a whole process for the benchmarks that compare a run of ours with a peer
// tool's: its wall time, its peak resident size and what it printed; the median of the pairs.

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace fax::bench {

struct ProcessRun {
    double seconds = -1;  // below 0: it did not start or did not end with status 0
    long peakKb = 0;
    std::size_t lines = 0;  // lines printed
    std::string output;     // what it printed, when kept
};

// Starts args[0] (searched in PATH when it has no slash) with args, env as its environment
// (empty: this process's) and its standard output read to the end, then waits for it.
ProcessRun runProcess(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, bool keepOutput = true);

// The median of the values; 0 for none.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace fax::bench
