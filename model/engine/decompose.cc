// Decomposition of compiled rules into one-predictor factors.
#include "model/engine/decompose.h"

#include <utility>

namespace KVZantor_931 {
namespace engine {

namespace {

int MergeField(int a, int b) {
  if (a == -1) return b;
  if (b == -1 || a == b) return a;
  return -2;
}

}  // namespace

int ExprBuilder::FromRecord(const RuleSetModel::ST_Rule& record) { return FromMembers(record); }

int ExprBuilder::FromRecord(const RuleSetModel::ST_COMP_Condition& record) {
  return FromMembers(record);
}

// The expression of what FoldMemberOutcomes (model/condition_outcome.h)
// answers for the record, for every value at once. It cannot call that
// fold, which takes one case's outcomes; so each operator below restates
// the fold's rule for members that have an outcome, none, or a constant
// one, and a change to the fold is a change here too. The reference
// scoring test scores its cases through the tables and per rule, and holds
// both to one answer.
template <class Record>
int ExprBuilder::FromMembers(const Record& record) {
  if (record.constResult != 0) return Const(record.constResult == 1);
  // Members in evaluation order; -1 for a member without an outcome.
  std::vector<int> members;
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
          kids.push_back(kids.empty() ? Const(false) : kids.back());
        }
      }
      return Xor(kids);
    default:
      for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (*it >= 0) return *it;
      }
      return Const(false);
  }
}

bool ExprBuilder::Holds(int id, double x, double sysmis) const {
  const Expr& e = m_nodes[static_cast<std::size_t>(id)];
  switch (e.kind) {
    case Expr::kConst: return e.value;
    case Expr::kLeaf: {
      const double* listed = e.set != nullptr ? e.set->data() : nullptr;
      const double* end = e.set != nullptr ? listed + e.set->size() : nullptr;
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
      bool parity = e.value;
      for (const int k : e.kids) parity = parity != Holds(k, x, sysmis);
      return parity;
    }
  }
  return false;
}

void ExprBuilder::CollectValues(int id, std::vector<double>& out) const {
  const Expr& e = m_nodes[static_cast<std::size_t>(id)];
  if (e.kind == Expr::kLeaf) {
    out.push_back(e.v);
    if (e.set != nullptr) out.insert(out.end(), e.set->begin(), e.set->end());
    return;
  }
  for (const int k : e.kids) CollectValues(k, out);
}

int ExprBuilder::Add(Expr e) {
  m_nodes.push_back(std::move(e));
  return static_cast<int>(m_nodes.size()) - 1;
}

int ExprBuilder::Const(bool value) {
  Expr e;
  e.value = value;
  return Add(std::move(e));
}

int ExprBuilder::FromCondition(const RuleSetModel::ST_Condition& condition, int index) {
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

int ExprBuilder::Node(Expr::Kind kind, std::vector<int> kids, bool value) {
  Expr e;
  e.kind = kind;
  e.value = value;
  for (const int k : kids) e.field = MergeField(e.field, (*this)[k].field);
  e.kids = std::move(kids);
  return Add(std::move(e));
}

int ExprBuilder::And(const std::vector<int>& members) {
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

int ExprBuilder::Or(const std::vector<int>& members) {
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

int ExprBuilder::Xor(const std::vector<int>& members) {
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
  if (kids.size() == 1 && !inverted) return kids.front();
  return Node(Expr::kXor, std::move(kids), inverted);
}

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
    if (field < 0) {
      d.perRule = true;
      d.factors.clear();
      return d;
    }
    d.factors.emplace_back(field, c);
  }
  return d;
}

}  // namespace engine
}  // namespace KVZantor_931
