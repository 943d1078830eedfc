// Scoring one case: locate each predictor's value, then per model either
// the first hit (word by word up to the first fired rule) or the AND of
// the located rows with the per-rule bits added, the list of fired rules,
// and the weighted selection over it; then the combination of the models.
//
// The steps of ScoreModel are inline members of this file only, so the
// per-case path compiles to the one loop nest it was written as.
#include <algorithm>

#include "host/bit_ops.h"
#include "model/category_choice.h"
#include "model/engine/locate.h"

namespace KVZantor_931 {

void RuleSetEngine::Prepare(Scratch& s) const {
  if (s.sizedFor == m_serial) return;
  if (s.locations.size() != m_predictors.size()) s.locations.assign(m_predictors.size(), 0);
  if (s.bits.size() < m_maxWords) s.bits.assign(m_maxWords, 0);
  if (s.rows.size() < m_maxTables) s.rows.assign(m_maxTables, nullptr);
  const auto categories = static_cast<std::size_t>(m_categories > 0 ? m_categories : 0);
  if (s.weights.size() != categories) s.weights.assign(categories, 0.0);
  if (s.totals.size() != categories) s.totals.assign(categories, 0.0);
  if (m_maxGuards > 0) {
    if (s.guardHolds.size() < m_maxGuards) s.guardHolds.assign(m_maxGuards, 0);
    if (s.mask.size() < m_maxWords) s.mask.assign(m_maxWords, 0);
  }
  if (s.ownAt.size() < m_maxSparse) {
    s.ownAt.assign(m_maxSparse, 0);
    s.flipAt.assign(m_maxSparse, 0);
  }
  if (s.patched.size() < m_maxSparse * m_maxWords) s.patched.assign(m_maxSparse * m_maxWords, 0);
  s.sizedFor = m_serial;
}

// The row of each table at its predictor's located value.
inline void RuleSetEngine::PointRows(const Model& model, Scratch& s) const {
  const std::size_t tables = model.tables.size();
  for (std::size_t t = 0; t < tables; ++t) {
    const Table& table = model.tables[t];
    s.rows[t] = model.rowWords.data() +
                table.rowOf[s.locations[static_cast<std::size_t>(table.predictor)]];
  }
  const std::size_t ownTables = model.ownTables.size();
  for (std::size_t t = 0; t < ownTables; ++t) {
    const Table& table = model.ownTables[t];
    const std::uint32_t location =
        OwnLocation(table.bounds, s.locations[static_cast<std::size_t>(table.predictor)]);
    s.rows[tables + t] = model.rowWords.data() + table.rowOf[location];
  }
  // A sparse table: its block's row, and the location the flips are
  // applied up to (PatchRows, SelectFirstHit<true>).
  const std::size_t firstSparse = tables + ownTables;
  const std::size_t sparseTables = model.sparseTables.size();
  for (std::size_t t = 0; t < sparseTables; ++t) {
    const SparseTable& table = model.sparseTables[t];
    const std::uint32_t located = s.locations[static_cast<std::size_t>(table.predictor)];
    const std::uint32_t own =
        table.ownOf.empty() ? OwnLocation(table.bounds, located) : table.ownOf[located];
    s.ownAt[t] = own;
    s.rows[firstSparse + t] = model.rowWords.data() + table.blockRows[table.blockOf[own]];
  }
}

// Each sparse table's row made in the scratch: its block's row with the
// flips of the block's locations up to the located one applied. At a
// block's first location the block's row is the row.
inline void RuleSetEngine::PatchRows(const Model& model, Scratch& s) const {
  const std::size_t words = model.words;
  const std::size_t firstSparse = model.tables.size() + model.ownTables.size();
  const std::size_t sparseTables = model.sparseTables.size();
  for (std::size_t t = 0; t < sparseTables; ++t) {
    const SparseTable& table = model.sparseTables[t];
    const std::uint32_t own = s.ownAt[t];
    const std::size_t block = table.blockOf[own];
    if (own == table.blockFirst[block]) continue;
    std::uint64_t* patched = s.patched.data() + t * m_maxWords;
    const std::uint64_t* row = s.rows[firstSparse + t];
    std::copy(row, row + words, patched);
    const Flip* flip = table.flips.data() + table.blockFlips[block];
    const Flip* const end = table.flips.data() + table.blockFlips[block + 1];
    for (; flip != end; ++flip) {
      const std::uint64_t bit = std::uint64_t{flip->location <= own ? 1u : 0u} << (flip->rule % 64);
      patched[flip->rule / 64] ^= bit;
    }
    s.rows[firstSparse + t] = patched;
  }
}

// Word by word, up to the first word with a fired rule; a per-rule rule is
// evaluated only while no earlier rule of its word has fired and its
// guards hold. With `kSparse`, each sparse table's word is its block's
// word with the block's flips in that word applied (the flips are ordered
// by rule, so each table's flips are read once, as far as the words go).
template <bool kSparse>
inline void RuleSetEngine::SelectFirstHit(const Model& model, const double* values, Scratch& s,
                                          int& position, double& value,
                                          std::vector<std::uint32_t>& fired) const {
  const std::uint64_t* mask = model.guards.empty() ? nullptr : s.mask.data();
  const std::size_t words = model.words;
  const std::size_t tables = model.tables.size() + model.ownTables.size();
  const std::size_t sparseTables = kSparse ? model.sparseTables.size() : 0;
  const std::uint64_t* initial = model.initial.data();
  const std::uint32_t* perRule = model.perRule.data();
  const std::uint32_t* const perRuleEnd = perRule + model.perRule.size();
  const Rule* rules = m_rules.data() + model.firstRule;
  for (std::size_t t = 0; t < sparseTables; ++t) {
    const SparseTable& table = model.sparseTables[t];
    s.flipAt[t] = table.blockFlips[table.blockOf[s.ownAt[t]]];
  }
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t word = mask != nullptr ? initial[w] & mask[w] : initial[w];
    for (std::size_t t = 0; t < tables && word != 0; ++t) word &= s.rows[t][w];
    const std::uint32_t wordEnd = static_cast<std::uint32_t>((w + 1) * 64);
    if constexpr (kSparse) {
      for (std::size_t t = 0; t < sparseTables; ++t) {
        const SparseTable& table = model.sparseTables[t];
        const std::uint32_t own = s.ownAt[t];
        const std::uint32_t end = table.blockFlips[table.blockOf[own] + 1];
        std::uint32_t i = s.flipAt[t];
        std::uint64_t row = s.rows[tables + t][w];
        for (; i < end && table.flips[i].rule < wordEnd; ++i) {
          const Flip& flip = table.flips[i];
          if (flip.location <= own) row ^= std::uint64_t{1} << (flip.rule % 64);
        }
        s.flipAt[t] = i;
        word &= row;
      }
    }
    for (; perRule != perRuleEnd && *perRule < wordEnd; ++perRule) {
      const std::uint32_t k = *perRule;
      const std::uint64_t bit = std::uint64_t{1} << (k % 64);
      if (word != 0 && (word & (bit - 1)) != 0) continue;  // an earlier rule fired
      if (mask != nullptr && (mask[w] & bit) == 0) continue;  // a guard failed
      if (IsRuleFired(rules[k], values)) word |= bit;
    }
    if (word == 0) continue;
    const std::size_t k = w * 64 + static_cast<std::size_t>(LowestBit(word));
    fired.push_back(model.firstRule + static_cast<std::uint32_t>(k));
    position = rules[k].category;
    value = rules[k].confidence;
    return;
  }
  position = model.defaultPosition;
  value = model.defaultConfidence;
}

// The bits of every fired rule in s.bits: the rows ANDed four words at a
// time, held in registers across the tables (ANDing into memory table by
// table makes each word wait on its own store), each row read in 32
// contiguous bytes, then two words and one the same way; then the guards'
// mask and the per-rule rules.
inline void RuleSetEngine::AndRows(const Model& model, const double* values, Scratch& s) const {
  const std::size_t words = model.words;
  const std::size_t tables =
      model.tables.size() + model.ownTables.size() + model.sparseTables.size();
  const std::uint64_t* initial = model.initial.data();
  std::uint64_t* bits = s.bits.data();
  std::size_t whole = words / 4 * 4;
  for (std::size_t w = 0; w < whole; w += 4) {
    std::uint64_t a0 = initial[w];
    std::uint64_t a1 = initial[w + 1];
    std::uint64_t a2 = initial[w + 2];
    std::uint64_t a3 = initial[w + 3];
    for (std::size_t t = 0; t < tables; ++t) {
      const std::uint64_t* row = s.rows[t] + w;
      a0 &= row[0];
      a1 &= row[1];
      a2 &= row[2];
      a3 &= row[3];
    }
    bits[w] = a0;
    bits[w + 1] = a1;
    bits[w + 2] = a2;
    bits[w + 3] = a3;
  }
  if (words - whole >= 2) {
    std::uint64_t a0 = initial[whole];
    std::uint64_t a1 = initial[whole + 1];
    for (std::size_t t = 0; t < tables; ++t) {
      const std::uint64_t* row = s.rows[t] + whole;
      a0 &= row[0];
      a1 &= row[1];
    }
    bits[whole] = a0;
    bits[whole + 1] = a1;
    whole += 2;
  }
  for (std::size_t w = whole; w < words; ++w) {
    std::uint64_t a = initial[w];
    for (std::size_t t = 0; t < tables; ++t) a &= s.rows[t][w];
    bits[w] = a;
  }
  AddPerRuleBits(model, values, s);
}

// AndRows for a model of kWords (one or two) words whose tables are all
// located by the predictor's own location (no own or sparse tables): each
// table's row found and ANDed in one step, without the row pointers of
// PointRows.
template <std::size_t kWords>
inline void RuleSetEngine::AndPlainRows(const Model& model, const double* values,
                                        Scratch& s) const {
  const std::uint64_t* const rowWords = model.rowWords.data();
  const std::uint32_t* const locations = s.locations.data();
  std::uint64_t a0 = model.initial[0];
  std::uint64_t a1 = kWords == 2 ? model.initial[kWords - 1] : 0;
  for (const Table& table : model.tables) {
    const std::uint64_t* const row =
        rowWords + table.rowOf[locations[static_cast<std::size_t>(table.predictor)]];
    a0 &= row[0];
    if (kWords == 2) a1 &= row[kWords - 1];
  }
  s.bits[0] = a0;
  if (kWords == 2) s.bits[kWords - 1] = a1;
  AddPerRuleBits(model, values, s);
}

// The guards' mask and the rules evaluated one by one, on the ANDed rows
// in s.bits.
inline void RuleSetEngine::AddPerRuleBits(const Model& model, const double* values,
                                          Scratch& s) const {
  const std::size_t words = model.words;
  std::uint64_t* bits = s.bits.data();
  const Rule* rules = m_rules.data() + model.firstRule;
  if (!model.guards.empty()) {
    const std::uint64_t* mask = s.mask.data();
    for (std::size_t w = 0; w < words; ++w) bits[w] &= mask[w];
    for (const std::uint32_t k : model.perRule) {
      const std::uint64_t bit = std::uint64_t{1} << (k % 64);
      if ((mask[k / 64] & bit) != 0 && IsRuleFired(rules[k], values)) bits[k / 64] |= bit;
    }
    return;
  }
  for (const std::uint32_t k : model.perRule) {
    if (IsRuleFired(rules[k], values)) bits[k / 64] |= std::uint64_t{1} << (k % 64);
  }
}

// Appends the global index of each set bit, in rule order.
inline void RuleSetEngine::AppendFired(const Model& model, const std::uint64_t* bits,
                                       std::vector<std::uint32_t>& fired) const {
  for (std::size_t w = 0; w < model.words; ++w) {
    const auto base = model.firstRule + static_cast<std::uint32_t>(w * 64);
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      fired.push_back(base + static_cast<std::uint32_t>(LowestBit(word)));
    }
  }
}

// The category whose fired weights add up most (on a tie the one that got
// there first; category 0 when no sum is above zero), or the least-cost
// category over the sums; its value is its sum over the number of fired
// rules. The sums add in rule order.
inline void RuleSetEngine::SelectWeightedSum(const std::uint32_t* hits, std::size_t hitCount,
                                             Scratch& s, int& position, double& value) const {
  const double* const ruleWeights = m_ruleWeights.data();
  const int* const ruleCategories = m_ruleCategories.data();
  std::fill(s.weights.begin(), s.weights.end(), 0.0);
  const std::size_t categories = s.weights.size();
  double* const weights = s.weights.data();
  double best = 0.0;
  int bestPosition = 0;
  for (std::size_t i = 0; i < hitCount; ++i) {
    const std::uint32_t r = hits[i];
    const int category = ruleCategories[r];
    if (category < 0 || static_cast<std::size_t>(category) >= categories) continue;
    const double sum = (weights[category] += ruleWeights[r]);
    if (sum > best) {
      best = sum;
      bestPosition = category;
    }
  }
  position = bestPosition;
  const auto inList = [categories](int p) {
    return p >= 0 && static_cast<std::size_t>(p) < categories;
  };
  if (!m_costMatrix.empty()) {
    value = inList(position) ? weights[static_cast<std::size_t>(position)] : 0.0;
    ChooseLeastCostCategory(m_costMatrix, m_categories, weights, categories, position, value);
  }
  value = inList(position) ? weights[static_cast<std::size_t>(position)] /
                                 static_cast<int>(hitCount)
                           : 0.0;
}

// The first fired rule of the greatest weight.
inline void RuleSetEngine::SelectWeightedMax(const std::uint32_t* hits, std::size_t hitCount,
                                             int& position, double& value) const {
  const double* const ruleWeights = m_ruleWeights.data();
  double best = 0.0;
  for (std::size_t i = 0; i < hitCount; ++i) {
    const std::uint32_t r = hits[i];
    if (i == 0 || ruleWeights[r] > best) {
      best = ruleWeights[r];
      position = m_ruleCategories[r];
      value = m_rules[r].confidence;
    }
  }
}

void RuleSetEngine::ScoreModel(int m, const double* values, Scratch& s, int& position,
                               double& value, std::vector<std::uint32_t>& fired) const {
  const Model& model = m_models[static_cast<std::size_t>(m)];
  if (model.ruleSet == nullptr) {
    // A model without a compiled rule set answers its defaults.
    position = model.defaultPosition;
    value = model.defaultConfidence;
    return;
  }
  // A weighted model of one or two words over plain tables only finds its
  // rows as it ANDs them.
  const bool plainRows = model.method != RuleSetModel::firstHit && model.ownTables.empty() &&
                         model.sparseTables.empty() && (model.words == 1 || model.words == 2);
  if (!plainRows) PointRows(model, s);
  if (!model.guards.empty()) MaskGuards(model, values, s);
  if (model.method == RuleSetModel::firstHit) {
    if (model.sparseTables.empty()) {
      SelectFirstHit<false>(model, values, s, position, value, fired);
    } else {
      SelectFirstHit<true>(model, values, s, position, value, fired);
    }
    return;
  }
  if (plainRows) {
    if (model.words == 1) {
      AndPlainRows<1>(model, values, s);
    } else {
      AndPlainRows<2>(model, values, s);
    }
  } else {
    if (!model.sparseTables.empty()) PatchRows(model, s);
    AndRows(model, values, s);
  }
  // The fired rules first, in rule order, then the selection over them
  // with each rule's category and weight read from lists kept side by side.
  const std::size_t firstFired = fired.size();
  AppendFired(model, s.bits.data(), fired);
  const std::size_t hitCount = fired.size() - firstFired;
  if (hitCount == 0) {
    position = model.defaultPosition;
    value = model.defaultConfidence;
    return;
  }
  const std::uint32_t* const hits = fired.data() + firstFired;
  if (model.method == RuleSetModel::weightedSum) {
    SelectWeightedSum(hits, hitCount, s, position, value);
  } else if (model.method == RuleSetModel::weightedMax) {
    SelectWeightedMax(hits, hitCount, position, value);
  }
}

void RuleSetEngine::ScoreCase(const double* values, Scratch& s, int& position, double& value,
                              double& total, std::vector<std::uint32_t>& fired) const {
  Prepare(s);
  for (const std::size_t p : m_locatedPredictors) {
    s.locations[p] = Locate(m_predictors[p], values[p]);
  }
  std::fill(s.totals.begin(), s.totals.end(), 0.0);
  position = -1;
  value = 0.0;
  total = 0.0;
  const int models = static_cast<int>(m_models.size());
  for (int m = 0; m < models; ++m) {
    int p = -1;
    double v = 0.0;
    ScoreModel(m, values, s, p, v, fired);
    total += v;
    if (p >= 0 && static_cast<std::size_t>(p) < s.totals.size()) {
      s.totals[static_cast<std::size_t>(p)] += v;
    }
    position = p;
    value = v;
  }
  if (models >= 2 && !m_decisionList) {
    PickGreatestTotal(s.totals.data(), s.totals.size(), position, value);
    ChooseLeastCostCategory(m_costMatrix, m_categories, s.totals.data(), s.totals.size(),
                            position, value);
  }
}

const std::string& RuleSetEngine::GetRuleId(std::uint32_t rule) const { return m_ruleIds[rule]; }

}  // namespace KVZantor_931
