// The guards of compound rules: each is compiled once for all the rules
// nested in it (RuleSetModel::ST_Guard), and a case evaluates each once.
// A rule fires when its own condition holds and every guard around it
// does; the guards that fail clear the bits of their rules, which are
// consecutive in the model's rule order.
#include <algorithm>
#include <cstdint>

#include "model/engine/builder.h"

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
}

void RuleSetEngine::MaskGuards(const Model& model, const double* values, Scratch& s) const {
  std::uint64_t* mask = s.mask.data();
  std::fill(mask, mask + model.words, ~std::uint64_t{0});
  char* holds = s.guardHolds.data();
  const CaseValues caseValues = ValuesOf(values);
  const std::size_t count = model.guards.size();
  for (std::size_t g = 0; g < count; ++g) {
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
