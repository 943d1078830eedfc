// The plug-in as a host sees it: the exported entry point, the frame of
// ParseFromTree (trace lines, null results, errors) and the translator's
// working state across calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/data_fields.h"
#include "tests/support/pmml_test_support.h"
#include "tests/support/shared_library.h"
#include "translation/give_my_translator.h"

namespace {

using namespace testing_support;

// Exercises the plug-in in two ways: loaded from its shared library as a host would do it, and
// through a direct call of GiveMyTranslator. OneModel builds a small document over the fields
// below, ParsePmml makes a tree of it, and ParseFromTree answers with a model the test owns, a
// null pointer or a ZTException. Trace lines go to the one ScoringLog, which TraceCapture
// redirects while it lives, so a capture has to exist before the call it observes.
const std::string kFields = NumberField("age") + RiskField() + CategoryField("band", {"a", "b"});

// The score follows the target: "risk" gets "high", and any other name gets "b", a value of band.
// The criterion is pasted in unchecked, so a test can pass a wrong one to provoke the translator's
// error.
std::string OneModel(const std::string& target, const std::string& criterion = "firstHit") {
  return PmmlDocument(kFields,
                      "<RuleSetModel functionName=\"classification\"><MiningSchema>"
                      "<MiningField name=\"age\"/><MiningField name=\"" +
                          target +
                          "\" usageType=\"predicted\"/></MiningSchema>"
                          "<RuleSet><RuleSelectionMethod criterion=\"" +
                          criterion + "\"/><SimpleRule id=\"r\" score=\"" +
                          (target == "risk" ? "high" : "b") +
                          "\"><SimplePredicate field=\"age\" operator=\"greaterThan\" value=\"1\"/>"
                          "</SimpleRule></RuleSet></RuleSetModel>");
}

// Captures trace lines while alive.
class TraceCapture {
 public:
  TraceCapture() {
    ScoringLog::GetInstance()->SetLevel(1);
    // The sink holds this object's address, so the capture has to stay where it was built for as
    // long as the sink is set.
    ScoringLog::GetInstance()->SetSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~TraceCapture() {
    // The sink goes while lines still exists, since members are destroyed only after this body has
    // run. The level ends at 0, whatever it was before the capture.
    ScoringLog::GetInstance()->SetSink({});
    ScoringLog::GetInstance()->SetLevel(0);
  }
  std::vector<std::string> lines;
};

const char* const kEnter = "Enter:KVZantor_931::RuleSetTranslator::ParseFromTree";
const char* const kExit = "Exit:KVZantor_931::RuleSetTranslator::ParseFromTree";

TEST(TranslatorFrame, LoadedLikeAHostTranslatesAndDestroysThroughVirtuals) {
  // The entry, the record and the objects made below come from this library, so it stays open
  // until the test is done with all of them.
  SharedLibrary library(PLUGIN_PATH);
  ASSERT_TRUE(library.IsOpen()) << library.GetError();
  auto give = reinterpret_cast<GiveMyTranslatorFunction>(library.Find("GiveMyTranslator"));
  ASSERT_NE(give, nullptr);
  // The interface record a host checks first names this very entry.
  const auto* record = static_cast<const RulesetPluginInterfaceRecord*>(
      library.Find("RulesetPluginInterface"));
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->magic, RULESET_PLUGIN_MAGIC);
  EXPECT_EQ(record->version, kRulesetPluginInterfaceVersion);
  EXPECT_EQ(record->pointerBits, 8 * sizeof(void*));
  EXPECT_EQ(record->entry, give);

  ScoreTranslator* translator = give();
  ASSERT_NE(translator, nullptr);
  // No document is an ordinary null result and not an error, and the same translator goes on to
  // read a real document below.
  EXPECT_EQ(translator->ParseFromTree(static_cast<DOMDocument*>(nullptr), "UTF-8"), nullptr);

  auto doc = ParsePmml(OneModel("risk"));
  ScoreModel* model = translator->ParseFromTree(doc->GetDocument(), "UTF-8");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetModelType(), ScoreModel::kRuleSetModel);
  ASSERT_NE(model->GetTargetVar(), nullptr);
  EXPECT_EQ(model->GetTargetVar()->GetName(), "risk");
  // Both deletes come before Close, because the destructors reached through the base classes need
  // the library's code to be loaded still.
  delete model;       // ScoreModel's virtual destructor
  delete translator;  // ScoreTranslator's virtual destructor
  EXPECT_TRUE(library.Close()) << library.GetError();
}

TEST(TranslatorFrame, EntryPointIsExportedUndecorated) {
  SharedLibrary library(PLUGIN_PATH);
  ASSERT_TRUE(library.IsOpen()) << library.GetError();
  const std::vector<std::string> names = library.ExportedNames();
  ASSERT_FALSE(names.empty()) << library.GetError();
  // Whole names are compared, so a decorated C++ name that merely contains this one does not
  // count.
  EXPECT_NE(std::find(names.begin(), names.end(), "GiveMyTranslator"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "RulesetPluginInterface"), names.end());
}

TEST(TranslatorFrame, TraceLinesAroundEachOutcome) {
  struct Row {
    const char* what;
    std::string text;  // empty: a null document
    bool raises;
    std::vector<std::string> expected;
  };
  const std::string ruleSetEnter = "Enter:KVZantor_931::RuleSetTranslator::ParseRuleSetToModel";
  const std::string ruleSetExit = "Exit:KVZantor_931::RuleSetTranslator::ParseRuleSetToModel";
  const std::vector<Row> rows = {
      {"null document", "", false, {kEnter, kExit}},
      {"no RuleSetModel", PmmlDocument(kFields, ""), false, {kEnter, kExit}},
      {"one rule set", OneModel("risk"), false, {kEnter, ruleSetEnter, ruleSetExit, kExit}},
      // An error leaves without any exit line.
      {"bad criterion", OneModel("risk", "first"), true, {kEnter, ruleSetEnter}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<XmlDocument> doc;
    if (!row.text.empty()) doc = ParsePmml(row.text);
    std::unique_ptr<ScoreTranslator> translator(GiveMyTranslator());
    // Built after the document and the translator, so it collects only what is logged from here
    // on. Each row has its own capture and so starts with no lines.
    TraceCapture capture;
    bool raised = false;
    try {
      std::unique_ptr<ScoreModel> model(
          translator->ParseFromTree(doc ? doc->GetDocument() : nullptr, "UTF-8"));
    } catch (const ZTException&) {
      raised = true;
    }
    EXPECT_EQ(raised, row.raises);
    // Comparing the vectors checks the order and the number of lines as well as their text, so an
    // exit line after an error would fail here.
    EXPECT_EQ(capture.lines, row.expected);
  }
}

TEST(TranslatorFrame, ErrorReachesTheCallerWithCodeAndArguments) {
  // The partly built model is destroyed on the way out (the sanitizer
  // build reports it otherwise).
  ZTException e = TranslateError(OneModel("risk", "firsthit"));
  // "firsthit" differs from the accepted "firstHit" only in the case of one letter, so this also
  // shows that the criterion is matched case-sensitively. The arguments are the bad value, the
  // attribute and the element, in that order.
  EXPECT_EQ(e.GetErrorCode(), 260153);
  EXPECT_EQ(e.GetArguments(),
            (std::vector<std::string>{"firsthit", "criterion", "RuleSelectionMethod"}));
  EXPECT_NE(std::string(e.what()).find("260153"), std::string::npos);
}

TEST(TranslatorFrame, NoRuleSetModelGivesNoModel) {
  EXPECT_EQ(Translate(PmmlDocument(kFields, "")), nullptr);
}

TEST(TranslatorFrame, WorkingStateBelongsToEachTranslatorAndCall) {
  // Every rule takes the target name the translator found in its document,
  // so the rules show whose state a reading used.
  auto risk = ParsePmml(OneModel("risk"));
  auto band = ParsePmml(OneModel("band"));
  std::unique_ptr<ScoreTranslator> a(GiveMyTranslator());
  std::unique_ptr<ScoreTranslator> b(GiveMyTranslator());
  ASSERT_NE(a.get(), b.get());
  // The text "(no rule)" keeps a lost rule apart from a rule with the wrong target.
  const auto targetOfRule = [](const std::unique_ptr<ScoreModel>& model) {
    const SimpleRule* rule = static_cast<RuleSetModel*>(model.get())->GetSimpleRule("r");
    return rule == nullptr ? std::string("(no rule)") : rule->GetTargetVariableName();
  };

  // The order matters: b reads band between two readings by a, and a itself goes from risk to band
  // and back. A target left over from a's first call would show as "risk" in m3, and one left from
  // its second as "band" in m4.
  std::unique_ptr<ScoreModel> m1(a->ParseFromTree(risk->GetDocument(), "UTF-8"));
  std::unique_ptr<ScoreModel> m2(b->ParseFromTree(band->GetDocument(), "UTF-8"));
  std::unique_ptr<ScoreModel> m3(a->ParseFromTree(band->GetDocument(), "UTF-8"));
  std::unique_ptr<ScoreModel> m4(a->ParseFromTree(risk->GetDocument(), "UTF-8"));
  ASSERT_TRUE(m1 && m2 && m3 && m4);
  EXPECT_NE(m1.get(), m4.get());
  EXPECT_EQ(targetOfRule(m1), "risk");
  EXPECT_EQ(targetOfRule(m2), "band");
  EXPECT_EQ(targetOfRule(m3), "band");
  EXPECT_EQ(targetOfRule(m4), "risk");
  // Each model keeps its own dictionary and target.
  EXPECT_NE(m1->GetDictionary(), m4->GetDictionary());
  // Checked after all four calls, so m1 must still say "risk" although its translator has read
  // band since.
  EXPECT_EQ(m3->GetTargetVar()->GetName(), "band");
  EXPECT_EQ(m1->GetTargetVar()->GetName(), "risk");
}

}  // namespace
