// Generated rule-set models for the benchmarks: a description of the rules
// (kept in memory so a hand-written evaluator can score the same conditions),
// the PMML document that states them, and matching input cases.
//
// Shape: `rules` rules over `fields` predictor fields, all numeric or all
// string; each rule is an and compound of `minMembers` to `maxMembers`
// members on distinct fields (a single member is written as a plain
// predicate). Member thresholds are chosen so that a random case fires
// about `fireFraction` of the rules. Numeric fields take values k / 1000
// (k in 0..999) and thresholds lie half-way between those values, so no
// case ever sits on a threshold; string fields take one of `stringValues`
// declared texts "v0", "v1", ... uniformly. Everything is drawn from a
// 64-bit generator seeded with `seed`: the same shape gives the same
// document byte for byte.
#ifndef BENCH_PMML_GENERATOR_H_
#define BENCH_PMML_GENERATOR_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace rsbench {

enum class Method { kFirstHit = 0, kWeightedSum = 1, kWeightedMax = 2 };
enum class PredictorKind { kNumeric = 0, kString = 1 };

// "firstHit", "weightedSum", "weightedMax".
const char* MethodName(Method method);
// "numeric", "string".
const char* KindName(PredictorKind kind);
// Parses the names above; false for anything else.
bool ParseMethod(const std::string& text, Method& method);
bool ParseKind(const std::string& text, PredictorKind& kind);

struct ModelShape {
  int rules = 100;
  Method method = Method::kFirstHit;
  PredictorKind predictors = PredictorKind::kNumeric;
  int fields = 10;         // at least maxMembers
  int minMembers = 2;      // 1..fields
  int maxMembers = 8;      // minMembers..fields
  double fireFraction = 0.05;  // expected share of rules a case fires
  int categories = 4;      // target categories "c0", "c1", ...
  int stringValues = 8;    // declared texts per string field, at least 2
  std::uint64_t seed = 1;
  // Each numeric threshold moved by its own small amount (still strictly
  // between the same two case values), so that thresholds are all distinct.
  bool distinctThresholds = false;
  // Every predictor field written with value treatments of the mining
  // schema that are checked on every value and change none of the
  // generated cases' values: a numeric field with the Interval [0, 1],
  // invalidValueTreatment asMissing, a missingValueReplacement and
  // outliers asExtremeValues at 0 and 1; a string field with
  // invalidValueTreatment asMissing and a missingValueReplacement.
  bool valueTreatments = false;
  // Numeric predictors only: the first five predictor fields f0 .. f4 are
  // derived fields of the transformation dictionary that compute each
  // case's same value from a data field raw0 .. raw4, one kind each:
  // FieldRef (raw0 the value), NormContinuous (raw1 = 1000 * value),
  // Apply "/" (raw2 = 1000 * value), MapValues over an undeclared string
  // field (raw3 = "v" + 1000 * value, a row for each of the 1000 values)
  // and Apply "max" with 0 (raw4 the value). The CSV names the raw fields.
  bool derivedFields = false;
};

// Condition operators as the generated document states them.
enum class Op {
  kEqual,
  kNotEqual,
  kLessThan,
  kLessOrEqual,
  kGreaterThan,
  kGreaterOrEqual,
  kIsIn,
  kIsNotIn,
};

// One member of a rule's and compound. Values are on the scoring scale:
// the number for a numeric field, the declaration index of the text for a
// string field.
struct Member {
  int field = 0;
  Op op = Op::kEqual;
  double value = 0.0;           // comparisons
  std::vector<double> values;   // set members
  std::string valueText;        // the comparison value as written
};

struct Rule {
  std::string id;
  int category = 0;
  double weight = 0.0;
  double confidence = 0.0;
  std::string weightText;
  std::string confidenceText;
  std::vector<Member> members;  // all must hold
};

struct GeneratedModel {
  ModelShape shape;
  std::vector<std::string> fieldNames;      // "f0", "f1", ...
  std::vector<std::string> categoryNames;   // "c0", "c1", ...
  std::vector<std::string> stringTexts;     // "v0", "v1", ... (string fields)
  std::string targetName = "class";
  int defaultCategory = 0;
  double defaultConfidence = 0.0;
  std::vector<Rule> rules;
};

// Throws std::invalid_argument for a shape that cannot be generated.
GeneratedModel GenerateModel(const ModelShape& shape);

// The PMML text of the model.
void WritePmml(const GeneratedModel& model, std::ostream& out);
std::string PmmlText(const GeneratedModel& model);

// Random input cases for a generated model's fields, from their own seed.
class CaseGenerator {
 public:
  CaseGenerator(const GeneratedModel& model, std::uint64_t seed);
  // Fills `values` (one per field, on the scoring scale) and `texts` (the
  // cell texts that give those values) with the next case.
  void Next(std::vector<double>& values, std::vector<std::string>& texts);

 private:
  const GeneratedModel& m_model;
  std::uint64_t m_state;
};

// Writes a CSV with a header row of the model's field names and `rows`
// cases from CaseGenerator(model, seed).
void WriteCsv(const GeneratedModel& model, long long rows, std::uint64_t seed, std::ostream& out);

}  // namespace rsbench

#endif  // BENCH_PMML_GENERATOR_H_
