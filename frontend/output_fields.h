// OutputFields: the output fields a document declares for its rule-set
// model (the OutputField elements of the first RuleSetModel's Output), and
// their values for one scored case, computed from what the batch entry
// answers: the predicted category, the confidence and the fired rules.
//
// Features given:
//   - predictedValue: the predicted category's text;
//   - predictedDisplayValue: its display text, from the model's Targets
//     (TargetValue@displayValue of the target) or else the target
//     DataField's Value@displayValue, else the category's text;
//   - confidence: the result's confidence (null where the model sets
//     none); with value="C" the confidence of category C: for one model,
//     under weightedSum the weights of C's fired rules over the number of
//     fired rules, under weightedMax the confidence of C's heaviest fired
//     rule, under firstHit the confidence of the fired rule when it
//     predicts C; 0 for a category no fired rule predicts, and when no rule
//     fired the default confidence for the default score and 0 otherwise.
//     For several models, the part of the vote that went to C (the
//     values of the models that chose C over the total of all values,
//     as the result's confidence is);
//   - entityId: the identifier of the deciding rule (the first fired under
//     firstHit, the first fired of the greatest weight under weightedMax,
//     the first fired of the greatest weight among those of the predicted
//     category under weightedSum); with several models, the deciding rule
//     of the model of the greatest value among those whose choice is the
//     prediction; null when a default score or the cost matrix decided.
//     It is the rule the coverage report counts (report/case_decision.h);
//   - warning: why the case has no rule behind its prediction ("no rule
//     fired: the default score", "no category predicted"), null otherwise;
//   - transformedValue and decision: the value of the field's expression
//     (frontend/output_expressions.h) over the case's data fields, the
//     document's derived fields and the output fields before it (those
//     with isFinalResult="false" too): a number for a numeric dataType
//     (double, float, integer; null for a value that is no number), else
//     the expression's own value, a number or a text (a boolean as true or
//     false); null when missing or invalid.
// Any other feature (probability, residual, ruleValue, ...), an OutputField
// with rank other than 1, a targetField that is not the model's target, a
// confidence value naming no category, or a confidence of a category
// other than the one predicted by a single firstHit model (which would
// need every fired rule, not only the first) makes the fields
// unavailable: GetProblem() says why, naming the field, as does an
// expression that cannot be evaluated. Fields with isFinalResult="false"
// are computed but not written.
//
// Read-only after Read; Compute may be called from several threads at once.
#ifndef FRONTEND_OUTPUT_FIELDS_H_
#define FRONTEND_OUTPUT_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "frontend/output_expressions.h"
#include "host/expression.h"
#include "model/rule_set_model.h"
#include "report/case_decision.h"
#include "report/report_model.h"
#include "report/rule_set_choice.h"

namespace ruleset_frontend {

// One output field's value for a case. A text is borrowed from the
// OutputFields (or the model) that computed it.
struct OutputValue {
  enum Kind { kNull, kText, kNumber };
  Kind kind = kNull;
  std::string_view text;
  double number = 0.0;
};

class OutputFields {
 public:
  enum class Feature {
    kPredictedValue,
    kPredictedDisplayValue,
    kConfidence,
    kEntityId,
    kWarning,
    kExpression,  // transformedValue, decision
  };

  // Working space of one thread's Compute calls; the texts of the values
  // Compute gives live in it until its next call.
  struct Scratch {
    std::vector<OutputValue> all;  // every field, written or not
    std::vector<KVZantor_931::ExprValue> results;
    OutputExpressions::Scratch expressions;
    // The deciding rule, as the coverage report counts it, and each
    // model's choice without the cost matrix; made at the first case.
    std::unique_ptr<ruleset_report::CaseDecider> decider;
    std::unique_ptr<ruleset_report::RuleSetChooser> chooser;
    std::vector<ruleset_report::RuleSetChoice> choices;  // per model
  };

  OutputFields();
  ~OutputFields();
  OutputFields(OutputFields&&) noexcept;
  OutputFields& operator=(OutputFields&&) noexcept;

  // Reads the Output of `document`'s first RuleSetModel for `model`, the
  // document's translation, which must outlive the result. Never throws
  // for what the document holds: what cannot be given is in GetProblem().
  static OutputFields Read(const XERCES_CPP_NAMESPACE::DOMDocument* document,
                           const KVZantor_931::RuleSetModel& model);

  // Empty when every declared field can be given; otherwise a sentence
  // naming the first field that cannot (`output field "NAME": ...`).
  const std::string& GetProblem() const { return m_problem; }
  // Names of the fields written, in document order.
  const std::vector<std::string>& GetNames() const { return m_names; }
  // Whether written field `i` gives numbers (or null) only, and never text.
  bool IsNumeric(std::size_t i) const { return m_fields[m_written[i]].numeric; }
  // Whether Compute reads the data fields' values (an expression does).
  bool ReadsFields() const { return m_expressions != nullptr; }
  // The number of field values Compute then reads.
  std::size_t GetFieldCount() const {
    return m_expressions != nullptr ? m_expressions->GetDataFieldCount() : 0;
  }

  // The values of the written fields, in GetNames() order, of a case
  // whose result is category `position` (outside the categories: none)
  // with `confidence` (NaN: none), that fired the rules `fired[0..firedCount)`
  // (global rule indexes, model by model, as the batch entry lists them).
  // When ReadsFields(), `fields` holds the value of each field of the
  // model's dictionary, in its order (OutputExpressions::Begin); else it
  // may be null. Only when GetProblem() is empty.
  void Compute(int position, double confidence, const std::uint32_t* fired,
               std::size_t firedCount, const FieldInput* fields, Scratch& scratch,
               std::vector<OutputValue>& values) const;

 private:
  struct Field {
    Feature feature = Feature::kPredictedValue;
    int category = -1;  // confidence of one category: its position
    bool numeric = false;       // gives numbers only
    // Its type as an input of a later expression.
    KVZantor_931::ExprType inputType = KVZantor_931::ExprType::kString;
    std::size_t expression = 0;  // kExpression: its number
  };
  // The confidence of `category` from each model's choice (without the
  // cost matrix) over the case's fired rules.
  double CategoryConfidence(const std::vector<ruleset_report::RuleSetChoice>& choices,
                            int category, const std::uint32_t* fired,
                            std::size_t firedCount) const;

  std::string m_problem;
  std::vector<std::string> m_names;
  std::vector<Field> m_fields;       // every field, in document order
  std::vector<std::size_t> m_written;  // the fields written
  bool m_categoryConfidence = false;  // some field is the confidence of one category
  std::unique_ptr<OutputExpressions> m_expressions;  // null: no expression
  std::vector<std::string> m_categories;
  std::vector<std::string> m_displays;  // per category
  // The rule sets and rules as the batch entry numbers them (held apart,
  // so that scratch deciders keep it when the fields move).
  std::unique_ptr<const ruleset_report::ReportModel> m_ruleSets;
};

}  // namespace ruleset_frontend

#endif  // FRONTEND_OUTPUT_FIELDS_H_
