// The console reporter of a benchmark program that also keeps each
// benchmark's throughput, for the ratios the program prints at its end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qet_bench {

class CThroughputReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            auto it = r.counters.find("bytes_per_second");
            const std::string name = r.benchmark_name();
            if (it != r.counters.end()) gbps_[name.substr(0, name.find('/'))] = double(it->second) / 1e9;
        }
    }

    // GB/s (1e9 bytes a second) of the benchmark of that name; 0 when it did not run.
    double Gbps(const std::string& name) const {
        auto it = gbps_.find(name);
        return it == gbps_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> gbps_;
};

}  // namespace qet_bench
