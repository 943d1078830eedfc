// Reading of DataDictionary and TransformationDictionary fields.
//
// optype continuous/ordinal/categorical gives measurement level 0/1/2;
// dataType string gives string storage, every numeric, boolean and
// date-time type numeric storage. Without a dataType the optype decides:
// continuous fields store numbers, the others strings. Value children are
// declared in order with their property (valid by default). Valid values
// of a numeric field must be numbers; date, time and dateTime fields take
// their PMML texts (or a number of seconds) as seconds since
// 1970-01-01T00:00:00; boolean fields take true/false in any letter case
// as 1/0 (or a number). A missing or invalid value text that is not a number of a
// numeric field is kept as text.
#include <memory>

#include "host/translator.h"
#include "host/pmml_tags.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

namespace {

using Tags = PMMLModelTags;

// Tells MakeValue which texts count as numbers; it has no effect for string storage.
enum class NumberKind { kPlain, kBoolean, kDateTime };

struct FieldKind {
  ScoreDictVar::StorageKind storage;
  NumberKind number;
};

// There is no default level: an optype other than these three is refused, with `where` naming the
// field in the error.
ScoreDictVar::MeasureLevel ReadLevel(const DOMElement* field, const std::string& where) {
  const XMLCh* optype = BaseTranslator::GetAttribute(field, Tags::XML_ATT_OPTYPE);
  if (BaseTranslator::IsEqual(optype, "continuous")) return ScoreDictVar::kContinuous;
  if (BaseTranslator::IsEqual(optype, "ordinal")) return ScoreDictVar::kOrdinal;
  if (BaseTranslator::IsEqual(optype, "categorical")) return ScoreDictVar::kNominal;
  ThrowZTException(kErrBadAttributeValue, BaseTranslator::ToString(optype), Tags::XML_ATT_OPTYPE,
                   where);
}

// The level matters only when dataType is absent or empty: a categorical field then stores strings
// and a continuous one numbers.
FieldKind ReadKind(const DOMElement* field, ScoreDictVar::MeasureLevel level,
                   const std::string& where) {
  const XMLCh* type = BaseTranslator::GetAttribute(field, Tags::XML_ATT_DATATYPE);
  if (type == nullptr || type[0] == 0) {
    return {level == ScoreDictVar::kContinuous ? ScoreDictVar::kNumericStorage
                                               : ScoreDictVar::kStringStorage,
            NumberKind::kPlain};
  }
  // Values of these types are read as plain numbers. Day and second counts keep the origin of
  // their type, so 3650 in a dateDaysSince[1960] field is stored as 3650 and not shifted to 1970.
  static const char* const kPlainTypes[] = {
      "integer", "float", "double", "dateDaysSince[0]", "dateDaysSince[1960]",
      "dateDaysSince[1970]", "dateDaysSince[1980]", "timeSeconds", "dateTimeSecondsSince[0]",
      "dateTimeSecondsSince[1960]", "dateTimeSecondsSince[1970]", "dateTimeSecondsSince[1980]"};
  if (BaseTranslator::IsEqual(type, "string")) {
    return {ScoreDictVar::kStringStorage, NumberKind::kPlain};
  }
  for (const char* plain : kPlainTypes) {
    if (BaseTranslator::IsEqual(type, plain)) {
      return {ScoreDictVar::kNumericStorage, NumberKind::kPlain};
    }
  }
  if (BaseTranslator::IsEqual(type, "boolean")) {
    return {ScoreDictVar::kNumericStorage, NumberKind::kBoolean};
  }
  if (BaseTranslator::IsEqual(type, "date") || BaseTranslator::IsEqual(type, "time") ||
      BaseTranslator::IsEqual(type, "dateTime")) {
    return {ScoreDictVar::kNumericStorage, NumberKind::kDateTime};
  }
  // An unknown type is refused even where the optype alone could have settled the storage.
  ThrowZTException(kErrBadAttributeValue, BaseTranslator::ToString(type), Tags::XML_ATT_DATATYPE,
                   where);
}

ScoreDictVar::ValueProperty ReadProperty(const DOMElement* value, const std::string& where) {
  const XMLCh* property = BaseTranslator::GetAttribute(value, Tags::XML_ATT_PROPERTY);
  if (property == nullptr || property[0] == 0 || BaseTranslator::IsEqual(property, "valid")) {
    return ScoreDictVar::kValid;
  }
  if (BaseTranslator::IsEqual(property, "invalid")) return ScoreDictVar::kInvalid;
  if (BaseTranslator::IsEqual(property, "missing")) return ScoreDictVar::kMissing;
  ThrowZTException(kErrBadAttributeValue, BaseTranslator::ToString(property),
                   Tags::XML_ATT_PROPERTY, where);
}

// The value object of one Value text; null when a numeric field's text is
// not one of its numbers.
std::unique_ptr<ScoreValue> MakeValue(const FieldKind& kind, const std::string& text) {
  // String storage accepts any text, so a null result can come only from a numeric field.
  if (kind.storage == ScoreDictVar::kStringStorage) return std::make_unique<StringValue>(text);
  double number = 0.0;
  switch (kind.number) {
    case NumberKind::kDateTime:
      // The date and time forms are tried before the plain number, and both give a DateTimeValue:
      // in a date field 1970-01-02 and 86400 stand for the same moment.
      if (DateTimeValue::TryParse(text, number) || NumericValue::TryParse(text, number)) {
        return std::make_unique<DateTimeValue>(number);
      }
      return nullptr;
    case NumberKind::kBoolean:
      if (NumericValue::TryParseBoolean(text, number)) return std::make_unique<NumericValue>(number);
      // A text that is neither true nor false goes on to the number test below, so a boolean field
      // may also declare 1 and 0.
      break;
    case NumberKind::kPlain:
      break;
  }
  if (NumericValue::TryParse(text, number)) return std::make_unique<NumericValue>(number);
  return nullptr;
}

// Reads one DataField or DerivedField; null when it has no name and
// `strict` is false.
std::unique_ptr<ScoreDictVar> ReadField(const BaseTranslator& translator, const DOMElement* field,
                                        bool strict) {
  const std::string tag = BaseTranslator::ToString(BaseTranslator::GetElementName(field));
  const XMLCh* nameText = BaseTranslator::GetAttribute(field, Tags::XML_ATT_NAME);
  if (nameText == nullptr || nameText[0] == 0) {
    if (!strict) return nullptr;
    // An absent name and an empty one are both refused in strict reading, but with different
    // errors.
    if (nameText == nullptr) ThrowZTException(kErrMissingAttribute, Tags::XML_ATT_NAME, tag);
    ThrowZTException(kErrBadAttributeValue, std::string(), Tags::XML_ATT_NAME, tag);
  }
  const std::string name = translator.Transcode(nameText);
  const std::string where = tag + " " + name;
  // The level has to be known first, because ReadKind falls back on it.
  const ScoreDictVar::MeasureLevel level = ReadLevel(field, where);
  const FieldKind kind = ReadKind(field, level, where);
  auto var = std::make_unique<ScoreDictVar>(name, kind.storage, level);
  // From here on the variable's ReadNumber also takes true and false, which casting a derived
  // field's text result relies on.
  var->SetBoolean(kind.number == NumberKind::kBoolean);

  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(field); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    // Children other than Value, such as a derived field's expression, are passed over here;
    // DerivedFields::Read compiles the expressions.
    if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(child), Tags::XML_ELE_VALUE)) continue;
    const std::string valueWhere = std::string(Tags::XML_ELE_VALUE) + " of " + where;
    const std::string text =
        translator.Transcode(BaseTranslator::GetAttributeForced(child, Tags::XML_ATT_VALUE));
    const ScoreDictVar::ValueProperty property = ReadProperty(child, valueWhere);
    std::unique_ptr<ScoreValue> value = MakeValue(kind, text);
    // A valid value must be a number because it becomes a category on the numeric scale. A missing
    // or invalid one only has to be recognised, so N/A declared missing on a double field is kept
    // as a StringValue.
    if (!value) {
      if (property == ScoreDictVar::kValid) {
        ThrowZTException(kErrBadNumber, text, valueWhere, NumericValue::DescribeRefusal(text));
      }
      value = std::make_unique<StringValue>(text);
    }
    const XMLCh* display = BaseTranslator::GetAttribute(child, Tags::XML_ATT_DISPLAYVALUE);
    // Values are added in document order, which fixes the category numbers; AddValue drops a valid
    // value that repeats an earlier one.
    var->AddValue(value.release(), property,
                  display != nullptr ? translator.Transcode(display) : std::string());
  }
  return var;
}

// Adds to whatever `into` already holds and does not undo anything: when a field is refused, those
// read before it stay in the dictionary.
void ReadFields(const BaseTranslator& translator, const DOMElement* parent, const char* fieldTag,
                bool strict, ScoreDictionary& into) {
  const std::string parentTag = BaseTranslator::ToString(BaseTranslator::GetElementName(parent));
  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(parent); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(child), fieldTag)) continue;
    std::unique_ptr<ScoreDictVar> var = ReadField(translator, child, strict);
    // Happens only when `strict` is false and the field has no name.
    if (!var) continue;
    // Tested before adding, since AddVariable would delete the second variable and merely return
    // false, and the repeated name would go unreported.
    if (into.GetVariable(var->GetName()) != nullptr) {
      ThrowZTException(kErrDuplicateField, var->GetName(), parentTag);
    }
    // The name is copied first because the order in which arguments are evaluated is not fixed:
    // within one call, release() could empty `var` before its name is read.
    const std::string name = var->GetName();
    into.AddVariable(name, var.release());
  }
}

}  // namespace

// The caller owns the result, which is null when there is no element. Until the release the
// unique_ptr holds the dictionary, so an error in any field frees it with the variables read so
// far.
ScoreDictionary* PMMLTranslator::ParseDictionary(const DOMElement* dataDictionary, bool strict) {
  if (dataDictionary == nullptr) return nullptr;
  auto dictionary = std::make_unique<BaseDictionary>();
  ReadFields(*this, dataDictionary, PMMLModelTags::XML_ELE_DATAFIELD, strict, *dictionary);
  return dictionary.release();
}

// Reading is strict here whatever was chosen for the data dictionary, so a derived field without a
// name is an error. The new dictionary is given `source` when it is built, before any field is
// read.
TransformationDictionary* PMMLTranslator::HandleTransformationDictionary(
    const DOMElement* transformations, const ScoreDictionary* source) {
  if (transformations == nullptr) return nullptr;
  auto dictionary = std::make_unique<TransformationDictionary>(source);
  ReadFields(*this, transformations, PMMLModelTags::XML_ELE_DERIVEDFIELD, true, *dictionary);
  return dictionary.release();
}

// Puts the local fields into the dictionary passed in, so a local name equal to one found there is
// refused as a duplicate. This has to run before DerivedFields::Read, which expects to find the
// variables of local fields already present.
void PMMLTranslator::HandleLocalTransformations(const DOMElement* localTransformations,
                                                ScoreDictionary& dictionary) {
  if (localTransformations == nullptr) return;
  ReadFields(*this, localTransformations, PMMLModelTags::XML_ELE_DERIVEDFIELD, true, dictionary);
}

}  // namespace KVZantor_931
