// Predicates as the host's parsers build them from PMML. Values are on the
// model's value scale: the number for a numeric field, the encoder's code
// for a string field. A compound predicate owns its members; a simple or
// set predicate borrows its variable (a dictionary's), which must outlive
// it. Immutable after parsing, so safe to read from any thread.
#ifndef KVHOST_PREDICATES_H_
#define KVHOST_PREDICATES_H_

#include <vector>

#include "host/export.h"
#include "host/split_vars.h"

namespace KVZantor_931 {

class KVHOST_API ScorePredicate {
 public:
  enum PredicateType { kCompound = 0, kSimple = 1, kSet = 2, kTrue = 3, kFalse = 4 };
  enum CompoundBoolOperator { kOr = 0, kAnd = 1, kXor = 2, kSurrogate = 3 };

  virtual ~ScorePredicate();
  virtual PredicateType GetPredType() const = 0;
  // The split naming the predicate's field; null for predicates without a
  // field. Owned by the predicate.
  virtual const ScoreSplitVar* GetSplit() const { return nullptr; }
};

class KVHOST_API SimplePredicate : public ScorePredicate {
 public:
  enum SimplePredOperator {
    kEqual = 0, kNotEqual = 1, kLessThan = 2, kLessOrEqual = 3,
    kGreaterThan = 4, kGreaterOrEqual = 5, kIsMissing = 6, kIsNotMissing = 7,
  };

  SimplePredicate(const ScoreDictVar* var, SimplePredOperator op, double value)
      : m_split(var), m_operator(op), m_value(value) {}
  PredicateType GetPredType() const override { return kSimple; }
  const ScoreSplitVar* GetSplit() const override { return &m_split; }
  SimplePredOperator GetPredicateOperator() const { return m_operator; }
  double GetPredValueByDouble() const { return m_value; }

 private:
  ScoreSplitVar m_split;
  SimplePredOperator m_operator;
  double m_value;
};

class KVHOST_API SetPredicate : public ScorePredicate {
 public:
  enum SimpleSetPredOperator { kIsIn = 0, kIsNotIn = 1 };

  SetPredicate(const ScoreDictVar* var, SimpleSetPredOperator op, std::vector<double> values)
      : m_split(var), m_operator(op), m_values(std::move(values)) {}
  PredicateType GetPredType() const override { return kSet; }
  const ScoreSplitVar* GetSplit() const override { return &m_split; }
  SimpleSetPredOperator GetPredicateOperator() const { return m_operator; }
  const std::vector<double>& GetArrayData() const { return m_values; }

 private:
  ScoreSplitVar m_split;
  SimpleSetPredOperator m_operator;
  std::vector<double> m_values;
};

class KVHOST_API CompoundPredicate : public ScorePredicate {
 public:
  // Takes ownership of the members.
  CompoundPredicate(int boolOperator, std::vector<ScorePredicate*> members)
      : m_operator(boolOperator), m_members(std::move(members)) {}
  ~CompoundPredicate() override;
  CompoundPredicate(const CompoundPredicate&) = delete;
  CompoundPredicate& operator=(const CompoundPredicate&) = delete;

  PredicateType GetPredType() const override { return kCompound; }
  int GetBoolOperator() const { return m_operator; }
  const std::vector<ScorePredicate*>& GetPredicates() const { return m_members; }
  int GetCount() const { return static_cast<int>(m_members.size()); }

 private:
  int m_operator;
  std::vector<ScorePredicate*> m_members;
};

class KVHOST_API TruePredicate : public ScorePredicate {
 public:
  PredicateType GetPredType() const override { return kTrue; }
};

class KVHOST_API FalsePredicate : public ScorePredicate {
 public:
  PredicateType GetPredType() const override { return kFalse; }
};

}  // namespace KVZantor_931

#endif  // KVHOST_PREDICATES_H_
