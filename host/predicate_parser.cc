// Predicate parsers. Values are put on the model's value scale: a numeric
// field's value is the number; a string field's value is its encoder code,
// texts not met before getting fresh codes. An empty value is the
// system-missing number of a numeric field; on a string field it is the
// code of the empty text when that is a declared value, else -1. A value
// given with isMissing or isNotMissing is ignored unless `strict`.
#include <memory>

#include "host/pmml_tags.h"
#include "host/translator.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

namespace {

using Tags = PMMLModelTags;

// Either dictionary may be null. The first one wins when both know the name, and the second is
// asked only when the first has no such variable. The result is never null, because an unknown
// name throws, so callers use it without a test.
ScoreDictVar* FindField(const std::string& name, const ScoreDictionary* dictionary,
                        const ScoreDictionary* secondDictionary, const char* element) {
  ScoreDictVar* var = dictionary != nullptr ? dictionary->GetVariable(name) : nullptr;
  if (var == nullptr && secondDictionary != nullptr) var = secondDictionary->GetVariable(name);
  if (var == nullptr) ThrowZTException(kErrUnknownField, name, element);
  return var;
}

// The two kinds of field mark a missing value differently: a string field by a reserved code, a
// numeric one by the system-missing number.
double MissingOnScale(const ScoreDictVar* var) {
  return var->IsStringStorage() ? static_cast<double>(ValueEncoder::kMissingCode)
                                : NumericValue::GetSysmisValue();
}

// `text` on the field's value scale; `where()` names the place in errors
// (made only for an error: a rule set reads many values).
template <typename Where>
double OnScale(const ScoreDictVar* var, const std::string& text, const Where& where) {
  ValueEncoder* encoder = var->GetValueEncoder();
  // Codes are used only when the field has string storage and an encoder; otherwise the text is
  // read as a number.
  if (var->IsStringStorage() && encoder != nullptr) {
    if (text.empty()) {
      // Encode, not EncodeOrAdd: adding the empty text would give it a code of its own, and the
      // value would no longer count as missing.
      const int code = encoder->Encode(text);
      return code >= 0 ? code : ValueEncoder::kMissingCode;
    }
    // This can extend the variable's encoder, although the variable is const here. A predicate may
    // therefore name a text that the dictionary does not declare.
    return encoder->EncodeOrAdd(text);
  }
  if (text.empty()) return NumericValue::GetSysmisValue();
  double value = 0.0;
  if (!var->ReadNumber(text, value)) {
    ThrowZTException(kErrBadNumber, text, where(), NumericValue::DescribeRefusal(text));
  }
  return value;
}

// `text` points at the tag member, not at its characters, so it is dereferenced once to get the
// string to compare.
struct OperatorName {
  const char* const* text;
  SimplePredicate::SimplePredOperator op;
};

// Searched from the top until the first match. The texts are all different, so the order of
// entries does not affect the result.
const OperatorName kOperators[] = {
    {&Tags::XML_VAL_OPERATOR_EQUAL, SimplePredicate::kEqual},
    {&Tags::XML_VAL_OPERATOR_NOTEQUAL, SimplePredicate::kNotEqual},
    {&Tags::XML_VAL_OPERATOR_LESSTHAN, SimplePredicate::kLessThan},
    {&Tags::XML_VAL_OPERATOR_LESSOREQUAL, SimplePredicate::kLessOrEqual},
    {&Tags::XML_VAL_OPERATOR_GREATERTHAN, SimplePredicate::kGreaterThan},
    {&Tags::XML_VAL_OPERATOR_GREATEROREQUAL, SimplePredicate::kGreaterOrEqual},
    {&Tags::XML_VAL_OPERATOR_ISMISSING, SimplePredicate::kIsMissing},
    {&Tags::XML_VAL_OPERATOR_ISNOTMISSING, SimplePredicate::kIsNotMissing},
};

// There is no default: a text outside these four is refused.
int ReadBoolOperator(const DOMElement* element) {
  const XMLCh* text = BaseTranslator::GetAttributeForced(element, Tags::XML_ATT_BOOLEANOPERATOR);
  if (BaseTranslator::IsEqual(text, Tags::XML_VAL_OR)) return ScorePredicate::kOr;
  if (BaseTranslator::IsEqual(text, Tags::XML_VAL_AND)) return ScorePredicate::kAnd;
  if (BaseTranslator::IsEqual(text, Tags::XML_VAL_XOR)) return ScorePredicate::kXor;
  if (BaseTranslator::IsEqual(text, Tags::XML_VAL_SURROGATE)) return ScorePredicate::kSurrogate;
  ThrowZTException(kErrBadAttributeValue, BaseTranslator::ToString(text),
                   Tags::XML_ATT_BOOLEANOPERATOR, Tags::XML_ELE_COMPOUNDPREDICATE);
}

// Nested compounds are parsed recursively; the depth is bounded so that a
// DOM deeper than any parsed document cannot exhaust the stack.
ScorePredicate* ParseCompound(PMMLTranslator& translator, const DOMElement* element,
                              const ScoreDictionary* dictionary,
                              const ScoreDictionary* secondDictionary, bool strict, int depth) {
  // The outermost compound has depth 1, so with a limit of N the levels 1 to N are parsed and
  // level N + 1 is refused, before anything in it is read.
  if (depth > XmlDocument::kMaxElementDepth) {
    ThrowZTException(kErrDocumentTooDeep, std::to_string(XmlDocument::kMaxElementDepth));
  }
  const int boolOperator = ReadBoolOperator(element);
  // The members are held by unique_ptr while parsing goes on, so when a later child throws, those
  // already built are freed.
  std::vector<std::unique_ptr<ScorePredicate>> members;
  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(element); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    const XMLCh* tag = BaseTranslator::GetElementName(child);
    if (BaseTranslator::IsEqual(tag, Tags::XML_ELE_PREDICATE)) {
      members.emplace_back(
          translator.ParsePredicate(child, dictionary, secondDictionary, strict));
    } else if (BaseTranslator::IsEqual(tag, Tags::XML_ELE_COMPOUNDPREDICATE)) {
      // Recurses here directly rather than through ParseCompoundPredicate, which would start the
      // depth at 1 again and so defeat the limit.
      members.emplace_back(
          ParseCompound(translator, child, dictionary, secondDictionary, strict, depth + 1));
    } else if (BaseTranslator::IsEqual(tag, Tags::XML_ELE_SETPREDICATE)) {
      // Set predicates take no `strict`, since they have no operator that goes without values.
      members.emplace_back(translator.ParseSetPredicate(child, dictionary, secondDictionary));
    } else if (BaseTranslator::IsEqual(tag, Tags::XML_ELE_TRUE)) {
      members.emplace_back(new TruePredicate());
    } else if (BaseTranslator::IsEqual(tag, Tags::XML_ELE_FALSE)) {
      members.emplace_back(new FalsePredicate());
    }
    // Other children (Extension) are not predicates.
  }
  std::vector<ScorePredicate*> owned;
  // Reserving first means no push_back has to allocate. An allocation that failed after release()
  // would leave that member without an owner. Document order is kept, which matters for surrogate,
  // where PMML tries the members in turn.
  owned.reserve(members.size());
  for (auto& member : members) owned.push_back(member.release());
  return new CompoundPredicate(boolOperator, std::move(owned));
}

}  // namespace

// Resolves the field, then the operator, then the value, and throws at the first that fails. For a
// numeric field age, operator "lessThan" and value "30" give a predicate with kLessThan and 30.0.
// The caller owns the result, which borrows the variable from its dictionary; a null element gives
// null.
ScorePredicate* PMMLTranslator::ParsePredicate(const DOMElement* element,
                                               const ScoreDictionary* dictionary,
                                               const ScoreDictionary* secondDictionary,
                                               bool strict) {
  if (element == nullptr) return nullptr;
  const std::string name = Transcode(GetAttributeForced(element, Tags::XML_ATT_FIELD));
  const ScoreDictVar* var = FindField(name, dictionary, secondDictionary, Tags::XML_ELE_PREDICATE);
  const XMLCh* opText = GetAttributeForced(element, Tags::XML_ATT_OPERATOR);
  const OperatorName* found = nullptr;
  for (const OperatorName& entry : kOperators) {
    if (IsEqual(opText, *entry.text)) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    ThrowZTException(kErrBadAttributeValue, ToString(opText), Tags::XML_ATT_OPERATOR,
                     Tags::XML_ELE_PREDICATE);
  }
  const XMLCh* valueText = GetAttribute(element, Tags::XML_ATT_VALUE);
  // This stays the value for isMissing and isNotMissing; the other operators overwrite it below.
  double value = MissingOnScale(var);
  if (found->op == SimplePredicate::kIsMissing || found->op == SimplePredicate::kIsNotMissing) {
    if (strict && valueText != nullptr) {
      ThrowZTException(kErrBadAttributeValue, ToString(valueText), Tags::XML_ATT_VALUE,
                       Tags::XML_ELE_PREDICATE);
    }
  } else {
    // Only an absent attribute is refused. An empty one, value="", goes on to OnScale and becomes
    // the missing value or the code of the empty text.
    if (valueText == nullptr) {
      ThrowZTException(kErrMissingAttribute, Tags::XML_ATT_VALUE, Tags::XML_ELE_PREDICATE);
    }
    value = OnScale(var, Transcode(valueText), [&name]() {
      return std::string("value of ") + Tags::XML_ELE_PREDICATE + " on field " + name;
    });
  }
  return new SimplePredicate(var, found->op, value);
}

// Starts the depth count at 1 for the outermost compound. The caller owns the returned tree, and
// deleting its root deletes the members too.
ScorePredicate* PMMLTranslator::ParseCompoundPredicate(const DOMElement* element,
                                                       const ScoreDictionary* dictionary,
                                                       const ScoreDictionary* secondDictionary,
                                                       bool strict) {
  if (element == nullptr) return nullptr;
  return ParseCompound(*this, element, dictionary, secondDictionary, strict, 1);
}

// Like ParsePredicate, but with a list of values from the Array child, all put on the scale of the
// one field. The caller owns the result.
ScorePredicate* PMMLTranslator::ParseSetPredicate(const DOMElement* element,
                                                  const ScoreDictionary* dictionary,
                                                  const ScoreDictionary* secondDictionary) {
  if (element == nullptr) return nullptr;
  const std::string name = Transcode(GetAttributeForced(element, Tags::XML_ATT_FIELD));
  const ScoreDictVar* var =
      FindField(name, dictionary, secondDictionary, Tags::XML_ELE_SETPREDICATE);
  const XMLCh* opText = GetAttributeForced(element, Tags::XML_ATT_BOOLEANOPERATOR);
  // Only a starting value: the tests below either set the operator or throw.
  SetPredicate::SimpleSetPredOperator op = SetPredicate::kIsIn;
  if (IsEqual(opText, Tags::XML_VAL_ISIN)) {
    op = SetPredicate::kIsIn;
  } else if (IsEqual(opText, Tags::XML_VAL_ISNOTIN)) {
    op = SetPredicate::kIsNotIn;
  } else {
    ThrowZTException(kErrBadAttributeValue, ToString(opText), Tags::XML_ATT_BOOLEANOPERATOR,
                     Tags::XML_ELE_SETPREDICATE);
  }
  const DOMElement* array = GetChildByTagForced(element, Tags::XML_ELE_ARRAY);
  const XMLCh* type = GetAttributeForced(array, Tags::XML_ATT_TYPE);
  // Built once for the whole array; the lambda in the loop copies it only when a value is refused.
  const std::string where = std::string(Tags::XML_ELE_ARRAY) + " of field " + name;
  std::vector<double> values;
  for (const std::string& text : GetArrayElements(array, type, var)) {
    // One unreadable number refuses the whole predicate. On a string field with an encoder, each
    // new text gets a code instead.
    values.push_back(OnScale(var, text, [&where]() { return where; }));
  }
  return new SetPredicate(var, op, std::move(values));
}

}  // namespace KVZantor_931
