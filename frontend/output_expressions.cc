/*
 * Turns cells and numbers into field inputs and evaluates compiled expressions over them, case by
 * case. Data fields, derived fields and outputs share one numbered input list, and a case's values
 * lie in the Scratch under the same numbers. At set-up, AddOutput comes before the Compile of an
 * expression that reads that output, since Compile is handed the list as it then stands. For each
 * case Begin comes first, because it clears every value, then SetOutput, then Evaluate.
 */
#include "frontend/output_expressions.h"

#include <cmath>
#include <string>

#include "frontend/number_cell.h"

#include "host/transformation_dictionary.h"
#include "host/translator.h"

namespace ruleset_frontend {

using KVZantor_931::BaseTranslator;
using KVZantor_931::ExprType;
using KVZantor_931::ExprValue;
using XERCES_CPP_NAMESPACE::DOMDocument;
using XERCES_CPP_NAMESPACE::DOMElement;

// A translator that translates nothing: the expressions read their
// attribute texts through its UTF-8 transcoder.
struct OutputExpressions::Reader final : BaseTranslator {
  Reader() { CreateTranscoder("UTF-8"); }
  using BaseTranslator::ParseFromTree;
  KVZantor_931::ScoreModel* ParseFromTree(DOMElement*, DOMElement*, DOMElement*,
                                          const std::string&) override {
    return nullptr;
  }
  KVZantor_931::ScoreModel* ParseFromTree(DOMDocument*, const std::string&) override {
    return nullptr;
  }
};

namespace {

const DOMElement* TransformationsOf(const DOMDocument* document) {
  const DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;
  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(root); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    // Only direct children of the root are looked at, and the first match wins.
    if (BaseTranslator::IsEqual(BaseTranslator::GetElementName(child),
                                "TransformationDictionary")) {
      return child;
    }
  }
  return nullptr;
}

// A field's value when the case has none.
FieldInput MissingInput(bool isString, const FieldTreatment* treatment) {
  FieldInput input;
  if (treatment == nullptr || !treatment->HasMissingReplacement()) return input;
  if (isString) {
    input.kind = FieldInput::kText;
    input.text = treatment->GetMissingText();
  } else if (!std::isnan(treatment->GetMissingNumber())) {
    input.kind = FieldInput::kNumber;
    input.number = treatment->GetMissingNumber();
  }
  return input;
}

}  // namespace

FieldInput NumberInput(double number, const FieldTreatment* treatment) {
  // The treatment may itself turn a number into NaN, which the next line then handles like a
  // missing one. The replacement from MissingInput is not treated again.
  if (treatment != nullptr && !std::isnan(number)) number = treatment->TreatNumber(number);
  if (std::isnan(number)) return MissingInput(false, treatment);
  FieldInput input;
  input.kind = FieldInput::kNumber;
  input.number = number;
  return input;
}

FieldInput CellInput(std::string_view cell, bool isString, bool isBoolean,
                     const FieldTreatment* treatment) {
  // An empty cell is missing for a string field too, and TreatText never sees it.
  if (cell.empty()) return MissingInput(isString, treatment);
  FieldInput input;
  if (isString) {
    std::string_view text = cell;
    if (treatment != nullptr && !treatment->TreatText(cell, text)) {
      return MissingInput(true, treatment);
    }
    input.kind = FieldInput::kText;
    input.text = text;
    return input;
  }
  double number = 0.0;
  if (ParseNumericFieldCell(cell, isBoolean, number)) return NumberInput(number, treatment);
  if (treatment != nullptr && treatment->TreatNonNumber(cell, number)) {
    // The number came from the treatment already, so it is passed on with a null treatment and not
    // treated twice.
    return std::isnan(number) ? MissingInput(false, treatment) : NumberInput(number, nullptr);
  }
  // Text that is no number and that no treatment takes gets no missing replacement, unlike an
  // empty cell.
  return input;
}

OutputExpressions::OutputExpressions(const DOMDocument* document,
                                     const KVZantor_931::ScoreModel& model)
    : m_reader(std::make_unique<Reader>()) {
  const KVZantor_931::TransformationDictionary* transformations =
      model.GetTransformationDictionary();
  m_derived = transformations != nullptr ? transformations->GetDerivedFields() : nullptr;
  if (m_derived != nullptr) {
    // This is a copy, so AddOutput extends the list held here and not the model's own.
    m_inputs = m_derived->GetInputs();
    m_dataCount = m_derived->GetDataFieldCount();
  } else if (const KVZantor_931::ScoreDictionary* data = model.GetDictionary()) {
    for (const KVZantor_931::ScoreDictVar* var : data->GetVariables()) {
      // Null variables are skipped as in InputLayout::Build, so the inputs are numbered like the
      // layout's fields.
      if (var == nullptr) continue;
      m_inputs.Add(var->GetName(), var->IsStringStorage() ? ExprType::kString
                                   : var->IsBoolean()     ? ExprType::kBoolean
                                                          : ExprType::kNumber);
    }
    // Taken before any output is added, so the count covers data fields alone and Begin reads no
    // further in `fields`.
    m_dataCount = m_inputs.GetCount();
  }
  m_functions = KVZantor_931::FunctionLibrary::Read(*m_reader, TransformationsOf(document));
}

OutputExpressions::~OutputExpressions() = default;

bool OutputExpressions::AddOutput(const std::string& name, ExprType type) {
  const int input = m_inputs.Add(name, type);
  // A refused name uses up no output number: if a is added, the next name refused and b added, b
  // is output 1.
  if (input < 0) return false;
  m_outputInputs.push_back(input);
  return true;
}

std::size_t OutputExpressions::Compile(const DOMElement* element) {
  std::unique_ptr<KVZantor_931::Expression> expression =
      KVZantor_931::Expression::Compile(*m_reader, element, m_inputs, &m_functions);
  std::vector<int> derived;
  for (const int input : expression->GetInputsRead()) {
    // A negative position marks an input that is not a derived field and needs no computing
    // beforehand.
    if (m_derived != nullptr && m_derived->PositionOfInput(input) >= 0) derived.push_back(input);
  }
  // The order is worked out once here and walked by Evaluate in each case. Both vectors grow by
  // one per call, so the returned index fits either.
  m_derivedOrder.push_back(derived.empty() ? std::vector<std::size_t>()
                                           : m_derived->ComputingOrder(derived));
  m_expressions.push_back(std::move(expression));
  return m_expressions.size() - 1;
}

void OutputExpressions::Begin(const FieldInput* fields, Scratch& scratch) const {
  scratch.values.resize(m_inputs.GetCount());
  // A Scratch may be reused, and without this reset the outputs and derived values of the previous
  // case would show through.
  for (ExprValue& value : scratch.values) value.SetMissing();
  for (std::size_t i = 0; i < m_dataCount; ++i) {
    const FieldInput& field = fields[i];
    ExprValue& value = scratch.values[i];
    if (field.kind == FieldInput::kNumber) {
      if (m_inputs.GetType(static_cast<int>(i)) == ExprType::kBoolean) {
        // Any number but zero is true: 2 gives true, 0 gives false.
        value.SetBoolean(field.number != 0.0);
      } else {
        value.SetNumber(field.number);
      }
    } else if (field.kind == FieldInput::kText) {
      value.SetText(field.text);
    }
  }
}

void OutputExpressions::SetOutput(std::size_t output, const ExprValue& value,
                                  Scratch& scratch) const {
  // `output` counts the successful AddOutput calls from 0 and is not range-checked.
  scratch.values[static_cast<std::size_t>(m_outputInputs[output])] = value;
}

const ExprValue& OutputExpressions::Evaluate(std::size_t expression, Scratch& scratch) const {
  // Derived fields are computed here rather than in Begin, so they are worked out after the
  // outputs set so far, and only those this expression needs. Two expressions that need the same
  // field each compute it.
  for (const std::size_t position : m_derivedOrder[expression]) {
    m_derived->Compute(position, scratch.values.data(), scratch.expression);
  }
  m_expressions[expression]->Evaluate(scratch.values.data(), scratch.expression, scratch.result);
  // The reference points into `scratch`, so the next Evaluate with the same Scratch overwrites the
  // result; copy it first if it must last.
  return scratch.result;
}

}  // namespace ruleset_frontend
