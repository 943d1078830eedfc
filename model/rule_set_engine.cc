// RuleSetEngine: building the evaluation layout and scoring one case.
#include "model/rule_set_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "host/bit_ops.h"
#include "model/category_choice.h"

namespace KVZantor_931 {

namespace {

// Compiles rule sets into bit tables and scores cases against them. Build reduces each rule to
// factors that read one predictor each, sorts the compared values into thresholds, and stores for
// each location of a value a row with one bit per rule. Scoring locates each tabled predictor once
// per case, then ANDs the chosen rows to find the fired rules. Rules that don't split this way, or
// don't fit the budget, are evaluated one by one and merged into the same bits. Scoring keeps its
// working state in the caller's Scratch.
constexpr std::size_t kBlock = 16;
// Caps the direct lookup for string codes at 65536 entries, codes -2 to 65533; Locate searches the
// thresholds for higher codes.
constexpr std::uint32_t kMaxCodeTable = 1u << 16;

// Forms of a rule on the per-rule path.
enum RuleForm : int { kFlatRule = 0, kAlwaysRule = 1, kNeverRule = 2, kNestedRule = 3 };

// ------------------------------------------------------------ decomposition

// A compiled record reduced to plain logic: constants folded, members
// without an outcome resolved, "last member decides" operators replaced by
// that member. `field` is the one predictor every leaf reads, -1 for a
// constant, -2 when leaves read two or more predictors.
struct Expr {
  enum Kind { kConst, kLeaf, kAnd, kOr, kXor } kind = kConst;
  bool value = false;  // constant: its value; xor: inverted
  int field = -1;
  int code = kCondNoOutcome;
  double v = 0.0;
  // Points into the compiled condition, so the record must outlive the expressions.
  const std::vector<double>* set = nullptr;
  // Node ids rather than pointers, because the node list moves as it grows.
  std::vector<int> kids;
};

// Combines the predictors of two members: -1 and 3 give 3, 3 and 3 give 3, 3 and 5 give -2. Once
// -2 is reached it stays.
int MergeField(int a, int b) {
  if (a == -1) return b;
  if (b == -1 || a == b) return a;
  return -2;
}

// Holds expression nodes in one growing list and hands out their indexes as ids. Members are built
// before the node that joins them, so a node's kids have lower ids than the node itself.
class ExprBuilder {
 public:
  explicit ExprBuilder(const std::vector<char>& isString) : m_isString(isString) {}

  // The reference is good until the next node is added, which may move the list.
  const Expr& operator[](int id) const { return m_nodes[static_cast<std::size_t>(id)]; }

  template <class Record>
  int FromRecord(const Record& record) {
    // A constResult of 0 means the record must be worked out, 1 means true and other values mean
    // false.
    if (record.constResult != 0) return Const(record.constResult == 1);
    // Members in evaluation order; -1 for a member without an outcome.
    std::vector<int> members;
    // Compounds come before plain conditions. The order matters, because the And case looks at the
    // first member and the default case at the last. A compound yields a node in every case, so -1
    // can come from a plain condition only.
    for (const RuleSetModel::ST_COMP_Condition& compound : record.compConditions) {
      members.push_back(FromRecord(compound));
    }
    for (std::size_t i = 0; i < record.conditions.size(); ++i) {
      const int index = i < record.predictorIndexes.size() ? record.predictorIndexes[i] : -1;
      members.push_back(FromCondition(record.conditions[i], index));
    }
    std::vector<int> kids;
    switch (record.boolOperator) {
      case ScorePredicate::kAnd:
        // The running outcome starts false, so a first member without an
        // outcome ends the record false; later ones keep a true outcome.
        if (members.empty() || members.front() < 0) return Const(false);
        for (const int m : members) {
          if (m >= 0) kids.push_back(m);
        }
        return And(kids);
      case ScorePredicate::kOr:
        // Or goes on to a further member only while the running outcome is false, so a member
        // without an outcome changes nothing and is dropped.
        for (const int m : members) {
          if (m >= 0) kids.push_back(m);
        }
        return Or(kids);
      case ScorePredicate::kXor:
        // A member without an outcome repeats the running outcome.
        for (const int m : members) {
          if (m >= 0) {
            kids.push_back(m);
          } else {
            // Repeating the member flips the parity a second time: A followed by a member without
            // an outcome is A xor A, which is false. With no earlier member the running outcome is
            // still false.
            kids.push_back(kids.empty() ? Const(false) : kids.back());
          }
        }
        return Xor(kids);
      default:
        // Walks backwards to the last member with an outcome, so A, B, none gives B.
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
          if (*it >= 0) return *it;
        }
        return Const(false);
    }
  }

  // True when the single-predictor expression holds at value x.
  bool Holds(int id, double x, double sysmis) const {
    const Expr& e = m_nodes[static_cast<std::size_t>(id)];
    switch (e.kind) {
      case Expr::kConst: return e.value;
      case Expr::kLeaf: {
        const double* listed = e.set != nullptr ? e.set->data() : nullptr;
        const double* end = e.set != nullptr ? listed + e.set->size() : nullptr;
        // Outcomes other than 1 count as not holding.
        return ConditionCodeOutcome(e.code, x, e.v, listed, end, sysmis) == 1;
      }
      case Expr::kAnd:
        for (const int k : e.kids) {
          if (!Holds(k, x, sysmis)) return false;
        }
        return true;
      case Expr::kOr:
        for (const int k : e.kids) {
          if (Holds(k, x, sysmis)) return true;
        }
        return false;
      case Expr::kXor: {
        // Starts from the inversion left by folded constants, so an inverted node with one kid
        // acts as its negation.
        bool parity = e.value;
        for (const int k : e.kids) parity = parity != Holds(k, x, sysmis);
        return parity;
      }
    }
    return false;
  }

  // Appends the comparison values the leaves under `id` read.
  void CollectValues(int id, std::vector<double>& out) const {
    const Expr& e = m_nodes[static_cast<std::size_t>(id)];
    if (e.kind == Expr::kLeaf) {
      // The single value is collected for set conditions as well. A threshold that isn't needed
      // splits a location in two but leaves the outcomes as they are.
      out.push_back(e.v);
      if (e.set != nullptr) out.insert(out.end(), e.set->begin(), e.set->end());
      return;
    }
    for (const int k : e.kids) CollectValues(k, out);
  }

 private:
  int Add(Expr e) {
    m_nodes.push_back(std::move(e));
    return static_cast<int>(m_nodes.size()) - 1;
  }
  int Const(bool value) {
    Expr e;
    e.value = value;
    return Add(std::move(e));
  }
  // Gives -1 for a condition without an outcome, a constant node when the outcome doesn't depend
  // on the value, and otherwise a leaf bound to its predictor.
  int FromCondition(const RuleSetModel::ST_Condition& condition, int index) {
    const bool valid = index >= 0 && static_cast<std::size_t>(index) < m_isString.size();
    const int code =
        ConditionCodeOf(condition, valid, valid && m_isString[static_cast<std::size_t>(index)]);
    if (code == kCondNoOutcome) return -1;
    if (code == kCondTrue || code == kCondFalse) return Const(code == kCondTrue);
    Expr e;
    e.kind = Expr::kLeaf;
    e.code = code;
    e.field = index;
    e.v = condition.value;
    if (code == kCondIsIn || code == kCondIsNotIn) e.set = &condition.values;
    return Add(std::move(e));
  }
  int Node(Expr::Kind kind, std::vector<int> kids, bool value) {
    Expr e;
    e.kind = kind;
    e.value = value;
    // The node keeps a single predictor only if all its kids read the same one; this is what
    // Decompose checks.
    for (const int k : kids) e.field = MergeField(e.field, (*this)[k].field);
    e.kids = std::move(kids);
    return Add(std::move(e));
  }
  // Drops true members, turns false at the first false one and lifts the kids of nested Ands.
  // And(A, true, And(B, C)) becomes And(A, B, C), so Decompose finds each conjunct at the top
  // level. One level of lifting is enough, since nested Ands were flattened when they were built.
  int And(const std::vector<int>& members) {
    std::vector<int> kids;
    for (const int m : members) {
      const Expr& e = (*this)[m];
      if (e.kind == Expr::kConst) {
        if (!e.value) return Const(false);
      } else if (e.kind == Expr::kAnd) {
        kids.insert(kids.end(), e.kids.begin(), e.kids.end());
      } else {
        kids.push_back(m);
      }
    }
    if (kids.empty()) return Const(true);
    if (kids.size() == 1) return kids.front();
    return Node(Expr::kAnd, std::move(kids), false);
  }
  // Mirrors And with the constants swapped, but nested Ors stay nested, because Decompose splits
  // at And alone.
  int Or(const std::vector<int>& members) {
    std::vector<int> kids;
    for (const int m : members) {
      const Expr& e = (*this)[m];
      if (e.kind == Expr::kConst) {
        if (e.value) return Const(true);
      } else {
        kids.push_back(m);
      }
    }
    if (kids.empty()) return Const(false);
    if (kids.size() == 1) return kids.front();
    return Node(Expr::kOr, std::move(kids), false);
  }
  // Constants go into the inverted flag, and two true members cancel out.
  int Xor(const std::vector<int>& members) {
    std::vector<int> kids;
    bool inverted = false;
    for (const int m : members) {
      const Expr& e = (*this)[m];
      if (e.kind == Expr::kConst) {
        inverted = inverted != e.value;
      } else {
        kids.push_back(m);
      }
    }
    if (kids.empty()) return Const(inverted);
    // An inverted single member needs the Xor node to carry its negation, so it isn't replaced by
    // the member.
    if (kids.size() == 1 && !inverted) return kids.front();
    return Node(Expr::kXor, std::move(kids), inverted);
  }

  // A reference to the list given to the constructor, which must outlive the builder and keep its
  // contents.
  const std::vector<char>& m_isString;
  std::vector<Expr> m_nodes;
};

// What one rule became: never fires, or fires when all factors hold
// (none: always), or stays per rule.
struct Decomposed {
  bool never = false;
  bool perRule = false;
  std::vector<std::pair<int, int>> factors;  // (predictor, expression)
};

// Splits a rule into conjuncts that each read one predictor. A rule "p1 > 3 and p2 = 5 and p1 < 9"
// gives three factors, two of them on p1; a predictor may appear more than once because each
// failing factor clears the rule's bit by itself.
Decomposed Decompose(ExprBuilder& builder, const RuleSetModel::ST_Rule& rule) {
  Decomposed d;
  const int root = builder.FromRecord(rule);
  const Expr& e = builder[root];
  if (e.kind == Expr::kConst) {
    d.never = !e.value;
    return d;
  }
  const std::vector<int> conjuncts = e.kind == Expr::kAnd ? e.kids : std::vector<int>{root};
  for (const int c : conjuncts) {
    const int field = builder[c].field;
    // One conjunct that mixes predictors sends the whole rule to the per-rule path, since a table
    // row depends on a single predictor's value.
    if (field < 0) {
      d.perRule = true;
      d.factors.clear();
      return d;
    }
    d.factors.emplace_back(field, c);
  }
  return d;
}

// A value inside location `loc` of sorted distinct thresholds t[0..n-1];
// false when the location holds no double (an open interval between
// neighbouring doubles, or below -inf / above +inf).
bool Representative(const std::vector<double>& t, std::size_t n, std::size_t loc, double& x) {
  const double inf = std::numeric_limits<double>::infinity();
  // Locations are numbered as Locate returns them: 2r is the gap below t[r], 2r+1 is t[r] itself,
  // 2n lies above all thresholds and 2n+1 is NaN. With {3, 7}: 0 is below 3, 1 is 3, 2 lies
  // between, 3 is 7, 4 is above 7 and 5 is NaN. NaN is tested first because its number is odd too
  // and would be taken for a threshold.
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
  // The next double above the lower threshold stands for the whole gap. The factors compare with
  // thresholds only, so their outcome is the same throughout the gap.
  x = std::nextafter(t[r - 1], inf);
  return r == n ? t[r - 1] < inf : x < t[r];
}

// Narrows the search for equal rows; different rows can share a hash, so Build still compares the
// words.
std::uint64_t HashWords(const std::uint64_t* words, std::size_t count) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (std::size_t i = 0; i < count; ++i) {
    h ^= words[i] + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  }
  return h;
}

// Number of the 16 thresholds at t that are below x (NaN padding never is).
inline std::size_t CountBelow16(const double* t, double x) {
#if defined(KVHOST_HAVE_SSE2)
  const __m128d xx = _mm_set1_pd(x);
  __m128i acc = _mm_setzero_si128();
  for (std::size_t i = 0; i < kBlock; i += 2) {
    // A true comparison sets all bits of its lane, which is -1 as an integer, so subtracting it
    // adds one to that lane's count.
    acc = _mm_sub_epi64(acc, _mm_castpd_si128(_mm_cmplt_pd(_mm_loadu_pd(t + i), xx)));
  }
  // Adds the two lane counts. The total is at most 16, so the low 32 bits are enough.
  const __m128i high = _mm_unpackhi_epi64(acc, acc);
  return static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_add_epi64(acc, high)));
#else
  std::size_t count = 0;
  for (std::size_t i = 0; i < kBlock; ++i) count += t[i] < x ? 1 : 0;
  return count;
#endif
}

}  // namespace

// ------------------------------------------------------------------- build

std::unique_ptr<RuleSetEngine> RuleSetEngine::Build(const Input& input, const Options& options) {
  std::unique_ptr<RuleSetEngine> engine(new RuleSetEngine());
  RuleSetEngine& e = *engine;
  e.m_sysmis = NumericValue::GetSysmisValue();
  e.m_categories = input.categories;
  e.m_decisionList = input.decisionList;
  e.m_costMatrix = input.costMatrix;
  const std::size_t predictorCount = input.predictors.size();
  e.m_predictors.resize(predictorCount);
  e.m_isString.resize(predictorCount);
  for (std::size_t p = 0; p < predictorCount; ++p) {
    e.m_predictors[p].isString = input.predictors[p].isString;
    e.m_predictors[p].missingNumbers = input.predictors[p].missingNumbers;
    // Filled before the ExprBuilder is made, which keeps a reference to this list.
    e.m_isString[p] = input.predictors[p].isString ? 1 : 0;
  }

  // Rules on the per-rule path: the flat form when the members are plain
  // conditions (directly or in the rule's one compound), else the record.
  ExprBuilder builder(e.m_isString);
  std::vector<Decomposed> decomposed;
  const std::size_t modelCount = input.ruleSets.size();
  e.m_models.resize(modelCount);
  for (std::size_t m = 0; m < modelCount; ++m) {
    Model& model = e.m_models[m];
    // IsRuleFired reads nested rules through this rule set while scoring, so it must stay alive
    // and unchanged as long as the engine is used.
    model.ruleSet = input.ruleSets[m];
    // A list shorter than the number of models falls back to firstHit, position 0 and confidence
    // 0.
    model.method = m < input.methods.size() ? input.methods[m] : RuleSetModel::firstHit;
    model.defaultPosition = m < input.defaultPositions.size() ? input.defaultPositions[m] : 0;
    model.defaultConfidence =
        m < input.defaultConfidences.size() ? input.defaultConfidences[m] : 0.0;
    // The rule, id, weight, category and decomposition lists grow by one entry per rule in step,
    // so firstRule + k finds rule k of this model in all of them. It is set before the null check
    // so that a model without rules has a start as well.
    model.firstRule = static_cast<std::uint32_t>(e.m_rules.size());
    if (model.ruleSet == nullptr) continue;
    model.ruleCount = model.ruleSet->rules.size();
    // One bit per rule, rounded up to whole words: 64 rules take one word, 65 take two.
    model.words = (model.ruleCount + 63) / 64;
    e.m_maxWords = std::max(e.m_maxWords, model.words);
    for (std::size_t k = 0; k < model.ruleCount; ++k) {
      const RuleSetModel::ST_Rule& compiled = model.ruleSet->rules[k];
      Rule rule;
      rule.model = static_cast<int>(m);
      rule.position = static_cast<int>(k);
      rule.category = compiled.category;
      rule.weight = compiled.weight;
      rule.confidence = compiled.confidence;
      rule.begin = static_cast<int>(e.m_conditions.size());
      // A rule whose sole member is one compound has that compound's outcome under every operator,
      // so the compound's own operator and conditions can replace the rule's.
      const RuleSetModel::ST_COMP_Condition* only =
          (compiled.compConditions.size() == 1 && compiled.conditions.empty())
              ? &compiled.compConditions[0]
              : nullptr;
      auto append = [&e, predictorCount](const std::vector<RuleSetModel::ST_Condition>& list,
                                         const std::vector<int>& indexes) {
        for (std::size_t i = 0; i < list.size(); ++i) {
          const RuleSetModel::ST_Condition& condition = list[i];
          const int index = i < indexes.size() ? indexes[i] : -1;
          const bool valid = index >= 0 && static_cast<std::size_t>(index) < predictorCount;
          FlatCondition flat;
          flat.value = condition.value;
          flat.code = ConditionCodeOf(condition, valid,
                                      valid && e.m_isString[static_cast<std::size_t>(index)]);
          // A constant condition can have index -1. Predictor 0 takes its place because scoring
          // forms x[f.predictor] before it looks at the code.
          flat.predictor = IsConstantCode(flat.code) ? 0 : index;
          if (flat.code == kCondIsIn || flat.code == kCondIsNotIn) {
            // Kept as offsets, since m_setValues may move as later conditions add to it.
            flat.setBegin = static_cast<int>(e.m_setValues.size());
            e.m_setValues.insert(e.m_setValues.end(), condition.values.begin(),
                                 condition.values.end());
            flat.setEnd = static_cast<int>(e.m_setValues.size());
          }
          e.m_conditions.push_back(flat);
        }
      };
      if (compiled.constResult != 0) {
        rule.form = compiled.constResult == 1 ? kAlwaysRule : kNeverRule;
      } else if (compiled.compConditions.empty()) {
        rule.boolOperator = compiled.boolOperator;
        append(compiled.conditions, compiled.predictorIndexes);
      } else if (only != nullptr && only->constResult != 0) {
        rule.form = only->constResult == 1 ? kAlwaysRule : kNeverRule;
      } else if (only != nullptr && only->compConditions.empty()) {
        rule.boolOperator = only->boolOperator;
        append(only->conditions, only->predictorIndexes);
      } else {
        // Several compounds, compounds mixed with conditions, or deeper nesting: the compiled
        // record is evaluated directly.
        rule.form = kNestedRule;
      }
      rule.end = static_cast<int>(e.m_conditions.size());
      e.m_rules.push_back(rule);
      e.m_ruleIds.push_back(compiled.ruleID);
      e.m_ruleWeights.push_back(rule.weight);
      e.m_ruleCategories.push_back(rule.category);

      Decomposed d;
      // The per-rule form above is prepared for each rule even when tables are used, because the
      // budget step below can still move a rule to that path.
      if (options.useTables) {
        d = Decompose(builder, compiled);
      } else {
        d.perRule = true;
      }
      decomposed.push_back(std::move(d));
    }
  }

  // Thresholds per predictor: every comparison value of every factor, with
  // the values the missing tests compare against.
  std::vector<std::vector<double>> values(predictorCount);
  for (const Decomposed& d : decomposed) {
    for (const auto& [p, expr] : d.factors) {
      builder.CollectValues(expr, values[static_cast<std::size_t>(p)]);
    }
  }
  for (std::size_t p = 0; p < predictorCount; ++p) {
    std::vector<double>& list = values[p];
    if (list.empty()) continue;
    list.push_back(e.m_sysmis);
    list.push_back(kMissingStringCode);
    // NaN would break the ordering the sort needs, and it has a location of its own after all
    // thresholds.
    list.erase(std::remove_if(list.begin(), list.end(), [](double v) { return std::isnan(v); }),
               list.end());
    std::sort(list.begin(), list.end());
    // Duplicates must go, because the location numbers assume strictly rising thresholds.
    list.erase(std::unique(list.begin(), list.end(), [](double a, double b) { return a == b; }),
               list.end());
    Predictor& predictor = e.m_predictors[p];
    predictor.count = list.size();
    // Rounds up to blocks of 16 and leaves room for at least one NaN: 15 thresholds take 16 slots,
    // 16 take 32. Locate depends on it when it reads t[rank] for a value above all thresholds.
    const std::size_t padded = (list.size() + kBlock) / kBlock * kBlock;
    predictor.thresholds = list;
    predictor.thresholds.resize(padded, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t j = 0; j + 1 <= padded / kBlock; ++j) {
      // The last threshold of each block. The last block ends in padding, so its leader is NaN and
      // no value counts as above it.
      predictor.leaders.push_back(predictor.thresholds[j * kBlock + kBlock - 1]);
    }
  }

  // Budget: a predictor whose rows would exceed it leaves its rules per rule.
  for (std::size_t m = 0; m < modelCount; ++m) {
    Model& model = e.m_models[m];
    if (model.ruleSet == nullptr) continue;
    Decomposed* rules = decomposed.data() + model.firstRule;
    std::vector<char> over(predictorCount, 0);
    std::vector<char> used(predictorCount, 0);
    for (std::size_t k = 0; k < model.ruleCount; ++k) {
      for (const auto& factor : rules[k].factors) used[static_cast<std::size_t>(factor.first)] = 1;
    }
    std::size_t total = 0;
    for (std::size_t p = 0; p < predictorCount; ++p) {
      if (!used[p]) continue;
      // Two locations per threshold, plus the gap above the last one and NaN. With 3 thresholds
      // and 100 rules that is 8 locations of 2 words, or 128 bytes, counted before equal rows are
      // shared.
      const std::size_t locations = 2 * e.m_predictors[p].count + 2;
      const std::size_t bytes = locations * model.words * sizeof(std::uint64_t);
      // Predictors are taken in index order, so earlier ones use up the model's budget first. A
      // large one is passed over and a smaller one after it may still fit.
      if (bytes > options.tableBudget || total + bytes > options.modelBudget) {
        over[p] = 1;
      } else {
        total += bytes;
      }
    }
    for (std::size_t k = 0; k < model.ruleCount; ++k) {
      Decomposed& d = rules[k];
      for (const auto& factor : d.factors) {
        // One predictor without a table is enough to move the rule, because the AND over the
        // remaining tables would miss that factor and fire the rule too often.
        if (over[static_cast<std::size_t>(factor.first)]) d.perRule = true;
      }
      if (d.perRule) d.factors.clear();
    }

    model.initial.assign(model.words, 0);
    std::vector<std::vector<std::pair<std::size_t, int>>> byPredictor(predictorCount);
    for (std::size_t k = 0; k < model.ruleCount; ++k) {
      const Decomposed& d = rules[k];
      if (d.perRule) {
        model.perRule.push_back(static_cast<std::uint32_t>(k));
        continue;
      }
      if (d.never) continue;
      // Rule 70 is bit 6 of word 1. Rules that never fire and per-rule ones keep a zero bit here;
      // an always-firing rule has no factor to clear its bit.
      model.initial[k / 64] |= std::uint64_t{1} << (k % 64);
      for (const auto& [p, expr] : d.factors) {
        byPredictor[static_cast<std::size_t>(p)].emplace_back(k, expr);
      }
    }

    // Rows, deduplicated: identical rows share their words.
    std::vector<std::uint64_t> row(model.words);
    for (std::size_t p = 0; p < predictorCount; ++p) {
      const auto& factors = byPredictor[p];
      if (factors.empty()) continue;
      Predictor& predictor = e.m_predictors[p];
      // The mark is shared by all models, so ScoreCase locates the predictor once even if several
      // models have a table for it.
      predictor.located = true;
      Table table;
      table.predictor = static_cast<int>(p);
      const std::size_t locations = 2 * predictor.count + 2;
      table.rowOf.assign(locations, 0);
      std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> seen;
      std::uint32_t last = 0;
      bool any = false;
      for (std::size_t loc = 0; loc < locations; ++loc) {
        double x = 0.0;
        if (!Representative(predictor.thresholds, predictor.count, loc, x)) {
          // No double lies here; the row is never read.
          table.rowOf[loc] = last;
          // Only location 0 can get past this line without a representative, when the lowest
          // threshold is -inf. It takes the row for 0.0 so that its entry holds a real offset.
          if (any) continue;
          x = 0.0;
        }
        // Starts with all bits set, so rules that don't read this predictor pass through the AND
        // unchanged. Bits past the last rule are harmless, as they are zero in the initial words.
        std::fill(row.begin(), row.end(), ~std::uint64_t{0});
        for (const auto& [k, expr] : factors) {
          if (!builder.Holds(expr, x, e.m_sysmis)) row[k / 64] &= ~(std::uint64_t{1} << (k % 64));
        }
        const std::uint64_t hash = HashWords(row.data(), row.size());
        std::vector<std::uint32_t>& candidates = seen[hash];
        std::uint32_t offset = 0;
        bool found = false;
        for (const std::uint32_t c : candidates) {
          if (std::equal(row.begin(), row.end(), model.rowWords.begin() + c)) {
            offset = c;
            found = true;
            break;
          }
        }
        if (!found) {
          // An offset in words rather than a pointer, because rowWords moves as rows are added.
          offset = static_cast<std::uint32_t>(model.rowWords.size());
          model.rowWords.insert(model.rowWords.end(), row.begin(), row.end());
          candidates.push_back(offset);
        }
        table.rowOf[loc] = offset;
        last = offset;
        any = true;
      }
      model.tables.push_back(std::move(table));
    }
    e.m_maxTables = std::max(e.m_maxTables, model.tables.size());
  }

  for (std::size_t p = 0; p < predictorCount; ++p) {
    Predictor& predictor = e.m_predictors[p];
    if (!predictor.located) continue;
    e.m_locatedPredictors.push_back(p);
    if (!predictor.isString) continue;
    // Codes -2 (unknown), -1 (missing) and 0.. are located by indexing.
    const std::uint32_t codes = std::min<std::uint32_t>(
        static_cast<std::uint32_t>(std::max(input.predictors[p].codeCount, 0)) + 2, kMaxCodeTable);
    // Filled as a local list first. Locate uses codeLocations as soon as it isn't empty, so
    // filling it in place would read entries not yet computed.
    std::vector<std::uint32_t> locations(codes);
    for (std::uint32_t c = 0; c < codes; ++c) {
      locations[c] = e.Locate(predictor, static_cast<double>(c) - 2.0);
    }
    predictor.codeLocations = std::move(locations);
  }
  return engine;
}

// ------------------------------------------------------------------ scoring

inline std::uint32_t RuleSetEngine::Locate(const Predictor& predictor, double x) const {
  if (!predictor.codeLocations.empty()) {
    // Shifts the codes so that -2 is entry 0. Values outside the table, fractions and NaN go on to
    // the search below.
    const double c = x + 2.0;
    if (c >= 0.0 && c < static_cast<double>(predictor.codeLocations.size())) {
      const auto i = static_cast<std::size_t>(c);
      if (static_cast<double>(i) == c) return predictor.codeLocations[i];
    }
  }
  const std::size_t n = predictor.count;
  // NaN must leave before the search, where all its comparisons are false and it would end up
  // below the first threshold.
  if (x != x) return static_cast<std::uint32_t>(2 * n + 1);
  // Blocks whose last threshold is below x lie wholly below it.
  const double* leaders = predictor.leaders.data();
  std::size_t blocks = predictor.leaders.size();
  const double* base = leaders;
  while (blocks > 1) {
    const std::size_t half = blocks / 2;
    // Halves the range without an early exit. Leaders before base are below x, and the last step
    // at *base decides whether its block is passed as well.
    base = base[half - 1] < x ? base + half : base;
    blocks -= half;
  }
  const std::size_t below = static_cast<std::size_t>(base - leaders) + (*base < x ? 1 : 0);
  const double* t = predictor.thresholds.data();
  std::size_t rank = below * kBlock;
  if (below < predictor.leaders.size()) rank += CountBelow16(t + rank, x);
  // The rank counts thresholds below x. With {3, 7}, 5 has rank 1 and gives 2, 7 has rank 1 and
  // equals t[1], giving 3, and 8 has rank 2, meets the NaN padding and gives 4. The numbering must
  // match Representative, which the rows were built from.
  return static_cast<std::uint32_t>(2 * rank + (t[rank] == x ? 1 : 0));
}

// Evaluates one rule directly on the case's values. Its operators must agree with
// ExprBuilder::FromRecord, or a rule's outcome would depend on whether it got a table.
bool RuleSetEngine::IsRuleFired(const Rule& rule, const double* x) const {
  switch (rule.form) {
    case kAlwaysRule: return true;
    case kNeverRule: return false;
    case kNestedRule: {
      const Model& model = m_models[static_cast<std::size_t>(rule.model)];
      return RecordOutcome(model.ruleSet->rules[static_cast<std::size_t>(rule.position)],
                           ValuesOf(x));
    }
    default: break;
  }
  const double* sets = m_setValues.data();
  const double sysmis = m_sysmis;
  const FlatCondition* c = m_conditions.data() + rule.begin;
  const FlatCondition* const end = m_conditions.data() + rule.end;
  auto outcome = [&](const FlatCondition& f) {
    return ConditionCodeOutcome(f.code, x[f.predictor], f.value, sets + f.setBegin,
                                sets + f.setEnd, sysmis);
  };
  bool running = false;
  switch (rule.boolOperator) {
    case ScorePredicate::kAnd:
      for (; c != end; ++c) {
        const int o = outcome(*c);
        // A negative outcome means the condition has none, and the running outcome stays. It
        // starts false, so an And whose first condition has no outcome ends here as false.
        if (o >= 0) running = o != 0;
        if (!running) return false;
      }
      return running;
    case ScorePredicate::kOr:
      for (; c != end; ++c) {
        const int o = outcome(*c);
        if (o >= 0) running = o != 0;
        if (running) return true;
      }
      return false;
    case ScorePredicate::kXor: {
      bool parity = false;
      for (; c != end; ++c) {
        const int o = outcome(*c);
        if (o >= 0) running = o != 0;
        // Runs for conditions without an outcome too, so they count the previous outcome once
        // more.
        if (running) parity = !parity;
      }
      return parity;
    }
    default:
      for (; c != end; ++c) {
        const int o = outcome(*c);
        if (o >= 0) running = o != 0;
      }
      return running;
  }
}

// Sizes the scratch for this engine, so one scratch can serve engines of different sizes. The bits
// and rows lists may be larger than needed, but weights and totals must match exactly, because
// their size is used as the number of categories.
void RuleSetEngine::Prepare(Scratch& s) const {
  if (s.locations.size() != m_predictors.size()) s.locations.assign(m_predictors.size(), 0);
  if (s.bits.size() < m_maxWords) s.bits.assign(m_maxWords, 0);
  if (s.rows.size() < m_maxTables) s.rows.assign(m_maxTables, nullptr);
  const auto categories = static_cast<std::size_t>(m_categories > 0 ? m_categories : 0);
  if (s.weights.size() != categories) s.weights.assign(categories, 0.0);
  if (s.totals.size() != categories) s.totals.assign(categories, 0.0);
}

// Expects Prepare and the locating in ScoreCase to have run. Appends engine-wide numbers of the
// fired rules to `fired` and sets the model's category position and value.
void RuleSetEngine::ScoreModel(int m, const double* values, Scratch& s, int& position,
                               double& value, std::vector<std::uint32_t>& fired) const {
  const Model& model = m_models[static_cast<std::size_t>(m)];
  if (model.ruleSet == nullptr) {
    // A model without a compiled rule set answers its defaults.
    position = model.defaultPosition;
    value = model.defaultConfidence;
    return;
  }
  const std::size_t words = model.words;
  const std::size_t tables = model.tables.size();
  for (std::size_t t = 0; t < tables; ++t) {
    const Table& table = model.tables[t];
    // Picks for each table the row belonging to this case's location.
    s.rows[t] = model.rowWords.data() +
                table.rowOf[s.locations[static_cast<std::size_t>(table.predictor)]];
  }
  const std::uint64_t* initial = model.initial.data();
  const std::uint32_t* perRule = model.perRule.data();
  const std::uint32_t* const perRuleEnd = perRule + model.perRule.size();
  const Rule* rules = m_rules.data() + model.firstRule;
  const int method = model.method;
  std::uint64_t* bits = s.bits.data();

  if (method == RuleSetModel::firstHit) {
    // Word by word, up to the first word with a fired rule.
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t word = initial[w];
      for (std::size_t t = 0; t < tables && word != 0; ++t) word &= s.rows[t][w];
      const std::uint32_t wordEnd = static_cast<std::uint32_t>((w + 1) * 64);
      // The per-rule list is in rising rule order, so one pointer moves along with the words and
      // each rule is looked at once at most.
      for (; perRule != perRuleEnd && *perRule < wordEnd; ++perRule) {
        const std::uint32_t k = *perRule;
        const std::uint64_t bit = std::uint64_t{1} << (k % 64);
        // bit - 1 covers the lower positions of the word: for k = 5 it selects rules 0 to 4.
        // Earlier words are known to be empty, or the loop would have returned.
        if (word != 0 && (word & (bit - 1)) != 0) continue;  // an earlier rule fired
        if (IsRuleFired(rules[k], values)) word |= bit;
      }
      if (word == 0) continue;
      // The lowest set bit is the earliest fired rule, and it is the only one reported for this
      // method.
      const std::size_t k = w * 64 + static_cast<std::size_t>(LowestBit(word));
      fired.push_back(model.firstRule + static_cast<std::uint32_t>(k));
      position = rules[k].category;
      value = rules[k].confidence;
      return;
    }
    position = model.defaultPosition;
    value = model.defaultConfidence;
    return;
  }

  // Four words at a time, held in registers across the tables (ANDing
  // into memory table by table makes each word wait on its own store),
  // each row read in 32 contiguous bytes.
  const std::size_t whole = words / 4 * 4;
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
  for (std::size_t w = whole; w < words; ++w) {
    std::uint64_t a = initial[w];
    for (std::size_t t = 0; t < tables; ++t) a &= s.rows[t][w];
    bits[w] = a;
  }
  for (; perRule != perRuleEnd; ++perRule) {
    const std::uint32_t k = *perRule;
    // Must follow the loops above, which assign the words and would overwrite these bits.
    if (IsRuleFired(rules[k], values)) bits[k / 64] |= std::uint64_t{1} << (k % 64);
  }

  // The fired rules first, in rule order, then the selection over them
  // with each rule's category and weight read from lists kept side by
  // side (the totals still add in rule order).
  const std::size_t firstFired = fired.size();
  for (std::size_t w = 0; w < words; ++w) {
    const auto base = model.firstRule + static_cast<std::uint32_t>(w * 64);
    // word & (word - 1) clears the lowest set bit, so rules come out in rising order.
    for (std::uint64_t word = bits[w]; word != 0; word &= word - 1) {
      fired.push_back(base + static_cast<std::uint32_t>(LowestBit(word)));
    }
  }
  // Taken after the last push_back, which could have moved the list.
  const std::uint32_t* const hits = fired.data() + firstFired;
  const std::size_t hitCount = fired.size() - firstFired;
  const int count = static_cast<int>(hitCount);
  const double* const ruleWeights = m_ruleWeights.data();
  const int* const ruleCategories = m_ruleCategories.data();
  std::fill(s.weights.begin(), s.weights.end(), 0.0);
  const std::size_t categories = s.weights.size();
  double best = 0.0;
  int bestPosition = 0;
  if (method == RuleSetModel::weightedSum) {
    double* const weights = s.weights.data();
    for (std::size_t i = 0; i < hitCount; ++i) {
      const std::uint32_t r = hits[i];
      const int category = ruleCategories[r];
      // Such a rule adds no weight but still counts in the number of fired rules that the sum is
      // divided by.
      if (category < 0 || static_cast<std::size_t>(category) >= categories) continue;
      const double sum = (weights[category] += ruleWeights[r]);
      // A tie keeps the category that got there first: sums of 3 for A and then 3 for B leave A.
      // If no sum rises above 0, position 0 stays.
      if (sum > best) {
        best = sum;
        bestPosition = category;
      }
    }
  } else if (method == RuleSetModel::weightedMax) {
    for (std::size_t i = 0; i < hitCount; ++i) {
      const std::uint32_t r = hits[i];
      // The first fired rule is taken whatever its weight, even a negative one; later ones must be
      // strictly heavier. The answer is the rule's confidence, not its weight.
      if (i == 0 || ruleWeights[r] > best) {
        best = ruleWeights[r];
        position = ruleCategories[r];
        value = m_rules[r].confidence;
      }
    }
  }
  if (count == 0) {
    position = model.defaultPosition;
    value = model.defaultConfidence;
    return;
  }
  // weightedMax has set its answer already. With an unknown method the caller's position and value
  // stay as passed in.
  if (method != RuleSetModel::weightedSum) return;
  position = bestPosition;
  const auto inList = [categories](int p) {
    return p >= 0 && static_cast<std::size_t>(p) < categories;
  };
  if (!m_costMatrix.empty()) {
    value = inList(position) ? s.weights[static_cast<std::size_t>(position)] : 0.0;
    // May move the position to a cheaper category, so the value is worked out again below from the
    // final position.
    ChooseLeastCostCategory(m_costMatrix, m_categories, s.weights.data(), categories, position,
                            value);
  }
  // The mean over all fired rules: a sum of 1.5 with 3 fired rules gives 0.5.
  value = inList(position) ? s.weights[static_cast<std::size_t>(position)] / count : 0.0;
}

// `values` holds one number per predictor in engine order. `fired` is appended to and not emptied
// here, so the caller clears it between cases.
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
    // Reset for each model, so nothing carries over from the one before.
    int p = -1;
    double v = 0.0;
    ScoreModel(m, values, s, p, v, fired);
    // Adds each model's value, even when its position lies outside the categories and the value
    // can't join a category total.
    total += v;
    if (p >= 0 && static_cast<std::size_t>(p) < s.totals.size()) {
      s.totals[static_cast<std::size_t>(p)] += v;
    }
    position = p;
    value = v;
  }
  // Several models vote by category total, unless they form a decision list. Otherwise the last
  // model's answer stands.
  if (models >= 2 && !m_decisionList) {
    PickGreatestTotal(s.totals.data(), s.totals.size(), position, value);
    ChooseLeastCostCategory(m_costMatrix, m_categories, s.totals.data(), s.totals.size(),
                            position, value);
  }
}

// Takes the engine-wide number that scoring puts in `fired`, without a range check. The reference
// lasts as long as the engine.
const std::string& RuleSetEngine::GetRuleId(std::uint32_t rule) const { return m_ruleIds[rule]; }

// Counts the shared rows and the location lists, but not the thresholds or the code lookup.
std::size_t RuleSetEngine::GetTableBytes() const {
  std::size_t bytes = 0;
  for (const Model& model : m_models) {
    bytes += model.rowWords.size() * sizeof(std::uint64_t);
    for (const Table& table : model.tables) bytes += table.rowOf.size() * sizeof(std::uint32_t);
  }
  return bytes;
}

// Rules, over all models, that scoring may have to evaluate one by one.
std::size_t RuleSetEngine::GetPerRuleCount() const {
  std::size_t count = 0;
  for (const Model& model : m_models) count += model.perRule.size();
  return count;
}

}  // namespace KVZantor_931
