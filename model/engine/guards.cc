// The guards of compound rules: each is compiled once for all the rules
// nested in it (RuleSetModel::ST_Guard), and a case decides each once.
// A rule fires when its own condition holds and every guard around it
// does; the guards that fail clear the bits of their rules, which are
// consecutive in the model's rule order.
//
// A guard whose leaves all read one predictor is decided as the rules'
// factors are: per predictor, the guards' comparison values are sorted
// into thresholds of their own, and per location a row of rule bits has
// the rules of each guard that fails there cleared, computed once on a
// value of the location; a case locates the value and ANDs the row into
// the mask. The other guards, and those of a predictor whose rows would
// exceed the table budget, are evaluated per case.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "model/engine/builder.h"
#include "model/engine/locate.h"

namespace KVZantor_931 {

namespace {

// Clears bits [begin, end) of `words`.
void ClearBits(std::uint64_t* words, std::uint32_t begin, std::uint32_t end) {
  if (begin >= end) return;
  const std::uint32_t first = begin / 64;
  const std::uint32_t last = (end - 1) / 64;
  const std::uint64_t all = ~std::uint64_t{0};
  const std::uint64_t low = all << (begin % 64);  // bits from begin on
  const std::uint64_t high = all >> (63 - (end - 1) % 64);  // bits up to end - 1
  if (first == last) {
    words[first] &= ~(low & high);
    return;
  }
  words[first] &= ~low;
  for (std::uint32_t w = first + 1; w < last; ++w) words[w] = 0;
  words[last] &= ~high;
}

}  // namespace

void RuleSetEngine::Builder::AddGuards(std::size_t m) {
  RuleSetEngine& e = m_engine;
  Model& model = e.m_models[m];
  if (model.ruleSet == nullptr || model.ruleSet->guards.empty()) return;
  const std::vector<RuleSetModel::ST_Guard>& guards = model.ruleSet->guards;
  const std::size_t count = guards.size();
  model.guards.resize(count);
  std::vector<char> used(count, 0);
  for (std::size_t g = 0; g < count; ++g) {
    model.guards[g].record = &guards[g].condition;
    const int parent = guards[g].parent;
    model.guards[g].parent = parent >= 0 && static_cast<std::size_t>(parent) < g ? parent : -1;
  }
  // Each rule widens its innermost guard's range, each guard its parent's.
  for (std::size_t k = 0; k < model.ruleCount; ++k) {
    const int g = model.ruleSet->rules[k].guard;
    if (g < 0 || static_cast<std::size_t>(g) >= count) continue;
    Guard& guard = model.guards[static_cast<std::size_t>(g)];
    const auto position = static_cast<std::uint32_t>(k);
    if (used[static_cast<std::size_t>(g)] == 0) guard.begin = position;
    guard.begin = std::min(guard.begin, position);
    guard.end = std::max(guard.end, position + 1);
    used[static_cast<std::size_t>(g)] = 1;
  }
  for (std::size_t g = count; g-- > 0;) {
    const Guard& guard = model.guards[g];
    if (used[g] == 0 || guard.parent < 0) continue;
    const auto p = static_cast<std::size_t>(guard.parent);
    Guard& parent = model.guards[p];
    if (used[p] == 0) parent.begin = guard.begin;
    parent.begin = std::min(parent.begin, guard.begin);
    parent.end = std::max(parent.end, guard.end);
    used[p] = 1;
  }
  e.m_maxGuards = std::max(e.m_maxGuards, count);
  DecideGuards(model);
}

// The guard tables, and the guards left per case: those that read two or
// more predictors or none, and those of a predictor whose rows would
// exceed the table budget or take more evaluations to build than the
// budget has bytes.
void RuleSetEngine::Builder::DecideGuards(Model& model) {
  const std::size_t count = model.guards.size();
  // Per predictor (guard, expression) of the guards that read it alone.
  std::vector<Factors> byPredictor(m_engine.m_predictors.size());
  for (std::size_t g = 0; g < count; ++g) {
    const Guard& guard = model.guards[g];
    const int id = m_options.useTables ? m_exprs.FromRecord(*guard.record) : -1;
    const int field = id >= 0 ? m_exprs[id].field : -1;
    if (field >= 0 && static_cast<std::size_t>(field) < byPredictor.size()) {
      // A guard without rules clears nothing.
      if (guard.begin < guard.end) byPredictor[static_cast<std::size_t>(field)].emplace_back(g, id);
    } else {
      model.recordGuards.push_back(static_cast<std::uint32_t>(g));
    }
  }
  std::size_t total = 0;
  for (std::size_t p = 0; p < byPredictor.size(); ++p) {
    const Factors& guards = byPredictor[p];
    if (guards.empty()) continue;
    std::vector<double> own;
    for (const auto& guard : guards) m_exprs.CollectValues(guard.second, own);
    engine::SortThresholds(own, m_engine.m_sysmis);
    // The rows span the words of the guards' rules only.
    std::uint32_t begin = model.guards[guards.front().first].begin;
    std::uint32_t end = model.guards[guards.front().first].end;
    for (const auto& guard : guards) {
      begin = std::min(begin, model.guards[guard.first].begin);
      end = std::max(end, model.guards[guard.first].end);
    }
    const std::size_t firstWord = begin / 64;
    const std::size_t span = (end + 63) / 64 - firstWord;
    const std::size_t locations = 2 * own.size() + 2;
    const std::size_t bytes = locations * span * sizeof(std::uint64_t);
    if (bytes > m_options.tableBudget || total + bytes > m_options.modelBudget ||
        locations * guards.size() > m_options.tableBudget) {
      for (const auto& guard : guards) {
        model.recordGuards.push_back(static_cast<std::uint32_t>(guard.first));
      }
      continue;
    }
    total += bytes;
    AddGuardTable(model, p, guards, std::move(own), firstWord, span);
  }
  std::sort(model.recordGuards.begin(), model.recordGuards.end());
}

// The guard table of predictor p: its own thresholds laid out for
// location, and per location the row where each guard that fails at the
// location's value clears the bits of its rules: words [firstWord,
// firstWord + span) of the model's rule bits.
void RuleSetEngine::Builder::AddGuardTable(Model& model, std::size_t p, const Factors& guards,
                                           std::vector<double> own, std::size_t firstWord,
                                           std::size_t span) {
  GuardTable table;
  table.predictor = static_cast<int>(p);
  table.firstWord = static_cast<std::uint32_t>(firstWord);
  table.words = static_cast<std::uint32_t>(span);
  const auto shift = static_cast<std::uint32_t>(firstWord * 64);
  Predictor& located = table.located;
  const std::size_t n = own.size();
  located.count = n;
  const std::size_t padded = (n + engine::kBlock) / engine::kBlock * engine::kBlock;
  located.thresholds = std::move(own);
  located.thresholds.resize(padded, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t j = 0; j < padded / engine::kBlock; ++j) {
    located.leaders.push_back(located.thresholds[j * engine::kBlock + engine::kBlock - 1]);
  }
  table.rowOf.assign(2 * n + 2, 0);
  std::vector<std::uint64_t>& words = model.guardRowWords;
  std::vector<std::uint64_t> row(span);
  std::uint32_t last = 0;
  bool any = false;
  for (std::size_t loc = 0; loc < table.rowOf.size(); ++loc) {
    double x = 0.0;
    if (!engine::Representative(located.thresholds, n, loc, x)) {
      // No double lies here; the row is never read.
      table.rowOf[loc] = last;
      if (any) continue;
      x = 0.0;
    }
    std::fill(row.begin(), row.end(), ~std::uint64_t{0});
    for (const auto& [g, expr] : guards) {
      const Guard& guard = model.guards[g];
      if (!m_exprs.Holds(expr, x, m_engine.m_sysmis)) {
        ClearBits(row.data(), guard.begin - shift, guard.end - shift);
      }
    }
    // Neighbouring locations often agree.
    if (!any || !std::equal(row.begin(), row.end(), words.begin() + last)) {
      last = static_cast<std::uint32_t>(words.size());
      words.insert(words.end(), row.begin(), row.end());
    }
    table.rowOf[loc] = last;
    any = true;
  }
  model.guardTables.push_back(std::move(table));
}

// The rows of the guard tables at the located values ANDed, then the
// guards evaluated per case, each skipped when its parent failed.
void RuleSetEngine::MaskGuards(const Model& model, const double* values, Scratch& s) const {
  std::uint64_t* mask = s.mask.data();
  const std::size_t words = model.words;
  std::fill(mask, mask + words, ~std::uint64_t{0});
  for (const GuardTable& table : model.guardTables) {
    const std::uint32_t location =
        Locate(table.located, values[static_cast<std::size_t>(table.predictor)]);
    const std::uint64_t* row = model.guardRowWords.data() + table.rowOf[location];
    std::uint64_t* masked = mask + table.firstWord;
    for (std::uint32_t w = 0; w < table.words; ++w) masked[w] &= row[w];
  }
  if (model.recordGuards.empty()) return;
  // A tabled guard's failure is in the mask; here it counts as holding.
  char* holds = s.guardHolds.data();
  std::fill(holds, holds + model.guards.size(), 1);
  const CaseValues caseValues = ValuesOf(values);
  for (const std::uint32_t g : model.recordGuards) {
    const Guard& guard = model.guards[g];
    if (guard.parent >= 0 && holds[static_cast<std::size_t>(guard.parent)] == 0) {
      holds[g] = 0;  // its rules are cleared with the parent's
      continue;
    }
    holds[g] = RecordOutcome(*guard.record, caseValues) ? 1 : 0;
    if (holds[g] == 0) ClearBits(mask, guard.begin, guard.end);
  }
}

}  // namespace KVZantor_931
