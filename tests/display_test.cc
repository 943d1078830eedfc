// The diagnostic display of a model and of its rule records.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/rule_set_model.h"

namespace {

using namespace KVZantor_931;
using Model = RuleSetModel;

// Splits at each line end and drops it, so "a\n\n" gives "a" and an empty string, and empty text
// gives no lines. Text after the last line end gets a marker appended, so a display that stops
// without ending its line fails the comparison instead of passing unnoticed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no end of line>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Show(const Model& model) {
  std::ostringstream out;
  model.Display(out);
  return out.str();
}

// A split that writes one fixed line, so a test can tell from the text whether and where the rule
// displayed it. It holds no state, so Copy can return a new object.
class NamedSplit : public ScoreSplitVar {
 public:
  void Display(std::ostream& out) const override { out << "split line\n"; }
  ScoreSplitVar* Copy() const override { return new NamedSplit(); }
};

TEST(DisplayTest, WorkedExample) {
  Model model;
  model.SetNumberOfModels(1);
  model.SetAllRuleSelectionMethods({Model::firstHit}, 0);
  model.SetDefaultScore("yes", 0);
  model.SetDefaultConfidence(0.8, 0);
  model.SetRecordCount(100.0, 0);
  model.SetnbCorrect(80.0, 0);
  // Only "R1" is passed in and no label is set, yet the expected text shows it as both Rule ID and
  // Rule Label.
  auto* rule = new SimpleRule("R1");
  rule->SetTargetVariableName("class");
  rule->SetScoreValue("yes");
  rule->SetRecordCount(40.0);
  rule->SetnbCorrect(30.0);
  rule->SetRuleConfidence(0.75);
  rule->SetRuleWeight(1.0);
  rule->AddValuePercent(new StringValue("yes"), 0.75);
  rule->AddValuePercent(new StringValue("no"), 0.25);
  model.AddSimpleRule(rule, 0);

  // Matched to the letter, spelling and trailing spaces included, so a change of wording in
  // Display has to be made here too. Index 0 in the setters shows as model 1. The last, empty
  // entry is the blank line that follows a rule.
  const std::vector<std::string> expected{
      "Start RuleSetModel Display",
      "There are total 1 models",
      "Model information is: ",
      "******   model 1 ****** ",
      "Rule Selection method used in scoring :firstHit",
      "Default Score: yes",
      "Default confidence: 0.8",
      "Total number of Records: 100",
      "nbCorrect: 80",
      "Rule ID: R1",
      "Rule Label: R1",
      "Target variable name: class",
      "Score: yes",
      "recoredCount: 40",
      "nbCorrect: 30",
      "confidence: 0.75",
      "weight: 1",
      "target variable name: class",
      "There are 0 split variables: ",
      "Score Value distribution:",
      "yes: 0.75",
      "no: 0.25",
      "End of SimpleRule",
      "",
  };
  const std::vector<std::string> lines = Lines(Show(model));
  // Must stop the test on a mismatch, because the loop indexes lines by the size of expected.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

TEST(DisplayTest, NoModel) {
  EXPECT_EQ(Show(Model()),
            "Start RuleSetModel Display\nThere are total 0 models\nModel information is: \n");
}

TEST(DisplayTest, MethodNames) {
  // The line end after the method comes with its name. A value without a name, or an empty list,
  // writes neither, so the default score continues on the same line.
  const struct {
    std::vector<Model::RuleSetMethod> methods;
    std::string line;
  } cases[] = {
      {{static_cast<Model::RuleSetMethod>(7)}, "Rule Selection method used in scoring :Default Score: d"},
      {{}, "Rule Selection method used in scoring :Default Score: d"},
  };
  for (const auto& c : cases) {
    Model model;
    model.SetNumberOfModels(2);
    model.SetDefaultScore("d", 0);
    model.SetRuleSelectionMethodToUse(c.methods);
    const std::vector<std::string> lines = Lines(Show(model));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], c.line);
  }
  Model model;
  model.SetNumberOfModels(2);
  model.SetRuleSelectionMethodToUse({Model::weightedSum, Model::weightedMax});
  const std::vector<std::string> lines = Lines(Show(model));
  // Three heading lines plus six for each model without rules make 15. Model 2 therefore starts at
  // index 3 + 6 = 9, and its method, the second in the list, is at index 10.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[9], "******   model 2 ****** ");
  EXPECT_EQ(lines[10], "Rule Selection method used in scoring :weightedMax");
}

// Unset numbers show -1; a null rule entry writes nothing; a null split
// entry is counted and writes nothing.
TEST(DisplayTest, UnsetNumbersAndNullEntries) {
  Model model;
  model.SetNumberOfModels(1);
  // Null entries stand on both sides of the real rule, so the test also shows that a null doesn't
  // end the listing.
  model.AddSimpleRule(nullptr, 0);
  auto* rule = new SimpleRule("R2");
  std::vector<ScoreSplitVar*> splits{nullptr, new NamedSplit()};
  rule->SetSplitVar(splits);
  model.AddSimpleRule(rule, 0);
  model.AddSimpleRule(nullptr, 0);

  // Two unset values of the model differ from the -1 of the others: the default confidence shows 0
  // and the selection method firstHit. The split count is 2 although only one split line follows.
  const std::string expected =
      "Start RuleSetModel Display\n"
      "There are total 1 models\n"
      "Model information is: \n"
      "******   model 1 ****** \n"
      "Rule Selection method used in scoring :firstHit\n"
      "Default Score: \n"
      "Default confidence: 0\n"
      "Total number of Records: -1\n"
      "nbCorrect: -1\n"
      "Rule ID: R2\n"
      "Rule Label: R2\n"
      "Target variable name: \n"
      "Score: \n"
      "recoredCount: -1\n"
      "nbCorrect: -1\n"
      "confidence: -1\n"
      "weight: -1\n"
      "target variable name: \n"
      "There are 2 split variables: \n"
      "split line\n"
      "Score Value distribution:\n"
      "End of SimpleRule\n\n";
  EXPECT_EQ(Show(model), expected);
}

// Streams print six significant digits by default, so 1234567 becomes 1.23457e+06 and a third
// becomes 0.333333.
TEST(DisplayTest, NumbersUseTheStreamDefaults) {
  SimpleRule rule("R");
  rule.SetRecordCount(1234567.0);
  rule.SetRuleConfidence(1.0 / 3.0);
  rule.AddValuePercent(new NumericValue(2.5), 1e-7);
  std::ostringstream out;
  rule.Display(out);
  const std::vector<std::string> lines = Lines(out.str());
  // Eleven lines up to the distribution heading, one value, the end line and a blank line make 14,
  // which puts the single value at index 11.
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[4], "recoredCount: 1.23457e+06");
  EXPECT_EQ(lines[6], "confidence: 0.333333");
  EXPECT_EQ(lines[11], "2.5: 1e-07");
}

}  // namespace
