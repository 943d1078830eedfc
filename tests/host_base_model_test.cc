// The model base: dictionaries and their ownership, roles, the target
// variable, version information; and the process-wide trace log.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/model_framework.h"
#include "host/transformation_dictionary.h"

using namespace KVZantor_931;

namespace {

// Checks a model base class through a subclass that fills in the required overrides with stubs,
// and checks the process-wide trace log through a fixture. Ownership is observed by counting:
// dictionaries that bump a shared counter in their destructors are handed to the model, replaced,
// or left for it to delete. Role and target tests register variables by name or by pointer and
// then ask for them both ways. The log tests swap in a sink that collects lines in a vector, and
// must put the log back afterwards because all tests share the one instance.
class TestModel : public BaseModel {
 public:
  ScoreDictionary* GetVarsOfRole(VarRole) const override { return nullptr; }
  KVScore::KVStatus GetScore(const ScoreCaseRecord*, ScoreResult*&, bool) override {
    return KVScore::KVStatus();
  }
  ModelType GetModelType() const override { return kUnknownModel; }
  void Display(std::ostream&) const override {}
};

struct CountedDictionary : BaseDictionary {
  explicit CountedDictionary(int* deaths) : deaths(deaths) {}
  // Counts through a pointer, so the int must outlive each dictionary that refers to it; the tests
  // therefore declare it before the model and the dictionaries.
  ~CountedDictionary() override { ++*deaths; }
  int* deaths;
};

struct CountedTransformations : TransformationDictionary {
  // The base gets a null source dictionary, which is enough here because these objects are only
  // owned, replaced and counted, never used to look up a variable.
  explicit CountedTransformations(int* deaths) : TransformationDictionary(nullptr), deaths(deaths) {}
  ~CountedTransformations() override { ++*deaths; }
  int* deaths;
};

ScoreDictVar* NumericVar(const std::string& name) {
  return new ScoreDictVar(name, ScoreDictVar::kNumericStorage, ScoreDictVar::kContinuous);
}

// Follows one counter through three owned slots. Each slot receives two different objects, so the
// replacements bring the count to 1, 2 and 3, and the three objects still held bring it to 6 when
// the inner scope destroys the model.
TEST(HostBaseModel, OwnedDictionariesAreDeletedWithTheModelOrWhenReplaced) {
  int deaths = 0;
  {
    TestModel model;
    auto* first = new CountedDictionary(&deaths);
    model.SetScoreDictionary(first);
    model.SetScoreDictionary(first);  // the same pointer again stays alive
    EXPECT_EQ(deaths, 0);
    model.SetScoreDictionary(new CountedDictionary(&deaths));
    EXPECT_EQ(deaths, 1) << "an owned dictionary is deleted when replaced";

    model.SetTransformationScoreDictionary(new CountedTransformations(&deaths));
    model.SetTransformationScoreDictionary(new CountedTransformations(&deaths));
    EXPECT_EQ(deaths, 2);

    model.SetResultScoreDictionary(new CountedDictionary(&deaths));
    model.SetResultScoreDictionary(new CountedDictionary(&deaths));
    EXPECT_EQ(deaths, 3);

    model.SetVersionInfo(new ScoreVersionInfo("app", "1"));
    model.SetVersionInfo(new ScoreVersionInfo("app", "2"));
    ASSERT_NE(model.GetVersionInfo(), nullptr);
    EXPECT_EQ(model.GetVersionInfo()->GetVersion(), "2");
  }
  EXPECT_EQ(deaths, 6) << "dictionary, transformations and result die with the model";
}

TEST(HostBaseModel, BorrowedDictionariesSurviveTheModel) {
  int deaths = 0;
  // Both live on the stack and are declared outside the model's scope. If the model deleted
  // either, it would free memory that did not come from new.
  CountedDictionary borrowed(&deaths);
  CountedTransformations borrowedDerived(&deaths);
  {
    TestModel model;
    model.SetScoreDictionary(&borrowed, false);
    model.SetTransformationScoreDictionary(&borrowedDerived, false);
    EXPECT_EQ(model.GetDictionary(), &borrowed);
    EXPECT_EQ(model.GetTransformationDictionary(), &borrowedDerived);
    // Replacing a borrowed dictionary does not delete it; the owned
    // replacement is deleted by the next replacement.
    model.SetScoreDictionary(new CountedDictionary(&deaths), true);
    EXPECT_EQ(deaths, 0);
    // Ownership belongs to each assignment, not to the slot: the heap dictionary set with true is
    // deleted here, while the borrowed one going back in keeps its false flag and survives the
    // model's end, leaving the count at 1.
    model.SetScoreDictionary(&borrowed, false);
    EXPECT_EQ(deaths, 1);
  }
  // Read before the two stack dictionaries are destroyed at the end of the test; their destructors
  // still raise the counter after this check.
  EXPECT_EQ(deaths, 1);
}

TEST(HostBaseModel, RolesByNameAndByVariable) {
  TestModel model;
  auto* dictionary = new BaseDictionary;
  ScoreDictVar* a = NumericVar("a");
  ScoreDictVar* b = NumericVar("b");
  dictionary->AddVariable("a", a);
  dictionary->AddVariable("b", b);
  model.SetScoreDictionary(dictionary);
  // Shares the name "b" with the registered variable but is another object, which tells a match by
  // pointer from a match by name.
  ScoreDictVar stranger("b", ScoreDictVar::kNumericStorage, ScoreDictVar::kContinuous);

  EXPECT_TRUE(model.SetVarRole("a", ScoreModel::kPredictorRole));
  // A role can be registered for a name that no dictionary holds; only the null variable below is
  // refused.
  EXPECT_TRUE(model.SetVarRole("nowhere", ScoreModel::kSupplementaryRole));
  EXPECT_TRUE(model.SetVarRole(b, ScoreModel::kPredictorRole));
  EXPECT_FALSE(model.SetVarRole(static_cast<const ScoreDictVar*>(nullptr), ScoreModel::kTargetRole));

  struct Case {
    const char* name;
    int role;
  };
  // The numbers are role values: 2 is what the predictor registrations give, 3 the supplementary
  // one, and 0 means no role. "b" was registered only by pointer yet is found by its name, while
  // "c" and the empty name were never registered.
  const Case byName[] = {{"a", 2}, {"nowhere", 3}, {"b", 2}, {"c", 0}, {"", 0}};
  for (const Case& c : byName) EXPECT_EQ(model.GetVarRole(std::string(c.name)), c.role) << c.name;

  EXPECT_EQ(model.GetVarRole(a), 2) << "found through the name";
  EXPECT_EQ(model.GetVarRole(b), 2);
  EXPECT_EQ(model.GetVarRole(&stranger), 0) << "b was registered by pointer, not by name";
  EXPECT_EQ(model.GetVarRole(static_cast<const ScoreDictVar*>(nullptr)), 0);

  // The name registration comes first for names, the pointer for variables.
  model.SetVarRole("b", ScoreModel::kSupplementaryRole);
  EXPECT_EQ(model.GetVarRole(std::string("b")), 3);
  EXPECT_EQ(model.GetVarRole(b), 2);
  // There is no pointer entry for this object, so the lookup falls back to the name entry "b",
  // which has just become 3.
  EXPECT_EQ(model.GetVarRole(&stranger), 3);

  // A variable registered by pointer may be deleted with its dictionary;
  // its role stays known by name.
  ScoreDictVar* gone = NumericVar("gone");
  model.SetVarRole(gone, ScoreModel::kPredictorRole);
  // This variable was never added to a dictionary, so the test deletes it itself. From here on
  // only the name may be used, and the model must answer without reading the deleted object.
  delete gone;
  EXPECT_EQ(model.GetVarRole(std::string("gone")), 2);
}

// Walks the target through each place it can be found. "t" exists in both dictionaries and the
// plain one wins; "d" exists only among the derived fields; "missing" is in neither and gives null
// rather than falling back to an earlier target.
TEST(HostBaseModel, TargetIsLookedUpInDictionaryThenTransformations) {
  TestModel model;
  EXPECT_EQ(model.GetTargetVar(), nullptr);

  auto* dictionary = new BaseDictionary;
  ScoreDictVar* raw = NumericVar("t");
  dictionary->AddVariable("t", raw);
  auto* derived = new TransformationDictionary(dictionary);
  ScoreDictVar* derivedT = NumericVar("t");
  ScoreDictVar* derivedOnly = NumericVar("d");
  derived->AddVariable("t", derivedT);
  derived->AddVariable("d", derivedOnly);
  model.SetScoreDictionary(dictionary);
  model.SetTransformationScoreDictionary(derived);

  EXPECT_EQ(model.GetTargetVar(), nullptr) << "no target registered yet";
  model.SetVarRole("t", ScoreModel::kTargetRole);
  EXPECT_EQ(model.GetTargetVar(), raw);
  model.SetVarRole("d", ScoreModel::kTargetRole);
  EXPECT_EQ(model.GetTargetVar(), derivedOnly) << "last target wins; found among derived fields";
  model.SetVarRole("missing", ScoreModel::kTargetRole);
  EXPECT_EQ(model.GetTargetVar(), nullptr);
  model.SetVarRole(raw, ScoreModel::kTargetRole);
  EXPECT_EQ(model.GetTargetVar(), raw);
  EXPECT_EQ(model.GetVarRole(std::string("t")), 1);

  // A target given another role is no longer the target.
  model.SetVarRole("t", ScoreModel::kPredictorRole);
  // The last target was set through the pointer, but giving its name another role is enough to
  // clear it.
  EXPECT_EQ(model.GetTargetVar(), nullptr);
}

TEST(HostBaseModel, DefaultsAndSimpleSetters) {
  TestModel model;
  EXPECT_EQ(model.GetDictionary(), nullptr);
  EXPECT_EQ(model.GetTransformationDictionary(), nullptr);
  EXPECT_EQ(model.GetResultDictionary(), nullptr);
  EXPECT_EQ(model.GetVersionInfo(), nullptr);
  EXPECT_FALSE(model.GetPredictionOnly());
  model.SetPredictionOnly(true);
  EXPECT_TRUE(model.GetPredictionOnly());
  const ScoreModel::MVPolicy initial = model.GetMissingValuePolicy();
  // Picks a policy that differs from the initial one, whatever that is, so the check after the
  // setter cannot pass merely because nothing changed.
  const ScoreModel::MVPolicy other = initial == ScoreModel::kMissingAsValue
                                         ? ScoreModel::kMissingAsMissing
                                         : ScoreModel::kMissingAsValue;
  model.SetMissingValuePolicy(other);
  EXPECT_EQ(model.GetMissingValuePolicy(), other);
}

TEST(HostStatus, DefaultIsSuccessCodeIsError) {
  const KVScore::KVStatus ok;
  EXPECT_FALSE(ok.IsError());
  const KVScore::KVStatus failed(90029, true);
  const KVScore::KVStatus copy = failed;
  EXPECT_TRUE(copy.IsError());
  EXPECT_EQ(copy.GetErrorCode(), 90029);
  EXPECT_TRUE(copy.GetFlag());
}

class HostScoringLog : public ::testing::Test {
 protected:
  void SetUp() override {
    log = ScoringLog::GetInstance();
    savedLevel = log->GetLevel();
    // The lambda holds a pointer to the fixture and appends without a lock, so the threaded test
    // depends on the log passing on one line at a time.
    log->SetSink([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    // An empty sink replaces the lambda before the fixture is destroyed; otherwise a later trace
    // call could append to a vector that no longer exists.
    log->SetSink(ScoringLog::Sink());
    log->SetLevel(savedLevel);
  }
  ScoringLog* log = nullptr;
  int savedLevel = 0;
  std::vector<std::string> lines;
};

TEST_F(HostScoringLog, ThresholdDecidesWhichLinesReachTheSink) {
  EXPECT_EQ(log, ScoringLog::GetInstance());
  log->SetLevel(0);
  log->TraceText(1, "off %d", 1);
  EXPECT_TRUE(lines.empty());

  log->SetLevel(2);
  // With the threshold at 2, levels 1 and 2 pass. Level 3 is above it, and level 0 is dropped as
  // well although it is below, so exactly two lines remain.
  log->TraceText(0, "level zero");
  log->TraceText(1, "Enter:%s", "Model::Op");
  log->TraceText(2, "code is :%ld", 90029L);
  log->TraceText(3, "too detailed");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Enter:Model::Op");
  EXPECT_EQ(lines[1], "code is :90029");
  EXPECT_FALSE(log->IsEnabled(3));
  EXPECT_TRUE(log->IsEnabled(2));
}

TEST_F(HostScoringLog, LongLinesAreWrittenWhole) {
  log->SetLevel(1);
  // With the brackets the line is 5002 characters, long enough to show up truncation by a modest
  // fixed formatting buffer.
  const std::string longText(5000, 'x');
  log->TraceText(1, "[%s]", longText.c_str());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[" + longText + "]");
}

TEST_F(HostScoringLog, LinesFromSeveralThreadsArriveWhole) {
  log->SetLevel(1);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing its variable while
    // earlier threads run.
    threads.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i) log->TraceText(1, "thread %d line %d", t, i);
    });
  }
  // The collected lines may be read only after all writers have finished, so the joins come before
  // any check.
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  // The set drops duplicates, so equal sizes mean that none of the 800 lines came twice. The text
  // looked up last is the final line of the highest-numbered thread, since both counts start at 0.
  std::set<std::string> distinct(lines.begin(), lines.end());
  EXPECT_EQ(distinct.size(), lines.size());
  EXPECT_EQ(distinct.count("thread 3 line 199"), 1u);
}

}  // namespace
