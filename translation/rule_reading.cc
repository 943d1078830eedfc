// The rules of one RuleSet: every SimpleRule becomes a SimpleRule record
// whose predicate the model compiles, described by split variables, with
// its score distribution and extension properties.
//
// Ownership while a rule is read: the record, its split variables and a
// parsed predicate belong to the reader until they are handed over (the
// predicate to AddPredicateToRule, the splits to SetSplitVar, the record to
// AddSimpleRule); an error or a refused predicate releases what is still
// held.
#include <cmath>
#include <memory>
#include <vector>

#include "translation/rule_set_translator.h"

namespace KVZantor_931 {

namespace {

// Deletes the split variables of a rule that was not completed.
class SplitListGuard {
 public:
  explicit SplitListGuard(std::vector<ScoreSplitVar*>& splits) : m_splits(splits) {}
  ~SplitListGuard() {
    for (ScoreSplitVar* split : m_splits) delete split;
  }
  SplitListGuard(const SplitListGuard&) = delete;
  SplitListGuard& operator=(const SplitListGuard&) = delete;

 private:
  std::vector<ScoreSplitVar*>& m_splits;
};

// Deletes a rule record that has not reached an owner.
class RuleGuard {
 public:
  explicit RuleGuard(SimpleRule*& rule) : m_rule(rule) {}
  ~RuleGuard() { delete m_rule; }
  SimpleRule* Release() {
    SimpleRule* rule = m_rule;
    m_rule = nullptr;
    return rule;
  }
  RuleGuard(const RuleGuard&) = delete;
  RuleGuard& operator=(const RuleGuard&) = delete;

 private:
  SimpleRule*& m_rule;
};

}  // namespace

bool RuleSetTranslator::ParseRules(int model, DOMElement* ruleSet, RuleSetModel* ruleSetModel) {
  bool ok = true;
  for (DOMElement* child = GetFirstChildElt(ruleSet); child != nullptr && ok;
       child = GetNextSiblingElt(child)) {
    const XMLCh* tag = GetElementName(child);
    if (IsEqual(tag, PMMLModelTags::XML_ELE_RULESET_RULE_SIMPLE)) {
      ok = ParseSimpleRule(child, model, ruleSetModel);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_RULESET_RULE_COMP)) {
      ok = ParseCompoundRule(child);
    }
  }
  return ok;
}

bool RuleSetTranslator::ParseCompoundRule(DOMElement* compoundRule) {
  // Compound rules are recognised and passed over: neither their predicate
  // nor the rules nested in them reach the model.
  (void)compoundRule;
  return true;
}

bool RuleSetTranslator::ParseSimpleRule(DOMElement* simpleRule, int model,
                                        RuleSetModel* ruleSetModel) {
  SimpleRule* rule = nullptr;
  RuleGuard ruleGuard(rule);
  ParseSimpleRuleAttributes(simpleRule, rule);

  std::vector<ScoreSplitVar*> splits;
  SplitListGuard splitGuard(splits);
  bool seen = false;
  bool ok = true;
  // A rule holds one predicate: a second is refused once it has parsed.
  const auto takeOnlyPredicate = [&]() {
    if (seen) {
      ThrowZTException(260272, PMMLModelTags::XML_ELE_PREDICATE,
                       ToString(GetElementName(simpleRule)));
    }
    seen = true;
  };

  for (DOMElement* child = GetFirstChildElt(simpleRule); child != nullptr && ok;
       child = GetNextSiblingElt(child)) {
    const XMLCh* tag = GetElementName(child);
    std::unique_ptr<ScorePredicate> predicate;
    if (IsEqual(tag, PMMLModelTags::XML_ELE_COMPOUNDPREDICATE)) {
      predicate.reset(ParseCompoundPredicate(child, m_dataDictionary, nullptr, false));
      takeOnlyPredicate();
      ok = CollectCompoundSplitVars(child, splits);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_PREDICATE)) {
      predicate.reset(ParsePredicate(child, m_dataDictionary, nullptr, false));
      takeOnlyPredicate();
      const XMLCh* field = GetAttributeForced(child, PMMLModelTags::XML_ATT_FIELD);
      ok = CollectSimpleSplitVar(field, simpleRule, static_cast<int>(splits.size()), splits);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_SETPREDICATE)) {
      predicate.reset(ParseSetPredicate(child, m_dataDictionary, nullptr));
      takeOnlyPredicate();
      const XMLCh* field = GetAttributeForced(child, PMMLModelTags::XML_ATT_FIELD);
      ok = CollectSetSplitVar(field, child, static_cast<int>(splits.size()), splits);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_TRUE)) {
      predicate = std::make_unique<TruePredicate>();
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_FALSE)) {
      predicate = std::make_unique<FalsePredicate>();
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_SCOREDISTRIBUTION)) {
      ParseScoreDistribution(rule, child);
    } else if (IsEqual(tag, PMMLModelTags::XML_ELE_EXTENSION)) {
      ParseRuleExtension(rule, child);
    }
    // The model's answer for a parsed predicate replaces the split step's.
    // AddPredicateToRule consumes the predicate whenever model and rule are
    // valid; otherwise it stays ours and the guard deletes it.
    if (predicate != nullptr) {
      const bool consumed = model >= 0;
      ok = ruleSetModel->AddPredicateToRule(model, rule, predicate.get());
      if (consumed) predicate.release();
    }
  }

  if (!ok) return false;  // the guards release the rule and its splits

  rule->SetSplitVar(splits);
  splits.clear();
  rule->SetTargetVariableName(m_targetName);
  const bool kept = model >= 0 && model < ruleSetModel->GetNumbOfModels();
  ruleSetModel->AddSimpleRule(rule, model);
  // A rule of a RuleSet beyond the model elements is refused by the model;
  // the guard then deletes it.
  if (kept) ruleGuard.Release();
  return true;
}

bool RuleSetTranslator::ParseSimpleRuleAttributes(DOMElement* simpleRule, SimpleRule*& rule) {
  const XMLCh* id = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_SIMPLERULE_ID);
  rule = new SimpleRule(HasText(id) ? Transcode(id) : std::string());

  const XMLCh* score = GetAttributeForced(simpleRule, PMMLModelTags::XML_ATT_SCORE);
  if (HasText(score)) rule->SetScoreValue(Transcode(score));

  const XMLCh* text = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_RULESET_RECOUNT);
  if (HasText(text)) rule->SetRecordCount(VerifyDouble(text));
  text = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_RULESET_NBCORRECT);
  if (HasText(text)) rule->SetnbCorrect(VerifyDouble(text));

  text = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_SIMPLERULE_CONF);
  rule->SetRuleConfidence(HasText(text) ? VerifyDouble(text) : 0.0);
  text = GetAttribute(simpleRule, PMMLModelTags::XML_ATT_SIMPLERULE_WEIGHT);
  rule->SetRuleWeight(HasText(text) ? VerifyDouble(text) : 0.0);
  return true;
}

double RuleSetTranslator::GetDistributionSum(const DOMElement* simpleRule) {
  if (simpleRule == m_distributionParent) return m_distributionSum;
  double sum = 0.0;
  for (const DOMElement* child = GetFirstChildElt(simpleRule); child != nullptr;
       child = GetNextSiblingElt(child)) {
    if (IsEqual(GetElementName(child), PMMLModelTags::XML_ELE_SCOREDISTRIBUTION)) {
      sum += VerifyDouble(GetAttributeForced(child, PMMLModelTags::XML_ATT_RECORDCOUNT));
    }
  }
  m_distributionParent = simpleRule;
  m_distributionSum = sum;
  return sum;
}

bool RuleSetTranslator::ParseScoreDistribution(SimpleRule* rule, DOMElement* scoreDistribution) {
  if (rule == nullptr || scoreDistribution == nullptr) return false;
  const double count =
      VerifyDouble(GetAttributeForced(scoreDistribution, PMMLModelTags::XML_ATT_RECORDCOUNT));
  const std::string text =
      Transcode(GetAttributeForced(scoreDistribution, PMMLModelTags::XML_ATT_VALUE));

  // A rule with a record count divides by it (truncated; 0 counts as 1).
  // Without one the fractions are the shares among the rule's own
  // distribution entries.
  double divisor = 1.0;
  if (rule->GetRecordCountValue() >= 0.0) {
    // Truncated as a double: a count of any size keeps its value.
    const double recordCount = std::trunc(rule->GetRecordCountValue());
    divisor = recordCount == 0.0 ? 1.0 : recordCount;
  } else {
    const DOMNode* parent = scoreDistribution->getParentNode();
    const double sum = parent != nullptr && parent->getNodeType() == DOMNode::ELEMENT_NODE
                           ? GetDistributionSum(static_cast<const DOMElement*>(parent))
                           : count;
    divisor = sum == 0.0 ? 1.0 : sum;
  }

  ScoreValue* value = nullptr;
  if (m_targetVariable != nullptr &&
      m_targetVariable->GetStorageKind() == ScoreDictVar::kNumericStorage) {
    value = new NumericValue(VerifyDouble(text));
  } else {
    value = new StringValue(text);
  }
  rule->AddValuePercent(value, count / divisor);
  return true;
}

bool RuleSetTranslator::ParseRuleExtension(SimpleRule* rule, DOMElement* extension) {
  if (rule == nullptr || extension == nullptr) return false;
  const XMLCh* name = GetAttribute(extension, PMMLModelTags::XML_ATT_EXT_NAME);
  const XMLCh* value = GetAttribute(extension, PMMLModelTags::XML_ATT_EXT_VALUE);
  if (IsEqual(name, PMMLModelTags::XML_ATT_EXT_NAME_VALUE_LABEL)) {
    if (HasText(value)) rule->SetRuleLabel(Transcode(value));
  } else if (IsEqual(name, PMMLModelTags::XML_ATT_EXT_NAME_VALUE_DISABLED)) {
    if (IsEqual(value, PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_TRUE)) rule->SetDisabled(true);
  } else if (IsEqual(name, PMMLModelTags::XML_ATT_EXT_NAME_VALUE_DIRECTION)) {
    if (IsEqual(value, PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_DIRECTION_DOWN)) {
      rule->SetSearchDirection(SimpleRule::kDown);
    } else if (IsEqual(value, PMMLModelTags::XML_ATT_EXT_VALUE_VALUE_DIRECTION_UP)) {
      rule->SetSearchDirection(SimpleRule::kUp);
    }
  }
  return true;
}

}  // namespace KVZantor_931
