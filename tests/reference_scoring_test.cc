// Generated models scored by the model and by a deliberately naive
// evaluator that lives only here and works on the generator's own
// description of the predicates. The model scores every case through
// GetScore with its row tables, with every table kept sparse (a full row
// every few locations and the bits that change between), with a table
// budget so small that many predictors stay per rule, and with every rule
// per rule, and through the
// batch entry from columns and from case records. All must agree with the
// reference on the prediction, the confidence (bit for bit: both add in
// the documented order) and the list of fired rules.
//
// The description is also what the model is built from: each predicate is
// turned into host predicate objects and compiled with AddPredicateToRule,
// so the compiled records are never read by the reference.
//
// A disagreement prints the seed, the model and the case, compactly enough
// to be rebuilt as a fixed regression row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/rule_set_batch.h"
#include "model/rule_set_engine.h"
#include "tests/support/model_fixture.h"

namespace {

using namespace testing_support;

// The system-missing number. The reference gives it to a numeric field with no usable value, and
// compares with it like any other number except where Simple rules it out.
const double kSysmis = NumericValue::GetSysmisValue();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- description

// One predictor field. A string field's codes: declared values 0, 1, ...;
// then the extra texts (met in predicates only) in order; declared missing
// texts -1; anything else is unknown.
struct Field {
  std::string name;
  bool isString = false;
  // Never empty for a numeric field, since predicates and cases draw from it with Pick.
  std::vector<double> grid;            // numeric: values predicates draw from
  std::vector<double> missingNumbers;  // numeric: declared missing values
  std::vector<std::string> declared;   // string: declared valid values
  // Never empty together with declared, as MakeField adds at least one extra text when it declares
  // none.
  std::vector<std::string> extra;      // string: texts added to the encoder
  std::vector<std::string> missingTexts;
};

// One struct serves all kinds: kSimple uses field, op and value, kSet uses field, op and values,
// kCompound uses op and members, and the constants use none of them. The meaning of op therefore
// depends on kind.
struct Node {
  enum Kind { kSimple, kSet, kTrue, kFalse, kCompound } kind = kTrue;
  int field = 0;
  int op = 0;  // simple operator, set operator or compound operator
  double value = 0.0;
  std::vector<double> values;
  std::vector<Node> members;
};

struct Rule {
  std::string id;
  // May name no category; the reference then takes position 0.
  std::string score;
  double weight = 0.0;
  double confidence = 0.0;
  Node predicate;
};

// An unset default differs from a default of zero: Built then leaves the setter out, and the
// reference falls back to position 0 and to 0.0.
struct Model {
  std::vector<RuleSetModel::RuleSetMethod> methods;  // the first one is used
  std::optional<std::string> defaultScore;
  std::optional<double> defaultConfidence;
  std::vector<Rule> rules;
};

struct Doc {
  bool stringTarget = true;
  std::vector<std::string> categories;
  // With this set the models do not vote: the last model's choice is the prediction and the
  // confidence stays -1.
  bool decisionList = false;
  std::vector<Field> fields;
  std::vector<Model> models;
  // Cost table by category position; the key (i, j) with i == j is written
  // too and must be ignored. Absent pairs cost 1.0.
  bool hasCosts = false;
  std::map<std::pair<int, int>, double> costs;
  // Adds a row under the name nothing, which is no category, so it must have no effect on the
  // scores.
  bool costsWithStrayKey = false;
};

struct CaseCell {
  enum Kind { kNone, kNumber, kText } kind = kNone;
  double number = 0.0;
  std::string text;
};
using Case = std::vector<CaseCell>;  // one cell per field

// What one case gives.
struct Outcome {
  std::optional<std::string> prediction;
  double confidence = -1.0;
  // In the order of the models and of their rules, with repeated identifiers kept.
  std::vector<std::string> ruleIds;
};

// ---------------------------------------------------------------- printing

std::string Num(double v) {
  // 17 significant digits are enough to read a double back unchanged, so a printed threshold or
  // weight can go into a regression row as it is.
  if (v == kSysmis) return "SYSMIS";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

// Indexed by the operator's number, so the order must be that of SimplePredicate's operators; the
// method names below follow RuleSetMethod in the same way.
const char* const kSimpleNames[] = {"==", "!=", "<", "<=", ">", ">=", "isMissing", "isNotMissing"};
const char* const kMethodNames[] = {"firstHit", "weightedSum", "weightedMax"};

std::string CompoundName(int op) {
  switch (op) {
    case 0: return "or";
    case 1: return "and";
    case 2: return "xor";
    case 3: return "surrogate";
    // The generator also makes operator code 7, printed as op7.
    default: return "op" + std::to_string(op);
  }
}

void PrintNode(const Doc& doc, const Node& node, std::ostream& out) {
  switch (node.kind) {
    case Node::kTrue: out << "True"; return;
    case Node::kFalse: out << "False"; return;
    case Node::kSimple:
      out << doc.fields[static_cast<size_t>(node.field)].name << ' ' << kSimpleNames[node.op];
      // The operators numbered below kIsMissing take a value; the last two do not.
      if (node.op < SimplePredicate::kIsMissing) out << ' ' << Num(node.value);
      return;
    case Node::kSet: {
      out << doc.fields[static_cast<size_t>(node.field)].name
          << (node.op == SetPredicate::kIsIn ? " isIn[" : " isNotIn[");
      for (size_t i = 0; i < node.values.size(); ++i) out << (i ? "," : "") << Num(node.values[i]);
      out << ']';
      return;
    }
    case Node::kCompound: {
      out << CompoundName(node.op) << '(';
      for (size_t i = 0; i < node.members.size(); ++i) {
        if (i) out << ", ";
        PrintNode(doc, node.members[i], out);
      }
      out << ')';
      return;
    }
  }
}

// Gives what is needed to rebuild the model by hand: numbers in full precision, the cost pairs,
// and the field declarations in the order that fixes the codes of the texts.
std::string Describe(const Doc& doc) {
  std::ostringstream out;
  out << "target " << (doc.stringTarget ? "string" : "numeric") << " [";
  for (size_t i = 0; i < doc.categories.size(); ++i) out << (i ? "," : "") << doc.categories[i];
  out << "]" << (doc.decisionList ? " type 24" : "") << '\n';
  if (doc.hasCosts) {
    out << "costs";
    for (const auto& [key, cost] : doc.costs) {
      out << " (" << key.first << ',' << key.second << ")=" << Num(cost);
    }
    out << (doc.costsWithStrayKey ? " +stray key" : "") << '\n';
  }
  for (const Field& field : doc.fields) {
    out << "field " << field.name << (field.isString ? " string" : " numeric");
    auto texts = [&](const char* label, const std::vector<std::string>& list) {
      if (list.empty()) return;
      out << ' ' << label << '[';
      for (size_t i = 0; i < list.size(); ++i) out << (i ? "," : "") << '"' << list[i] << '"';
      out << ']';
    };
    texts("declared", field.declared);
    texts("extra", field.extra);
    texts("missing", field.missingTexts);
    if (!field.missingNumbers.empty()) {
      out << " missing[";
      for (size_t i = 0; i < field.missingNumbers.size(); ++i) {
        out << (i ? "," : "") << Num(field.missingNumbers[i]);
      }
      out << ']';
    }
    out << '\n';
  }
  for (size_t m = 0; m < doc.models.size(); ++m) {
    const Model& model = doc.models[m];
    out << "model " << m << " methods";
    for (auto method : model.methods) out << ' ' << kMethodNames[method];
    out << " default " << (model.defaultScore ? *model.defaultScore : "<unset>") << '/'
        << (model.defaultConfidence ? Num(*model.defaultConfidence) : "<unset>") << '\n';
    for (const Rule& rule : model.rules) {
      out << "  " << rule.id << " score " << rule.score << " w " << Num(rule.weight) << " c "
          << Num(rule.confidence) << " : ";
      PrintNode(doc, rule.predicate, out);
      out << '\n';
    }
  }
  return out.str();
}

std::string Describe(const Doc& doc, const Case& c) {
  std::ostringstream out;
  out << "case";
  for (size_t f = 0; f < doc.fields.size(); ++f) {
    out << ' ' << doc.fields[f].name << '=';
    switch (c[f].kind) {
      case CaseCell::kNone: out << "<none>"; break;
      case CaseCell::kNumber: out << Num(c[f].number); break;
      case CaseCell::kText: out << '"' << c[f].text << '"'; break;
    }
  }
  return out.str();
}

std::string Describe(const Outcome& outcome) {
  std::ostringstream out;
  out << (outcome.prediction ? *outcome.prediction : "<none>") << " conf "
      << Num(outcome.confidence) << " fired [";
  for (size_t i = 0; i < outcome.ruleIds.size(); ++i) out << (i ? "," : "") << outcome.ruleIds[i];
  out << ']';
  return out.str();
}

// ---------------------------------------------------------------- reference

// Code of `text` for a string field, following the field's declarations.
double TextCode(const Field& field, const std::string& text) {
  // With declared red and green and extra teal, the codes are red 0, green 1 and teal 2; a
  // declared missing text gives -1 and anything else the unknown code. Built checks the extra
  // codes against this function, so a change here has to agree with the encoder.
  for (size_t i = 0; i < field.declared.size(); ++i) {
    if (field.declared[i] == text) return static_cast<double>(i);
  }
  for (size_t i = 0; i < field.extra.size(); ++i) {
    if (field.extra[i] == text) return static_cast<double>(field.declared.size() + i);
  }
  for (const std::string& missing : field.missingTexts) {
    if (missing == text) return -1.0;
  }
  return static_cast<double>(ValueEncoder::kUnknownCode);
}

// The case's value of one field on the comparison scale.
double FieldValue(const Field& field, const CaseCell& cell) {
  if (field.isString) {
    if (cell.kind == CaseCell::kNone) return -1.0;
    return TextCode(field, cell.text);  // only texts are given to string fields
  }
  if (cell.kind != CaseCell::kNumber) return kSysmis;  // no value, or a text: no number
  if (cell.number == kSysmis) return kSysmis;
  // A declared missing number becomes system-missing before any comparison, so an equality with
  // that very number does not hold for the case.
  for (double missing : field.missingNumbers) {
    if (missing == cell.number) return kSysmis;
  }
  return cell.number;
}

// Evaluates one case directly from the description. The field values are put on the comparison
// scale once, in the constructor, and Holds and Score then read them; the Doc is kept by reference
// and must outlive the object.
class Reference {
 public:
  Reference(const Doc& doc, const Case& c) : m_doc(doc) {
    for (size_t f = 0; f < doc.fields.size(); ++f) m_x.push_back(FieldValue(doc.fields[f], c[f]));
  }

  bool Holds(const Node& node) const {
    switch (node.kind) {
      case Node::kTrue: return true;
      case Node::kFalse: return false;
      case Node::kSimple: return Simple(node);
      case Node::kSet: return Set(node);
      case Node::kCompound: return Compound(node);
    }
    return false;
  }

  // The models are scored in turn and their fired rules are appended to one list. position and
  // value end as the last model's, which stands when there is one model or a decision list; a vote
  // replaces them with the best sum and then applies the costs to the sums.
  Outcome Score() const {
    Outcome outcome;
    const int categories = static_cast<int>(m_doc.categories.size());
    const int models = static_cast<int>(m_doc.models.size());
    std::vector<double> totals(static_cast<size_t>(categories), 0.0);
    double total = 0.0;
    int position = -1;
    double value = 0.0;
    for (const Model& model : m_doc.models) {
      int p = 0;
      double v = 0.0;
      ScoreModel(model, p, v, outcome.ruleIds);
      total += v;
      if (p >= 0 && p < categories) totals[static_cast<size_t>(p)] += v;
      position = p;
      value = v;
    }
    if (models >= 2 && !m_doc.decisionList && categories > 0) {
      value = totals[0];
      position = 0;
      for (int i = 1; i < categories; ++i) {
        // The strict comparison lets the first category win a tie.
        if (totals[static_cast<size_t>(i)] > value) {
          value = totals[static_cast<size_t>(i)];
          position = i;
        }
      }
      CostStep(totals, position, value);
    }
    if (position >= 0 && position < categories) outcome.prediction = CategoryText(position);
    if (!m_doc.decisionList) {
      // With sums 0.6 and 0.9 the total is 1.5 and the winner gets 0.9 / 1.5 = 0.6. A total of
      // zero or below is not divided by, and the sum itself is the confidence.
      outcome.confidence = (models >= 2 && total > 0.0) ? value / total : value;
    }
    return outcome;
  }

  // Text the model gives back for the category at `position`.
  std::string CategoryText(int position) const {
    const std::string& text = m_doc.categories[static_cast<size_t>(position)];
    // A numeric category is spelled as NumericValue prints it, which need not be the text in the
    // description.
    return m_doc.stringTarget ? text : NumericValue(text).GetString();
  }

 private:
  bool IsString(const Node& node) const {
    return m_doc.fields[static_cast<size_t>(node.field)].isString;
  }

  bool Simple(const Node& node) const {
    const double x = m_x[static_cast<size_t>(node.field)];
    const double v = node.value;
    // The missing mark depends on the type: code -1 for a string field, the system-missing number
    // for a numeric one.
    const bool missing = IsString(node) ? x == -1.0 : x == kSysmis;
    switch (node.op) {
      case SimplePredicate::kEqual: return x == v;
      case SimplePredicate::kNotEqual: return !(x == v);
      // System-missing is kept out of the two less-than forms by name. The other comparisons have
      // no such exception: a missing number is not equal to an ordinary threshold, so kNotEqual
      // holds for it, and >= holds for it when the threshold is system-missing too. A missing text
      // has code -1 and so counts as less than code 0.
      case SimplePredicate::kLessThan: return x < v && x != kSysmis;
      case SimplePredicate::kLessOrEqual: return x <= v && x != kSysmis;
      case SimplePredicate::kGreaterThan: return x > v;
      case SimplePredicate::kGreaterOrEqual: return x >= v;
      case SimplePredicate::kIsMissing: return missing;
      case SimplePredicate::kIsNotMissing: return !missing;
    }
    ADD_FAILURE() << "generator made simple operator " << node.op;
    return false;
  }

  bool Set(const Node& node) const {
    const double x = m_x[static_cast<size_t>(node.field)];
    bool listed = false;
    // NaN equals nothing, so it is never listed, whether it is the case's value or an entry of the
    // list. An empty list makes isIn false and isNotIn true for every case.
    for (double v : node.values) listed = listed || x == v;
    return node.op == SetPredicate::kIsIn ? listed : !listed;
  }

  // A true member settles an or, a false member settles an and; a true
  // member of an and and a false member of an or change nothing. Under xor
  // and any other operator a constant member counts with its value.
  // Nested compounds are taken before the other members, which only the
  // "last member decides" operators can notice.
  bool Compound(const Node& node) const {
    const int op = node.op;
    for (const Node& member : node.members) {
      if (op == ScorePredicate::kOr && member.kind == Node::kTrue) return true;
      if (op == ScorePredicate::kAnd && member.kind == Node::kFalse) return false;
    }
    std::vector<const Node*> order;
    // Splits the members into compounds and others, each group in its written order. Take
    // surrogate(x < 1, or(...)): the order becomes the or, then x < 1, so x < 1 decides although
    // it is written first.
    for (const Node& member : node.members) {
      if (member.kind == Node::kCompound) order.push_back(&member);
    }
    for (const Node& member : node.members) {
      if (member.kind != Node::kCompound) order.push_back(&member);
    }
    if (order.empty()) return false;
    switch (op) {
      case ScorePredicate::kOr: {
        for (const Node* member : order) {
          if (Holds(*member)) return true;
        }
        return false;
      }
      case ScorePredicate::kAnd: {
        for (const Node* member : order) {
          if (!Holds(*member)) return false;
        }
        return true;
      }
      case ScorePredicate::kXor: {
        bool parity = false;
        // Comparing the running flag with a member flips it when the member holds, so the result
        // is true for an odd number of true members.
        for (const Node* member : order) parity = parity != Holds(*member);
        return parity;
      }
      default:
        // Reached for surrogate and for operator codes outside the enumeration.
        return Holds(*order.back());
    }
  }

  // A score that names no category counts for position 0, so such a rule still fires and speaks
  // for the first category.
  int RulePosition(const std::string& score) const {
    const std::optional<int> found = Position(score);
    return found ? *found : 0;
  }

  std::optional<int> Position(const std::string& score) const {
    for (size_t i = 0; i < m_doc.categories.size(); ++i) {
      // Numeric targets compare by value, which lets a score written 3.0 find the category 3.
      if (m_doc.stringTarget ? m_doc.categories[i] == score
                             : NumericValue(m_doc.categories[i]).GetDouble() ==
                                   NumericValue(score).GetDouble()) {
        return static_cast<int>(i);
      }
    }
    return std::nullopt;
  }

  // Gives the category and the evidence of one model and appends the identifiers of its fired
  // rules. Under firstHit it returns at the first rule that holds, so one identifier is added; the
  // other methods go through all the rules.
  void ScoreModel(const Model& model, int& position, double& value,
                  std::vector<std::string>& fired) const {
    const RuleSetModel::RuleSetMethod method = model.methods.front();
    std::vector<double> weights(m_doc.categories.size(), 0.0);
    int count = 0;
    double best = 0.0;
    int bestPosition = 0;
    for (const Rule& rule : model.rules) {
      if (!Holds(rule.predicate)) continue;
      ++count;
      fired.push_back(rule.id);
      const int category = RulePosition(rule.score);
      if (method == RuleSetModel::firstHit) {
        position = category;
        value = rule.confidence;
        return;
      }
      if (method == RuleSetModel::weightedSum) {
        double& sum = weights[static_cast<size_t>(category)];
        sum += rule.weight;
        // best is the highest level any sum has reached so far and is not lowered when a negative
        // weight follows. Weights a 1.0, a -1.5, b 0.5 leave a chosen, with the sum -0.5, since
        // b's 0.5 does not pass 1.0. If no sum rises above zero, position 0 is chosen.
        if (sum > best) {
          best = sum;
          bestPosition = category;
        }
      } else if (count == 1 || rule.weight > best) {
        // The first fired rule is taken whatever its weight, as weights can be zero or negative;
        // after that a rule must be strictly heavier, so the earlier of two equal rules decides.
        best = rule.weight;
        position = category;
        value = rule.confidence;
      }
    }
    if (count == 0) {
      // An unset default score and one that names no category both give position 0.
      position = model.defaultScore ? Position(*model.defaultScore).value_or(0) : 0;
      value = model.defaultConfidence ? *model.defaultConfidence : 0.0;
      return;
    }
    if (method == RuleSetModel::weightedSum) {
      position = bestPosition;
      value = weights[static_cast<size_t>(position)];
      CostStep(weights, position, value);
      // The divisor is the number of all fired rules, not of those for this category: sums a 0.625
      // and b 0.5 after three rules give a 0.625 / 3. The costs are applied to the undivided sums,
      // and the sum is read again here because they may have moved the position.
      value = weights[static_cast<size_t>(position)] / count;
    }
  }

  double Cost(int i, int j) const {
    // The diagonal is answered before the table is searched, so a cost written for (i, i) has no
    // effect.
    if (i == j) return 0.0;
    const auto found = m_doc.costs.find({i, j});
    return found == m_doc.costs.end() ? 1.0 : found->second;
  }

  // The category of least expected cost, weighing row i of the cost table
  // with the evidence of every other category.
  void CostStep(const std::vector<double>& totals, int& position, double& value) const {
    if (!m_doc.hasCosts) return;
    const int n = static_cast<int>(totals.size());
    // Minus system-missing serves as the starting upper limit; a row has to come in below it to be
    // taken at all.
    double bound = -kSysmis;
    int best = -1;
    for (int i = 0; i < n; ++i) {
      double cost = 0.0;
      for (int j = 0; j < n; ++j) {
        // With evidence 1 for category 0 and 3 for category 1, no cost given for (0, 1) and 5 for
        // (1, 0), row 0 costs 1.0 * 3 = 3 and row 1 costs 5 * 1 = 5. Category 0 is chosen,
        // although category 1 has more evidence.
        if (j != i) cost += Cost(i, j) * totals[static_cast<size_t>(j)];
      }
      if (cost < bound) {
        bound = cost;
        best = i;
      }
    }
    // When the choice stands, value is left as it was; otherwise it becomes the evidence of the
    // new category, which may be lower than before.
    if (best == -1 || best == position) return;
    position = best;
    value = totals[static_cast<size_t>(best)];
  }

  const Doc& m_doc;
  std::vector<double> m_x;
};

// ---------------------------------------------------------------- generator

class Random {
 public:
  explicit Random(uint64_t seed) : m_engine(seed) {}
  // 0 .. n-1; plain modulo keeps the sequence the same on every library.
  int Below(int n) { return static_cast<int>(m_engine() % static_cast<uint64_t>(n)); }
  // Both ends are included.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& list) {
    // The list must not be empty: Below(0) would take a remainder by zero.
    return list[static_cast<size_t>(Below(static_cast<int>(list.size())))];
  }
  // The top 53 bits times 2^-53 give an evenly spaced value from 0 up to but not including 1.
  double Unit() { return static_cast<double>(m_engine() >> 11) * 0x1.0p-53; }

 private:
  // The C++ standard fixes the numbers this engine produces, so a seed gives the same sequence on
  // each library. The standard distributions are not fixed that way, and the draws above do
  // without them.
  std::mt19937_64 m_engine;
};

// Repeated entries and few distinct values make ties between weights and between sums common,
// which puts the handling of equal evidence to the test.
const std::vector<double> kWeights = {0.0, 0.0, 0.25, 0.5, 0.5, 1.0, 1.0, 1.5, 2.0, 3.0};
const std::vector<double> kCosts = {0.0, 0.5, 1.0, 2.0, 5.0, 10.0};

// All draws come from one sequence, so adding, removing or reordering one changes what follows it,
// and a noted seed no longer names the same model. MakeDoc has to run before MakeCase, since it
// collects in m_fresh the thresholds that cases are drawn around.
class Generator {
 public:
  explicit Generator(uint64_t seed) : m_random(seed) {}

  Doc MakeDoc() {
    Doc doc;
    doc.stringTarget = !m_random.Chance(30);
    const int categories = m_random.Between(1, 5);
    for (int i = 0; i < categories; ++i) {
      // String categories are a, b, c and so on; numeric ones are the odd numbers 1, 3, 5 and so
      // on, so 42, the score that names no category, cannot be one of them.
      doc.categories.push_back(doc.stringTarget ? std::string(1, static_cast<char>('a' + i))
                                                : std::to_string(i * 2 + 1));
    }
    const int fields = m_random.Between(1, 6);
    for (int f = 0; f < fields; ++f) doc.fields.push_back(MakeField(f));
    const int models = m_random.Between(1, 3);
    // Needs two models or more, and is settled before the costs because a decision list gets no
    // cost table here.
    doc.decisionList = models >= 2 && m_random.Chance(10);
    for (int m = 0; m < models; ++m) doc.models.push_back(MakeModel(doc, m));
    if (!doc.decisionList && m_random.Chance(30)) {
      doc.hasCosts = true;
      for (int i = 0; i < categories; ++i) {
        for (int j = 0; j < categories; ++j) {
          // About a third of the off-diagonal pairs stay out and so cost 1.0. A diagonal pair is
          // written now and then, to be ignored.
          if (m_random.Chance(i == j ? 20 : 65)) {
            doc.costs[{i, j}] = m_random.Chance(15) ? m_random.Unit() * 4 : m_random.Pick(kCosts);
          }
        }
      }
      doc.costsWithStrayKey = m_random.Chance(20);
    }
    return doc;
  }

  Case MakeCase(const Doc& doc) {
    Case c;
    for (const Field& field : doc.fields) c.push_back(MakeCell(field));
    return c;
  }

 private:
  Field MakeField(int index) {
    Field field;
    field.name = "f" + std::to_string(index);
    field.isString = m_random.Chance(40);
    if (field.isString) {
      const char* const pool[] = {"red", "green", "blue", "amber", "grey", "teal", "pink"};
      std::vector<std::string> texts(std::begin(pool), std::end(pool));
      // A shuffle written out by hand, as the way std::shuffle uses the engine is left to the
      // library.
      for (size_t i = texts.size(); i > 1; --i) {
        std::swap(texts[i - 1], texts[static_cast<size_t>(m_random.Below(static_cast<int>(i)))]);
      }
      const int declared = m_random.Chance(25) ? 0 : m_random.Between(1, 4);
      // Without declared values at least one extra text is required, so that the field has a text
      // to draw. At most 4 + 2 texts are taken from the pool of seven, so next stays inside it.
      const int extra = m_random.Between(declared == 0 ? 1 : 0, 2);
      size_t next = 0;
      for (int i = 0; i < declared; ++i) field.declared.push_back(texts[next++]);
      for (int i = 0; i < extra; ++i) field.extra.push_back(texts[next++]);
      // NA is not in the pool, so a missing text cannot also be a declared or an extra one.
      if (m_random.Chance(40)) field.missingTexts.push_back("NA");
    } else {
      const int points = m_random.Between(1, 4);
      for (int i = 0; i < points; ++i) {
        // Most points are halves from -3 to 3, so rules often share a threshold.
        field.grid.push_back(m_random.Chance(20) ? m_random.Unit() * 20 - 10
                                                 : m_random.Between(-6, 6) * 0.5);
      }
      if (m_random.Chance(35)) {
        // Half the time the missing number is also a grid value, so that thresholds and cases meet
        // it.
        field.missingNumbers.push_back(m_random.Chance(50) ? m_random.Pick(field.grid) : 99.0);
      }
    }
    return field;
  }

  Model MakeModel(const Doc& doc, int index) {
    Model model;
    model.methods.push_back(static_cast<RuleSetModel::RuleSetMethod>(m_random.Below(3)));
    // A second method must change nothing, since the first one is used.
    if (m_random.Chance(15)) {
      model.methods.push_back(static_cast<RuleSetModel::RuleSetMethod>(m_random.Below(3)));
    }
    if (m_random.Chance(85)) model.defaultScore = Score(doc);
    if (m_random.Chance(85)) model.defaultConfidence = m_random.Chance(30) ? 0.0 : m_random.Unit();
    // Now and then more rules than one 64-bit word of rule bits holds.
    const int rules = m_random.Chance(4)    ? 0
                      : m_random.Chance(12) ? m_random.Between(60, 200)
                                            : m_random.Between(1, 40);
    for (int k = 0; k < rules; ++k) {
      Rule rule;
      rule.id = "m" + std::to_string(index) + "r" + std::to_string(k);
      // The copied identifier lets two rules of one model fire under one name, which the list of
      // fired rules has to keep twice.
      if (k > 0 && m_random.Chance(3)) rule.id = model.rules.back().id;  // a repeated identifier
      rule.score = Score(doc);
      rule.weight = m_random.Chance(5) ? -m_random.Pick(kWeights)
                    : m_random.Chance(20) ? m_random.Unit() * 3
                                          : m_random.Pick(kWeights);
      // Dividing by 3 gives values such as 1.0 / 3 that have no exact binary form, so a sum of
      // confidences taken in another order can differ in its last bit.
      rule.confidence = m_random.Chance(25) ? m_random.Pick(kWeights) / 3 : m_random.Unit();
      rule.predicate = MakeTop(doc);
      model.rules.push_back(std::move(rule));
    }
    return model;
  }

  // A category text, another spelling of one (numeric targets), or a text
  // that names no category.
  std::string Score(const Doc& doc) {
    if (m_random.Chance(8)) return doc.stringTarget ? "zzz" : "42";
    const std::string& category = m_random.Pick(doc.categories);
    if (!doc.stringTarget && m_random.Chance(30)) return category + ".0";
    return category;
  }

  Node MakeTop(const Doc& doc) {
    const int kind = m_random.Below(100);
    // In percent: 4 True, 3 False, 23 a single predicate and 70 a compound.
    if (kind < 4) return Node{Node::kTrue, 0, 0, 0.0, {}, {}};
    if (kind < 7) return Node{Node::kFalse, 0, 0, 0.0, {}, {}};
    if (kind < 30) return MakeLeaf(doc);
    return MakeCompound(doc, 1);
  }

  Node MakeCompound(const Doc& doc, int depth) {
    Node node;
    node.kind = Node::kCompound;
    const int op = m_random.Below(100);
    node.op = op < 30 ? ScorePredicate::kOr
              : op < 60 ? ScorePredicate::kAnd
              : op < 80 ? ScorePredicate::kXor
              : op < 95 ? ScorePredicate::kSurrogate
                        : 7;  // an operator code outside the enumeration
    // A compound of one member is made too, but none without members.
    const int members = m_random.Chance(8) ? 1 : m_random.Between(2, 4);
    for (int i = 0; i < members; ++i) {
      const int kind = m_random.Below(100);
      if (kind < 8) {
        node.members.push_back(Node{Node::kTrue, 0, 0, 0.0, {}, {}});
      } else if (kind < 16) {
        node.members.push_back(Node{Node::kFalse, 0, 0, 0.0, {}, {}});
      } else if (kind < 40 && depth < 3) {
        // With depth starting at 1 and this limit, compounds nest at most three levels deep.
        node.members.push_back(MakeCompound(doc, depth + 1));
      } else {
        node.members.push_back(MakeLeaf(doc));
      }
    }
    return node;
  }

  // A comparison value for `field`: mostly one of its own values.
  double Value(const Field& field) {
    if (field.isString) {
      const int total = static_cast<int>(field.declared.size() + field.extra.size());
      // The codes of a missing and of an unknown text, used as comparison values that no declared
      // text has.
      if (m_random.Chance(5)) return m_random.Chance(50) ? -1.0 : ValueEncoder::kUnknownCode;
      return m_random.Below(total);
    }
    const int kind = m_random.Below(100);
    if (kind < 3) return kNaN;
    if (kind < 5) return kSysmis;
    if (kind < 7) return m_random.Chance(50) ? kInf : -kInf;
    if (kind < 9) return -0.0;
    // If the field has no missing number, these draws fall through to the fresh thresholds below.
    if (kind < 14 && !field.missingNumbers.empty()) return field.missingNumbers.front();
    if (kind < 30) {
      // A threshold of its own, so that a field collects many distinct
      // ones; cases are drawn on and beside it too.
      const double fresh = m_random.Unit() * 20 - 10;
      // Remembered by field name so that MakeCell can place cases on these thresholds.
      m_fresh[field.name].push_back(fresh);
      return fresh;
    }
    return m_random.Pick(field.grid);
  }

  Node MakeLeaf(const Doc& doc) {
    Node node;
    node.field = m_random.Below(static_cast<int>(doc.fields.size()));
    const Field& field = doc.fields[static_cast<size_t>(node.field)];
    if (m_random.Chance(30)) {
      node.kind = Node::kSet;
      node.op = m_random.Below(2);
      const int values = m_random.Chance(5) ? 0 : m_random.Between(1, 4);
      for (int i = 0; i < values; ++i) node.values.push_back(Value(field));
    } else {
      node.kind = Node::kSimple;
      node.op = m_random.Below(8);
      // The two missing tests compare with nothing, so the value stays 0.
      node.value = node.op >= SimplePredicate::kIsMissing ? 0.0 : Value(field);
    }
    return node;
  }

  CaseCell MakeCell(const Field& field) {
    CaseCell cell;
    // One draw selects among the branches below. A branch that needs a declared missing value is
    // passed over when there is none, and its share goes to the next one that fits.
    const int kind = m_random.Below(100);
    if (kind < 10) return cell;  // no value
    if (field.isString) {
      cell.kind = CaseCell::kText;
      if (kind < 18 && !field.missingTexts.empty()) {
        cell.text = field.missingTexts.front();
      } else if (kind < 24) {
        // violet is outside the pool, so it is an unknown text for any string field.
        cell.text = m_random.Chance(70) ? "violet" : "";
      } else {
        std::vector<std::string> known = field.declared;
        known.insert(known.end(), field.extra.begin(), field.extra.end());
        cell.text = m_random.Pick(known);
      }
      return cell;
    }
    cell.kind = CaseCell::kNumber;
    if (kind < 13) {
      cell.kind = CaseCell::kText;
      cell.text = "abc";  // a text where a number belongs
    } else if (kind < 20 && !field.missingNumbers.empty()) {
      cell.number = m_random.Pick(field.missingNumbers);
    } else if (kind < 24) {
      const double specials[] = {kNaN, kInf, -kInf, kSysmis, -0.0, 0.0};
      cell.number = specials[m_random.Below(6)];
    } else if (kind < 35) {
      cell.number = m_random.Unit() * 20 - 10;
    } else {
      const auto fresh = m_fresh.find(field.name);
      const double near = (fresh != m_fresh.end() && m_random.Chance(40))
                              ? m_random.Pick(fresh->second)
                              : m_random.Pick(field.grid);
      const int shift = m_random.Below(4);
      // Half of these cases lie exactly on the value, a quarter on the next double below it and a
      // quarter on the next above. That is what tells < from <= and > from >=.
      cell.number = shift == 0   ? std::nextafter(near, -kInf)
                    : shift == 1 ? std::nextafter(near, kInf)
                                 : near;
    }
    return cell;
  }

  Random m_random;
  std::map<std::string, std::vector<double>> m_fresh;  // per field name
};

// ---------------------------------------------------------------- model side

ScorePredicate* ToHost(const Node& node, const std::vector<const ScoreDictVar*>& vars) {
  // Builds a new tree of host predicates on each call, from the inside out for compounds. The
  // description itself is not changed, so the reference can go on reading it.
  switch (node.kind) {
    case Node::kTrue: return new TruePredicate();
    case Node::kFalse: return new FalsePredicate();
    case Node::kSimple:
      // The operator numbers are cast straight to the host enumerations, which is why Node::op has
      // to use their numbering.
      return new SimplePredicate(vars[static_cast<size_t>(node.field)],
                                 static_cast<SimplePredicate::SimplePredOperator>(node.op),
                                 node.value);
    case Node::kSet:
      return new SetPredicate(vars[static_cast<size_t>(node.field)],
                              static_cast<SetPredicate::SimpleSetPredOperator>(node.op),
                              node.values);
    case Node::kCompound: {
      std::vector<ScorePredicate*> members;
      for (const Node& member : node.members) members.push_back(ToHost(member, vars));
      return new CompoundPredicate(node.op, std::move(members));
    }
  }
  return nullptr;
}

// How the model evaluates, and an optional change to its compiled records
// made before the engine is built.
struct Engine {
  // The engines below are written as aggregates, so the order of these members fixes what their
  // values mean.
  const char* name = "tables";
  bool useTables = true;
  std::size_t tableBudget = std::size_t{16} << 20;
  std::size_t modelBudget = std::size_t{256} << 20;
  // Called after the options are set and before PrepareScoring; may be left empty.
  std::function<void(RuleSetModel&)> tamper;
  std::size_t denseBudget = std::size_t{16} << 20;
  std::size_t checkpointEvery = 64;
};

// The model built from a description, and a case record over its fields.
class Built {
 public:
  Built(const Doc& doc, const Engine& engine) : m_doc(doc) {
    auto* dictionary = new BaseDictionary();
    ScoreDictVar* target = NewTargetVar(doc.stringTarget, doc.categories);
    m_target = target;
    dictionary->AddVariable("class", target);
    // The target takes position 0 of the record, so field f is at position f + 1, as Fill counts
    // it.
    std::vector<std::string> layout = {"class"};
    std::vector<const ScoreDictVar*> vars;
    for (const Field& field : doc.fields) {
      auto* var = new ScoreDictVar(
          field.name, field.isString ? ScoreDictVar::kStringStorage : ScoreDictVar::kNumericStorage,
          field.isString ? ScoreDictVar::kNominal : ScoreDictVar::kContinuous);
      // The order of the additions decides the codes: the valid texts come first and get 0, 1 and
      // so on, and the extra texts are added after them.
      for (const std::string& text : field.declared) {
        var->AddValue(new StringValue(text), ScoreDictVar::kValid, text);
      }
      for (const std::string& text : field.missingTexts) {
        var->AddValue(new StringValue(text), ScoreDictVar::kMissing, text);
      }
      for (double number : field.missingNumbers) {
        var->AddValue(new NumericValue(number), ScoreDictVar::kMissing);
      }
      for (const std::string& text : field.extra) {
        const int code = var->GetValueEncoder()->EncodeOrAdd(text);
        // Checks that the encoder and the reference agree on the codes; if they did not, the
        // scores could differ with no error in the evaluation.
        EXPECT_EQ(code, TextCode(field, text)) << field.name << ' ' << text;
      }
      dictionary->AddVariable(field.name, var);
      layout.push_back(field.name);
      vars.push_back(var);
    }
    m_model = ModelOver(dictionary, static_cast<int>(doc.models.size()));
    if (doc.decisionList) m_model->SetModelType(ScoreModel::kDecisionListModel);
    for (size_t m = 0; m < doc.models.size(); ++m) {
      const Model& model = doc.models[m];
      const int index = static_cast<int>(m);
      m_model->SetAllRuleSelectionMethods(model.methods, index);
      if (model.defaultScore) m_model->SetDefaultScore(*model.defaultScore, index);
      if (model.defaultConfidence) m_model->SetDefaultConfidence(*model.defaultConfidence, index);
      for (const Rule& rule : model.rules) {
        EXPECT_TRUE(CompileRule(*m_model, index, rule.id, rule.score, rule.weight,
                                rule.confidence, ToHost(rule.predicate, vars)))
            << rule.id;
      }
    }
    if (doc.hasCosts) {
      std::map<std::string, std::map<std::string, double>> table;
      const auto& labels = target->GetValueLabels();
      for (const auto& [key, cost] : doc.costs) {
        // The cost table is keyed by the text of the category values, not by position, so the keys
        // are taken from the target's own labels.
        table[labels[static_cast<size_t>(key.first)].GetValue()->GetString()]
             [labels[static_cast<size_t>(key.second)].GetValue()->GetString()] = cost;
      }
      if (doc.costsWithStrayKey) table["nothing"]["a"] = 0.0;
      m_model->SetMisclassificationCost(table);
    }
    m_record.SetLayout(layout);
    m_layout = layout;
    m_vars = vars;
    // The options, the sparse settings and any change to the compiled rules have to be in place
    // before PrepareScoring, after which the engine can be asked for.
    m_model->SetEvaluationOptions(engine.useTables, engine.tableBudget, engine.modelBudget);
    m_model->SetSparseTables(engine.denseBudget, engine.checkpointEvery);
    if (engine.tamper) engine.tamper(*m_model);
    m_model->PrepareScoring();
  }

  const RuleSetEngine& GetEngine() const { return *m_model->GetScoringEngine(); }

  ~Built() { delete m_result; }
  // m_result is a raw pointer deleted by the destructor, so a copy would delete the result twice.
  Built(const Built&) = delete;
  Built& operator=(const Built&) = delete;

  static void Fill(const Case& c, ScoreCaseRecord& record) {
    // A record can be filled again for case after case, and a cell of kind kNone sets nothing, so
    // without Clear the previous case's value would remain.
    record.Clear();
    for (size_t f = 0; f < c.size(); ++f) {
      const int position = static_cast<int>(f) + 1;
      if (c[f].kind == CaseCell::kNumber) record.SetNumber(position, c[f].number);
      if (c[f].kind == CaseCell::kText) record.SetText(position, c[f].text);
    }
  }

  // The cases through the batch entry: from columns on the value scale
  // (declared missing numbers left to the entry), or from case records.
  std::vector<Outcome> ScoreBatch(const std::vector<Case>& cases, bool fromRecords) {
    RuleSetBatch batch;
    // The model has its own list of predictors, so each column is found through its variable and
    // not by the field's index.
    const std::vector<const ScoreDictVar*>& predictors = m_model->GetPredictorVars();
    // Holds the records until the scoring call has read them; through unique_ptr their addresses
    // stay the same while the vector grows.
    std::vector<std::unique_ptr<ScoreCaseRecord>> records;
    if (fromRecords) {
      std::vector<const ScoreCaseRecord*> pointers;
      for (const Case& c : cases) {
        records.push_back(std::make_unique<ScoreCaseRecord>());
        records.back()->SetLayout(m_layout);
        Fill(c, *records.back());
        pointers.push_back(records.back().get());
      }
      EXPECT_TRUE(ScoreRecords(*m_model, pointers.data(), pointers.size(), batch));
    } else {
      std::vector<std::vector<double>> columns;
      for (const ScoreDictVar* var : predictors) {
        // The search that follows has no end check, so each predictor must be one of m_vars.
        size_t f = 0;
        while (m_vars[f] != var) ++f;
        const Field& field = m_doc.fields[f];
        std::vector<double> column;
        for (const Case& c : cases) {
          const CaseCell& cell = c[f];
          if (field.isString) {
            column.push_back(cell.kind == CaseCell::kNone
                                 ? -1.0
                                 : var->GetValueEncoder()->Encode(cell.text));
          } else {
            // A text in a numeric field becomes system-missing here, as it does in FieldValue.
            column.push_back(cell.kind == CaseCell::kNumber ? cell.number : kSysmis);
          }
        }
        columns.push_back(std::move(column));
      }
      std::vector<const double*> pointers;
      for (const auto& column : columns) pointers.push_back(column.data());
      EXPECT_TRUE(ScoreColumns(*m_model, pointers.data(), pointers.size(), cases.size(), batch));
    }
    std::vector<Outcome> outcomes(batch.GetCaseCount());
    const auto& categories = m_model->GetCategoryValues();
    for (size_t i = 0; i < outcomes.size(); ++i) {
      const int position = batch.GetPositions()[i];
      // A position outside the categories means no prediction, which leaves the optional empty.
      if (position >= 0 && static_cast<size_t>(position) < categories.size()) {
        outcomes[i].prediction = categories[static_cast<size_t>(position)]->GetString();
      }
      outcomes[i].confidence = batch.GetConfidences()[i];
      // The fired rules of case i lie between offsets i and i + 1, so there is one more offset
      // than there are cases. Offsets 0, 2, 2, 3 mean two rules for the first case, none for the
      // second and one for the third.
      for (uint32_t k = batch.GetFiredOffsets()[i]; k < batch.GetFiredOffsets()[i + 1]; ++k) {
        outcomes[i].ruleIds.push_back(GetBatchRuleId(*m_model, batch.GetFiredRules()[k]));
      }
    }
    return outcomes;
  }

  Outcome Score(const Case& c, bool flag) {
    Fill(c, m_record);
    // m_result is null at the first call; later calls are given the result left by the previous
    // case, so stale contents would show up as a disagreement.
    const KVScore::KVStatus status = m_model->GetScore(&m_record, m_result, flag);
    EXPECT_FALSE(status.IsError());
    Outcome outcome;
    auto* result = dynamic_cast<RuleSetResult*>(m_result);
    if (result == nullptr) {
      ADD_FAILURE() << "no rule-set result";
      return outcome;
    }
    // A null prediction leaves the optional empty, as in the reference.
    if (result->GetPrediction() != nullptr) outcome.prediction = result->GetPrediction()->GetString();
    outcome.confidence = result->GetConfidence();
    outcome.ruleIds = result->GetRuleIDFireList();
    return outcome;
  }

 private:
  const Doc& m_doc;
  std::vector<const ScoreDictVar*> m_vars;  // per field
  std::vector<std::string> m_layout;
  const ScoreDictVar* m_target = nullptr;
  std::unique_ptr<RuleSetModel> m_model;
  ScoreCaseRecord m_record;
  ScoreResult* m_result = nullptr;
};

// No tolerance is allowed. NaN differs from itself under ==, so two NaN results need the second
// test to count as equal.
bool SameConfidence(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool Same(const Outcome& a, const Outcome& b) {
  return a.prediction == b.prediction && SameConfidence(a.confidence, b.confidence) &&
         a.ruleIds == b.ruleIds;
}

// What the sweep reached, so that a generator change that stops reaching a
// path shows up as a failure instead of a quiet pass.
struct Reach {
  long cases = 0;
  long defaults = 0;    // some model fired no rule
  // Indexed by the method's number, in the order of kMethodNames.
  long fired[3] = {0, 0, 0};  // cases where a model of that method fired a rule
  long votes = 0;       // cases scored by two or more voting models
  long costed = 0;      // cases of a model with a cost table
  long tabled = 0;      // cases of a model with row tables and per-rule rules
  long overBudget = 0;  // cases where the small budget put more rules per rule
};

// The ways every case is scored.
const Engine kTables{"tables", true, std::size_t{16} << 20, std::size_t{256} << 20, nullptr};
// Rows of at most 256 bytes per predictor and 1,024 bytes per model: some
// predictors of a model get rows, those past either limit stay per rule.
const Engine kSmallBudget{"small budget", true, 256, 1024, nullptr};
const Engine kPerRule{"per rule", false, 0, 0, nullptr};
// Every table sparse, a full row every 4 locations: most cases fall inside
// a block, and flips of several locations and words apply.
const Engine kSparse{"sparse tables", true, std::size_t{16} << 20, std::size_t{256} << 20,
                     nullptr, 0, 4};

// Scores `cases` cases of the model generated from `seed` in every way (or
// only as `only`); returns the number of disagreements and reports the
// first one.
int Sweep(uint64_t seed, int cases, Reach& reach, const Engine* only = nullptr,
          bool report = true) {
  // The expected outcomes are worked out first; then the same model is built anew for each engine
  // and scored case by case and in two batches. The counts in reach for votes, costs and fired
  // rules come from the description and the reference, not from the model under test.
  Generator generator(seed);
  const Doc doc = generator.MakeDoc();
  std::vector<Case> sample;
  std::vector<Outcome> expected;
  for (int i = 0; i < cases; ++i) {
    sample.push_back(generator.MakeCase(doc));
    const Reference reference(doc, sample.back());
    expected.push_back(reference.Score());
    ++reach.cases;
    if (doc.models.size() >= 2 && !doc.decisionList) ++reach.votes;
    if (doc.hasCosts) ++reach.costed;
    for (const Model& model : doc.models) {
      bool any = false;
      for (const Rule& rule : model.rules) any = any || reference.Holds(rule.predicate);
      if (any) ++reach.fired[model.methods.front()];
      if (!any) ++reach.defaults;
    }
  }
  int mismatches = 0;
  auto check = [&](const char* way, int i, const Outcome& actual) {
    if (Same(expected[static_cast<size_t>(i)], actual)) return;
    // Each disagreement is counted, but the first alone is printed, with the model and the case in
    // full.
    if (++mismatches == 1 && report) {
      ADD_FAILURE() << way << ": seed " << seed << " case " << i << "\n"
                    << Describe(doc) << Describe(doc, sample[static_cast<size_t>(i)])
                    << "\nexpected " << Describe(expected[static_cast<size_t>(i)])
                    << "\nactual   " << Describe(actual);
    }
  };
  size_t tabledPerRule = 0;
  // kTables must come before kSmallBudget, which is compared with its number of per-rule rules.
  // The ways are told apart by address, so the pointers have to be to the constants themselves.
  std::vector<const Engine*> ways = {&kTables, &kSmallBudget, &kPerRule, &kSparse};
  if (only != nullptr) ways = {only};
  for (const Engine* engine : ways) {
    const Engine& way = *engine;
    Built built(doc, way);
    const RuleSetEngine& compiled = built.GetEngine();
    if (engine == &kTables) tabledPerRule = compiled.GetPerRuleCount();
    if (compiled.GetTableBytes() > 0 && compiled.GetPerRuleCount() > 0) reach.tabled += cases;
    if (engine == &kSmallBudget && compiled.GetPerRuleCount() > tabledPerRule) {
      reach.overBudget += cases;
    }
    for (int i = 0; i < cases; ++i) {
      // Odd cases pass the last argument of GetScore as true and even ones as false, and the
      // outcome must not depend on it.
      check(way.name, i, built.Score(sample[static_cast<size_t>(i)], i % 2 == 1));
    }
    // With a single engine given, the batch entries are left out and GetScore alone is checked.
    if (only != nullptr) continue;
    for (const bool fromRecords : {false, true}) {
      const std::vector<Outcome> batch = built.ScoreBatch(sample, fromRecords);
      EXPECT_EQ(batch.size(), sample.size());
      // The second bound keeps the loop inside the sample should the batch be of another size,
      // which the check before it reports.
      for (size_t i = 0; i < batch.size() && i < sample.size(); ++i) {
        check(fromRecords ? "batch from records" : "batch from columns", static_cast<int>(i),
              batch[i]);
      }
    }
  }
  return mismatches;
}

// 400 seeds of 16 cases make 6,400 cases, each scored by four engines in three ways: GetScore and
// the two batch entries. All seeds run even after a failure, so the final message lists each one
// that disagrees.
TEST(ReferenceScoringTest, GeneratedModelsAgreeWithTheReference) {
  constexpr uint64_t kFirstSeed = 1;
  constexpr uint64_t kSeeds = 400;
  constexpr int kCasesPerModel = 16;
  Reach reach;
  std::vector<uint64_t> failing;
  for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kSeeds; ++seed) {
    if (Sweep(seed, kCasesPerModel, reach) > 0) failing.push_back(seed);
  }
  std::ostringstream list;
  for (uint64_t seed : failing) list << ' ' << seed;
  EXPECT_TRUE(failing.empty()) << "seeds with disagreements:" << list.str();

  EXPECT_GT(reach.defaults, 100);
  // One bound for each method, so that a method which no longer fires rules is not hidden by the
  // other two.
  for (long count : reach.fired) EXPECT_GT(count, 100);
  EXPECT_GT(reach.votes, 500);
  EXPECT_GT(reach.costed, 500);
  EXPECT_GT(reach.tabled, 500);
  EXPECT_GT(reach.overBudget, 500);
}

// The sweep must notice an evaluator that compares wrongly: every
// lessOrEqual condition is compiled as lessThan before the engine is built,
// which only cases exactly on a threshold can tell apart.
TEST(ReferenceScoringTest, ABrokenComparisonIsCaught) {
  // Both functions are declared before they get a body because a compound can hold further
  // compounds: onCompound calls itself and onConditions, which is filled in below. They are
  // captured by reference, so both must be set before tamper runs.
  std::function<void(std::vector<RuleSetModel::ST_Condition>&)> onConditions;
  std::function<void(RuleSetModel::ST_COMP_Condition&)> onCompound =
      [&](RuleSetModel::ST_COMP_Condition& compound) {
        onConditions(compound.conditions);
        for (auto& nested : compound.compConditions) onCompound(nested);
      };
  onConditions = [](std::vector<RuleSetModel::ST_Condition>& conditions) {
    for (auto& condition : conditions) {
      // isSimple is asked first, so conditions of other kinds stay as they are.
      if (condition.isSimple && condition.simpleOperator == SimplePredicate::kLessOrEqual) {
        condition.simpleOperator = SimplePredicate::kLessThan;
      }
    }
  };
  Engine broken = kTables;
  broken.name = "broken";
  broken.tamper = [&](RuleSetModel& model) {
    for (RuleSetModel::ST_RuleSet* ruleSet : model.GetCompiledRuleSets()) {
      if (ruleSet == nullptr) continue;
      for (auto& rule : ruleSet->rules) {
        onConditions(rule.conditions);
        for (auto& compound : rule.compConditions) onCompound(compound);
      }
      // The guards hold compounds of their own, which are altered like those in the rules.
      for (auto& guard : ruleSet->guards) onCompound(guard.condition);
    }
  };
  Reach reach;
  int failingSeeds = 0;
  for (uint64_t seed = 1; seed <= 100; ++seed) {
    // report is false since disagreements are wanted here; with true the first one of each seed
    // would fail this test.
    if (Sweep(seed, 16, reach, &broken, false) > 0) ++failingSeeds;
  }
  // The bound is far below 100 because a seed counts only if its model has a <= condition, a case
  // meets that threshold and the difference reaches the outcome.
  EXPECT_GT(failingSeeds, 5);
}

}  // namespace
