// OutputExpressions: the expressions of a document's transformedValue and
// decision output fields, compiled once (host/expression.h) over the
// case's data fields, the derived fields the document defines and the
// output fields before them, and evaluated case by case.
//
// Inputs: the data fields and derived fields as the model's derived
// fields number them (host/derived_fields.h: data fields in dictionary
// order, then the derived fields), then each output field added with
// AddOutput. A case begins with the data fields' values as the input
// gives them (a front end applies the mining schema's treatments first);
// the derived fields an expression reads are computed from them.
//
// Threads: read-only once compiled; each thread evaluates with its own
// Scratch.
#ifndef FRONTEND_OUTPUT_EXPRESSIONS_H_
#define FRONTEND_OUTPUT_EXPRESSIONS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "frontend/value_treatment.h"
#include "host/derived_fields.h"
#include "host/expression.h"
#include "host/function_library.h"
#include "host/model_framework.h"

namespace ruleset_frontend {

// The value of one data field in a case, as the input gives it.
struct FieldInput {
  enum Kind { kMissing, kNumber, kText };
  Kind kind = kMissing;
  double number = 0.0;
  std::string_view text;
};

// The input of a field from a text cell (empty: missing), read as the
// front ends read a cell: the whole text a number for a numeric field
// (true and false also for a boolean one), a text for a string field;
// through `treatment` (an Active() one of the mining schema) when not
// null. A cell that is no number, which the treatment leaves, is missing.
FieldInput CellInput(std::string_view cell, bool isString, bool isBoolean,
                     const FieldTreatment* treatment);
// The input of a numeric field from a number (NaN: missing), through
// `treatment` when not null.
FieldInput NumberInput(double number, const FieldTreatment* treatment);

class OutputExpressions {
 public:
  struct Scratch {
    std::vector<KVZantor_931::ExprValue> values;  // one per input
    KVZantor_931::ExpressionScratch expression;
    KVZantor_931::ExprValue result;
  };

  // For the data fields of `model`'s dictionary and its derived fields;
  // `document` holds the DefineFunctions the expressions may call.
  // Throws ZTException when the functions cannot be read.
  OutputExpressions(const XERCES_CPP_NAMESPACE::DOMDocument* document,
                    const KVZantor_931::ScoreModel& model);
  ~OutputExpressions();
  OutputExpressions(const OutputExpressions&) = delete;
  OutputExpressions& operator=(const OutputExpressions&) = delete;

  // Makes the output field `name` an input of the expressions compiled
  // after; false when the name is that of a field or an earlier one.
  bool AddOutput(const std::string& name, KVZantor_931::ExprType type);
  // Compiles the expression element `element`; its number for Evaluate.
  // Throws ZTException for an expression that cannot be evaluated, and
  // that of a derived field it needs.
  std::size_t Compile(const XERCES_CPP_NAMESPACE::DOMElement* element);

  std::size_t GetDataFieldCount() const { return m_dataCount; }

  // Starts a case: `fields` holds the value of each data field.
  void Begin(const FieldInput* fields, Scratch& scratch) const;
  // Sets output field number `output` (in AddOutput order) for the
  // expressions after it.
  void SetOutput(std::size_t output, const KVZantor_931::ExprValue& value, Scratch& scratch) const;
  // The value of expression `expression` for the case; valid until the
  // next call with `scratch`.
  const KVZantor_931::ExprValue& Evaluate(std::size_t expression, Scratch& scratch) const;

 private:
  const KVZantor_931::DerivedFields* m_derived = nullptr;  // the model's; null for none
  // Owns a translator for the transcoding of attribute texts.
  struct Reader;
  std::unique_ptr<Reader> m_reader;
  KVZantor_931::FunctionLibrary m_functions;
  KVZantor_931::ExpressionInputs m_inputs;
  std::size_t m_dataCount = 0;
  std::vector<int> m_outputInputs;  // input index of each output
  std::vector<std::unique_ptr<KVZantor_931::Expression>> m_expressions;
  // Per expression: the derived fields to compute first, in order.
  std::vector<std::vector<std::size_t>> m_derivedOrder;
};

}  // namespace ruleset_frontend

#endif  // FRONTEND_OUTPUT_EXPRESSIONS_H_
