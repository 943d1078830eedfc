/*
 * Keeps the values declared for one dictionary field and tests case values against them. AddValue
 * sorts each value into the valid, missing or invalid list and, for string storage, tells the
 * encoder as well, so that categories and codes stay in step. Missing numbers are also held as
 * plain doubles, which lets IsMissingNumber work without value objects. The declared values belong
 * to the variable, so copying clones them.
 */
#include "host/dict_var.h"

#include <algorithm>
#include <cstring>

namespace KVZantor_931 {

namespace {

// Both kinds can be compared through GetDouble.
bool IsNumberKind(const ScoreValue& value) {
  return value.GetKind() == ScoreValue::kNumericValue ||
         value.GetKind() == ScoreValue::kDateTimeValue;
}

}  // namespace

// --------------------------------------------------------------- variable

ScoreDictVar::ScoreDictVar(std::string name, StorageKind storage, MeasureLevel level)
    : m_name(std::move(name)),
      m_storage(storage),
      m_level(level),
      m_encoder(storage == kStringStorage ? std::make_unique<ValueEncoder>() : nullptr) {}

// Labels hold plain pointers and do not delete them; the missing and invalid values free
// themselves.
ScoreDictVar::~ScoreDictVar() {
  for (ValueLabel& label : m_labels) delete label.GetValue();
}

// The position is copied too, so a copy of an aligned variable counts as aligned.
ScoreDictVar::ScoreDictVar(const ScoreDictVar& other)
    : m_name(other.m_name),
      m_storage(other.m_storage),
      m_level(other.m_level),
      m_missingNumbers(other.m_missingNumbers),
      m_encoder(other.m_encoder ? std::make_unique<ValueEncoder>(*other.m_encoder) : nullptr),
      m_position(other.m_position),
      m_boolean(other.m_boolean) {
  m_labels.reserve(other.m_labels.size());
  for (const ValueLabel& label : other.m_labels) {
    // A label without a value stays in the copy, because dropping it would renumber the categories
    // after it.
    ScoreValue* value = label.GetValue() ? label.GetValue()->Clone() : nullptr;
    m_labels.emplace_back(value, label.GetDisplayValue());
  }
  for (const auto& value : other.m_missingValues) {
    m_missingValues.emplace_back(value->Clone());
  }
  for (const auto& value : other.m_invalidValues) {
    m_invalidValues.emplace_back(value->Clone());
  }
}

ScoreDictVar* ScoreDictVar::Copy() const { return new ScoreDictVar(*this); }

void ScoreDictVar::AddValue(ScoreValue* value, ValueProperty property, std::string displayValue) {
  if (value == nullptr) return;
  // Takes ownership at once, so that the early return for a repeated value also deletes it.
  std::unique_ptr<ScoreValue> owned(value);
  switch (property) {
    case kValid: {
      // A repeated valid value would shift every later category away from
      // its encoder code; it is declared once only.
      for (const ValueLabel& label : m_labels) {
        if (label.GetValue() != nullptr && *label.GetValue() == *value) return;
      }
      if (m_encoder) {
        std::string scratch;
        // Runs only for a value that also becomes a label: declaring a, b, a gives two labels, and
        // the third call changes neither list nor encoder.
        m_encoder->EncodeOrAdd(ValueEncoder::TextOf(*value, scratch));
      }
      m_labels.emplace_back(owned.release(), std::move(displayValue));
      break;
    }
    case kMissing: {
      if (m_encoder) {
        std::string scratch;
        m_encoder->AddMissing(ValueEncoder::TextOf(*value, scratch));
      } else if (IsNumberKind(*value)) {
        // A missing value kept as text on a numeric field does not enter this list; IsMissingValue
        // finds it among the value objects.
        m_missingNumbers.push_back(value->GetDouble());
      }
      m_missingValues.push_back(std::move(owned));
      break;
    }
    case kInvalid:
      m_invalidValues.push_back(std::move(owned));
      break;
  }
}

bool ScoreDictVar::IsValidValue(const ScoreValue& value) const {
  const bool numeric = IsNumberKind(value);
  for (const auto& invalid : m_invalidValues) {
    // Invalid declarations win: a value declared both valid and invalid is not valid.
    if (*invalid == value) return false;
  }
  if (m_labels.empty()) {
    return IsStringStorage() ? value.GetKind() == ScoreValue::kStringValue : numeric;
  }
  for (const ValueLabel& label : m_labels) {
    const ScoreValue* declared = label.GetValue();
    if (declared == nullptr) continue;
    if (*declared == value) return true;
    // Numbers and date-times of a numeric field compare by their number.
    if (!IsStringStorage() && numeric && IsNumberKind(*declared) &&
        declared->GetDouble() == value.GetDouble()) {
      return true;
    }
  }
  return false;
}

bool ScoreDictVar::IsMissingValue(const ScoreValue& value) const {
  if (IsNumberKind(value)) {
    // Applies to string fields as well, so a system-missing number is missing whatever the
    // storage.
    if (IsMissingNumber(value.GetDouble())) return true;
  }
  if (m_missingValues.empty()) return false;
  if (IsStringStorage()) {
    std::string scratch;
    // String fields compare by text, so a number matches a missing value declared with the same
    // text. The scratch string must live as long as `text`, which may refer to it.
    const std::string& text = ValueEncoder::TextOf(value, scratch);
    for (const auto& missing : m_missingValues) {
      std::string missingScratch;
      if (ValueEncoder::TextOf(*missing, missingScratch) == text) return true;
    }
    return false;
  }
  // Reached for numeric fields only; this is where a missing value declared as text, such as N/A,
  // is matched.
  for (const auto& missing : m_missingValues) {
    if (*missing == value) return true;
  }
  return false;
}

bool ScoreDictVar::IsMissingNumber(double value) const {
  if (NumericValue::IsSystemMissingValue(value)) return true;
  for (double missing : m_missingNumbers) {
    // The comparison is exact, with no tolerance.
    if (missing == value) return true;
  }
  return false;
}

}  // namespace KVZantor_931
