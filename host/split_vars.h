// Split variables: a description, for one rule and one field, of the values
// or the numeric range the rule's condition admits. Display only; scoring
// never reads them. A split owns the values put into it and borrows its
// variable (a dictionary's), which must outlive it. Built on one thread,
// then only read.
//
// Display writes one line ending in "\n"; every range or value carries its
// split position after '@', the bounds -inf/+inf stand for the infinities:
//   ScaleSplit age: (5, 10]@0; missing-map -1
//   DiscreteSplit colour: {red@1, blue@1}; index 0..2; missing-map -1
//   ScoreSplitVar colour: missing-map -1
// "(no field)" stands for a split without a variable, "(no range)" for a
// range split holding none, "(null)" for a null value; the index part
// appears only once SetStartAndEndIndex was called.
#ifndef KVHOST_SPLIT_VARS_H_
#define KVHOST_SPLIT_VARS_H_

#include <iosfwd>
#include <memory>
#include <utility>
#include <vector>

#include "host/dict_var.h"
#include "host/export.h"
#include "host/score_value.h"

namespace KVZantor_931 {

class KVHOST_API ScoreSplitVar {
 public:
  explicit ScoreSplitVar(const ScoreDictVar* var = nullptr) : m_var(var) {}
  virtual ~ScoreSplitVar();
  // A new split equal to this one, of the same class; the caller owns it.
  virtual ScoreSplitVar* Copy() const;

  void SetSplitVar(const ScoreDictVar* var) { m_var = var; }
  const ScoreDictVar* GetSplitVar() const { return m_var; }
  // -1 when new; a split position when the condition asks for missing
  // values; -2 when it asks for non-missing values.
  void SetMissvalMap(int map) { m_missvalMap = map; }
  int GetMissvalMap() const { return m_missvalMap; }

  // One readable line ending in a newline.
  virtual void Display(std::ostream& out) const;

 protected:
  ScoreSplitVar(const ScoreSplitVar&) = default;
  ScoreSplitVar& operator=(const ScoreSplitVar&) = default;

 private:
  const ScoreDictVar* m_var;
  int m_missvalMap = -1;
};

// An interval of numbers with open or closed ends.
class KVHOST_API ScoreValueRange {
 public:
  ScoreValueRange(const NumericValue& low, const NumericValue& high, bool lowIncluded,
                  bool highIncluded)
      : m_low(low), m_high(high), m_lowIncluded(lowIncluded), m_highIncluded(highIncluded) {}
  const NumericValue& GetLow() const { return m_low; }
  const NumericValue& GetHigh() const { return m_high; }
  bool IsLowIncluded() const { return m_lowIncluded; }
  bool IsHighIncluded() const { return m_highIncluded; }

 private:
  NumericValue m_low;
  NumericValue m_high;
  bool m_lowIncluded;
  bool m_highIncluded;
};

class KVHOST_API Range : public ScoreValueRange {
 public:
  using ScoreValueRange::ScoreValueRange;
};

// A range split for a continuous field.
class KVHOST_API ScaleSplit : public ScoreSplitVar {
 public:
  explicit ScaleSplit(const ScoreDictVar* var) : ScoreSplitVar(var) {}
  ScoreSplitVar* Copy() const override;
  void PutSplit(const Range& range, int position) { m_ranges.emplace_back(range, position); }
  const std::vector<std::pair<Range, int>>& GetRanges() const { return m_ranges; }
  void Display(std::ostream& out) const override;

 private:
  std::vector<std::pair<Range, int>> m_ranges;
};

// A split of category values for an ordinal or nominal field.
class KVHOST_API DiscreteSplit : public ScoreSplitVar {
 public:
  explicit DiscreteSplit(const ScoreDictVar* var) : ScoreSplitVar(var) {}
  ~DiscreteSplit() override;
  ScoreSplitVar* Copy() const override;
  // Takes ownership of `value`.
  void PutSplit(ScoreValue* value, int position);
  const std::vector<std::pair<ScoreValue*, int>>& GetValues() const { return m_values; }
  void SetStartAndEndIndex(int start, int end) {
    m_startIndex = start;
    m_endIndex = end;
    m_hasIndexRange = true;
  }
  bool HasIndexRange() const { return m_hasIndexRange; }
  int GetStartIndex() const { return m_startIndex; }
  int GetEndIndex() const { return m_endIndex; }
  void Display(std::ostream& out) const override;

 private:
  DiscreteSplit(const DiscreteSplit& other);
  std::vector<std::pair<ScoreValue*, int>> m_values;  // values owned
  int m_startIndex = 0;
  int m_endIndex = -1;
  bool m_hasIndexRange = false;
};

}  // namespace KVZantor_931

#endif  // KVHOST_SPLIT_VARS_H_
