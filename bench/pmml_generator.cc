/*
 * Builds a random rule-set model in memory, writes it out as a PMML document, and draws input
 * cases on the same value grid the rule conditions were chosen for. GenerateModel checks the shape
 * and then takes its random draws from a single state seeded by the shape, while PmmlText only
 * formats the finished model and draws nothing. CaseGenerator keeps a second state of its own, and
 * WriteCsv turns its cases into rows. The sequence of draws fixes the output, so adding, dropping
 * or reordering one changes what later rules or cases get for the same seed.
 */
#include "bench/pmml_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <ostream>
#include <stdexcept>

namespace rsbench {
namespace {

// splitmix64: small, fast and good enough for drawing shapes and cases.
std::uint64_t NextRandom(std::uint64_t& state) {
  // The state moves by a fixed odd step, so it runs through all 2^64 values before repeating; the
  // lines below only scramble the copy that is returned. The caller's state is updated in place,
  // which makes each call depend on the ones before it.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Uniform in [0, n) for 0 < n < 2^31: 31 random bits scaled by n.
int NextBelow(std::uint64_t& state, int n) {
  // The product stays below 2^62, so it cannot overflow, and the final shift keeps the result
  // under n. With n = 4, the 31 bits 3 * 2^29 give 3 * 2^31 >> 31 = 3. A call with n = 1 returns 0
  // but still uses up a draw.
  return static_cast<int>(((NextRandom(state) >> 33) * static_cast<std::uint64_t>(n)) >> 31);
}

// Text longer than 63 characters would be cut by snprintf; the callers here pass formats and small
// values that stay far below that.
std::string Format(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Numeric fields take the values k / 1000 for k in 0..999.
constexpr int kNumericSteps = 1000;

const char* OperatorName(Op op) {
  switch (op) {
    case Op::kEqual: return "equal";
    case Op::kNotEqual: return "notEqual";
    case Op::kLessThan: return "lessThan";
    case Op::kLessOrEqual: return "lessOrEqual";
    case Op::kGreaterThan: return "greaterThan";
    case Op::kGreaterOrEqual: return "greaterOrEqual";
    case Op::kIsIn: return "isIn";
    case Op::kIsNotIn: return "isNotIn";
  }
  return "";
}

// A numeric member that holds for about `share` of the cases.
Member NumericMember(int field, double share, bool distinct, std::uint64_t& rng) {
  // The four comparisons are picked with equal chance. The draw for the operator comes before the
  // optional one for the threshold shift.
  static const Op kOps[] = {Op::kLessThan, Op::kLessOrEqual, Op::kGreaterThan,
                            Op::kGreaterOrEqual};
  Member m;
  m.field = field;
  m.op = kOps[NextBelow(rng, 4)];
  // The share becomes a whole number of the 1000 case values. The clamp to 1..999 keeps a member
  // from being true for every case or for none. A share of 0.05 gives 50 hits: lessThan gets the
  // threshold 0.0495 and holds for 0.000 to 0.049, greaterThan gets 0.9495 and holds for 0.950 to
  // 0.999.
  int hits = static_cast<int>(std::lround(share * kNumericSteps));
  hits = std::clamp(hits, 1, kNumericSteps - 1);
  // Half-way between two case values: `hits` values lie on the true side.
  double threshold = (m.op == Op::kLessThan || m.op == Op::kLessOrEqual)
                         ? (hits - 0.5) / kNumericSteps
                         : (kNumericSteps - hits - 0.5) / kNumericSteps;
  // The draw is made only with this option on, so switching it changes the operators and fields
  // drawn after the first member as well, not just the thresholds.
  if (distinct) {
    // By less than 0.4 of a step: still between the same two case values.
    threshold += (static_cast<double>(NextBelow(rng, 799999)) - 399999.0) * 1e-9;
    m.valueText = Format("%.9f", threshold);
  } else {
    // Four decimals are needed to state a half step exactly; with three, 0.0495 would be rounded
    // onto the case grid.
    m.valueText = Format("%.4f", threshold);
  }
  // Read back from the text, so that the in-memory condition has the very number a reader of the
  // document parses.
  m.value = std::strtod(m.valueText.c_str(), nullptr);
  return m;
}

// A string member that holds for about `share` of the cases.
Member StringMember(int field, double share, int texts, std::uint64_t& rng) {
  Member m;
  m.field = field;
  // Needs texts >= 2, which GenerateModel checks; with fewer, the clamp's lower bound would exceed
  // its upper one.
  int hits = static_cast<int>(std::lround(share * texts));
  hits = std::clamp(hits, 1, texts - 1);
  std::vector<int> order(texts);
  std::iota(order.begin(), order.end(), 0);
  // A full shuffle, so the front of `order` is a random choice of distinct texts. It costs texts -
  // 1 draws whatever the number of hits.
  for (int i = texts - 1; i > 0; --i) std::swap(order[i], order[NextBelow(rng, i + 1)]);
  // The operator follows from the hit count, and a set lists whichever side is shorter. With 8
  // texts, a share of 0.4 gives 3 hits, an isIn of 3 texts; 0.7 gives 6 hits, an isNotIn of the 2
  // others. With 2 texts the hit count is 1, so the member is an equal.
  if (hits == 1) {
    m.op = Op::kEqual;
    m.value = order[0];
  } else if (hits == texts - 1) {
    m.op = Op::kNotEqual;
    m.value = order[0];
  } else if (hits * 2 <= texts) {
    m.op = Op::kIsIn;
    m.values.assign(order.begin(), order.begin() + hits);
  } else {
    m.op = Op::kIsNotIn;
    m.values.assign(order.begin(), order.begin() + (texts - hits));
  }
  return m;
}

void AppendMember(const GeneratedModel& model, const Member& m, const char* indent,
                  std::string& out) {
  const std::string& field = model.fieldNames[m.field];
  out += indent;
  if (m.op == Op::kIsIn || m.op == Op::kIsNotIn) {
    out += "<SimpleSetPredicate field=\"" + field + "\" booleanOperator=\"" +
           OperatorName(m.op) + "\"><Array n=\"" + std::to_string(m.values.size()) +
           "\" type=\"string\">";
    for (size_t i = 0; i < m.values.size(); ++i) {
      // The array's entries are separated by blanks and need no quotes, since the generated texts
      // hold no blank.
      if (i > 0) out += ' ';
      out += model.stringTexts[static_cast<size_t>(m.values[i])];
    }
    out += "</Array></SimpleSetPredicate>\n";
    return;
  }
  // For a string field `value` is an index into the declared texts, so the document gets the text
  // it points to. Nothing is escaped here: the names and texts GenerateModel makes are a letter
  // and digits.
  const std::string& value = model.shape.predictors == PredictorKind::kString
                                 ? model.stringTexts[static_cast<size_t>(m.value)]
                                 : m.valueText;
  out += "<SimplePredicate field=\"" + field + "\" operator=\"" + OperatorName(m.op) +
         "\" value=\"" + value + "\"/>\n";
}

void AppendRule(const GeneratedModel& model, const Rule& rule, std::string& out) {
  out += "      <SimpleRule id=\"" + rule.id + "\" score=\"" +
         model.categoryNames[rule.category] + "\" weight=\"" + rule.weightText +
         "\" confidence=\"" + rule.confidenceText + "\">\n";
  if (rule.members.size() == 1) {
    AppendMember(model, rule.members[0], "        ", out);
  } else {
    out += "        <CompoundPredicate booleanOperator=\"and\">\n";
    for (const Member& m : rule.members) AppendMember(model, m, "          ", out);
    out += "        </CompoundPredicate>\n";
  }
  out += "      </SimpleRule>\n";
}

}  // namespace

const char* MethodName(Method method) {
  switch (method) {
    case Method::kFirstHit: return "firstHit";
    case Method::kWeightedSum: return "weightedSum";
    case Method::kWeightedMax: return "weightedMax";
  }
  return "";
}

const char* KindName(PredictorKind kind) {
  return kind == PredictorKind::kString ? "string" : "numeric";
}

bool ParseMethod(const std::string& text, Method& method) {
  // Compares with MethodName's own spelling, so that parsing and writing cannot drift apart. On
  // failure `method` keeps its old value.
  for (Method m : {Method::kFirstHit, Method::kWeightedSum, Method::kWeightedMax}) {
    if (text == MethodName(m)) {
      method = m;
      return true;
    }
  }
  return false;
}

bool ParseKind(const std::string& text, PredictorKind& kind) {
  for (PredictorKind k : {PredictorKind::kNumeric, PredictorKind::kString}) {
    if (text == KindName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

GeneratedModel GenerateModel(const ModelShape& shape) {
  if (shape.rules < 0) throw std::invalid_argument("rules must not be negative");
  if (shape.fields < 1) throw std::invalid_argument("fields must be at least 1");
  // AppendDerivedFields names fields 0 to 4 without a check of its own, so this bound must follow
  // kDerivedCount.
  if (shape.derivedFields &&
      (shape.predictors != PredictorKind::kNumeric || shape.fields < 5)) {
    throw std::invalid_argument("derived fields need numeric predictors and at least 5 fields");
  }
  if (shape.minMembers < 1 || shape.maxMembers < shape.minMembers ||
      shape.maxMembers > shape.fields) {
    throw std::invalid_argument("members must satisfy 1 <= min <= max <= fields");
  }
  // Written as a negated test so that a NaN, which fails both comparisons, is rejected too.
  if (!(shape.fireFraction > 0.0 && shape.fireFraction < 1.0)) {
    throw std::invalid_argument("fire fraction must lie strictly between 0 and 1");
  }
  if (shape.categories < 1) throw std::invalid_argument("categories must be at least 1");
  if (shape.stringValues < 2) throw std::invalid_argument("string values must be at least 2");

  GeneratedModel model;
  model.shape = shape;
  for (int i = 0; i < shape.fields; ++i) model.fieldNames.push_back("f" + std::to_string(i));
  for (int i = 0; i < shape.categories; ++i) {
    model.categoryNames.push_back("c" + std::to_string(i));
  }
  if (shape.predictors == PredictorKind::kString) {
    for (int i = 0; i < shape.stringValues; ++i) {
      model.stringTexts.push_back("v" + std::to_string(i));
    }
  }

  // One stream serves the rules in turn, so with the other options equal, a shape with fewer rules
  // yields the first rules of a longer one.
  std::uint64_t rng = shape.seed;
  // Kept from rule to rule without a reset. The picks stay uniform, as each shuffle draws afresh
  // from whatever order it finds.
  std::vector<int> fieldOrder(shape.fields);
  std::iota(fieldOrder.begin(), fieldOrder.end(), 0);
  model.rules.reserve(static_cast<size_t>(shape.rules));
  for (int r = 0; r < shape.rules; ++r) {
    Rule rule;
    rule.id = "r" + std::to_string(r);
    rule.category = NextBelow(rng, shape.categories);
    // Weights and confidences on a grid of 0.001 so their texts are exact.
    rule.weightText = Format("%.3f", (50 + NextBelow(rng, 951)) / 1000.0);
    rule.confidenceText = Format("%.3f", (50 + NextBelow(rng, 951)) / 1000.0);
    rule.weight = std::strtod(rule.weightText.c_str(), nullptr);
    rule.confidence = std::strtod(rule.confidenceText.c_str(), nullptr);

    int members = shape.minMembers + NextBelow(rng, shape.maxMembers - shape.minMembers + 1);
    // Distinct fields: a partial shuffle picks the first `members`.
    for (int i = 0; i < members; ++i) {
      // The swap partner comes from the fields not yet picked. Since members <= fields, at least
      // one is left and the bound passed to NextBelow is positive.
      std::swap(fieldOrder[i], fieldOrder[i + NextBelow(rng, shape.fields - i)]);
    }
    // The members are on distinct fields, which are drawn independently, so their shares multiply
    // to the fire fraction. For 0.05 and two members the share is 0.2236, or 224 of 1000 values,
    // and 0.224 * 0.224 = 0.0502. String fields round more coarsely: with 8 texts it becomes 2
    // hits, and 0.25 * 0.25 = 0.0625.
    double share = std::pow(shape.fireFraction, 1.0 / members);
    for (int i = 0; i < members; ++i) {
      rule.members.push_back(shape.predictors == PredictorKind::kString
                                 ? StringMember(fieldOrder[i], share, shape.stringValues, rng)
                                 : NumericMember(fieldOrder[i], share, shape.distinctThresholds, rng));
    }
    model.rules.push_back(std::move(rule));
  }
  return model;
}

namespace {

constexpr std::size_t kDerivedCount = 5;

bool IsDerived(const GeneratedModel& model, std::size_t field) {
  return model.shape.derivedFields && field < kDerivedCount;
}

// The data field that carries field `field`'s value: the field itself, or
// the raw field a derived field reads.
std::string InputFieldName(const GeneratedModel& model, std::size_t field) {
  // The data dictionary, the mining schema and the CSV header take their names from here and so
  // agree, while the rule predicates go on using fieldNames.
  return IsDerived(model, field) ? "raw" + std::to_string(field) : model.fieldNames[field];
}

void AppendDerivedFields(const GeneratedModel& model, std::string& out) {
  // The derived field takes the predictor's own name, so AppendRule needs no special case for it.
  const auto field = [&](std::size_t f, const std::string& expression) {
    out += "    <DerivedField name=\"" + model.fieldNames[f] +
           "\" optype=\"continuous\" dataType=\"double\">\n      " + expression +
           "\n    </DerivedField>\n";
  };
  out += "  <TransformationDictionary>\n";
  // These expressions undo the rewriting in WriteCsv and must change together with it. For the
  // value 0.250 the row holds raw1 = 250, raw2 = 250 and raw3 = v250, and each expression leads
  // back to 0.25.
  field(0, "<FieldRef field=\"raw0\"/>");
  field(1, "<NormContinuous field=\"raw1\"><LinearNorm orig=\"0\" norm=\"0\"/>"
           "<LinearNorm orig=\"1000\" norm=\"1\"/></NormContinuous>");
  field(2, "<Apply function=\"/\"><FieldRef field=\"raw2\"/>"
           "<Constant dataType=\"double\">1000</Constant></Apply>");
  std::string rows;
  for (int k = 0; k < kNumericSteps; ++k) {
    char value[16];
    std::snprintf(value, sizeof value, "%d.%03d", k / kNumericSteps, k % kNumericSteps);
    rows += "<row><k>v" + std::to_string(k) + "</k><v>" + value + "</v></row>";
  }
  field(3, "<MapValues outputColumn=\"v\" dataType=\"double\"><FieldColumnPair "
           "field=\"raw3\" column=\"k\"/><InlineTable>" + rows + "</InlineTable></MapValues>");
  // Case values are not negative, so the maximum with 0 returns the input unchanged.
  field(4, "<Apply function=\"max\"><FieldRef field=\"raw4\"/>"
           "<Constant dataType=\"double\">0</Constant></Apply>");
  out += "  </TransformationDictionary>\n";
}

}  // namespace

std::string PmmlText(const GeneratedModel& model) {
  const ModelShape& shape = model.shape;
  std::string out;
  // A size estimate to spare reallocations, not a limit. The cast comes first so that the product
  // is computed in size_t rather than int.
  out.reserve(static_cast<size_t>(shape.rules) * 90 * (shape.maxMembers + 3) + 4096);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<PMML version=\"4.2\" xmlns=\"http://www.dmg.org/PMML-4_2\">\n"
      "  <Header description=\"generated benchmark model\"/>\n";
  // One more than the predictors, for the target field. A raw field stands in for its derived one,
  // so the count is the same with derived fields.
  out += "  <DataDictionary numberOfFields=\"" + std::to_string(shape.fields + 1) + "\">\n";
  for (std::size_t f = 0; f < model.fieldNames.size(); ++f) {
    const std::string& name = InputFieldName(model, f);
    if (IsDerived(model, f)) {
      out += "    <DataField name=\"" + name + "\" optype=\"" +
             (f == 3 ? "categorical\" dataType=\"string\"" : "continuous\" dataType=\"double\"") +
             "/>\n";
    } else if (shape.predictors == PredictorKind::kString) {
      out += "    <DataField name=\"" + name + "\" optype=\"categorical\" dataType=\"string\">\n";
      for (const std::string& text : model.stringTexts) {
        out += "      <Value value=\"" + text + "\"/>\n";
      }
      out += "    </DataField>\n";
    } else if (shape.valueTreatments) {
      out += "    <DataField name=\"" + name +
             "\" optype=\"continuous\" dataType=\"double\">\n"
             "      <Interval closure=\"closedClosed\" leftMargin=\"0\" rightMargin=\"1\"/>\n"
             "    </DataField>\n";
    } else {
      out += "    <DataField name=\"" + name + "\" optype=\"continuous\" dataType=\"double\"/>\n";
    }
  }
  out += "    <DataField name=\"" + model.targetName +
         "\" optype=\"categorical\" dataType=\"string\">\n";
  for (const std::string& name : model.categoryNames) {
    out += "      <Value value=\"" + name + "\"/>\n";
  }
  out += "    </DataField>\n  </DataDictionary>\n";
  if (shape.derivedFields) AppendDerivedFields(model, out);
  out +=
      "  <RuleSetModel modelName=\"generated\" functionName=\"classification\" "
      "algorithmName=\"RuleSet\">\n    <MiningSchema>\n";
  std::string treatments;
  if (shape.valueTreatments) {
    treatments = shape.predictors == PredictorKind::kString
                     ? " invalidValueTreatment=\"asMissing\" missingValueReplacement=\"" +
                           model.stringTexts.front() + "\""
                     : " invalidValueTreatment=\"asMissing\" missingValueReplacement=\"0.5\""
                       " outliers=\"asExtremeValues\" lowValue=\"0\" highValue=\"1\"";
  }
  for (std::size_t f = 0; f < model.fieldNames.size(); ++f) {
    out += "      <MiningField name=\"" + InputFieldName(model, f) + "\"" + treatments + "/>\n";
  }
  out += "      <MiningField name=\"" + model.targetName + "\" usageType=\"predicted\"/>\n";
  out += "    </MiningSchema>\n";
  out += "    <RuleSet defaultScore=\"" + model.categoryNames[model.defaultCategory] +
         "\" defaultConfidence=\"" + Format("%.3f", model.defaultConfidence) + "\">\n";
  out += std::string("      <RuleSelectionMethod criterion=\"") + MethodName(shape.method) +
         "\"/>\n";
  for (const Rule& rule : model.rules) AppendRule(model, rule, out);
  out += "    </RuleSet>\n  </RuleSetModel>\n</PMML>\n";
  return out;
}

void WritePmml(const GeneratedModel& model, std::ostream& out) { out << PmmlText(model); }

// The exclusive or gives a start state that differs from the seed, so cases and rules drawn from
// equal seeds do not begin on the same sequence. The model is held by reference and must outlive
// the generator.
CaseGenerator::CaseGenerator(const GeneratedModel& model, std::uint64_t seed)
    : m_model(model), m_state(seed ^ 0x5DEECE66Dull) {}

// Each call uses one draw per field, so a case depends on its place in the sequence. The caller's
// vectors are resized and overwritten, which lets them be reused from row to row.
void CaseGenerator::Next(std::vector<double>& values, std::vector<std::string>& texts) {
  const int fields = m_model.shape.fields;
  values.resize(static_cast<size_t>(fields));
  texts.resize(static_cast<size_t>(fields));
  const bool strings = m_model.shape.predictors == PredictorKind::kString;
  for (int i = 0; i < fields; ++i) {
    if (strings) {
      int code = NextBelow(m_state, m_model.shape.stringValues);
      values[i] = code;
      texts[i] = m_model.stringTexts[code];
    } else {
      int k = NextBelow(m_state, kNumericSteps);
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%d.%03d", k / kNumericSteps, k % kNumericSteps);
      texts[i] = buffer;
      // Parsed from the cell text, so an evaluator fed with `values` sees the same double as one
      // that reads the CSV.
      values[i] = std::strtod(buffer, nullptr);
    }
  }
}

void WriteCsv(const GeneratedModel& model, long long rows, std::uint64_t seed, std::ostream& out) {
  std::string line;
  for (size_t i = 0; i < model.fieldNames.size(); ++i) {
    if (i > 0) line += ',';
    line += InputFieldName(model, i);
  }
  line += '\n';
  out << line;
  CaseGenerator cases(model, seed);
  std::vector<double> values;
  std::vector<std::string> texts;
  std::string block;
  block.reserve(1 << 20);
  for (long long r = 0; r < rows; ++r) {
    cases.Next(values, texts);
    // Stops at the first field that is not derived, which is enough because the derived fields
    // come first.
    for (size_t i = 0; i < texts.size() && IsDerived(model, i); ++i) {
      // The raw field's text of the same value k / 1000.
      const long k = std::lround(values[i] * kNumericSteps);
      if (i == 1 || i == 2) texts[i] = std::to_string(k);
      if (i == 3) texts[i] = "v" + std::to_string(k);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) block += ',';
      block += texts[i];
    }
    block += '\n';
    // Written out 256 bytes short of the reserved size, so that a row of up to 256 bytes still
    // fits without a reallocation; a longer one merely makes the string grow.
    if (block.size() > (1u << 20) - 256) {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      block.clear();
    }
  }
  // Writes the rows left since the last full block. Stream errors are not reported here and stay
  // in the state of `out` for the caller to check.
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

}  // namespace rsbench
