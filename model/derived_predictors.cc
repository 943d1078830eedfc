/*
 * Computes derived fields for one case and writes them into the same value array that the
 * conditions read. Both evaluation paths go through three stages: sources are copied from the
 * array into input slots, the fields are computed in `order`, and the targets are written back.
 * ChooseEvaluation decides beforehand whether the numbers-only path can serve, and Apply follows
 * that decision for each case. Working storage belongs to the caller's scratch object, so
 * concurrent calls need one each.
 */
#include "model/derived_predictors.h"

#include <algorithm>
#include <cmath>

#include "host/score_value.h"
#include "model/value_scale.h"

namespace KVZantor_931 {

namespace {

// The text a string field's unknown code stands for: no declared value,
// rule value or expression text can equal it (a NUL byte, which no PMML
// text holds).
const char kUnknownText[] = "\0unknown";

}  // namespace

void DerivedPredictors::ChooseEvaluation() {
  // Cleared first because an empty numberSteps is what sends Apply down the general path; each
  // early return below relies on it.
  numberSteps.clear();
  if (std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.isString; })) {
    return;
  }
  std::vector<NumberStep> steps;
  for (const std::size_t position : order) {
    const DerivedFields::Field& field = fields->GetFields()[position];
    // A number field's value needs no cast from a number.
    if (field.var->IsStringStorage() || !field.expression->EvaluatesNumbers()) return;
    steps.push_back(NumberStep{field.expression.get(), static_cast<std::size_t>(field.input)});
  }
  numberSteps = std::move(steps);
  numberSources.clear();
  for (const Source& source : sources) {
    NumberSource read;
    read.input = static_cast<std::uint32_t>(source.input);
    read.predictor = source.predictor;
    if (source.isString) {
      read.kind = NumberSource::kCode;
      read.codeCount = static_cast<double>(source.texts.size());
    } else if (source.var != nullptr && source.var->HasMissingNumbers()) {
      // Declared missing values are tested before the boolean kind, so a boolean variable that has
      // them lands here. Its var is kept so that ApplyOnNumbers can still ask IsBoolean.
      read.kind = NumberSource::kNumberWithMissing;
      read.var = source.var;
    } else if (source.var != nullptr && source.var->IsBoolean()) {
      read.kind = NumberSource::kBoolean;
    }
    numberSources.push_back(read);
  }
  m_sysmis = NumericValue::GetSysmisValue();
}

void DerivedPredictors::ApplyOnNumbers(double* values, DerivedScratch& scratch) const {
  const double sysmis = m_sysmis;
  std::vector<ExprNumber>& inputs = scratch.numbers;
  // The vector only grows, so a scratch object can be reused between cases, and slots keep old
  // contents until overwritten. No resize may follow once references into it are taken.
  if (inputs.size() < fields->GetInputs().GetCount()) {
    inputs.resize(fields->GetInputs().GetCount());
  }
  for (const NumberSource& source : numberSources) {
    ExprNumber& value = inputs[source.input];
    const double x = values[source.predictor];
    if (source.kind == NumberSource::kCode) {
      // The code, or -1 for a text without one.
      if (x == kMissingStringCode) {
        value.state = ExprNumber::kMissing;
      } else {
        // With three texts the codes 0 to 2 pass unchanged, while 3 becomes -1. An unknown text
        // thus stays distinct from a missing one.
        value.Set(x >= 0 && x < source.codeCount ? x : -1.0);
      }
    } else if (x == sysmis || std::isnan(x) ||
               (source.kind == NumberSource::kNumberWithMissing && source.var->IsMissingNumber(x))) {
      value.state = ExprNumber::kMissing;
    } else if (source.kind == NumberSource::kBoolean ||
               (source.kind == NumberSource::kNumberWithMissing && source.var->IsBoolean())) {
      // Any nonzero number counts as true, so 2.5 is stored as 1.
      value.Set(x != 0.0 ? 1.0 : 0.0);
    } else {
      value.Set(x);
    }
  }
  // A step reads the slots filled by sources and earlier steps, so a field must come after the
  // fields it uses.
  for (const NumberStep& step : numberSteps) {
    step.expression->EvaluateNumber(inputs.data(), inputs[step.input]);
  }
  for (const Target& target : targets) {
    const ExprNumber& value = inputs[static_cast<std::size_t>(target.input)];
    // A missing, infinite or NaN result is written as the system-missing value, so conditions
    // never compare against a non-finite derived number.
    values[target.predictor] =
        value.state == ExprNumber::kNumber && std::isfinite(value.number) ? value.number : sysmis;
  }
}

void DerivedPredictors::Apply(double* values, DerivedScratch& scratch) const {
  if (!numberSteps.empty()) {
    ApplyOnNumbers(values, scratch);
    return;
  }
  const double sysmis = NumericValue::GetSysmisValue();
  std::vector<ExprValue>& inputs = scratch.values;
  if (inputs.size() < fields->GetInputs().GetCount()) {
    inputs.resize(fields->GetInputs().GetCount());
  }
  for (const Source& source : sources) {
    ExprValue& value = inputs[static_cast<std::size_t>(source.input)];
    const double x = values[source.predictor];
    if (source.isString) {
      const double code = x;
      if (code == kMissingStringCode) {
        value.SetMissing();
      } else if (code >= 0 && code < static_cast<double>(source.texts.size())) {
        value.SetText(source.texts[static_cast<std::size_t>(code)]);
        value.code = static_cast<int>(code);
      } else {
        // The length is passed explicitly because the text starts with a NUL: sizeof counts 9
        // bytes, less the terminator 8. Measured as a C string it would be empty.
        value.SetText(std::string_view(kUnknownText, sizeof kUnknownText - 1));
      }
    } else if (x == sysmis || std::isnan(x) ||
               (source.var != nullptr && source.var->HasMissingNumbers() &&
                source.var->IsMissingNumber(x))) {
      value.SetMissing();
    } else if (source.var != nullptr && source.var->IsBoolean()) {
      value.SetBoolean(x != 0.0);
    } else {
      value.SetNumber(x);
    }
  }
  for (const std::size_t position : order) {
    fields->Compute(position, inputs.data(), scratch.expression);
  }
  // Targets are written only after all sources were read and all fields computed, so no result can
  // disturb an input of the same case.
  for (const Target& target : targets) {
    const ExprValue& value = inputs[static_cast<std::size_t>(target.input)];
    double& out = values[target.predictor];
    if (target.isString) {
      // A result that is not a string, or a target without an encoder, becomes the missing string
      // code, not sysmis, which string conditions would not recognise as missing.
      out = value.kind == ExprValue::kString && target.encoder != nullptr
                ? static_cast<double>(target.encoder->EncodeText(value.text.data(), value.text.size()))
                : kMissingStringCode;
      continue;
    }
    double number = 0.0;
    // The order of the tests matters: `number` is meaningful only after ToNumber has succeeded.
    out = value.IsPresent() && value.ToNumber(number) && std::isfinite(number) ? number : sysmis;
  }
}

}  // namespace KVZantor_931
