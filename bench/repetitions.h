// Google Benchmark's repetitions kept one by one (their times and
// counters), their quartiles, and goals stated as ratios with the spread
// between the repetitions' quartiles behind each verdict.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The quartiles of one benchmark's repetitions.
struct Spread {
    double low = NAN, median = NAN, high = NAN;
};

inline Spread quartiles(std::vector<double> v) {
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        const double i = q * static_cast<double>(v.size() - 1);
        const auto k = static_cast<std::size_t>(i);
        const double f = i - static_cast<double>(k);
        return k + 1 < v.size() ? v[k] + f * (v[k + 1] - v[k]) : v[k];
    };
    return {at(0.25), at(0.5), at(0.75)};
}

// One goal: a ratio, at most or at least a bound, with its spread; the
// verdict holds across the whole spread or says that the runs differ too
// much to tell.
inline void verdict(const char *text, Spread ratio, bool at_most, double bound) {
    const double worst = at_most ? ratio.high : ratio.low, best = at_most ? ratio.low : ratio.high;
    const bool worst_ok = at_most ? worst <= bound : worst >= bound;
    const bool best_ok = at_most ? best <= bound : best >= bound;
    const bool median_ok = at_most ? ratio.median <= bound : ratio.median >= bound;
    std::printf("goal: %s %s %.2f: %.2f (%.2f to %.2f between quartiles), %s\n", text,
                at_most ? "<=" : ">=", bound, ratio.median, ratio.low, ratio.high,
                worst_ok    ? "met"
                : !best_ok  ? "not met"
                : median_ok ? "met at the median, not across the spread"
                            : "not met at the median, within the spread");
}

// A ratio of two benchmarks' medians, its spread running from the quartiles
// that favour the goal least to those that favour it most.
inline void goal(const char *text, Spread top, Spread bottom, bool at_most, double bound) {
    verdict(text, {top.low / bottom.high, top.median / bottom.median, top.high / bottom.low},
            at_most, bound);
}

// Shows the aggregates as usual and keeps every repetition's time and
// counters.
class Repetitions : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        std::vector<Run> aggregates;
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Aggregate)
                aggregates.push_back(run);
            else {
                ns_[run.run_name.str()].push_back(run.GetAdjustedRealTime());
                for (const auto &[name, counter] : run.counters)
                    counters_[run.run_name.str()][name].push_back(counter.value);
            }
        }
        if (!aggregates.empty())
            ConsoleReporter::ReportRuns(aggregates);
    }

  protected:
    // The quartiles of one benchmark's repetitions, by its name.
    Spread at(const std::string &name) const {
        const auto found = ns_.find(name);
        return found == ns_.end() ? Spread{} : quartiles(found->second);
    }
    std::size_t count() const { return ns_.empty() ? 0 : ns_.begin()->second.size(); }

    // One counter's values, repetition by repetition, by benchmark and name.
    std::vector<double> counter(const std::string &run, const std::string &name) const {
        const auto found = counters_.find(run);
        if (found == counters_.end())
            return {};
        const auto value = found->second.find(name);
        return value == found->second.end() ? std::vector<double>{} : value->second;
    }

  private:
    std::map<std::string, std::vector<double>> ns_;
    std::map<std::string, std::map<std::string, std::vector<double>>> counters_;
};

} // namespace bench
