/*
 * Turns the OutputField elements of a rule-set document into a checked list of fields, then fills
 * that list with values for one scored case at a time. Read resolves features, categories, display
 * texts and expressions up front, and stops at the first field it must refuse, leaving the reason
 * in m_problem. Compute then walks the fields in document order, so that an expression finds the
 * values of the fields before it. The position of a field in m_fields ties everything together:
 * its slot in the scratch vectors, its output number in m_expressions and its entry in m_written.
 */
#include "frontend/output_fields.h"

#include <cmath>
#include <utility>

#include "frontend/error_text.h"
#include "host/translator.h"
#include "host/zt_exception.h"
#include "model/category_choice.h"

namespace ruleset_frontend {

using KVZantor_931::BaseTranslator;
using KVZantor_931::RuleSetModel;
using XERCES_CPP_NAMESPACE::DOMDocument;
using XERCES_CPP_NAMESPACE::DOMElement;

namespace {

bool IsNamed(const DOMElement* element, const char* name) {
  return element != nullptr &&
         BaseTranslator::IsEqual(BaseTranslator::GetElementName(element), name);
}

// Looks at direct children only, in document order, and gives null when none has the name.
const DOMElement* FirstChildNamed(const DOMElement* parent, const char* name) {
  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(parent); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    if (IsNamed(child, name)) return child;
  }
  return nullptr;
}

bool HasAttribute(const DOMElement* element, const char* name) {
  return BaseTranslator::GetAttribute(element, name) != nullptr;
}

std::string Attribute(const DOMElement* element, const char* name) {
  return BaseTranslator::ToString(BaseTranslator::GetAttribute(element, name));
}

// The displayValue of each `valueElement` child of `parent` by its value.
void ReadDisplayValues(const DOMElement* parent, const char* valueElement,
                       const std::vector<std::string>& categories,
                       std::vector<std::string>& displays, std::vector<bool>& given) {
  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(parent); child != nullptr;
       child = BaseTranslator::GetNextSiblingElt(child)) {
    if (!IsNamed(child, valueElement) || !HasAttribute(child, "displayValue")) continue;
    const std::string value = Attribute(child, "value");
    for (std::size_t c = 0; c < categories.size(); ++c) {
      // The first text found for a category stays, because `given` outlives the call and is shared
      // by every source read. There is no break, so equal category texts at several positions each
      // get the display text.
      if (categories[c] == value && !given[c]) {
        displays[c] = Attribute(child, "displayValue");
        given[c] = true;
      }
    }
  }
}

// The features PMML defines that mean nothing for a rule set.
bool IsKnownFeature(const std::string& feature) {
  static const char* const kFeatures[] = {
      "predictedValue", "predictedDisplayValue", "transformedValue", "decision",
      "probability", "affinity", "residual", "standardError", "standardDeviation",
      "clusterId", "clusterAffinity", "entityId", "entityAffinity", "warning",
      "ruleValue", "reasonCode", "antecedent", "consequent", "rule", "ruleId",
      "confidence", "support", "lift", "leverage", "confidenceIntervalLower",
      "confidenceIntervalUpper"};
  for (const char* known : kFeatures) {
    if (feature == known) return true;
  }
  return false;
}

// An expression's result as an output value of the field's dataType
// (`numeric`: a number or nothing); `result` keeps the text, and becomes
// what a later expression reads.
void TakeResult(bool numeric, KVZantor_931::ExprValue& result, OutputValue& value) {
  // `value` arrives as kNull, so a branch that leaves it alone gives a null output.
  double number = 0.0;
  if (numeric) {
    if (result.IsPresent() && result.ToNumber(number)) {
      // Storing the converted number back makes later expressions read the same number that is
      // written, not the form the expression first gave.
      result.SetNumber(number);
      value.kind = OutputValue::kNumber;
      value.number = number;
    } else {
      result.SetMissing();
    }
    return;
  }
  if (result.kind == KVZantor_931::ExprValue::kNumber) {
    value.kind = OutputValue::kNumber;
    value.number = result.number;
  } else if (result.kind == KVZantor_931::ExprValue::kBoolean) {
    value.kind = OutputValue::kText;
    // Only the written value becomes a text; `result` stays a boolean for later expressions. The
    // view points at a string literal and so needs no owner.
    value.text = result.number != 0.0 ? "true" : "false";
  } else if (result.kind == KVZantor_931::ExprValue::kString) {
    value.kind = OutputValue::kText;
    // The view borrows the string inside `result`, so `result` must neither move nor change while
    // the value is in use.
    value.text = result.text;
  } else {
    result.SetMissing();
  }
}

constexpr std::string_view kDefaultWarning = "no rule fired: the default score";
constexpr std::string_view kNoCategoryWarning = "no category predicted";

}  // namespace

OutputFields::OutputFields() = default;
OutputFields::~OutputFields() = default;
OutputFields::OutputFields(OutputFields&&) noexcept = default;
OutputFields& OutputFields::operator=(OutputFields&&) noexcept = default;

// Builds the result in stages: categories and rule numbering, display texts, then the output
// fields. A document without a RuleSetModel or an Output returns early with no fields and an empty
// problem, which counts as success. Each OutputField is checked in full before it is appended, so
// m_fields never holds a refused one.
OutputFields OutputFields::Read(const DOMDocument* document, const RuleSetModel& model) {
  OutputFields fields;
  for (const KVZantor_931::ScoreValue* value : model.GetCategoryValues()) {
    // A null value still takes a slot, with an empty text, so that an index here stays equal to
    // the model's category position.
    fields.m_categories.push_back(value != nullptr ? value->GetString() : std::string());
  }
  // The rules as the batch entry numbers them: model by model, each in
  // rule order, models without a compiled rule set taking none.
  fields.m_ruleSets = std::make_unique<const ruleset_report::ReportModel>(
      ruleset_report::ReportModel::FromModel(model));

  const DOMElement* root = document != nullptr ? document->getDocumentElement() : nullptr;
  const DOMElement* ruleSetModel = root != nullptr ? FirstChildNamed(root, "RuleSetModel") : nullptr;
  if (ruleSetModel == nullptr) return fields;
  const KVZantor_931::ScoreDictVar* target = model.GetTargetVar();
  const std::string targetName = target != nullptr ? target->GetName() : std::string();

  // Display texts: the model's Targets first, then the target DataField.
  fields.m_displays = fields.m_categories;
  // One flag per category, shared by both passes below, lets Targets win over the dictionary. With
  // categories Y and N, a TargetValue showing Y as "Yes" and DataField Values showing Y as
  // "Positive" and N as "No", the displays end as "Yes" and "No". A category with no text in
  // either keeps its own.
  std::vector<bool> given(fields.m_categories.size(), false);
  if (const DOMElement* targets = FirstChildNamed(ruleSetModel, "Targets")) {
    for (const DOMElement* t = BaseTranslator::GetFirstChildElt(targets); t != nullptr;
         t = BaseTranslator::GetNextSiblingElt(t)) {
      if (IsNamed(t, "Target") &&
          (!HasAttribute(t, "field") || Attribute(t, "field") == targetName)) {
        ReadDisplayValues(t, "TargetValue", fields.m_categories, fields.m_displays, given);
      }
    }
  }
  if (const DOMElement* dictionary = FirstChildNamed(root, "DataDictionary")) {
    for (const DOMElement* f = BaseTranslator::GetFirstChildElt(dictionary); f != nullptr;
         f = BaseTranslator::GetNextSiblingElt(f)) {
      if (IsNamed(f, "DataField") && Attribute(f, "name") == targetName) {
        ReadDisplayValues(f, "Value", fields.m_categories, fields.m_displays, given);
      }
    }
  }

  const DOMElement* output = FirstChildNamed(ruleSetModel, "Output");
  if (output == nullptr) return fields;
  const std::vector<ruleset_report::ReportRuleSet>& ruleSets = fields.m_ruleSets->ruleSets;
  const bool singleFirstHit =
      ruleSets.size() == 1 && ruleSets[0].method == RuleSetModel::firstHit;
  // Runs parallel to m_fields and includes the fields that are not written, unlike m_names, so
  // that duplicates and expression inputs cover those too.
  std::vector<std::string> names;  // of every field
  for (const DOMElement* element = BaseTranslator::GetFirstChildElt(output); element != nullptr;
       element = BaseTranslator::GetNextSiblingElt(element)) {
    if (!IsNamed(element, "OutputField")) continue;
    const std::string name = Attribute(element, "name");
    const std::string feature =
        HasAttribute(element, "feature") ? Attribute(element, "feature") : "predictedValue";
    // Moves `fields` out, so its result has to be returned at once and `fields` not used
    // afterwards.
    const auto refuse = [&fields, &name](const std::string& why) {
      fields.m_problem = "output field \"" + name + "\": " + why;
      return std::move(fields);
    };
    Field field;
    if (feature == "predictedValue") {
      field.feature = Feature::kPredictedValue;
    } else if (feature == "predictedDisplayValue") {
      field.feature = Feature::kPredictedDisplayValue;
    } else if (feature == "confidence") {
      field.feature = Feature::kConfidence;
    } else if (feature == "entityId") {
      field.feature = Feature::kEntityId;
    } else if (feature == "warning") {
      field.feature = Feature::kWarning;
    } else if (feature == "transformedValue" || feature == "decision") {
      field.feature = Feature::kExpression;
    } else if (IsKnownFeature(feature)) {
      // Refused just as an unknown feature is; the separate list only lets the message tell a PMML
      // feature without meaning here from a misspelt one.
      return refuse("feature \"" + feature + "\" is not defined for a rule-set model");
    } else {
      return refuse("unknown feature \"" + feature + "\"");
    }
    if (HasAttribute(element, "rank") && Attribute(element, "rank") != "1") {
      return refuse("rank " + Attribute(element, "rank") +
                    " is not given: a rule-set model gives its first prediction only");
    }
    if (HasAttribute(element, "targetField") && Attribute(element, "targetField") != targetName) {
      return refuse("targetField \"" + Attribute(element, "targetField") +
                    "\" is not the model's target");
    }
    // A `value` attribute is looked at for confidence fields only. Without it `category` stays -1,
    // which Compute takes as the confidence of the result itself.
    if (field.feature == Feature::kConfidence && HasAttribute(element, "value")) {
      const std::string value = Attribute(element, "value");
      // The condition on `category` ends the search at the first match, so of equal category texts
      // the lowest position is used.
      for (std::size_t c = 0; c < fields.m_categories.size() && field.category < 0; ++c) {
        if (fields.m_categories[c] == value) field.category = static_cast<int>(c);
      }
      if (field.category < 0) return refuse("value \"" + value + "\" names no category of the target");
      if (singleFirstHit) {
        return refuse(
            "the confidence of one category is not given under firstHit, which finds the "
            "first fired rule only");
      }
    }
    for (const std::string& earlier : names) {
      if (earlier == name) return refuse("the name is given twice");
    }
    // The comparison is exact, so a name differing only in case passes.
    if (name == "prediction" || name == "confidence" || name == "rule_ids") {
      return refuse("the name is that of a result column");
    }
    if (name.empty()) return refuse("no name");

    const std::string dataType = Attribute(element, "dataType");
    const bool numericType = dataType == "double" || dataType == "float" || dataType == "integer";
    // Confidence is numeric whatever dataType says, while a predicted value stays a text even with
    // dataType "double". IsNumeric reports this flag, so a field marked here must never give a
    // text.
    field.numeric = field.feature == Feature::kConfidence ||
                    (field.feature == Feature::kExpression && numericType);
    field.inputType = field.numeric ? KVZantor_931::ExprType::kNumber
                      : dataType == "boolean" ? KVZantor_931::ExprType::kBoolean
                                              : KVZantor_931::ExprType::kString;
    // Both the construction of OutputExpressions and Compile can throw ZTException; catching it
    // here turns the error into a problem that names this field.
    try {
      if (field.feature == Feature::kExpression) {
        // Made only when the first expression field appears, because ReadsFields tests this
        // pointer: a document without expressions then asks its caller for no data field values.
        if (!fields.m_expressions) {
          fields.m_expressions = std::make_unique<OutputExpressions>(document, model);
          // The fields before the first expression are its inputs too.
          for (std::size_t i = 0; i < names.size(); ++i) {
            // Outputs are added in m_fields order, from index 0, because Compute passes the field
            // index to SetOutput as the output number. A clash here is reported under the earlier
            // field's name, not the current one.
            if (!fields.m_expressions->AddOutput(names[i], fields.m_fields[i].inputType)) {
              fields.m_problem = "output field \"" + names[i] + "\": the name is that of a field";
              return fields;
            }
          }
        }
        // Takes the first child that is an expression element; children of other kinds are passed
        // over.
        const DOMElement* expression = nullptr;
        for (const DOMElement* child = BaseTranslator::GetFirstChildElt(element);
             child != nullptr && expression == nullptr;
             child = BaseTranslator::GetNextSiblingElt(child)) {
          if (KVZantor_931::Expression::IsExpressionTag(BaseTranslator::GetElementName(child))) {
            expression = child;
          }
        }
        if (expression == nullptr) {
          return refuse("feature \"" + feature + "\" needs an expression, and none is given");
        }
        field.expression = fields.m_expressions->Compile(expression);
      }
      // Comes after Compile, so an expression can read the fields before it but not its own field.
      // Once expressions exist, every later field is added, whatever its feature, to keep output
      // numbers equal to field indexes.
      if (fields.m_expressions && !fields.m_expressions->AddOutput(name, field.inputType)) {
        return refuse("the name is that of a field");
      }
    } catch (const KVZantor_931::ZTException& e) {
      // One line: the place follows the error's text.
      std::string text = DescribeZtException(e);
      // Replaces each line break and its two-space indent, three characters in all, so "a\n  b"
      // becomes "a; b".
      for (std::size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ")) {
        text.replace(at, 3, "; ");
      }
      return refuse(text);
    }
    names.push_back(name);
    // Only the exact text "false" hides a field. With three fields and the second one hidden,
    // m_written is {0, 2}; the index is taken before the push_back below, so it is that of the
    // field being added.
    if (Attribute(element, "isFinalResult") != "false") {
      fields.m_written.push_back(fields.m_fields.size());
      fields.m_names.push_back(name);
    }
    // Lets Compute skip the choice of each model when no field asks for the confidence of a single
    // category.
    if (field.category >= 0) fields.m_categoryConfidence = true;
    fields.m_fields.push_back(field);
  }
  return fields;
}

double OutputFields::CategoryConfidence(
    const std::vector<ruleset_report::RuleSetChoice>& choices, int category,
    const std::uint32_t* fired, std::size_t firedCount) const {
  const std::vector<ruleset_report::ReportRule>& rules = m_ruleSets->rules;
  if (choices.size() == 1) {
    // The one model's fired rules are all the case's.
    const ruleset_report::RuleSetChoice& choice = choices[0];
    // A default score has no fired rule behind it, so its own value goes to its category and every
    // other category gets 0.
    if (choice.defaulted) return choice.position == category ? choice.value : 0.0;
    if (m_ruleSets->ruleSets[0].method == RuleSetModel::weightedSum) {
      double sum = 0.0;
      for (std::size_t k = 0; k < firedCount; ++k) {
        const ruleset_report::ReportRule& rule = rules[fired[k]];
        if (rule.category == category) sum += rule.weight;
      }
      // The divisor counts all fired rules, not only those of the category. With weights 0.9 for
      // A, 0.5 for B and 0.4 for A, A gets 1.3 / 3, about 0.433, and B gets 0.5 / 3, about 0.167.
      return sum / static_cast<double>(firedCount);
    }
    // weightedMax: the confidence of the category's heaviest fired rule;
    // firstHit (category predicted): that of the fired rule.
    const ruleset_report::ReportRule* best = nullptr;
    for (std::size_t k = 0; k < firedCount; ++k) {
      const ruleset_report::ReportRule& rule = rules[fired[k]];
      // The strict comparison keeps the first fired of equally heavy rules: weights 5 and 5 with
      // confidences 0.8 and 0.9 give 0.8.
      if (rule.category == category && (best == nullptr || rule.weight > best->weight)) {
        best = &rule;
      }
    }
    return best != nullptr ? best->confidence : 0.0;
  }
  // Every model adds to the total, also those that chose another category. Choices of A with 0.8,
  // B with 0.6 and A with 0.4 give A a value of 1.2 out of 1.8 over 3 models.
  double value = 0.0;
  double total = 0.0;
  for (const ruleset_report::RuleSetChoice& choice : choices) {
    total += choice.value;
    if (choice.position == category) value += choice.value;
  }
  return KVZantor_931::ResultConfidence(value, total, static_cast<int>(choices.size()));
}

// Prepares the scratch, finds the choices and the deciding rule once, then fills every field in
// order and finally copies the written ones. `scratch` keeps helpers built from this object's rule
// sets between calls, so it should stay with the OutputFields it was first used with.
void OutputFields::Compute(int position, double confidence, const std::uint32_t* fired,
                           std::size_t firedCount, const FieldInput* fields, Scratch& scratch,
                           std::vector<OutputValue>& values) const {
  values.assign(m_written.size(), OutputValue());
  if (m_fields.empty()) return;
  scratch.all.assign(m_fields.size(), OutputValue());
  if (m_expressions) {
    // Sized before the loop because text values borrow from these elements; growing the vector
    // later would move the strings under them.
    scratch.results.resize(m_fields.size());
    // Must precede the SetOutput and Evaluate calls below, which work on the case it starts.
    m_expressions->Begin(fields, scratch.expressions);
  }
  const bool predicted = position >= 0 && static_cast<std::size_t>(position) < m_categories.size();

  // Each model's choice, over its part of the fired rules, when the
  // confidence of one category needs it.
  const std::vector<ruleset_report::ReportRuleSet>& ruleSets = m_ruleSets->ruleSets;
  if (m_categoryConfidence) {
    if (!scratch.chooser) {
      scratch.chooser = std::make_unique<ruleset_report::RuleSetChooser>(*m_ruleSets);
    }
    scratch.choices.clear();
    // One cursor runs through `fired` for all models, which works only because the list is grouped
    // model by model. With models covering rules 0 to 2 and 3 to 6 and fired rules {1, 2, 5}, the
    // first gets {1, 2} and the second {5}. A model with no fired rule still adds a choice,
    // keeping one per model.
    std::size_t k = 0;
    for (std::size_t m = 0; m < ruleSets.size(); ++m) {
      const std::size_t begin = k;
      const std::uint32_t end = ruleSets[m].firstRule + ruleSets[m].ruleCount;
      while (k < firedCount && fired[k] < end) ++k;
      scratch.choices.push_back(
          scratch.chooser->Choose(static_cast<int>(m), fired + begin, k - begin, false));
    }
  }

  // The deciding rule, or the default score or the cost matrix.
  ruleset_report::CaseDecision decision;
  if (predicted) {
    if (!scratch.decider) {
      scratch.decider = std::make_unique<ruleset_report::CaseDecider>(*m_ruleSets);
    }
    decision = scratch.decider->Decide(fired, firedCount, position);
  }

  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const Field& field = m_fields[i];
    OutputValue& value = scratch.all[i];
    switch (field.feature) {
      case Feature::kPredictedValue:
      case Feature::kPredictedDisplayValue:
        if (!predicted) break;
        value.kind = OutputValue::kText;
        value.text = field.feature == Feature::kPredictedValue
                         ? m_categories[static_cast<std::size_t>(position)]
                         : m_displays[static_cast<std::size_t>(position)];
        break;
      case Feature::kConfidence:
        // A decision list sets no confidence; NaN is none.
        if (m_ruleSets->decisionList || (field.category < 0 && std::isnan(confidence))) break;
        value.kind = OutputValue::kNumber;
        // The NaN test above covers only the result's own confidence; that of a named category is
        // computed here even when `confidence` is NaN.
        value.number = field.category < 0 ? confidence
                                          : CategoryConfidence(scratch.choices, field.category,
                                                               fired, firedCount);
        break;
      case Feature::kEntityId:
        if (decision.kind != ruleset_report::CaseDecision::kRule) break;
        value.kind = OutputValue::kText;
        value.text = m_ruleSets->rules[static_cast<std::size_t>(decision.rule)].id;
        break;
      case Feature::kWarning:
        // Tested before the decision, which is worked out only for a predicted category. A
        // prediction decided by a rule or by the cost matrix leaves the warning null.
        if (!predicted) {
          value.kind = OutputValue::kText;
          value.text = kNoCategoryWarning;
        } else if (decision.kind == ruleset_report::CaseDecision::kDefault) {
          value.kind = OutputValue::kText;
          value.text = kDefaultWarning;
        }
        break;
      case Feature::kExpression:
        // Copied because the reference from Evaluate lasts only until the next call with this
        // scratch, while a text in `value` must last until the next Compute.
        scratch.results[i] = m_expressions->Evaluate(field.expression, scratch.expressions);
        TakeResult(field.numeric, scratch.results[i], value);
        break;
    }
    if (m_expressions) {
      // The value as a later expression reads it.
      KVZantor_931::ExprValue& input = scratch.results[i];
      // An expression's result was already brought to its final form by TakeResult; the other
      // features have only `value` so far, and a null one must overwrite what the previous case
      // left in this slot.
      if (field.feature != Feature::kExpression) {
        if (value.kind == OutputValue::kNumber) {
          input.SetNumber(value.number);
        } else if (value.kind == OutputValue::kText) {
          input.SetText(value.text);
        } else {
          input.SetMissing();
        }
      }
      m_expressions->SetOutput(i, input, scratch.expressions);
    }
  }
  // Copies the views, not the characters, so the texts in `values` still depend on `scratch` and
  // on this object.
  for (std::size_t w = 0; w < m_written.size(); ++w) values[w] = scratch.all[m_written[w]];
}

}  // namespace ruleset_frontend
