// Value location, build side: the thresholds of each predictor, the value
// that stands for each location, and the code table of string predictors.
#include "model/engine/locate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "model/engine/builder.h"

namespace KVZantor_931 {

namespace engine {

bool Representative(const std::vector<double>& t, std::size_t n, std::size_t loc, double& x) {
  const double inf = std::numeric_limits<double>::infinity();
  if (loc == 2 * n + 1) {
    x = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  const std::size_t r = loc / 2;
  if (loc % 2 == 1) {
    x = t[r];
    return true;
  }
  if (r == 0) {
    x = -inf;
    return n == 0 || t[0] > -inf;
  }
  x = std::nextafter(t[r - 1], inf);
  return r == n ? t[r - 1] < inf : x < t[r];
}

void SortThresholds(std::vector<double>& list, double sysmis) {
  list.push_back(sysmis);
  list.push_back(kMissingStringCode);
  list.erase(std::remove_if(list.begin(), list.end(), [](double v) { return std::isnan(v); }),
             list.end());
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end(), [](double a, double b) { return a == b; }),
             list.end());
}

}  // namespace engine

namespace {

constexpr std::uint32_t kMaxCodeTable = 1u << 16;

}  // namespace

// Thresholds per predictor: every comparison value of every factor, with
// the values the missing tests compare against.
void RuleSetEngine::Builder::SetThresholds() {
  const std::size_t predictorCount = m_engine.m_predictors.size();
  std::vector<std::vector<double>> values(predictorCount);
  for (const engine::Decomposed& d : m_decomposed) {
    for (const auto& [p, expr] : d.factors) {
      m_exprs.CollectValues(expr, values[static_cast<std::size_t>(p)]);
    }
  }
  for (std::size_t p = 0; p < predictorCount; ++p) {
    std::vector<double>& list = values[p];
    if (list.empty()) continue;
    engine::SortThresholds(list, m_engine.m_sysmis);
    Predictor& predictor = m_engine.m_predictors[p];
    predictor.count = list.size();
    const std::size_t padded = (list.size() + engine::kBlock) / engine::kBlock * engine::kBlock;
    predictor.thresholds = list;
    predictor.thresholds.resize(padded, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t j = 0; j + 1 <= padded / engine::kBlock; ++j) {
      predictor.leaders.push_back(predictor.thresholds[j * engine::kBlock + engine::kBlock - 1]);
    }
  }
}

// The predictors some table reads, in order; for a string predictor, the
// location of each code its encoder hands out.
void RuleSetEngine::Builder::LocateCodes() {
  RuleSetEngine& e = m_engine;
  for (std::size_t p = 0; p < e.m_predictors.size(); ++p) {
    Predictor& predictor = e.m_predictors[p];
    if (!predictor.located) continue;
    e.m_locatedPredictors.push_back(p);
    if (!predictor.isString) continue;
    // Codes -2 (unknown), -1 (missing) and 0.. are located by indexing.
    const std::uint32_t codes = std::min<std::uint32_t>(
        static_cast<std::uint32_t>(std::max(m_input.predictors[p].codeCount, 0)) + 2,
        kMaxCodeTable);
    std::vector<std::uint32_t> locations(codes);
    for (std::uint32_t c = 0; c < codes; ++c) {
      locations[c] = e.Locate(predictor, static_cast<double>(c) - 2.0);
    }
    predictor.codeLocations = std::move(locations);
  }
}

}  // namespace KVZantor_931
