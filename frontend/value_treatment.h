// Value treatments of the mining schema: what a MiningField says about a
// field's missing, invalid and outlying values (missingValueReplacement,
// invalidValueTreatment with invalidValueReplacement, outliers with
// lowValue and highValue), and what the DataField says is valid, invalid
// or missing (its Interval and Value elements). Read once from the parsed
// document after translation; the front ends apply a field's treatment
// where they fill a case, before the plug-in sees it, so that the plug-in
// scores the treated value as if the input held it.
//
// A field classifies every value as valid, invalid or missing whether or
// not its MiningField writes a treatment; the treatment itself is applied
// only where the document writes one (Active()). A field without one is
// filled as before, with no work per value.
//
// What a value is:
//   - missing: no value (an empty cell, NaN, None), or a value declared
//     missing (Value property="missing");
//   - invalid: a value declared invalid; for a numeric field a text that is
//     not a number; for a continuous field with Intervals a number in none
//     of them (unless declared valid); for a categorical or ordinal field
//     that declares valid Values a value not among them;
//   - valid: any other.
// How a value is treated (in this order):
//   - missing: replaced by missingValueReplacement when written;
//   - invalid: asMissing makes it missing (then as above), asValue replaces
//     it by invalidValueReplacement, asIs (and returnInvalid, and no
//     invalidValueTreatment) keeps it;
//   - valid, on a continuous numeric field: below lowValue or above
//     highValue, asMissingValues makes it missing (then as above),
//     asExtremeValues clamps it to the bound, asIs keeps it.
// A replacement is taken as it is written, not treated again.
//
// Thread-safe: read-only after Read.
#ifndef FRONTEND_VALUE_TREATMENT_H_
#define FRONTEND_VALUE_TREATMENT_H_

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "host/model_framework.h"

namespace ruleset_frontend {

enum class ValueClass { kValid, kInvalid, kMissing };

class FieldTreatment {
 public:
  enum class Invalid { kNotWritten, kAsIs, kAsMissing, kAsValue, kReturnInvalid };
  enum class Outliers { kAsIs, kAsMissingValues, kAsExtremeValues };

  // Whether the MiningField writes a treatment that can change a value:
  // when false, the field's values go to the plug-in as they are.
  bool Active() const { return m_active; }
  // Whether a present value may be changed (invalid or outlier treatment,
  // or a value declared missing with a replacement); when false only an
  // absent value is, by the replacement.
  bool TreatsPresentValues() const { return m_treatsPresent; }
  // Whether invalidValueTreatment or missingValueTreatment is returnInvalid.
  bool ReturnsInvalid() const { return m_returnInvalid; }
  // Whether missingValueTreatment is returnInvalid.
  bool MissingReturnsInvalid() const { return m_missingReturnsInvalid; }
  // Whether the field is an input of the model: its MiningField's
  // usageType is active (written or not).
  bool IsActiveInput() const { return m_activeInput; }
  // Whether a number or a text that is one of the field's valid kinds can
  // still be invalid: the DataField declares Intervals, valid Values of a
  // categorical or ordinal field, or invalid Values. Without them only a
  // text that is no number in a numeric field is.
  bool CanFindInvalid() const {
    return (m_isContinuous && !m_intervals.empty()) ||
           (!m_isContinuous && (!m_validNumbers.empty() || !m_validTexts.empty())) ||
           !m_invalidNumbers.empty() || !m_invalidTexts.empty();
  }
  Invalid GetInvalidTreatment() const { return m_invalid; }

  // missingValueReplacement: for a numeric field its number, NaN when not
  // written; for a string field its text (HasMissingReplacement tells).
  bool HasMissingReplacement() const { return m_hasMissingReplacement; }
  double GetMissingNumber() const { return m_missingNumber; }
  const std::string& GetMissingText() const { return m_missingText; }

  // The class of a number of a numeric field (NaN: missing) and of a
  // non-empty text cell of any field (for a numeric field, read by the
  // number rule of frontend/number_cell.h).
  ValueClass ClassifyNumber(double value) const;
  ValueClass ClassifyText(std::string_view cell) const;

  // A numeric field's value after the treatment; NaN in and out is
  // missing. Only for an Active() field. A value inside the range that
  // the treatment keeps as it is (precomputed) returns at once.
  double TreatNumber(double value) const {
    if (value >= m_keepLow && value <= m_keepHigh) return value;
    return TreatOtherNumber(value);
  }
  // A non-empty text cell of a numeric field that is no number: true with
  // `value` its treated value (NaN: missing) when the treatment decides
  // it, false when the text stays as written (the caller's rule for a text
  // that is no number applies). Only for an Active() field.
  bool TreatNonNumber(std::string_view cell, double& value) const;
  // A non-empty text cell of a string field after the treatment: true with
  // `text` the text to score (the cell or a replacement), false for
  // missing. Only for an Active() field.
  bool TreatText(std::string_view cell, std::string_view& text) const;
  // Whether the string field's encoder code `code` is that of a declared
  // valid value, which every treatment keeps as it is: the encoder gives
  // the declared valid values the codes 0, 1, ... (host/value_encoder.h),
  // so a front end that encodes first needs TreatText only for the other
  // codes.
  bool KeepsCode(int code) const { return code >= 0 && code < m_keptCodes; }

 private:
  friend class ValueTreatments;
  struct Interval {
    double left;
    double right;
    bool leftClosed;
    bool rightClosed;
  };
  double Missing() const { return m_missingNumber; }
  double TreatOtherNumber(double value) const;
  ValueClass ClassifyDeclaredText(std::string_view cell) const;

  bool m_active = false;
  bool m_treatsPresent = false;
  bool m_returnInvalid = false;
  bool m_missingReturnsInvalid = false;
  bool m_activeInput = false;
  bool m_isString = false;
  bool m_isBoolean = false;
  bool m_isContinuous = false;
  Invalid m_invalid = Invalid::kNotWritten;
  Outliers m_outliers = Outliers::kAsIs;
  bool m_hasMissingReplacement = false;
  double m_missingNumber = std::numeric_limits<double>::quiet_NaN();
  std::string m_missingText;
  double m_invalidNumber = 0.0;
  std::string m_invalidText;
  double m_low = -std::numeric_limits<double>::infinity();
  double m_high = std::numeric_limits<double>::infinity();
  // The DataField's declarations: numbers for a numeric field (texts that
  // are no number stay texts), texts for a string field.
  std::vector<double> m_validNumbers, m_invalidNumbers, m_missingNumbers;
  std::vector<std::string> m_validTexts, m_invalidTexts, m_missingTexts;
  std::vector<Interval> m_intervals;
  // The numbers TreatNumber keeps without a look at the declarations
  // (empty when lo > hi), and the codes KeepsCode keeps.
  double m_keepLow = std::numeric_limits<double>::infinity();
  double m_keepHigh = -std::numeric_limits<double>::infinity();
  int m_keptCodes = 0;
};

class ValueTreatments {
 public:
  // The treatment of each variable of `dictionary`, in dictionary order
  // (the input layout's field order). With several models, each with its
  // own MiningSchema, a field's treatment is the one its MiningFields
  // write; MiningFields of one field that write different treatments
  // refuse the document. Throws KVZantor_931::ZTException, with the
  // MiningField's line as its place, for a value of these attributes that
  // is not known, a replacement or bound that does not fit the field, asValue
  // without invalidValueReplacement, and for disagreeing MiningFields.
  static ValueTreatments Read(const XERCES_CPP_NAMESPACE::DOMDocument* document,
                              const KVZantor_931::ScoreDictionary* dictionary);

  // Field `field` of the dictionary; null past the end.
  const FieldTreatment* Get(std::size_t field) const {
    return field < m_fields.size() ? &m_fields[field] : nullptr;
  }
  // The field's treatment when it is Active(), null otherwise.
  const FieldTreatment* GetActive(std::size_t field) const {
    const FieldTreatment* treatment = Get(field);
    return treatment != nullptr && treatment->Active() ? treatment : nullptr;
  }
  std::size_t GetFieldCount() const { return m_fields.size(); }

 private:
  std::vector<FieldTreatment> m_fields;
};

}  // namespace ruleset_frontend

#endif  // FRONTEND_VALUE_TREATMENT_H_
