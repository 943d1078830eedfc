/*
 * Turns the DataField and MiningField declarations of a parsed document into one FieldTreatment
 * per dictionary variable, then answers for single values how they class and what they become.
 * ValueTreatments::Read does the setup: it walks the tree once for both kinds of element, rejects
 * MiningFields that disagree, copies the declarations, checks the treatment attributes and
 * precomputes the shortcuts that TreatNumber and KeepsCode test. At scoring time a number outside
 * the shortcut goes through ClassifyNumber, and a text through ClassifyText or
 * ClassifyDeclaredText, before the treatment is chosen. A document that cannot be honoured is
 * refused during Read by a ZTException that carries its place.
 */
#include "frontend/value_treatment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "frontend/number_cell.h"
#include "host/element_lines.h"
#include "host/pmml_tags.h"
#include "host/translator.h"
#include "host/zt_exception.h"

namespace ruleset_frontend {

using KVZantor_931::BaseTranslator;
using KVZantor_931::ElementLines;
using KVZantor_931::PMMLModelTags;
using KVZantor_931::ScoreDictionary;
using KVZantor_931::ScoreDictVar;
using KVZantor_931::ZTException;
using XERCES_CPP_NAMESPACE::DOMDocument;
using XERCES_CPP_NAMESPACE::DOMElement;

namespace {

// The treatment attributes of a MiningField, in the order compared.
const char* const kTreatmentAttributes[] = {"missingValueReplacement", "invalidValueTreatment",
                                            "invalidValueReplacement", "outliers",
                                            "lowValue", "highValue"};

// Compares with ==, so a NaN in the list or as the value matches nothing; ClassifyNumber therefore
// tests for NaN separately.
template <class T>
bool Holds(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Exact, case-sensitive match against a string_view, so looking up a cell needs no std::string to
// be built from it.
bool HoldsText(const std::vector<std::string>& list, std::string_view text) {
  for (const std::string& entry : list) {
    if (entry == text) return true;
  }
  return false;
}

std::string Text(const DOMElement* element, const char* attribute) {
  return BaseTranslator::ToString(BaseTranslator::GetAttribute(element, attribute));
}

// Tests presence apart from content: Read sets the flag for a missing value replacement from this,
// not from whether the text is empty.
bool Has(const DOMElement* element, const char* attribute) {
  return BaseTranslator::GetAttribute(element, attribute) != nullptr;
}

// "MiningField NAME, line N": where an error of the element is.
std::string PlaceOf(const DOMElement* miningField, const std::string& name) {
  std::string place = std::string(PMMLModelTags::XML_ELE_MININGFIELD) + " " + name;
  const long line = ElementLines::GetLine(miningField);
  // A line of 0 or less counts as unknown, and the place then consists of the element and field
  // name alone.
  if (line > 0) place += ", line " + std::to_string(line);
  return place;
}

// Takes the error by value, so the place is set on a copy and that copy is what is thrown. The
// [[noreturn]] lets callers treat the path as ended.
[[noreturn]] void Refuse(ZTException error, const std::string& place) {
  error.SetLocation(place);
  throw error;
}

bool IsNamed(const DOMElement* element, const char* name) {
  // Accepts null because the callers pass a parent obtained by dynamic_cast, which is null when
  // the parent node is not an element.
  return element != nullptr &&
         BaseTranslator::IsEqual(BaseTranslator::GetElementName(element), name);
}

// The element after `element` in document order that is not below it,
// within `root`; null at the end.
const DOMElement* NextOutside(const DOMElement* element, const DOMElement* root) {
  // Climbs until an ancestor has a next sibling. From the last MiningField of a MiningSchema, for
  // example, it goes up to the MiningSchema and returns the element after that. Stopping at `root`
  // keeps the walk from leaving the tree.
  while (element != nullptr && element != root) {
    if (const DOMElement* sibling = BaseTranslator::GetNextSiblingElt(element)) return sibling;
    element = dynamic_cast<const DOMElement*>(element->getParentNode());
  }
  return nullptr;
}

using NamedElements = std::vector<std::pair<std::string, const DOMElement*>>;

// The DataFields of DataDictionary elements and the MiningFields of
// MiningSchema elements of the document's PMML tree, each with its name, in
// document order. One walk that does not enter rule sets (the bulk of a
// large document), Extensions or elements of other namespaces: copies
// there are not read.
void CollectFields(const DOMDocument* document, NamedElements& dataFields,
                   NamedElements& miningFields) {
  const DOMElement* root = document->getDocumentElement();
  if (root == nullptr) return;
  // Pre-order walk by links instead of recursion, so the nesting depth of the document does not
  // use up stack.
  const DOMElement* element = BaseTranslator::GetFirstChildElt(root);
  while (element != nullptr) {
    const XMLCh* name = BaseTranslator::GetElementName(element);
    const auto* parent = dynamic_cast<const DOMElement*>(element->getParentNode());
    // A leaf here is an element whose children are skipped, whether or not it has some. A null
    // name is treated the same way, and it must be tested first because the name is compared next.
    const bool leaf = name == nullptr || BaseTranslator::IsEqual(name, "Extension") ||
                      BaseTranslator::IsEqual(name, PMMLModelTags::XML_ELE_RULESET);
    if (!leaf && BaseTranslator::IsEqual(name, PMMLModelTags::XML_ELE_DATAFIELD)) {
      // The parent check keeps out an element of the same name in another place. Either way its
      // children are not visited; Read goes through a DataField's Value and Interval children
      // later.
      if (IsNamed(parent, "DataDictionary")) {
        dataFields.emplace_back(Text(element, PMMLModelTags::XML_ATT_NAME), element);
      }
    } else if (!leaf && BaseTranslator::IsEqual(name, PMMLModelTags::XML_ELE_MININGFIELD)) {
      if (IsNamed(parent, "MiningSchema")) {
        miningFields.emplace_back(Text(element, PMMLModelTags::XML_ATT_NAME), element);
      }
    } else if (!leaf) {
      // Goes down when there is a child; `continue` skips the step below, which would otherwise
      // jump over the whole subtree. An element without children falls through to that step.
      if (const DOMElement* child = BaseTranslator::GetFirstChildElt(element)) {
        element = child;
        continue;
      }
    }
    element = NextOutside(element, root);
  }
}

}  // namespace

// The order of the tests is the precedence: a text declared both missing and invalid is missing,
// and one declared both invalid and valid is invalid. For a numeric field the caller must already
// know that the cell is no number.
ValueClass FieldTreatment::ClassifyDeclaredText(std::string_view cell) const {
  if (HoldsText(m_missingTexts, cell)) return ValueClass::kMissing;
  if (HoldsText(m_invalidTexts, cell)) return ValueClass::kInvalid;
  if (!m_isString) return ValueClass::kInvalid;  // no number
  if (HoldsText(m_validTexts, cell)) return ValueClass::kValid;
  // A closed list exists only once at least one valid text is declared; with none, any other text
  // of a categorical field is valid.
  if (!m_isContinuous && !m_validTexts.empty()) return ValueClass::kInvalid;
  return ValueClass::kValid;
}

// Uses the same precedence as the texts: missing, then invalid, then valid. NaN has to be caught
// first, since every later comparison with it would be false.
ValueClass FieldTreatment::ClassifyNumber(double value) const {
  if (std::isnan(value) || Holds(m_missingNumbers, value)) return ValueClass::kMissing;
  if (Holds(m_invalidNumbers, value)) return ValueClass::kInvalid;
  // Comes before the intervals so that a declared value may lie outside them: with an Interval of
  // 0 to 100 and a valid Value 999, 999 is valid while 998 is invalid.
  if (Holds(m_validNumbers, value)) return ValueClass::kValid;
  if (m_isContinuous) {
    if (m_intervals.empty()) return ValueClass::kValid;
    // One matching interval is enough, so several of them form a union, and a number in a gap
    // between two is invalid.
    for (const Interval& interval : m_intervals) {
      const bool aboveLeft = interval.leftClosed ? value >= interval.left : value > interval.left;
      const bool belowRight =
          interval.rightClosed ? value <= interval.right : value < interval.right;
      if (aboveLeft && belowRight) return ValueClass::kValid;
    }
    return ValueClass::kInvalid;
  }
  return m_validNumbers.empty() ? ValueClass::kValid : ValueClass::kInvalid;
}

// A text that the number rule rejects in a numeric field is not invalid at once: it may still be
// declared missing, such as a marker word, so it goes on to the declared texts.
ValueClass FieldTreatment::ClassifyText(std::string_view cell) const {
  if (cell.empty()) return ValueClass::kMissing;
  if (!m_isString) {
    double value = 0.0;
    if (ParseNumericFieldCell(cell, m_isBoolean, value)) return ClassifyNumber(value);
  }
  return ClassifyDeclaredText(cell);
}

// Slow path of TreatNumber. Missing() gives the replacement, or NaN when none is written, and the
// result is returned without being classed again. With asMissing, a replacement of -1 and an
// Interval of 0 to 100, the value 150 becomes -1 although -1 lies outside the interval.
double FieldTreatment::TreatOtherNumber(double value) const {
  switch (ClassifyNumber(value)) {
    case ValueClass::kMissing:
      return Missing();
    case ValueClass::kInvalid:
      if (m_invalid == Invalid::kAsMissing) return Missing();
      if (m_invalid == Invalid::kAsValue) return m_invalidNumber;
      // An invalid value that is kept returns here and so is not compared with the outlier bounds.
      return value;
    case ValueClass::kValid:
      break;
  }
  if (m_outliers == Outliers::kAsIs || !m_isContinuous) return value;
  // The comparisons are strict, so a value equal to a bound is no outlier. With bounds 10 and 90,
  // asExtremeValues turns 95 into 90 and leaves 90 alone.
  if (value < m_low) return m_outliers == Outliers::kAsMissingValues ? Missing() : m_low;
  if (value > m_high) return m_outliers == Outliers::kAsMissingValues ? Missing() : m_high;
  return value;
}

// For a numeric field the declared texts class such a cell as either missing or invalid, so
// whatever passes the first test is invalid. `value` is left untouched when the result is false.
bool FieldTreatment::TreatNonNumber(std::string_view cell, double& value) const {
  if (ClassifyDeclaredText(cell) == ValueClass::kMissing) {
    value = Missing();
    return true;
  }
  if (m_invalid == Invalid::kAsMissing) {
    value = Missing();
    return true;
  }
  if (m_invalid == Invalid::kAsValue) {
    value = m_invalidNumber;
    return true;
  }
  return false;
}

// On success `text` is a view into either the caller's cell or a string owned by this object, so
// it must not outlive them. On false it is not written.
bool FieldTreatment::TreatText(std::string_view cell, std::string_view& text) const {
  ValueClass valueClass = ClassifyText(cell);
  if (valueClass == ValueClass::kInvalid) {
    if (m_invalid == Invalid::kAsValue) {
      text = m_invalidText;
      return true;
    }
    // Reclassing instead of returning lets the missing branch below apply the replacement, so
    // asMissing and a truly missing value end the same way.
    if (m_invalid == Invalid::kAsMissing) valueClass = ValueClass::kMissing;
  }
  if (valueClass == ValueClass::kMissing) {
    if (!m_hasMissingReplacement) return false;
    text = m_missingText;
    return true;
  }
  text = cell;
  return true;
}

namespace {

// The DataField's Value declarations by property (0 valid, 1 invalid, 2
// missing): numbers for a numeric field where the text is one on the
// field's scale, texts otherwise.
void ReadDeclaredValues(const ScoreDictVar& var, const DOMElement* dataField,
                        std::vector<double> (&numbers)[3], std::vector<std::string> (&texts)[3]) {
  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(dataField); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(child),
                                 PMMLModelTags::XML_ELE_VALUE)) {
      continue;
    }
    const std::string property = Text(child, PMMLModelTags::XML_ATT_PROPERTY);
    // Any property other than "invalid" or "missing", including an absent one, counts as valid.
    // The numbers 0, 1 and 2 are the array positions from which Read moves the lists.
    const int kind = property == "invalid" ? 1 : property == "missing" ? 2 : 0;
    const std::string value = Text(child, PMMLModelTags::XML_ATT_VALUE);
    double number = 0.0;
    // A numeric field can fill both kinds of list: a Value "-9" marked missing goes to the
    // numbers, while "N/A" goes to the texts, where ClassifyDeclaredText looks for it.
    if (!var.IsStringStorage() && var.ReadNumber(value, number)) {
      numbers[kind].push_back(number);
    } else {
      texts[kind].push_back(value);
    }
  }
}

}  // namespace

ValueTreatments ValueTreatments::Read(const DOMDocument* document,
                                      const ScoreDictionary* dictionary) {
  ValueTreatments treatments;
  // Without a document or a dictionary the result holds no fields, so Get returns null for every
  // index.
  if (dictionary == nullptr || document == nullptr) return treatments;
  NamedElements dataFieldList;
  NamedElements miningFieldList;
  CollectFields(document, dataFieldList, miningFieldList);
  std::unordered_map<std::string, const DOMElement*> dataFields;
  // emplace keeps the existing entry, so the first DataField of a name is the one used.
  for (const auto& entry : dataFieldList) dataFields.emplace(entry.first, entry.second);
  // The first MiningField of each name; the later ones must write the same.
  std::unordered_map<std::string, const DOMElement*> miningFields;
  for (const auto& entry : miningFieldList) {
    auto inserted = miningFields.emplace(entry.first, entry.second);
    if (inserted.second) continue;
    for (const char* attribute : kTreatmentAttributes) {
      const DOMElement* first = inserted.first->second;
      // Compares what is written, not its effect: one MiningField with outliers="asIs" and another
      // without the attribute disagree, although both leave values alone.
      if (Has(first, attribute) != Has(entry.second, attribute) ||
          Text(first, attribute) != Text(entry.second, attribute)) {
        ZTException error(KVZantor_931::gErrorFormater);
        error.PutErrorMessage(KVZantor_931::kErrTreatmentsDisagree, entry.first, attribute);
        Refuse(error, PlaceOf(entry.second, entry.first));
      }
    }
  }

  for (const ScoreDictVar* var : dictionary->GetVariables()) {
    // An entry is added before the null check so that positions in m_fields stay equal to
    // dictionary positions; a null variable gets an inactive default treatment.
    treatments.m_fields.emplace_back();
    if (var == nullptr) continue;
    FieldTreatment& field = treatments.m_fields.back();
    const std::string& name = var->GetName();
    field.m_isString = var->IsStringStorage();
    field.m_isBoolean = var->IsBoolean();
    field.m_isContinuous = var->GetMeasureLevel() == ScoreDictVar::kContinuous;
    // Fallback for a field whose DataField gives no dataType. It serves the error messages and the
    // whole-number check on replacements, which applies to "integer" alone.
    std::string dataType = field.m_isString ? "string" : "double";

    auto dataField = dataFields.find(name);
    if (dataField != dataFields.end()) {
      if (Has(dataField->second, PMMLModelTags::XML_ATT_DATATYPE)) {
        dataType = Text(dataField->second, PMMLModelTags::XML_ATT_DATATYPE);
      }
      std::vector<double> numbers[3];
      std::vector<std::string> texts[3];
      ReadDeclaredValues(*var, dataField->second, numbers, texts);
      field.m_validNumbers = std::move(numbers[0]);
      field.m_invalidNumbers = std::move(numbers[1]);
      field.m_missingNumbers = std::move(numbers[2]);
      field.m_validTexts = std::move(texts[0]);
      field.m_invalidTexts = std::move(texts[1]);
      field.m_missingTexts = std::move(texts[2]);
      for (const DOMElement* child = BaseTranslator::GetFirstChildElt(dataField->second);
           child != nullptr; child = BaseTranslator::GetNextSiblingElt(child)) {
        if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(child), "Interval")) continue;
        // closure: openOpen, openClosed, closedOpen or closedClosed.
        const std::string closure = Text(child, "closure");
        // The size test keeps size() - 6 from wrapping around on a short text. For "openClosed"
        // the last six characters are "Closed" and the first six are not "closed", so just the
        // right end is closed.
        const bool rightClosed =
            closure.size() >= 6 && closure.compare(closure.size() - 6, 6, "Closed") == 0;
        // A margin that is not written stays infinite, which leaves that side unbounded.
        FieldTreatment::Interval interval{-std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::infinity(),
                                          closure.compare(0, 6, "closed") == 0, rightClosed};
        try {
          if (Has(child, "leftMargin")) {
            interval.left =
                BaseTranslator::VerifyDouble(BaseTranslator::GetAttribute(child, "leftMargin"));
          }
          if (Has(child, "rightMargin")) {
            interval.right =
                BaseTranslator::VerifyDouble(BaseTranslator::GetAttribute(child, "rightMargin"));
          }
        } catch (ZTException& e) {
          std::string place = "Interval of DataField " + name;
          const long line = ElementLines::GetLine(child);
          if (line > 0) place += ", line " + std::to_string(line);
          Refuse(e, place);
        }
        field.m_intervals.push_back(interval);
      }
    }

    auto found = miningFields.find(name);
    // A field without a MiningField keeps the declarations read above, so it can still be classed,
    // but it stays inactive and is not an active input.
    if (found == miningFields.end()) continue;
    const DOMElement* miningField = found->second;
    const std::string place = PlaceOf(miningField, name);
    const std::string element = std::string(PMMLModelTags::XML_ELE_MININGFIELD) + " " + name;
    auto refuse = [&](long code, auto... args) {
      ZTException error(KVZantor_931::gErrorFormater);
      error.PutErrorMessage(code, args...);
      Refuse(error, place);
    };
    // A replacement read with the field's data type: the number rule of a
    // cell for a numeric field (an integer for an integer field), any text
    // for a string field.
    auto readReplacement = [&](const char* attribute, double& number, std::string& text) {
      text = Text(miningField, attribute);
      if (field.m_isString) return;
      // The trunc test refuses a fraction for an integer field: "3.5" truncates to 3 and is
      // rejected, while "3.0" passes.
      if (!ParseNumericFieldCell(text, field.m_isBoolean, number) ||
          (dataType == "integer" && number != std::trunc(number))) {
        refuse(KVZantor_931::kErrValueDoesNotFit, text, attribute, dataType, name);
      }
    };
    auto readBound = [&](const char* attribute, double& bound) {
      // An absent bound keeps its infinite default, so that side has no outliers.
      if (!Has(miningField, attribute)) return;
      const std::string text = Text(miningField, attribute);
      if (!ParseNumberCell(text, bound)) {
        refuse(KVZantor_931::kErrValueDoesNotFit, text, attribute, dataType, name);
      }
    };

    // The flag is kept apart from the value because for a string field the stored text alone
    // cannot show whether a replacement was written.
    if (Has(miningField, "missingValueReplacement")) {
      field.m_hasMissingReplacement = true;
      readReplacement("missingValueReplacement", field.m_missingNumber, field.m_missingText);
    }
    if (Has(miningField, "invalidValueTreatment")) {
      const std::string treatment = Text(miningField, "invalidValueTreatment");
      if (treatment == "asIs") {
        field.m_invalid = FieldTreatment::Invalid::kAsIs;
      } else if (treatment == "asMissing") {
        field.m_invalid = FieldTreatment::Invalid::kAsMissing;
      } else if (treatment == "asValue") {
        field.m_invalid = FieldTreatment::Invalid::kAsValue;
      } else if (treatment == "returnInvalid") {
        field.m_invalid = FieldTreatment::Invalid::kReturnInvalid;
        field.m_returnInvalid = true;
      } else {
        refuse(KVZantor_931::kErrBadAttributeValue, treatment, "invalidValueTreatment", element);
      }
    }
    // The replacement is required and read for asValue alone; with any other treatment the
    // attribute is not checked here.
    if (field.m_invalid == FieldTreatment::Invalid::kAsValue) {
      if (!Has(miningField, "invalidValueReplacement")) {
        refuse(KVZantor_931::kErrMissingAttribute, "invalidValueReplacement",
               element);
      }
      readReplacement("invalidValueReplacement", field.m_invalidNumber, field.m_invalidText);
    }
    // lowValue and highValue are read inside this block, so without an outliers attribute they
    // have no effect and are not checked.
    if (Has(miningField, "outliers")) {
      const std::string outliers = Text(miningField, "outliers");
      if (outliers == "asIs") {
        field.m_outliers = FieldTreatment::Outliers::kAsIs;
      } else if (outliers == "asMissingValues") {
        field.m_outliers = FieldTreatment::Outliers::kAsMissingValues;
      } else if (outliers == "asExtremeValues") {
        field.m_outliers = FieldTreatment::Outliers::kAsExtremeValues;
      } else {
        refuse(KVZantor_931::kErrBadAttributeValue, outliers, "outliers", element);
      }
      readBound("lowValue", field.m_low);
      readBound("highValue", field.m_high);
    }
    if (Text(miningField, "missingValueTreatment") == "returnInvalid") {
      field.m_returnInvalid = true;
      field.m_missingReturnsInvalid = true;
    }
    field.m_activeInput = !Has(miningField, "usageType") || Text(miningField, "usageType") == "active";

    // asIs and returnInvalid are left out because they change no value. A field with returnInvalid
    // alone can therefore be inactive, and callers learn of it through ReturnsInvalid.
    const bool treatsInvalid = field.m_invalid == FieldTreatment::Invalid::kAsMissing ||
                               field.m_invalid == FieldTreatment::Invalid::kAsValue;
    const bool treatsOutliers = field.m_outliers != FieldTreatment::Outliers::kAsIs &&
                                !field.m_isString && field.m_isContinuous;
    // Dropped where it cannot apply, such as on a string or categorical field, so the stored
    // treatment agrees with the flags computed below.
    if (!treatsOutliers) field.m_outliers = FieldTreatment::Outliers::kAsIs;
    const bool declaresMissing = !field.m_missingNumbers.empty() || !field.m_missingTexts.empty();
    // A replacement by itself affects absent values; it touches present ones once the DataField
    // declares some value as missing.
    field.m_treatsPresent =
        treatsInvalid || treatsOutliers || (field.m_hasMissingReplacement && declaresMissing);
    field.m_active = field.m_treatsPresent || field.m_hasMissingReplacement;

    // What is kept without a look at the declarations: the numbers of the
    // one Interval (all, without Intervals) inside the outlier bounds,
    // when no number is declared; the declared valid values' codes, when
    // no text is declared valid and also missing or invalid.
    const bool declaresNumbers = !field.m_validNumbers.empty() ||
                                 !field.m_invalidNumbers.empty() ||
                                 !field.m_missingNumbers.empty();
    // When this does not hold, the default range from +infinity down to -infinity stays. It
    // contains no number, so each value takes the slow path. Two Intervals need that, because a
    // single range could not leave out the gap between them.
    if (!field.m_isString && !declaresNumbers && field.m_intervals.size() <= 1) {
      double low = -std::numeric_limits<double>::infinity();
      double high = std::numeric_limits<double>::infinity();
      if (field.m_isContinuous && !field.m_intervals.empty()) {
        const FieldTreatment::Interval& interval = field.m_intervals.front();
        // An open end moves to the neighbouring double because TreatNumber compares with >= and
        // <=. An openClosed Interval from 0 to 10 gives a range from the smallest double above 0
        // up to 10.
        low = interval.leftClosed ? interval.left : std::nextafter(interval.left, high);
        high = interval.rightClosed ? interval.right : std::nextafter(interval.right, low);
      }
      // Narrows the range to values that are both valid and no outliers. An Interval of 0 to 100
      // with bounds 10 and 90 keeps 10 to 90; 95 is valid but has to reach the outlier step.
      if (treatsOutliers) {
        low = std::max(low, field.m_low);
        high = std::min(high, field.m_high);
      }
      field.m_keepLow = low;
      field.m_keepHigh = high;
    }
    // A text declared valid and also missing or invalid is classed by the latter, so its code must
    // not bypass TreatText. One such text turns the shortcut off for the whole field, since
    // KeepsCode knows just an upper limit.
    bool overlaps = false;
    for (const std::string& text : field.m_validTexts) {
      if (HoldsText(field.m_missingTexts, text) || HoldsText(field.m_invalidTexts, text)) {
        overlaps = true;
      }
    }
    // With three categories, KeepsCode accepts the codes 0, 1 and 2. After an overlap the count
    // stays 0 and every code needs TreatText.
    if (field.m_isString && !overlaps) field.m_keptCodes = var->GetCategoryCount();
  }
  return treatments;
}

}  // namespace ruleset_frontend
