// Table building: per model, which rules stay per rule under the memory
// budget, the bits of the rules decided by tables alone, and per predictor
// a row of rule bits for each location of the model's own thresholds,
// identical rows sharing their words; or, where those rows would be too
// many, a row per block of locations and the bits that change between.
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
  std::vector<std::size_t> values;
  const std::vector<std::vector<double>> own = OwnThresholds(model, rules, values);
  const std::vector<std::uint32_t> blockSizes = ApplyBudget(model, rules, own, values);
  const std::vector<Factors> byPredictor = SeedRules(model, rules);
  std::vector<PredictorChanges> changes = FactorChanges(model, rules, own);
  for (std::size_t p = 0; p < byPredictor.size(); ++p) {
    if (!byPredictor[p].empty()) AddTable(model, p, changes[p], own[p], blockSizes[p]);
    changes[p] = PredictorChanges();
  }
  m_engine.m_maxTables = std::max(m_engine.m_maxTables, model.tables.size() +
                                                            model.ownTables.size() +
                                                            model.sparseTables.size());
  m_engine.m_maxSparse = std::max(m_engine.m_maxSparse, model.sparseTables.size());
}

// Per predictor the sorted thresholds of the model's own factors; empty for
// a predictor none of them reads. `values` counts per predictor the
// comparison values of its factors, each factor's own missing values
// included (a bound on where its outcome can change).
std::vector<std::vector<double>> RuleSetEngine::Builder::OwnThresholds(
    const Model& model, const engine::Decomposed* rules, std::vector<std::size_t>& values) const {
  std::vector<std::vector<double>> own(m_engine.m_predictors.size());
  values.assign(own.size(), 0);
  for (std::size_t k = 0; k < model.ruleCount; ++k) {
    for (const auto& [p, expr] : rules[k].factors) {
      std::vector<double>& list = own[static_cast<std::size_t>(p)];
      const std::size_t before = list.size();
      m_exprs.CollectValues(expr, list);
      // The missing values, and one more for the pieces they cut.
      values[static_cast<std::size_t>(p)] += list.size() - before + 3;
    }
  }
  for (std::vector<double>& list : own) {
    if (!list.empty()) engine::SortThresholds(list, m_engine.m_sysmis);
  }
  return own;
}

// Per predictor the form of its table: 0 a row per location, else the
// most locations of a block of a sparse table. A predictor whose table
// would exceed the budget leaves its rules per rule.
std::vector<std::uint32_t> RuleSetEngine::Builder::ApplyBudget(const Model& model,
                                                     engine::Decomposed* rules,
                                                     const std::vector<std::vector<double>>& own,
                                                     const std::vector<std::size_t>& values) const {
  const std::size_t predictorCount = m_engine.m_predictors.size();
  std::vector<std::uint32_t> blockSizes(predictorCount, 0);
  std::vector<char> over(predictorCount, 0);
  std::size_t total = 0;
  const std::size_t rowBytes = model.words * sizeof(std::uint64_t);
  for (std::size_t p = 0; p < predictorCount; ++p) {
    if (own[p].empty()) continue;
    const std::size_t locations = 2 * own[p].size() + 2;
    std::size_t bytes = locations * rowBytes;
    if (bytes > m_options.denseBudget) {
      std::size_t every = std::max<std::size_t>(m_options.checkpointEvery, 1);
      while ((locations + every - 1) / every * rowBytes > m_options.tableBudget / 2 &&
             every < locations) {
        every *= 2;
      }
      // Each factor changes at most once per piece of its own values.
      const std::size_t flips = 2 * values[p];
      const std::size_t blocks =
          (locations + every - 1) / every +
          flips / std::max<std::size_t>({model.words, m_options.checkpointEvery, 1}) + 1;
      bytes = blocks * (rowBytes + 3 * sizeof(std::uint32_t)) + flips * sizeof(Flip) +
              2 * locations * sizeof(std::uint32_t);
      every = std::min<std::size_t>(every, std::uint32_t{1} << 31);
      blockSizes[p] = static_cast<std::uint32_t>(every);
    }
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
  return blockSizes;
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

// A factor compares the value only with its own comparison values and the
// missing values, so its outcome is the same on each piece of the value
// axis those cut: each value itself, each open interval between two, NaN.
// The factor is evaluated once per piece (on a value inside it, as a case
// would give it), and each piece starts at a location of the model's own
// thresholds, of which the factor's values are a part. The factors are
// those SeedRules groups by predictor, met in the same order.
std::vector<RuleSetEngine::Builder::PredictorChanges> RuleSetEngine::Builder::FactorChanges(
    const Model& model, const engine::Decomposed* rules,
    const std::vector<std::vector<double>>& own) const {
  std::vector<PredictorChanges> changes(own.size());
  std::vector<double> values;
  for (std::size_t k = 0; k < model.ruleCount; ++k) {
    const engine::Decomposed& d = rules[k];
    if (d.perRule || d.never) continue;
    for (const auto& [p, expr] : d.factors) {
      const auto predictor = static_cast<std::size_t>(p);
      AddFactorChanges(static_cast<std::uint32_t>(k), expr, own[predictor], values,
                       changes[predictor]);
    }
  }
  return changes;
}

// Records whether the factor `expr` of `rule` fails at location 0 and
// appends the changes after it.
void RuleSetEngine::Builder::AddFactorChanges(std::uint32_t rule, int expr,
                                              const std::vector<double>& own,
                                              std::vector<double>& values,
                                              PredictorChanges& out) const {
  const double sysmis = m_engine.m_sysmis;
  const std::size_t ownCount = own.size();
  values.clear();
  m_exprs.CollectValues(expr, values);
  engine::SortThresholds(values, sysmis);
  const std::size_t n = values.size();
  const auto locationOf = [&own](double v) {
    return static_cast<std::uint32_t>(
        2 * (std::lower_bound(own.begin(), own.end(), v) - own.begin()));
  };
  bool before = true;
  for (std::size_t piece = 0; piece < 2 * n + 2; ++piece) {
    double x = 0.0;
    // A piece without a double is never located: it keeps the outcome
    // before it.
    const bool holds = engine::Representative(values, n, piece, x)
                           ? m_exprs.Holds(expr, x, sysmis)
                           : before;
    if (piece == 0) {
      if (!holds) out.failingAtStart.push_back(rule);
    } else if (holds != before) {
      std::uint32_t start = 0;
      if (piece == 2 * n + 1) {
        start = static_cast<std::uint32_t>(2 * ownCount + 1);
      } else if (piece % 2 == 1) {
        start = locationOf(values[piece / 2]) + 1;
      } else {
        start = locationOf(values[piece / 2 - 1]) + 2;
      }
      out.changes.push_back(Change{start, rule, holds});
    }
    before = holds;
  }
}

// The table of predictor p: the row of the first location, then location
// after location the bits of the rules whose outcome changes there
// flipped; stored as a row per location (identical rows sharing their
// words), or for `blockSize` > 0 as a row per block of at most that many
// locations and the flips between. Then the predictor's locations mapped
// onto the own.
void RuleSetEngine::Builder::AddTable(Model& model, std::size_t p,
                                      PredictorChanges& factorChanges,
                                      const std::vector<double>& own, std::uint32_t blockSize) {
  Predictor& predictor = m_engine.m_predictors[p];
  predictor.located = true;
  const std::size_t ownCount = own.size();
  const std::size_t locations = 2 * ownCount + 2;
  // Per rule, its factors that fail; the row of location 0.
  std::vector<std::uint32_t> failing(model.ruleCount, 0);
  std::vector<std::uint64_t> row(model.words, ~std::uint64_t{0});
  for (const std::uint32_t k : factorChanges.failingAtStart) {
    if (failing[k]++ == 0) row[k / 64] &= ~(std::uint64_t{1} << (k % 64));
  }
  std::vector<Change>& changes = factorChanges.changes;
  // The changes by location (a counting sort, stable).
  std::vector<std::uint32_t> first(locations + 1, 0);
  for (const Change& c : changes) ++first[c.location + 1];
  for (std::size_t loc = 0; loc < locations; ++loc) first[loc + 1] += first[loc];
  std::vector<Change> sorted(changes.size());
  {
    std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
    for (const Change& c : changes) sorted[next[c.location]++] = c;
  }
  changes.clear();
  changes.shrink_to_fit();

  RowStore store(model.rowWords);
  std::vector<std::uint32_t> ownRows;
  SparseTable sparse;
  const bool dense = blockSize == 0;
  // A lookup copies a row and applies at most this many flips.
  const std::size_t blockFlips = std::max<std::size_t>(model.words, m_options.checkpointEvery);
  if (dense) {
    ownRows.resize(locations);
  } else {
    sparse.blockOf.resize(locations);
  }
  for (std::size_t loc = 0; loc < locations; ++loc) {
    const std::uint32_t here = first[loc + 1] - first[loc];
    const bool blockStart =
        !dense && (loc == 0 || loc - sparse.blockFirst.back() >= blockSize ||
                   sparse.flips.size() - sparse.blockFlips.back() + here > blockFlips);
    bool flipped = false;
    for (std::uint32_t i = first[loc]; i < first[loc + 1]; ++i) {
      const Change& c = sorted[i];
      std::uint32_t& fails = failing[c.rule];
      const bool wasSet = fails == 0;
      fails = c.holds ? fails - 1 : fails + 1;
      if (wasSet == (fails == 0)) continue;
      row[c.rule / 64] ^= std::uint64_t{1} << (c.rule % 64);
      flipped = true;
      if (!dense && !blockStart) {
        sparse.flips.push_back(Flip{c.rule, static_cast<std::uint32_t>(loc)});
      }
    }
    if (dense) {
      ownRows[loc] = loc == 0 || flipped ? store.Intern(row) : ownRows[loc - 1];
      continue;
    }
    if (blockStart) {
      sparse.blockFirst.push_back(static_cast<std::uint32_t>(loc));
      sparse.blockRows.push_back(store.Intern(row));
      sparse.blockFlips.push_back(static_cast<std::uint32_t>(sparse.flips.size()));
    }
    sparse.blockOf[loc] = static_cast<std::uint32_t>(sparse.blockFirst.size() - 1);
  }
  if (!dense) {
    sparse.blockFlips.push_back(static_cast<std::uint32_t>(sparse.flips.size()));
    for (std::size_t b = 0; b + 1 < sparse.blockFlips.size(); ++b) {
      std::sort(sparse.flips.begin() + sparse.blockFlips[b],
                sparse.flips.begin() + sparse.blockFlips[b + 1],
                [](const Flip& a, const Flip& z) {
                  return a.rule != z.rule ? a.rule < z.rule : a.location < z.location;
                });
    }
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
  // Most of the predictor's thresholds are the model's: index directly.
  const bool direct = count <= 4 * ownCount;
  if (!dense) {
    sparse.predictor = static_cast<int>(p);
    if (direct) {
      sparse.ownOf.resize(2 * count + 2);
      for (std::size_t loc = 0; loc < sparse.ownOf.size(); ++loc) {
        sparse.ownOf[loc] = OwnLocation(bounds, static_cast<std::uint32_t>(loc));
      }
    } else {
      sparse.bounds = std::move(bounds);
    }
    model.sparseTables.push_back(std::move(sparse));
    return;
  }
  Table table;
  table.predictor = static_cast<int>(p);
  if (direct) {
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
    for (const SparseTable& table : model.sparseTables) {
      bytes += (table.ownOf.size() + table.bounds.size() + table.blockOf.size() +
                table.blockFirst.size() + table.blockRows.size() + table.blockFlips.size()) *
                   sizeof(std::uint32_t) +
               table.flips.size() * sizeof(Flip);
    }
    bytes += model.guardRowWords.size() * sizeof(std::uint64_t);
    for (const GuardTable& table : model.guardTables) {
      bytes += table.rowOf.size() * sizeof(std::uint32_t) +
               (table.located.thresholds.size() + table.located.leaders.size()) * sizeof(double) +
               table.located.codeLocations.size() * sizeof(std::uint32_t);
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
