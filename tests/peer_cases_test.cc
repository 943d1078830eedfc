// Rule sets exported by two real modelling tools, scored end to end by the
// built ruleset-score. The RapidMiner exports must give, row for row, the
// predictions an independent PMML evaluator gave. The KNIME exports write
// single-condition rules as an and compound of one predicate and True,
// which the translator refuses with error 260176; with --unwrap-compounds
// they give the evaluator's predictions too.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/file_text.h"
#include "tests/support/process_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessOutcome;
using testing_support::ReadFile;

const std::string kProgram = RULESET_SCORE_PATH;
const fs::path kPeerCases = PEER_CASES_DIR;

// A final newline gives no extra entry, so the size is the number of rows. A carriage return at
// the end of a line is dropped, which lets files with Windows line ends compare equal.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The cells of one line of the expected files (plain cells, no quotes).
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  // getline reports no cell after a final comma, so the empty last cell is added by hand: "a,"
  // gives two cells. Without it a row ending in an empty cell would look one column short.
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

ProcessOutcome Score(const fs::path& model, const fs::path& input,
                     const std::vector<std::string>& options = {}) {
  // JSON lines have no header row and tell a null prediction from an empty text, which the checks
  // below rely on.
  std::vector<std::string> command = {kProgram, "--format", "jsonl"};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(model.string());
  command.push_back(input.string());
  return testing_support::RunProcess(command);
}

class PeerCasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping or failing in SetUp keeps the test body from running, so the tests may take the
    // folder as given.
    if (fs::is_directory(kPeerCases)) return;
    // The folder is set when configuring (RULESET_PEER_CASES_DIR).
    if (PEER_CASES_REQUIRED) FAIL() << "no peer-case folder at " << kPeerCases;
    GTEST_SKIP() << "no peer-case folder at " << kPeerCases
                 << " (configure with -DRULESET_PEER_CASES_DIR=FOLDER)";
  }
};

struct PeerCase {
  const char* model;
  const char* input;
  const char* expected;
  // Header text of the column with the expected predictions; it differs between the two tools.
  const char* column;
};

// Scores each case with `options` and compares the predictions with the
// expected column row for row.
void ExpectReferencePredictions(const fs::path& dir, const std::vector<PeerCase>& cases,
                                const std::vector<std::string>& options = {}) {
  for (const PeerCase& c : cases) {
    SCOPED_TRACE(c.model);
    const std::vector<std::string> expected = Lines(ReadFile(dir / c.expected));
    // A header alone would let the row loop pass with nothing compared.
    ASSERT_GT(expected.size(), 1u);
    const std::vector<std::string> header = Cells(expected[0]);
    // One past the end stands for not found. Should the name occur twice, the last one counts.
    std::size_t column = header.size();
    for (std::size_t i = 0; i < header.size(); ++i) {
      if (header[i] == c.column) column = i;
    }
    ASSERT_LT(column, header.size()) << "no column " << c.column;

    ProcessOutcome outcome = Score(dir / c.model, dir / c.input, options);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> scored = Lines(outcome.out);
    // The expected file has a header line and the JSON lines have none, hence also the row + 1
    // further down.
    ASSERT_EQ(scored.size(), expected.size() - 1);
    for (std::size_t row = 0; row < scored.size(); ++row) {
      const nlohmann::json line = nlohmann::json::parse(scored[row]);
      const std::vector<std::string> cells = Cells(expected[row + 1]);
      ASSERT_LT(column, cells.size()) << "expected row " << row + 1;
      // A null prediction must end the test here, as get<std::string>() would throw on it.
      ASSERT_TRUE(line["prediction"].is_string()) << "row " << row + 1 << ": " << scored[row];
      EXPECT_EQ(line["prediction"].get<std::string>(), cells[column]) << "row " << row + 1;
    }
  }
}

TEST_F(PeerCasesTest, RapidMinerRuleSetsPredictWhatTheReferenceEvaluatorPredicted) {
  ExpectReferencePredictions(
      kPeerCases / "rapidminer",
      {{"RuleSetIris.pmml", "Iris.csv", "RuleSetIris.csv", "prediction(Species)"},
       {"RuleSetAudit.pmml", "Audit.csv", "RuleSetAudit.csv", "prediction(Adjusted)"}});
}

TEST_F(PeerCasesTest, KnimeRuleSetsUnwrappedPredictWhatTheReferenceEvaluatorPredicted) {
  ExpectReferencePredictions(kPeerCases / "knime",
                             {{"RuleSetIris.pmml", "Iris.csv", "RuleSetIris.csv", "Species"},
                              {"RuleSetAudit.pmml", "Audit.csv", "RuleSetAudit.csv", "Adjusted"}},
                             {"--unwrap-compounds"});
}

// The standard option takes the place of --unwrap-compounds: KNIME's rules, refused when neither
// is given, are scored with it.
TEST_F(PeerCasesTest, UnderPmmlStandardEveryPeerCaseAgreesAndKnimeRulesHaveConfidenceOne) {
  const std::vector<std::string> standard = {"--pmml-standard"};
  ExpectReferencePredictions(
      kPeerCases / "rapidminer",
      {{"RuleSetIris.pmml", "Iris.csv", "RuleSetIris.csv", "prediction(Species)"},
       {"RuleSetAudit.pmml", "Audit.csv", "RuleSetAudit.csv", "prediction(Adjusted)"}},
      standard);
  const fs::path dir = kPeerCases / "knime";
  ExpectReferencePredictions(dir,
                             {{"RuleSetIris.pmml", "Iris.csv", "RuleSetIris.csv", "Species"},
                              {"RuleSetAudit.pmml", "Audit.csv", "RuleSetAudit.csv", "Adjusted"}},
                             standard);
  // KNIME's rules carry no confidence: the standard's default is 1.
  for (const char* model : {"RuleSetIris.pmml", "RuleSetAudit.pmml"}) {
    SCOPED_TRACE(model);
    const std::string input = std::string(model) == "RuleSetIris.pmml" ? "Iris.csv" : "Audit.csv";
    ProcessOutcome outcome = Score(dir / model, dir / input, standard);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> scored = Lines(outcome.out);
    ASSERT_FALSE(scored.empty());
    for (std::size_t row = 0; row < scored.size(); ++row) {
      // JSON numbers compare by value, so 1 and 1.0 are equal here.
      EXPECT_EQ(nlohmann::json::parse(scored[row])["confidence"], 1) << "row " << row + 1;
    }
  }
}

// Runs the same models and inputs as the tests above but with no option, so the refusal is down to
// the options alone.
TEST_F(PeerCasesTest, KnimeSingleConditionCompoundsAreRejectedWith260176) {
  const fs::path dir = kPeerCases / "knime";
  for (const char* model : {"RuleSetIris.pmml", "RuleSetAudit.pmml"}) {
    SCOPED_TRACE(model);
    const std::string input = std::string(model) == "RuleSetIris.pmml" ? "Iris.csv" : "Audit.csv";
    ProcessOutcome outcome = Score(dir / model, dir / input);
    EXPECT_EQ(outcome.status, 1);
    // rfind at position 0 can match only at the start, so this tests for a prefix: the error must
    // be the first thing printed.
    EXPECT_EQ(outcome.err.rfind("error 260176: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

}  // namespace
