// Decomposition of a compiled rule into factors that each read one
// predictor: the rule's record is reduced to plain logic (Expr nodes built
// by ExprBuilder), and a rule whose top-level conjuncts each read a single
// predictor becomes one factor per conjunct. The table builder evaluates
// each factor once per location of its predictor (ExprBuilder::Holds) and
// takes its comparison values as thresholds (CollectValues).
#ifndef RULESET_ENGINE_DECOMPOSE_H_
#define RULESET_ENGINE_DECOMPOSE_H_

#include <cstddef>
#include <utility>
#include <vector>

#include "model/condition_outcome.h"
#include "model/rule_set_model.h"

namespace KVZantor_931 {
namespace engine {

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
  const std::vector<double>* set = nullptr;
  std::vector<int> kids;
};

// Builds and holds the Expr nodes of all rules of one engine; a node is
// named by its index.
class ExprBuilder {
 public:
  explicit ExprBuilder(const std::vector<char>& isString) : m_isString(isString) {}

  const Expr& operator[](int id) const { return m_nodes[static_cast<std::size_t>(id)]; }

  int FromRecord(const RuleSetModel::ST_Rule& record);
  int FromRecord(const RuleSetModel::ST_COMP_Condition& record);

  // True when the single-predictor expression holds at value x.
  bool Holds(int id, double x, double sysmis) const;

  // Appends the comparison values the leaves under `id` read.
  void CollectValues(int id, std::vector<double>& out) const;

 private:
  template <class Record>
  int FromMembers(const Record& record);
  int Add(Expr e);
  int Const(bool value);
  int FromCondition(const RuleSetModel::ST_Condition& condition, int index);
  int Node(Expr::Kind kind, std::vector<int> kids, bool value);
  int And(const std::vector<int>& members);
  int Or(const std::vector<int>& members);
  int Xor(const std::vector<int>& members);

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

Decomposed Decompose(ExprBuilder& builder, const RuleSetModel::ST_Rule& rule);

}  // namespace engine
}  // namespace KVZantor_931

#endif  // RULESET_ENGINE_DECOMPOSE_H_
