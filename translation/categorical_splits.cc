// Category splits of ordinal and nominal fields: the values a rule's
// simple predicates on the field name (nominal), the run of categories
// between the bounds they set (ordinal), and the values of a set predicate.
//
// A split is held by a unique_ptr while it is built and a value until the
// split has taken it, so an error leaves nothing behind.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

namespace {

// True when the empty text is one of the field's categories.
bool HasEmptyCategory(const ScoreDictVar* var, const ZantorTranscoder* transcoder,
                      const XMLCh* emptyValue) {
  for (const ScoreDictVar::ValueLabel& label : var->GetValueLabels()) {
    const ScoreValue* value = label.GetValue();
    if (value != nullptr &&
        BaseTranslator::IsEqual(transcoder, emptyValue, value->GetString())) {
      return true;
    }
  }
  return false;
}

// The category value at `index` as a new value of the field's storage kind,
// or null when the field keeps no value there.
std::unique_ptr<ScoreValue> MakeCategoryValue(const ScoreDictVar* var, int index) {
  const ScoreValue* value = var->GetValueLabels()[static_cast<size_t>(index)].GetValue();
  if (value == nullptr) return nullptr;
  if (var->GetStorageKind() == ScoreDictVar::kNumericStorage) {
    return std::make_unique<NumericValue>(value->GetDouble());
  }
  return std::make_unique<StringValue>(value->GetString());
}

// Whether a member with the empty text as its value asks for missing
// values: it does unless the empty text is a category of a string field.
// A nominal field takes the empty text only with the equal operator.
bool EmptyAsksForMissing(const XMLCh* op, const XMLCh* value, const ScoreDictVar* var,
                         bool nominal, const ZantorTranscoder* transcoder) {
  if (nominal && !BaseTranslator::IsEqual(op, PMMLModelTags::XML_VAL_OPERATOR_EQUAL)) {
    ThrowZTException(260171, PMMLModelTags::XML_ATT_OPERATOR,
                     PMMLModelTags::XML_VAL_OPERATOR_EQUAL);
  }
  return var->GetStorageKind() != ScoreDictVar::kStringStorage ||
         !HasEmptyCategory(var, transcoder, value);
}

// The ordinal run [first, last]: its bounds, and each category value in it
// that the field keeps.
void PutOrdinalRun(DiscreteSplit& split, const ScoreDictVar* var, int first, int last,
                   int position) {
  split.SetStartAndEndIndex(first, last);
  if (!var->HasValueLabels()) return;
  for (int index = first; index <= last; ++index) {
    std::unique_ptr<ScoreValue> value = MakeCategoryValue(var, index);
    if (value != nullptr) split.PutSplit(value.release(), position);
  }
}

}  // namespace

void RuleSetTranslator::FoldDiscreteMember(SplitFold& fold, DOMElement* member) {
  const ScoreDictVar* var = fold.var;
  auto& split = static_cast<DiscreteSplit&>(*fold.split);
  const int position = fold.position;
  const bool nominal = var->GetMeasureLevel() == ScoreDictVar::kNominal;
  const SplitMember m = ReadSplitMember(member);
  if (m.isMissing) {
    split.SetMissvalMap(position);
    return;
  }
  if (m.isNotMissing) {
    split.SetMissvalMap(-2);
    return;
  }

  const bool empty = m.emptyValue;
  if (empty && EmptyAsksForMissing(m.op, m.value, var, nominal, GetTranscoder())) {
    split.SetMissvalMap(position);
    return;
  }

  if (nominal) {
    // The operator is not consulted: the split lists the value named.
    PutNominalValue(var, &split, m.value, position);
    if (!empty) ++fold.nominalCount;
    return;
  }
  int memberFirst = 0;
  int memberLast = 0;
  if (GetOrdinalIndexRange(member, var, memberFirst, memberLast) != 2) {
    fold.first = std::max(fold.first, memberFirst);
    fold.last = std::min(fold.last, memberLast);
    if (empty && (memberFirst > fold.last || memberLast < fold.first)) fold.valid = false;
  }
}

std::unique_ptr<ScoreSplitVar> RuleSetTranslator::FinishFold(SplitFold&& fold) {
  const ScoreDictVar* var = fold.var;
  std::unique_ptr<ScoreSplitVar> split = std::move(fold.split);
  if (fold.scale) {
    if (fold.closed) return split;
    // Under or / xor the members are alternatives: the merged bounds may
    // cross and describe the union's ends, so they are not checked.
    if (!fold.alternatives && fold.lower > fold.upper) {
      ThrowZTException(260157, var->GetName());
    }
    static_cast<ScaleSplit&>(*split).PutSplit(
        Range(NumericValue(fold.lower), NumericValue(fold.upper), fold.lowerIncluded,
              fold.upperIncluded),
        fold.position);
    return split;
  }
  if (!fold.valid || fold.nominalCount > 1) ThrowZTException(260157, var->GetName());
  const bool nominal = var->GetMeasureLevel() == ScoreDictVar::kNominal;
  if (!nominal && split->GetMissvalMap() < 0) {
    PutOrdinalRun(static_cast<DiscreteSplit&>(*split), var, fold.first, fold.last,
                  fold.position);
  }
  return split;
}

void RuleSetTranslator::BuildDiscreteSplit(std::vector<ScoreSplitVar*>& splits,
                                           const std::vector<DOMElement*>& members,
                                           const ScoreDictVar* var, int position) {
  SplitFold fold = BeginFold(var, false, position);
  for (DOMElement* member : members) FoldDiscreteMember(fold, member);
  splits.push_back(FinishFold(std::move(fold)).release());
}

double RuleSetTranslator::VerifyFieldNumber(const ScoreDictVar* var, const std::string& text) {
  double number = 0.0;
  if (var != nullptr && var->ReadNumber(text, number)) return number;
  return VerifyDouble(text);  // raises the host's error for a text that is no number
}

int RuleSetTranslator::GetOrdinalIndexRange(DOMElement* predicate, const ScoreDictVar* var,
                                            int& first, int& last) {
  const std::string text = Transcode(GetAttributeForced(predicate, PMMLModelTags::XML_ATT_VALUE));
  const XMLCh* op = GetAttributeForced(predicate, PMMLModelTags::XML_ATT_OPERATOR);

  const std::vector<ScoreDictVar::ValueLabel>& labels = var->GetValueLabels();
  const bool numeric = var->GetStorageKind() == ScoreDictVar::kNumericStorage;
  double number = NumericValue::GetSysmisValue();
  if (numeric && !var->ReadNumber(text, number)) number = NumericValue::GetSysmisValue();
  int index = -1;
  if (!numeric || !NumericValue::IsSystemMissingValue(number)) {
    for (size_t i = 0; i < labels.size(); ++i) {
      const ScoreValue* value = labels[i].GetValue();
      if (value == nullptr) continue;
      if (numeric ? value->GetDouble() == number : value->GetString() == text) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  if (index < 0) ThrowZTException(260127, text, var->GetName());

  const int count = var->GetCategoryCount();
  int result = 1;
  if (IsEqual(op, "greaterThan")) {
    first = index + 1;
    last = count - 1;
  } else if (IsEqual(op, "greaterOrEqual")) {
    first = index;
    last = count - 1;
  } else if (IsEqual(op, "lessThan")) {
    first = 0;
    last = index - 1;
  } else if (IsEqual(op, "lessOrEqual")) {
    first = 0;
    last = index;
  } else if (IsEqual(op, "equal")) {
    first = index;
    last = index;
    result = 0;
  } else if (IsEqual(op, "notEqual")) {
    first = index;
    last = index;
    result = 2;
  } else {
    ThrowZTException(260153, ToString(op), PMMLModelTags::XML_ATT_OPERATOR, var->GetName());
  }
  if (first > last) ThrowZTException(260224, ToString(op), var->GetName());
  return result;
}

void RuleSetTranslator::PutNominalValue(const ScoreDictVar* var, DiscreteSplit* split,
                                        const XMLCh* value, int position) {
  std::unique_ptr<ScoreValue> item;
  std::string text;
  if (var->GetStorageKind() == ScoreDictVar::kStringStorage) {
    text = Transcode(value);
    item = std::make_unique<StringValue>(text);
  } else {
    text = ToString(value);
    item = std::make_unique<NumericValue>(VerifyFieldNumber(var, text));
  }
  if (!var->IsValidValue(*item)) ThrowZTException(260152, text, PMMLModelTags::XML_ATT_VALUE);
  split->PutSplit(item.release(), position);
}

void RuleSetTranslator::BuildSetSplit(std::vector<ScoreSplitVar*>& splits,
                                      DOMElement* setPredicate, const ScoreDictVar* var,
                                      int position) {
  auto split = std::make_unique<DiscreteSplit>(var);
  const XMLCh* op = GetAttributeForced(setPredicate, PMMLModelTags::XML_ATT_BOOLEANOPERATOR);
  DOMElement* array = GetChildByTagForced(setPredicate, PMMLModelTags::XML_ELE_ARRAY);
  const XMLCh* type = GetAttributeForced(array, PMMLModelTags::XML_ATT_TYPE);
  const std::vector<std::string> texts = GetArrayElements(array, type, nullptr);

  bool strings = false;
  if (IsEqual(type, "string")) {
    strings = true;
  } else if (!IsEqual(type, "real") && !IsEqual(type, "int")) {
    ThrowZTException(260153, ToString(type), PMMLModelTags::XML_ATT_TYPE, var->GetName());
  }

  if (IsEqual(op, "isIn")) {
    for (const std::string& text : texts) {
      std::unique_ptr<ScoreValue> value;
      if (strings) {
        value = std::make_unique<StringValue>(text);
      } else {
        value = std::make_unique<NumericValue>(VerifyFieldNumber(var, text));
      }
      if (!var->IsValidValue(*value)) ThrowZTException(260152, text, PMMLModelTags::XML_ATT_VALUE);
      split->PutSplit(value.release(), position);
    }
  } else if (IsEqual(op, "isNotIn")) {
    // The other categories come back as texts in category order. A number
    // is taken from its category rather than re-read from the text, which
    // keeps only six significant digits.
    const std::vector<ScoreDictVar::ValueLabel>& labels = var->GetValueLabels();
    size_t next = 0;
    for (const std::string& text : Remove(var, texts)) {
      std::unique_ptr<ScoreValue> value;
      if (strings) {
        value = std::make_unique<StringValue>(text);
      } else {
        while (next < labels.size() &&
               (labels[next].GetValue() == nullptr || labels[next].GetValue()->GetString() != text)) {
          ++next;
        }
        if (next < labels.size() &&
            labels[next].GetValue()->GetKind() == ScoreValue::kNumericValue) {
          value = std::make_unique<NumericValue>(labels[next].GetValue()->GetDouble());
          ++next;
        } else {
          value = std::make_unique<NumericValue>(VerifyFieldNumber(var, text));
        }
      }
      split->PutSplit(value.release(), position);
    }
  } else {
    ThrowZTException(260153, ToString(op), PMMLModelTags::XML_ATT_OPERATOR, var->GetName());
  }
  splits.push_back(split.get());
  split.release();
}

}  // namespace KVZantor_931
