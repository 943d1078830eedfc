// DerivedPredictors: how a rule-set model computes its derived-field
// predictors for one case, on the model's value scale. Built once after
// translation (RuleSetModel::SetUpDerivedFields): the derived fields the
// rules read and the fields those read, in computing order
// (host/derived_fields.h); the data fields they read are predictors of
// their own, which the front ends fill like any other.
//
// Per case, Apply reads the data fields' values from the case's predictor
// values (a number, or a string predictor's code turned back into its
// text), computes the derived fields in order and writes each derived
// predictor's value over the missing value the front end left there: a
// number (booleans 1 and 0), or a string field's encoder code; missing and
// invalid results are the missing value.
//
// A string data field's text reaches an expression as written when the
// field codes it: its declared values, the texts its rules compare with
// and the texts the expressions name. Any other text (code -2) is a text
// equal to none of these, so comparisons, MapValues and NormDiscrete
// treat it rightly, but a text function (uppercase, substring, concat,
// ...) or a number read from it does not see its characters.
//
// When every field computed is a number field whose expression reads and
// answers numbers only (Expression::EvaluatesNumbers), Apply computes on
// numbers alone: a string field's code stands for its text, and no value
// is turned into a text and back.
//
// Threads: read-only after Build; Apply may run on several threads, each
// with its own DerivedScratch.
#ifndef RULESET_DERIVED_PREDICTORS_H_
#define RULESET_DERIVED_PREDICTORS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/derived_fields.h"
#include "host/value_encoder.h"

namespace KVZantor_931 {

struct DerivedScratch {
  std::vector<ExprValue> values;
  std::vector<ExprNumber> numbers;
  ExpressionScratch expression;
};

class DerivedPredictors {
 public:
  // A data field an expression reads: input `input`, predictor `predictor`.
  struct Source {
    int input = -1;
    std::size_t predictor = 0;
    const ScoreDictVar* var = nullptr;
    bool isString = false;
    std::vector<std::string> texts;  // by code, for a string field
  };
  // A derived field the rules read.
  struct Target {
    int input = -1;
    std::size_t predictor = 0;
    const ValueEncoder* encoder = nullptr;  // string fields only
    bool isString = false;
  };

  // A data field read on numbers: what its predictor value is, known once.
  struct NumberSource {
    enum Kind : std::uint8_t { kNumber, kNumberWithMissing, kBoolean, kCode };
    Kind kind = kNumber;
    std::uint32_t input = 0;
    std::size_t predictor = 0;
    double codeCount = 0.0;               // kCode: codes 0 .. codeCount - 1 have texts
    const ScoreDictVar* var = nullptr;    // kNumberWithMissing
  };
  // A field computed on numbers: its expression and its input.
  struct NumberStep {
    const Expression* expression = nullptr;
    std::size_t input = 0;
  };

  const DerivedFields* fields = nullptr;
  std::vector<std::size_t> order;
  std::vector<Source> sources;
  std::vector<Target> targets;
  // The fields in computing order when Apply computes on numbers, else
  // empty (ChooseEvaluation), and the sources as read then.
  std::vector<NumberStep> numberSteps;
  std::vector<NumberSource> numberSources;

  // Chooses whether Apply computes on numbers. Call once the string
  // sources' codes are bound (DerivedFields::BindCodes), before scoring.
  void ChooseEvaluation();

  // Computes the derived predictors of one case in `values` (one per
  // predictor, the data predictors already filled).
  void Apply(double* values, DerivedScratch& scratch) const;

 private:
  void ApplyOnNumbers(double* values, DerivedScratch& scratch) const;
  double m_sysmis = 0.0;
};

}  // namespace KVZantor_931

#endif  // RULESET_DERIVED_PREDICTORS_H_
