/*
 * Copies a prepared rule-set model into plain vectors, so that the report reads no engine object
 * afterwards. FromModel takes the model-wide facts first, then walks the rule sets and appends
 * their compiled rules to one flat list. Each rule set remembers its range in that list. RecordsOf
 * supplies the document's own records, which are joined to the compiled rules by identifier.
 */
#include "report/report_model.h"

#include <unordered_map>

#include "host/model_framework.h"
#include "host/score_value.h"
#include "model/rule_set_model.h"
#include "model/simple_rule.h"

namespace ruleset_report {

using KVZantor_931::RuleSetModel;
using KVZantor_931::SimpleRule;

namespace {

// The document's records of rule set `set` by rule identifier (the first
// of an identifier written twice).
std::unordered_map<std::string, const SimpleRule*> RecordsOf(const RuleSetModel& model, int set) {
  std::unordered_map<std::string, const SimpleRule*> byId;
  const auto& records = model.GetSimpleRules();
  // A rule set without records gives an empty map, and its rules then keep the defaults of
  // ReportRule for the stated counts.
  if (set < 0 || static_cast<std::size_t>(set) >= records.size()) return byId;
  byId.reserve(records[static_cast<std::size_t>(set)].size());
  for (const SimpleRule* record : records[static_cast<std::size_t>(set)]) {
    // emplace leaves an existing key alone, which is what makes the first of two equal identifiers
    // win.
    if (record != nullptr) byId.emplace(record->GetRuleID(), record);
  }
  return byId;
}

}  // namespace

ReportModel ReportModel::FromModel(const RuleSetModel& model) {
  ReportModel report;
  for (const KVZantor_931::ScoreValue* value : model.GetCategoryValues()) {
    // A null value still takes a place as an empty string, because rules refer to categories by
    // position.
    report.categories.push_back(value != nullptr ? value->GetString() : std::string());
  }
  if (const KVZantor_931::ScoreDictVar* target = model.GetTargetVar()) {
    report.targetName = target->GetName();
  }
  report.costMatrix = model.GetCostMatrix();
  report.decisionList = model.GetModelType() == KVZantor_931::ScoreModel::kDecisionListModel;
  const auto& ruleSets = model.GetCompiledRuleSets();
  const auto& methods = model.GetRuleSelectionMethodUsed();
  const auto& defaults = model.GetDefaultScoreIndexes();
  const auto& defaultConfidences = model.GetDefaultConfidence();
  for (int m = 0; m < model.GetNumbOfModels(); ++m) {
    const auto slot = static_cast<std::size_t>(m);
    ReportRuleSet set;
    // Each list may be shorter than the number of models; the missing entries fall back to
    // firstHit, position -1 and confidence 0.
    set.method = slot < methods.size() ? methods[slot] : RuleSetModel::firstHit;
    set.defaultPosition = slot < defaults.size() ? defaults[slot] : -1;
    set.defaultConfidence = slot < defaultConfidences.size() ? defaultConfidences[slot] : 0.0;
    // Taken before the rules are appended, so that ruleCount is the growth of the list: sets of 3
    // and 2 rules get firstRule 0 and 3.
    set.firstRule = static_cast<std::uint32_t>(report.rules.size());
    const RuleSetModel::ST_RuleSet* compiled = slot < ruleSets.size() ? ruleSets[slot] : nullptr;
    set.hasRules = compiled != nullptr;
    if (compiled != nullptr) {
      const auto records = RecordsOf(model, m);
      for (const RuleSetModel::ST_Rule& rule : compiled->rules) {
        ReportRule entry;
        entry.id = rule.ruleID;
        entry.model = m;
        entry.category = rule.category;
        entry.weight = rule.weight;
        entry.confidence = rule.confidence;
        // Stands only when no record has this identifier; a record found below replaces it, even
        // with a negative value.
        entry.statedConfidence = rule.confidence;
        const auto found = records.find(rule.ruleID);
        if (found != records.end()) {
          const SimpleRule* record = found->second;
          entry.statedRecordCount = record->GetRecordCountValue();
          entry.statedNbCorrect = record->GetnbCorrectValue();
          entry.statedConfidence = record->GetRuleConfidence();
        }
        report.rules.push_back(std::move(entry));
      }
    }
    set.ruleCount = static_cast<std::uint32_t>(report.rules.size()) - set.firstRule;
    report.ruleSets.push_back(set);
  }
  return report;
}

}  // namespace ruleset_report
