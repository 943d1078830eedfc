// Table building: per model, which rules stay per rule under the memory
// budget, the bits of the rules decided by tables alone, and per predictor
// a row of rule bits for each location of the model's own thresholds,
// identical rows sharing their words.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/engine/builder.h"
#include "model/engine/locate.h"

namespace KVZantor_931 {

namespace {

std::uint64_t HashWords(const std::uint64_t* words, std::size_t count) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i < count; ++i) {
    h ^= words[i] + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  }
  return h;
}

// The rows of one model's words, each stored once.
class RowStore {
 public:
  explicit RowStore(std::vector<std::uint64_t>& words) : m_words(words) {}

  // The first word of a row equal to `row`, stored now if it is new.
  std::uint32_t Intern(const std::vector<std::uint64_t>& row) {
    std::vector<std::uint32_t>& candidates = m_seen[HashWords(row.data(), row.size())];
    for (const std::uint32_t c : candidates) {
      if (std::equal(row.begin(), row.end(), m_words.begin() + c)) return c;
    }
    const auto offset = static_cast<std::uint32_t>(m_words.size());
    m_words.insert(m_words.end(), row.begin(), row.end());
    candidates.push_back(offset);
    return offset;
  }

 private:
  std::vector<std::uint64_t>& m_words;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_seen;
};

}  // namespace

void RuleSetEngine::Builder::BuildTables(std::size_t m) {
  Model& model = m_engine.m_models[m];
  if (model.ruleSet == nullptr) return;
  engine::Decomposed* rules = m_decomposed.data() + model.firstRule;
  const std::vector<std::vector<double>> own = OwnThresholds(model, rules);
  ApplyBudget(model, rules, own);
  const std::vector<Factors> byPredictor = SeedRules(model, rules);
  for (std::size_t p = 0; p < byPredictor.size(); ++p) {
    if (!byPredictor[p].empty()) AddTable(model, p, byPredictor[p], own[p]);
  }
  m_engine.m_maxTables =
      std::max(m_engine.m_maxTables, model.tables.size() + model.ownTables.size());
}

// Per predictor the sorted thresholds of the model's own factors; empty for
// a predictor none of them reads.
std::vector<std::vector<double>> RuleSetEngine::Builder::OwnThresholds(
    const Model& model, const engine::Decomposed* rules) const {
  std::vector<std::vector<double>> own(m_engine.m_predictors.size());
  for (std::size_t k = 0; k < model.ruleCount; ++k) {
    for (const auto& [p, expr] : rules[k].factors) {
      m_exprs.CollectValues(expr, own[static_cast<std::size_t>(p)]);
    }
  }
  for (std::vector<double>& list : own) {
    if (!list.empty()) engine::SortThresholds(list, m_engine.m_sysmis);
  }
  return own;
}

// A predictor whose rows would exceed the budget leaves its rules per rule.
void RuleSetEngine::Builder::ApplyBudget(const Model& model, engine::Decomposed* rules,
                                         const std::vector<std::vector<double>>& own) const {
  const std::size_t predictorCount = m_engine.m_predictors.size();
  std::vector<char> over(predictorCount, 0);
  std::size_t total = 0;
  for (std::size_t p = 0; p < predictorCount; ++p) {
    if (own[p].empty()) continue;
    const std::size_t locations = 2 * own[p].size() + 2;
    const std::size_t bytes = locations * model.words * sizeof(std::uint64_t);
    if (bytes > m_options.tableBudget || total + bytes > m_options.modelBudget) {
      over[p] = 1;
    } else {
      total += bytes;
    }
  }
  for (std::size_t k = 0; k < model.ruleCount; ++k) {
    engine::Decomposed& d = rules[k];
    for (const auto& factor : d.factors) {
      if (over[static_cast<std::size_t>(factor.first)]) d.perRule = true;
    }
    if (d.perRule) d.factors.clear();
  }
}

// The rules left per rule, the initial bits (every rule the tables decide
// and that can fire), and the factors grouped by predictor.
std::vector<RuleSetEngine::Builder::Factors> RuleSetEngine::Builder::SeedRules(
    Model& model, const engine::Decomposed* rules) const {
  model.initial.assign(model.words, 0);
  std::vector<Factors> byPredictor(m_engine.m_predictors.size());
  for (std::size_t k = 0; k < model.ruleCount; ++k) {
    const engine::Decomposed& d = rules[k];
    if (d.perRule) {
      model.perRule.push_back(static_cast<std::uint32_t>(k));
      continue;
    }
    if (d.never) continue;
    model.initial[k / 64] |= std::uint64_t{1} << (k % 64);
    for (const auto& [p, expr] : d.factors) {
      byPredictor[static_cast<std::size_t>(p)].emplace_back(k, expr);
    }
  }
  return byPredictor;
}

// The table of predictor p: per location of the model's own thresholds,
// the row where every factor that fails at the location's value clears its
// rule's bit; then the predictor's locations mapped onto those.
void RuleSetEngine::Builder::AddTable(Model& model, std::size_t p, const Factors& factors,
                                      const std::vector<double>& own) {
  Predictor& predictor = m_engine.m_predictors[p];
  predictor.located = true;
  Table table;
  table.predictor = static_cast<int>(p);
  const std::size_t ownCount = own.size();
  std::vector<std::uint32_t> ownRows(2 * ownCount + 2, 0);
  RowStore store(model.rowWords);
  std::vector<std::uint64_t> row(model.words);
  std::uint32_t last = 0;
  bool any = false;
  for (std::size_t loc = 0; loc < ownRows.size(); ++loc) {
    double x = 0.0;
    if (!engine::Representative(own, ownCount, loc, x)) {
      // No double lies here; the row is never read.
      ownRows[loc] = last;
      if (any) continue;
      x = 0.0;
    }
    std::fill(row.begin(), row.end(), ~std::uint64_t{0});
    for (const auto& [k, expr] : factors) {
      if (!m_exprs.Holds(expr, x, m_engine.m_sysmis)) row[k / 64] &= ~(std::uint64_t{1} << (k % 64));
    }
    last = store.Intern(row);
    ownRows[loc] = last;
    any = true;
  }
  // Each own threshold is one of the predictor's: its location there.
  const std::size_t count = predictor.count;
  const double* thresholds = predictor.thresholds.data();
  std::vector<std::uint32_t> bounds;
  bounds.reserve(ownCount + 1);
  for (const double t : own) {
    const auto rank = static_cast<std::uint32_t>(
        std::lower_bound(thresholds, thresholds + count, t) - thresholds);
    bounds.push_back(2 * rank + 1);
  }
  bounds.push_back(static_cast<std::uint32_t>(2 * count + 1));
  if (count <= 4 * ownCount) {
    // Most of the predictor's thresholds are the model's: index directly.
    table.rowOf.resize(2 * count + 2);
    for (std::size_t loc = 0; loc < table.rowOf.size(); ++loc) {
      table.rowOf[loc] = ownRows[OwnLocation(bounds, static_cast<std::uint32_t>(loc))];
    }
    model.tables.push_back(std::move(table));
  } else {
    table.rowOf = std::move(ownRows);
    table.bounds = std::move(bounds);
    model.ownTables.push_back(std::move(table));
  }
}

std::size_t RuleSetEngine::GetTableBytes() const {
  std::size_t bytes = 0;
  for (const Model& model : m_models) {
    bytes += model.rowWords.size() * sizeof(std::uint64_t);
    for (const std::vector<Table>* tables : {&model.tables, &model.ownTables}) {
      for (const Table& table : *tables) {
        bytes += (table.rowOf.size() + table.bounds.size()) * sizeof(std::uint32_t);
      }
    }
  }
  return bytes;
}

std::size_t RuleSetEngine::GetPerRuleCount() const {
  std::size_t count = 0;
  for (const Model& model : m_models) count += model.perRule.size();
  return count;
}

}  // namespace KVZantor_931
