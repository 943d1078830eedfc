#include "model/derived_predictors.h"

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

void DerivedPredictors::Apply(double* values, DerivedScratch& scratch) const {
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
  for (const Target& target : targets) {
    const ExprValue& value = inputs[static_cast<std::size_t>(target.input)];
    double& out = values[target.predictor];
    if (target.isString) {
      out = value.kind == ExprValue::kString && target.encoder != nullptr
                ? static_cast<double>(target.encoder->EncodeText(value.text.data(), value.text.size()))
                : kMissingStringCode;
      continue;
    }
    double number = 0.0;
    out = value.IsPresent() && value.ToNumber(number) && std::isfinite(number) ? number : sysmis;
  }
}

}  // namespace KVZantor_931
