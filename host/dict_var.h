// ScoreDictVar: one field of a dictionary (a PMML DataField or
// DerivedField), with its declared values, its value encoder for string
// fields and its position in the case record.
//
// Ownership: a variable owns its declared values and its encoder. The
// position is written by a model's one-time alignment and read while
// scoring; a variable is therefore used by one scoring thread at a time.
#ifndef KVHOST_DICT_VAR_H_
#define KVHOST_DICT_VAR_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/export.h"
#include "host/score_value.h"
#include "host/value_encoder.h"

namespace KVZantor_931 {

class KVHOST_API ScoreDictVar {
 public:
  enum StorageKind { kNumericStorage = 0, kStringStorage = 1 };
  enum MeasureLevel { kContinuous = 0, kOrdinal = 1, kNominal = 2 };
  enum ValueProperty { kValid = 0, kInvalid = 1, kMissing = 2 };

  // One declared valid value, in declaration order.
  class KVHOST_API ValueLabel {
   public:
    ValueLabel(ScoreValue* value, std::string displayValue)
        : m_value(value), m_displayValue(std::move(displayValue)) {}
    // The category value, owned by the variable; may be null.
    ScoreValue* GetValue() const { return m_value; }
    const std::string& GetDisplayValue() const { return m_displayValue; }

   private:
    ScoreValue* m_value;
    std::string m_displayValue;
  };

  ScoreDictVar(std::string name, StorageKind storage, MeasureLevel level);
  virtual ~ScoreDictVar();
  ScoreDictVar(const ScoreDictVar& other);
  ScoreDictVar& operator=(const ScoreDictVar&) = delete;

  // A new variable equal to this one (values and encoder copied); the
  // caller owns it.
  virtual ScoreDictVar* Copy() const;

  const std::string& GetName() const { return m_name; }
  StorageKind GetStorageKind() const { return m_storage; }
  MeasureLevel GetMeasureLevel() const { return m_level; }
  bool IsStringStorage() const { return m_storage == kStringStorage; }

  // Declares a value. The variable takes ownership of `value`. A valid
  // value becomes the next category; for string storage its text also gets
  // the next encoder code. A missing value's text encodes to -1.
  void AddValue(ScoreValue* value, ValueProperty property, std::string displayValue = {});

  // The declared valid values in declaration order (empty when none).
  const std::vector<ValueLabel>& GetValueLabels() const { return m_labels; }
  bool HasValueLabels() const { return !m_labels.empty(); }
  int GetCategoryCount() const { return static_cast<int>(m_labels.size()); }

  // Value check: true when `value` equals a declared valid value, or, when
  // the field declares none, when it is of the field's kind (a string for
  // string storage, a number otherwise).
  bool IsValidValue(const ScoreValue& value) const;
  // True for the system-missing number and for declared missing values.
  bool IsMissingValue(const ScoreValue& value) const;
  // Numeric form of the missing test, for the scoring loop.
  bool IsMissingNumber(double value) const;
  // True when numbers are declared missing: without them IsMissingNumber is
  // the system-missing test alone.
  bool HasMissingNumbers() const { return !m_missingNumbers.empty(); }
  // The numbers declared missing, in declaration order.
  const std::vector<double>& GetMissingNumbers() const { return m_missingNumbers; }

  // The encoder of a string field; null for numeric storage.
  ValueEncoder* GetValueEncoder() const { return m_encoder.get(); }

  // A field of dataType boolean: numeric storage whose values may also be
  // written true and false (NumericValue::TryParseBoolean).
  void SetBoolean(bool boolean) { m_boolean = boolean; }
  bool IsBoolean() const { return m_boolean; }
  // The number `text` stands for on this field's numeric scale: a decimal
  // number (NumericValue::TryParse), or for a boolean field also true or
  // false in any letter case. False for any other text.
  bool ReadNumber(std::string_view text, double& out) const {
    return NumericValue::TryParse(text, out) ||
           (m_boolean && NumericValue::TryParseBoolean(text, out));
  }

  // Position of the field in the case record; -1 until set.
  void SetPosition(int position) { m_position = position; }
  int GetPosition() const { return m_position; }

 private:
  std::string m_name;
  StorageKind m_storage;
  MeasureLevel m_level;
  std::vector<ValueLabel> m_labels;  // values owned
  std::vector<std::unique_ptr<ScoreValue>> m_missingValues;
  std::vector<std::unique_ptr<ScoreValue>> m_invalidValues;
  std::vector<double> m_missingNumbers;
  std::unique_ptr<ValueEncoder> m_encoder;
  int m_position = -1;
  bool m_boolean = false;
};

}  // namespace KVZantor_931

#endif  // KVHOST_DICT_VAR_H_
