// Summaries of the times a benchmark took one by one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Takes the values by copy so nth_element may reorder them freely; with an even count it returns
// the upper middle value, e.g. four values give the third smallest.
inline double Median(std::vector<double> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

inline double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

inline double Largest(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }
