// Mining schemas: which fields are predictors and targets, the target
// checks, and what the first model's target fixes for the whole model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/data_fields.h"
#include "tests/support/pmml_test_support.h"
#include "translation/give_my_translator.h"

namespace {

using namespace testing_support;

// One dictionary serves all the tests below, so a row only has to choose which of these fields its
// mining schema uses and how. The tests take income as the continuous target that must be refused,
// and risk and band as the categorical ones that are accepted.
const std::string kFields = NumberField("x") + NumberField("y") + NumberField("income") +
                            RiskField() + CategoryField("band", {"a", "b"}, "ordinal");

// The rule set is left empty, so what a test sees comes from the mining fields alone. Each call
// gives one complete model element, which lets a test join two of them into a document with
// several models.
std::string ModelWith(const std::string& miningFields) {
  return "<RuleSetModel functionName=\"classification\"><MiningSchema>" + miningFields +
         "</MiningSchema><RuleSet/></RuleSetModel>\n";
}

std::string Doc(const std::string& miningFields) {
  return PmmlDocument(kFields, ModelWith(miningFields));
}

TEST(MiningSchema, UsageTypesSortFieldsIntoPredictorsAndTarget) {
  struct Row {
    const char* what;
    std::string fields;
    std::string target;
    std::vector<std::string> predictors;
  };
  // Usage types are compared exactly: an empty one counts as active, as if it were left out, but
  // "Active" with a capital is just another unknown usage, so y is missing from the predictors of
  // that row. The frequencyWeight field there has no name at all and still raises no error,
  // because a field that is passed over is never asked for it.
  const std::vector<Row> rows = {
      {"no usage and active are predictors",
       "<MiningField name=\"x\"/><MiningField name=\"y\" usageType=\"active\"/>"
       "<MiningField name=\"risk\" usageType=\"predicted\"/>",
       "risk",
       {"x", "y"}},
      {"target is like predicted",
       "<MiningField name=\"risk\" usageType=\"target\"/><MiningField name=\"x\" usageType=\"\"/>",
       "risk",
       {"x"}},
      {"other usages are passed over, their name unread",
       "<MiningField name=\"x\" usageType=\"supplementary\"/><MiningField "
       "usageType=\"frequencyWeight\"/>"
       "<MiningField name=\"y\" usageType=\"Active\"/><MiningField name=\"risk\" "
       "usageType=\"predicted\"/>",
       "risk",
       {}},
      {"order and duplicates kept",
       "<MiningField name=\"x\"/><MiningField name=\"y\"/><MiningField name=\"x\"/>"
       "<MiningField name=\"risk\" usageType=\"predicted\"/>",
       "risk",
       {"x", "y", "x"}},
      {"the last of two targets wins",
       "<MiningField name=\"risk\" usageType=\"predicted\"/><MiningField name=\"band\" "
       "usageType=\"target\"/>",
       "band",
       {}},
      {"no target at all", "<MiningField name=\"x\"/>", "", {"x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto model = Translate(Doc(row.fields));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetTargetNameFromModel(0), row.target);
    EXPECT_EQ(model->GetPredictorNameFromModel(0), row.predictors);
    // A schema without a target still translates: the name is then empty and the target variable
    // null. Callers must therefore test the pointer before using it, as the other branch does.
    if (row.target.empty()) {
      EXPECT_EQ(model->GetTargetVar(), nullptr);
    } else {
      ASSERT_NE(model->GetTargetVar(), nullptr);
      EXPECT_EQ(model->GetTargetVar()->GetName(), row.target);
      EXPECT_EQ(model->GetVarRole(row.target), ScoreModel::kTargetRole);
    }
  }
}

TEST(MiningSchema, ContinuousTargetIsRejected) {
  struct Row {
    const char* what;
    std::string fields;
  };
  // In the second row risk alone would be an acceptable target and would win as the last one. The
  // error must still name income, which shows that the check does not wait until the final target
  // is known.
  const std::vector<Row> rows = {
      {"a continuous target", "<MiningField name=\"income\" usageType=\"predicted\"/>"},
      // Every target field is checked when met, not only the last one.
      {"the first of two targets",
       "<MiningField name=\"income\" usageType=\"target\"/>"
       "<MiningField name=\"risk\" usageType=\"predicted\"/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ZTException e = TranslateError(Doc(row.fields));
    EXPECT_EQ(e.GetErrorCode(), 260299);
    EXPECT_EQ(e.GetArguments(), std::vector<std::string>{"income"});
  }
}

TEST(MiningSchema, UsedFieldWithoutNameIsTheHostsError) {
  // The active usage makes the translator read the name, so its absence is an error here, unlike
  // for the nameless frequencyWeight field above.
  ZTException e = TranslateError(Doc("<MiningField usageType=\"active\"/>"));
  EXPECT_EQ(e.GetErrorCode(), kErrMissingAttribute);
  // Stops the test before the first argument is read from an empty list.
  ASSERT_FALSE(e.GetArguments().empty());
  EXPECT_EQ(e.GetArguments()[0], "name");
}

TEST(MiningSchema, OnlyTheFirstModelsTargetIsTheModelsTarget) {
  // Both models keep their own target and predictors, read by their position in the document: risk
  // for index 0, band for index 1. The target variable of the whole model stays risk, and band,
  // though a target in the second model, has no role in the whole.
  auto model = Translate(PmmlDocument(
      kFields,
      ModelWith("<MiningField name=\"x\"/><MiningField name=\"risk\" usageType=\"predicted\"/>") +
          ModelWith(
              "<MiningField name=\"y\"/><MiningField name=\"band\" usageType=\"predicted\"/>")));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetTargetNameFromModel(0), "risk");
  EXPECT_EQ(model->GetTargetNameFromModel(1), "band");
  EXPECT_EQ(model->GetPredictorNameFromModel(1), std::vector<std::string>{"y"});
  ASSERT_NE(model->GetTargetVar(), nullptr);
  EXPECT_EQ(model->GetTargetVar()->GetName(), "risk");
  EXPECT_EQ(model->GetNumOfCategories(), 2);
  EXPECT_EQ(model->GetVarRole("band"), ScoreModel::kNoRole);
}

TEST(MiningSchema, DerivedTargetPassesUncheckedAndHasNoTargetVariable) {
  // The model has a data dictionary, so the derived (continuous, numeric)
  // field is not found there: it is not checked, and the rules read later
  // see no target variable, so distribution values stay texts.
  const std::string text = PmmlDocument(
      kFields,
      "<TransformationDictionary><DerivedField name=\"score\" optype=\"continuous\" "
      "dataType=\"double\"><FieldRef field=\"x\"/></DerivedField></TransformationDictionary>"
      "<RuleSetModel functionName=\"classification\"><MiningSchema><MiningField name=\"x\"/>"
      "<MiningField name=\"score\" usageType=\"predicted\"/></MiningSchema><RuleSet>"
      "<SimpleRule id=\"r\" score=\"top\"><True/>"
      "<ScoreDistribution value=\"top\" recordCount=\"1\"/></SimpleRule></RuleSet></RuleSetModel>");
  auto model = Translate(text);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetTargetNameFromModel(0), "score");
  // The rule is looked up by the id given in the document, so the two must stay the same.
  const SimpleRule* rule = model->GetSimpleRule("r");
  ASSERT_NE(rule, nullptr);
  // The rule still carries the name of the derived target; only the variable behind that name is
  // absent.
  EXPECT_EQ(rule->GetTargetVariableName(), "score");
  ASSERT_EQ(rule->GetAllValuePercent().size(), 1u);
  // The value "top" is kept as a string, although the derived field is declared a double, since
  // there is no target variable to take a type from.
  EXPECT_EQ(rule->GetAllValuePercent()[0].first->GetKind(), ScoreValue::kStringValue);
}

}  // namespace
