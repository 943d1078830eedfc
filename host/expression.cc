/*
 * Compiles an expression element into a tree of nodes and evaluates that tree case by case.
 * ExpressionCompiler resolves field names to input indexes or argument slots and reports bad
 * markup by throwing. Evaluation has two paths: Eval on ExprValue, which handles texts and uses
 * the caller's scratch slots, and EvalNumber on plain numbers, open only to trees whose root
 * answers ReadsNumbers. The two are meant to agree, so a change to one method of a node usually
 * needs its twin changed. BindCodes has to run before the number path when a MapValues reads a
 * string input.
 */
#include "host/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "host/builtin_functions.h"
#include "host/element_lines.h"
#include "host/function_library.h"
#include "host/score_value.h"
#include "host/translator.h"
#include "host/value_encoder.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

// --- values ---------------------------------------------------------------

bool ExprValue::ToNumber(double& out) const {
  switch (kind) {
    case kNumber:
    case kBoolean:
      out = number;
      return true;
    case kString:
      return NumericValue::TryParse(text, out);
    case kMissing:
    case kInvalid:
      break;
  }
  return false;
}

bool ExprValue::ToText(std::string& out) const {
  switch (kind) {
    case kString:
      out = text;
      return true;
    case kNumber:
      out = NumberText(number);
      return true;
    case kBoolean:
      out = number != 0.0 ? "true" : "false";
      return true;
    case kMissing:
    case kInvalid:
      break;
  }
  return false;
}

// Whole numbers below 1e15 in magnitude are written as integers, so 3.0 gives "3"; the rest get
// the shortest text that reads back as the same double, so 0.1 gives "0.1" and 1e15 gives "1e+15".
// The bound also keeps the cast to long long in range, and infinity, which equals its own floor,
// out of it.
std::string ExprValue::NumberText(double value) {
  char buffer[64];
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    return std::string(buffer, r.ptr);
  }
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// The index is the count of inputs so far, and the type goes to the same position, so both
// containers stay in step. A name given twice returns -1 and changes nothing: the first
// declaration keeps its index and type.
int ExpressionInputs::Add(const std::string& name, ExprType type) {
  const int index = static_cast<int>(m_types.size());
  if (!m_indexes.emplace(name, index).second) return -1;
  m_types.push_back(type);
  return index;
}

int ExpressionInputs::Find(const std::string& name) const {
  auto it = m_indexes.find(name);
  return it == m_indexes.end() ? -1 : it->second;
}

// --- the tree ---------------------------------------------------------------

namespace {

using XERCES_CPP_NAMESPACE::DOMElement;

struct Frame {
  const ExprValue* inputs;
  ExprValue* slots;
};

// The same on numbers (Expression::EvaluateNumber), which needs no slots:
// a call keeps its arguments' numbers on the stack.
struct NumberFrame {
  const ExprNumber* inputs;
};

// A value that is no text as a number (booleans 1 and 0).
void PutAsNumber(const ExprValue& value, ExprNumber& out) {
  // Only `state` is set for missing and invalid; `number` keeps what it held and must not be read.
  // A text comes out as missing, so the number path rules texts out beforehand through IsNumber or
  // ReadsNumbers.
  switch (value.kind) {
    case ExprValue::kNumber:
    case ExprValue::kBoolean:
      out.Set(value.number);
      return;
    case ExprValue::kInvalid:
      out.state = ExprNumber::kInvalid;
      return;
    case ExprValue::kMissing:
    case ExprValue::kString:
      break;
  }
  out.state = ExprNumber::kMissing;
}

// Where a field's value is read: an input, or a parameter of the function
// being called (a scratch slot).
struct FieldAccess {
  bool parameter = false;
  bool isString = false;  // an input of string type
  int index = 0;
  const ExprValue& Get(const Frame& frame) const {
    return parameter ? frame.slots[index] : frame.inputs[index];
  }
  // An input of number or boolean type, read by GetNumber.
  bool ReadsNumber() const { return !parameter && !isString; }
  // Valid only for an input: a parameter's index is a slot number and has no place in this array.
  const ExprNumber& GetNumber(const NumberFrame& frame) const { return frame.inputs[index]; }
};

// An optional literal (mapMissingTo, defaultValue).
struct Replacement {
  bool given = false;
  ExprValue value;
  // Puts the replacement into `out` when given; false otherwise.
  bool Put(ExprValue& out) const {
    if (!given) return false;
    out.Assign(value);
    return true;
  }
  // No text, so PutNumber can put it.
  bool IsNumber() const { return !given || value.kind != ExprValue::kString; }
  bool PutNumber(ExprNumber& out) const {
    if (!given) return false;
    PutAsNumber(value, out);
    return true;
  }
};

// A missing input gives mapMissingTo (else missing), an invalid one an
// invalid value: true when that settles `out`, on the number path.
bool SettleUnusable(const ExprNumber& input, const Replacement& mapMissing, ExprNumber& out) {
  if (input.state == ExprNumber::kMissing) {
    if (!mapMissing.PutNumber(out)) out.state = ExprNumber::kMissing;
    return true;
  }
  if (input.state == ExprNumber::kInvalid) {
    out.state = ExprNumber::kInvalid;
    return true;
  }
  return false;
}

// The text of a table cell: its one text child's as it stands (the common
// cell, read without the copy the DOM makes of an element's text), else
// the element's whole text content.
const XMLCh* CellText(const DOMElement* cell) {
  using XERCES_CPP_NAMESPACE::DOMNode;
  // An empty cell has no child, and a cell that holds x, a comment and then y has three; both go
  // to getTextContent, which joins the texts and leaves the comment out.
  const DOMNode* child = cell->getFirstChild();
  if (child != nullptr && child->getNextSibling() == nullptr &&
      (child->getNodeType() == DOMNode::TEXT_NODE ||
       child->getNodeType() == DOMNode::CDATA_SECTION_NODE)) {
    return child->getNodeValue();
  }
  return cell->getTextContent();
}

// Two texts are equal only character by character, so "1" and "1.0" differ. If either side is a
// number or boolean, both are compared as numbers, and the number 1 equals either text. Missing
// and invalid values have no number and so match nothing, not even each other.
bool SameValue(const ExprValue& value, const ExprValue& key) {
  if (value.kind == ExprValue::kString && key.kind == ExprValue::kString) {
    return value.text == key.text;
  }
  double a = 0.0;
  double b = 0.0;
  if (value.ToNumber(a) && key.ToNumber(b)) return a == b;
  return false;
}

}  // namespace

// Base of the tree. Eval is the general path, which each node must supply; a node that can also
// work on numbers overrides ReadsNumbers and EvalNumber together. Evaluation is const and keeps
// its changing state in the frame, while BindCodes alters the node and belongs before it.
struct Expression::Node {
  virtual ~Node() = default;
  virtual void Eval(const Frame& frame, ExprValue& out) const = 0;
  virtual void BindCodes(int /*input*/, const std::vector<std::string>& /*texts*/) {}
  // True when EvalNumber gives the value of Eval: the node and every node
  // under it read and answer numbers only (Expression::EvaluatesNumbers).
  virtual bool ReadsNumbers() const { return false; }
  // Reached only if a caller ignores ReadsNumbers. CallNode, for one, keeps both defaults and so
  // holds its whole tree on the general path.
  virtual void EvalNumber(const NumberFrame& /*frame*/, ExprNumber& out) const {
    out.state = ExprNumber::kInvalid;
  }
};

namespace {

using Node = Expression::Node;

struct ConstantNode : Node {
  ExprValue value;
  void Eval(const Frame&, ExprValue& out) const override { out.Assign(value); }
  bool ReadsNumbers() const override { return value.kind != ExprValue::kString; }
  void EvalNumber(const NumberFrame&, ExprNumber& out) const override { PutAsNumber(value, out); }
};

struct FieldRefNode : Node {
  FieldAccess field;
  Replacement mapMissing;
  void Eval(const Frame& frame, ExprValue& out) const override {
    const ExprValue& value = field.Get(frame);
    if (value.IsMissing() && mapMissing.Put(out)) return;
    out.Assign(value);
  }
  bool ReadsNumbers() const override { return field.ReadsNumber() && mapMissing.IsNumber(); }
  void EvalNumber(const NumberFrame& frame, ExprNumber& out) const override {
    const ExprNumber& value = field.GetNumber(frame);
    if (value.state == ExprNumber::kMissing && mapMissing.PutNumber(out)) return;
    out = value;
  }
};

// Piecewise linear mapping through the points (orig[i], norm[i]). CompileNormContinuous ensures
// lists of equal length, at least two points and strictly ascending orig, which keeps the indexing
// in Normalize within bounds and the divisor in Between above zero.
struct NormContinuousNode : Node {
  FieldAccess field;
  Replacement mapMissing;
  enum Outliers { kAsIs, kAsMissing, kAsExtreme } outliers = kAsIs;
  std::vector<double> orig;
  std::vector<double> norm;

  // Places `x` on the line through points i and i + 1, also beyond them. With points (0, 0) and
  // (10, 1), 5 gives 0.5 and 20 gives 2.
  double Between(std::size_t i, double x) const {
    return norm[i] + (x - orig[i]) / (orig[i + 1] - orig[i]) * (norm[i + 1] - norm[i]);
  }
  // The normalized value of `x` into `y`; false when it is missing (an
  // outlier made missing).
  bool Normalize(double x, double& y) const {
    const std::size_t last = orig.size() - 1;
    if (x < orig[0] || x > orig[last]) {
      switch (outliers) {
        case kAsMissing:
          return false;
        case kAsExtreme:
          y = x < orig[0] ? norm[0] : norm[last];
          return true;
        case kAsIs:
          // Outliers extend the nearest segment: the first one below orig[0], the one that ends at
          // the last point above it.
          y = Between(x < orig[0] ? 0 : last - 1, x);
          return true;
      }
    }
    // Walks to the segment that holds `x` and stops at last - 1, so that point i + 1 exists. With
    // orig 0, 10, 20 the value 15 passes 10 and uses segment 1; a value equal to an inner point
    // stays in the lower segment, whose end is that same point.
    std::size_t i = 0;
    while (i + 1 < last && x > orig[i + 1]) ++i;
    y = Between(i, x);
    return true;
  }
  void Eval(const Frame& frame, ExprValue& out) const override {
    const ExprValue& value = field.Get(frame);
    if (value.IsMissing()) {
      if (!mapMissing.Put(out)) out.SetMissing();
      return;
    }
    double x = 0.0;
    if (!value.ToNumber(x)) {
      out.SetInvalid();
      return;
    }
    double y = 0.0;
    if (Normalize(x, y)) {
      out.SetNumber(y);
    } else {
      out.SetMissing();
    }
  }
  // The replacement needs no test here: CompileNormContinuous reads mapMissingTo through Number,
  // so it is never a text.
  bool ReadsNumbers() const override { return field.ReadsNumber(); }
  void EvalNumber(const NumberFrame& frame, ExprNumber& out) const override {
    const ExprNumber& value = field.GetNumber(frame);
    if (SettleUnusable(value, mapMissing, out)) return;
    double y = 0.0;
    if (Normalize(value.number, y)) {
      out.Set(y);
    } else {
      out.state = ExprNumber::kMissing;
    }
  }
};

struct NormDiscreteNode : Node {
  FieldAccess field;
  Replacement mapMissing;
  ExprValue value;
  // The value as a number, when it reads as one: what a number input is
  // compared with.
  bool valueIsNumber = false;
  double valueNumber = 0.0;
  void Eval(const Frame& frame, ExprValue& out) const override {
    const ExprValue& input = field.Get(frame);
    if (input.IsMissing()) {
      if (!mapMissing.Put(out)) out.SetMissing();
      return;
    }
    // Must come before the comparison: SameValue matches nothing to an invalid input, which would
    // then yield 0 instead of invalid.
    if (input.IsInvalid()) {
      out.SetInvalid();
      return;
    }
    out.SetNumber(SameValue(input, value) ? 1.0 : 0.0);
  }
  bool ReadsNumbers() const override { return field.ReadsNumber(); }
  void EvalNumber(const NumberFrame& frame, ExprNumber& out) const override {
    const ExprNumber& input = field.GetNumber(frame);
    if (SettleUnusable(input, mapMissing, out)) return;
    out.Set(valueIsNumber && input.number == valueNumber ? 1.0 : 0.0);
  }
};

struct DiscretizeNode : Node {
  // A margin absent from the document is stored as minus or plus infinity, so Find needs no
  // special case for unbounded sides.
  struct Bin {
    double left;
    double right;
    bool leftClosed;
    bool rightClosed;
    ExprValue value;
  };
  FieldAccess field;
  Replacement mapMissing;
  Replacement defaultValue;
  std::vector<Bin> bins;
  void Eval(const Frame& frame, ExprValue& out) const override {
    const ExprValue& input = field.Get(frame);
    if (input.IsMissing()) {
      if (!mapMissing.Put(out)) out.SetMissing();
      return;
    }
    double x = 0.0;
    if (!input.ToNumber(x)) {
      out.SetInvalid();
      return;
    }
    if (const Bin* bin = Find(x)) {
      out.Assign(bin->value);
      return;
    }
    // A number outside all bins takes defaultValue; mapMissingTo serves only a missing input.
    if (!defaultValue.Put(out)) out.SetMissing();
  }
  // The first bin that holds `x`, or null.
  const Bin* Find(double x) const {
    // Bins are tried in document order, so where two overlap the earlier wins. With closedOpen
    // bins 0 to 10 and 10 to 20, the value 10 fails x < 10 in the first and lands in the second.
    for (const Bin& bin : bins) {
      const bool aboveLeft = bin.leftClosed ? x >= bin.left : x > bin.left;
      const bool belowRight = bin.rightClosed ? x <= bin.right : x < bin.right;
      if (aboveLeft && belowRight) return &bin;
    }
    return nullptr;
  }
  bool ReadsNumbers() const override {
    return field.ReadsNumber() && mapMissing.IsNumber() && defaultValue.IsNumber() &&
           std::all_of(bins.begin(), bins.end(),
                       [](const Bin& bin) { return bin.value.kind != ExprValue::kString; });
  }
  void EvalNumber(const NumberFrame& frame, ExprNumber& out) const override {
    const ExprNumber& input = field.GetNumber(frame);
    if (SettleUnusable(input, mapMissing, out)) return;
    if (const Bin* bin = Find(input.number)) {
      PutAsNumber(bin->value, out);
      return;
    }
    if (!defaultValue.PutNumber(out)) out.state = ExprNumber::kMissing;
  }
};

// Looks up a row by the values of one or more fields. One column is served by the indexes below,
// several by a scan of `keys`. `keys` and `outputs` run in parallel and hold just the rows that
// CompileMapValues accepted.
struct MapValuesNode : Node {
  std::vector<FieldAccess> fields;
  // rows[r][c]: the cell of column c (FieldColumnPair order) of row r.
  std::vector<std::vector<ExprValue>> keys;
  std::vector<ExprValue> outputs;
  // With one column: the first row of each key text, and of each key
  // that is a number, by number.
  // (byText codes the key texts in the order first met; rowOfCode[code]
  // is the row.)
  ValueEncoder byText;
  std::vector<std::size_t> rowOfCode;
  std::unordered_map<double, std::size_t> byNumber;
  Replacement mapMissing;
  Replacement defaultValue;

  // Bound codes of the one column's input: the row of each code, -1 for
  // none.
  int boundInput = -1;
  std::vector<long> rowOfBoundCode;
  // With numeric outputs and replacements: the value of each bound code on
  // numbers (its row's output, else the default), and of a text without a
  // code; one small look-up a case.
  std::vector<ExprNumber> numberOfBoundCode;
  ExprNumber numberOfNoRow;

  // The row of a single column's value, or -1.
  long FindRow(const ExprValue& value) const {
    if (value.kind == ExprValue::kString) {
      // A bound code gives the row directly, even when that is -1; the slower search below serves
      // texts that have no usable code.
      if (value.code >= 0 && static_cast<std::size_t>(value.code) < rowOfBoundCode.size()) {
        return rowOfBoundCode[static_cast<std::size_t>(value.code)];
      }
      const int code = byText.EncodeText(value.text.data(), value.text.size());
      if (code >= 0) return static_cast<long>(rowOfCode[static_cast<std::size_t>(code)]);
    }
    // Texts not found as written are tried as numbers too, so an input "1.0" finds the key "1".
    double number = 0.0;
    if (value.ToNumber(number)) {
      const auto found = byNumber.find(number);
      if (found != byNumber.end()) return static_cast<long>(found->second);
    }
    return -1;
  }

  void BindCodes(int input, const std::vector<std::string>& texts) override {
    // Codes are used only for a single column that reads exactly this input. A parameter is
    // skipped because its index is a slot, which could equal `input` by chance.
    if (fields.size() != 1 || fields[0].parameter || fields[0].index != input) return;
    rowOfBoundCode.clear();
    ExprValue value;
    for (const std::string& text : texts) {
      value.SetText(text);
      rowOfBoundCode.push_back(FindRow(value));
    }
    boundInput = input;
    numberOfBoundCode.clear();
    if (!HasNumberOutputs()) return;
    if (!defaultValue.PutNumber(numberOfNoRow)) numberOfNoRow.state = ExprNumber::kMissing;
    for (const long row : rowOfBoundCode) {
      // Starts from the default and is overwritten only if the text has a row. Three texts with
      // rows 0, -1, 1, outputs 10 and 30 and default 5 give the numbers 10, 5, 30.
      ExprNumber number = numberOfNoRow;
      if (row >= 0) PutAsNumber(outputs[static_cast<std::size_t>(row)], number);
      numberOfBoundCode.push_back(number);
    }
  }
  bool HasNumberOutputs() const {
    return mapMissing.IsNumber() && defaultValue.IsNumber() &&
           std::all_of(outputs.begin(), outputs.end(),
                       [](const ExprValue& v) { return v.kind != ExprValue::kString; });
  }

  void Eval(const Frame& frame, ExprValue& out) const override {
    // All columns are checked before any matching, and the first unusable one in FieldColumnPair
    // order decides: a missing column ahead of an invalid one gives mapMissingTo, the reverse
    // gives invalid.
    for (const FieldAccess& field : fields) {
      const ExprValue& value = field.Get(frame);
      if (value.IsMissing()) {
        if (!mapMissing.Put(out)) out.SetMissing();
        return;
      }
      if (value.IsInvalid()) {
        out.SetInvalid();
        return;
      }
    }
    if (fields.size() == 1) {
      const long row = FindRow(fields[0].Get(frame));
      if (row >= 0) {
        out.Assign(outputs[static_cast<std::size_t>(row)]);
        return;
      }
    } else {
      for (std::size_t r = 0; r < keys.size(); ++r) {
        bool match = true;
        for (std::size_t c = 0; match && c < fields.size(); ++c) {
          match = SameValue(fields[c].Get(frame), keys[r][c]);
        }
        if (match) {
          out.Assign(outputs[r]);
          return;
        }
      }
    }
    if (!defaultValue.Put(out)) out.SetMissing();
  }

  // One column of a number input, or of a string input whose codes are
  // bound; outputs and replacements that are no texts.
  bool ReadsNumbers() const override {
    if (fields.size() != 1 || fields[0].parameter) return false;
    // A string input arrives on the number path as its code, which means nothing until BindCodes
    // has run for that very input.
    if (fields[0].isString && boundInput != fields[0].index) return false;
    return HasNumberOutputs();
  }
  void EvalNumber(const NumberFrame& frame, ExprNumber& out) const override {
    const ExprNumber& value = frame.inputs[fields[0].index];
    if (SettleUnusable(value, mapMissing, out)) return;
    // For a string input `number` is the code. The range test comes before the cast to an index,
    // so a negative code or one past the bound texts takes numberOfNoRow.
    if (fields[0].isString) {
      // A text without a code equals no key.
      out = value.number >= 0 && value.number < static_cast<double>(numberOfBoundCode.size())
                ? numberOfBoundCode[static_cast<std::size_t>(value.number)]
                : numberOfNoRow;
      return;
    }
    long row = -1;
    const auto found = byNumber.find(value.number);
    if (found != byNumber.end()) row = static_cast<long>(found->second);
    if (row >= 0) {
      PutAsNumber(outputs[static_cast<std::size_t>(row)], out);
      return;
    }
    if (!defaultValue.PutNumber(out)) out.state = ExprNumber::kMissing;
  }
};

// In both call nodes kReturnInvalid and kAsIs act alike and leave an invalid value invalid;
// kAsMissing turns it into a missing one, which mapMissingTo or defaultValue may then replace.
enum class InvalidTreatment { kReturnInvalid, kAsIs, kAsMissing };

// A call of a built-in function; the arguments go to slots firstSlot ...
struct ApplyNode : Node {
  const BuiltinFunction* function = nullptr;
  std::vector<std::unique_ptr<Node>> arguments;
  int firstSlot = 0;
  Replacement mapMissing;
  Replacement defaultValue;
  InvalidTreatment invalid = InvalidTreatment::kReturnInvalid;
  bool isIf = false;

  void BindCodes(int input, const std::vector<std::string>& texts) override {
    for (auto& argument : arguments) argument->BindCodes(input, texts);
  }

  // The result once the function's own value is in `out`.
  void Finish(bool inputMissing, ExprValue& out) const {
    // Order matters: invalid may become missing first, then mapMissingTo applies if an argument
    // was missing, and defaultValue only after that. A function that yields missing from present
    // arguments therefore gets defaultValue, and with neither replacement the result stays
    // missing.
    if (out.IsInvalid()) {
      // asMissing: an invalid value is then a missing one, mapped as such.
      if (invalid != InvalidTreatment::kAsMissing) return;
      out.SetMissing();
      inputMissing = true;
    }
    if (out.IsMissing()) {
      if (inputMissing && mapMissing.Put(out)) return;
      defaultValue.Put(out);
    }
  }

  void Eval(const Frame& frame, ExprValue& out) const override {
    // This call's own block of slots. Each call in the tree has a separate block, so evaluating a
    // nested argument cannot overwrite one already computed.
    ExprValue* args = frame.slots + firstSlot;
    if (isIf) {
      // Only the branch the condition selects is evaluated.
      arguments[0]->Eval(frame, args[0]);
      bool inputMissing = args[0].IsMissing();
      // The function gets the condition alone when that is missing or invalid, or when it is false
      // and there is no third argument; otherwise it gets the condition and the chosen branch's
      // value.
      std::size_t count = 1;
      if (args[0].IsPresent()) {
        double truth = 0.0;
        if (args[0].ToNumber(truth) || args[0].kind == ExprValue::kString) {
          // A text condition holds only if it is exactly "true"; a number or boolean holds if it
          // is not 0.
          const bool yes = args[0].kind == ExprValue::kString ? args[0].text == "true" : truth != 0.0;
          const std::size_t branch = yes ? 1 : 2;
          if (branch < arguments.size()) {
            arguments[branch]->Eval(frame, args[1]);
            inputMissing = args[1].IsMissing();
            count = 2;
          }
        }
      }
      function->call(args, count, out);
      Finish(inputMissing, out);
      return;
    }
    bool anyMissing = false;
    bool anyInvalid = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      arguments[i]->Eval(frame, args[i]);
      anyMissing = anyMissing || args[i].IsMissing();
      anyInvalid = anyInvalid || args[i].IsInvalid();
    }
    // A function that handles missing values is called with its arguments as they are, invalid
    // ones included, and judges them itself.
    if (anyInvalid && !function->handlesMissing) {
      switch (invalid) {
        case InvalidTreatment::kReturnInvalid:
        case InvalidTreatment::kAsIs:
          out.SetInvalid();
          return;
        case InvalidTreatment::kAsMissing:
          anyMissing = true;
          break;
      }
    }
    if (anyMissing && !function->handlesMissing) {
      out.SetMissing();
      Finish(true, out);
      return;
    }
    function->call(args, arguments.size(), out);
    Finish(anyMissing, out);
  }

  // Size of the stack array in EvalNumber. ReadsNumbers turns away calls with more arguments, so
  // the array cannot overflow.
  static constexpr std::size_t kMostNumberArguments = 16;
  bool ReadsNumbers() const override {
    // Functions that handle missing values stay on the general path, because `number` receives
    // bare doubles, which carry no missing state.
    return function->number != nullptr && !function->handlesMissing &&
           arguments.size() <= kMostNumberArguments && mapMissing.IsNumber() &&
           defaultValue.IsNumber() &&
           std::all_of(arguments.begin(), arguments.end(),
                       [](const std::unique_ptr<Node>& a) { return a->ReadsNumbers(); });
  }
  // Finish on numbers.
  void FinishNumber(bool inputMissing, ExprNumber& out) const {
    // Same steps as Finish; the two must change together.
    if (out.state == ExprNumber::kInvalid) {
      if (invalid != InvalidTreatment::kAsMissing) return;
      out.state = ExprNumber::kMissing;
      inputMissing = true;
    }
    if (out.state == ExprNumber::kMissing) {
      if (inputMissing && mapMissing.PutNumber(out)) return;
      defaultValue.PutNumber(out);
    }
  }
  // The arguments on numbers: an input read as it is (a FieldRef without
  // mapMissingTo), a constant, or a node to evaluate (Compile sets them).
  struct Operand {
    // Set only when the argument has to be evaluated; it points into `arguments`, which owns the
    // node. Otherwise `input` is used if it is 0 or more, else `constant`.
    const Node* node = nullptr;
    int input = -1;
    ExprNumber constant;
  };
  std::vector<Operand> operands;

  void EvalNumber(const NumberFrame& frame, ExprNumber& out) const override {
    double numbers[kMostNumberArguments];
    bool anyMissing = false;
    bool anyInvalid = false;
    const std::size_t count = operands.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Operand& operand = operands[i];
      ExprNumber argument;
      if (operand.node != nullptr) {
        operand.node->EvalNumber(frame, argument);
      } else {
        argument = operand.input >= 0 ? frame.inputs[operand.input] : operand.constant;
      }
      anyMissing = anyMissing || argument.state == ExprNumber::kMissing;
      anyInvalid = anyInvalid || argument.state == ExprNumber::kInvalid;
      numbers[i] = argument.number;
    }
    if (anyInvalid) {
      switch (invalid) {
        case InvalidTreatment::kReturnInvalid:
        case InvalidTreatment::kAsIs:
          out.state = ExprNumber::kInvalid;
          return;
        case InvalidTreatment::kAsMissing:
          anyMissing = true;
          break;
      }
    }
    if (anyMissing) {
      out.state = ExprNumber::kMissing;
      FinishNumber(true, out);
      return;
    }
    double result = 0.0;
    // False from the function counts as an invalid result, which FinishNumber may turn into a
    // missing one.
    if (function->number(numbers, count, result)) {
      out.Set(result);
    } else {
      out.state = ExprNumber::kInvalid;
    }
    FinishNumber(false, out);
  }
};

// A call of a DefineFunction: the arguments become the parameters (slots
// firstSlot ...), read by the function's expression.
struct CallNode : Node {
  std::vector<std::unique_ptr<Node>> arguments;
  std::vector<ExprType> types;
  int firstSlot = 0;
  // Compiled anew for each call, with the parameters bound to this call's slots, so it cannot be
  // shared between calls.
  std::unique_ptr<Node> body;
  Replacement mapMissing;
  Replacement defaultValue;
  InvalidTreatment invalid = InvalidTreatment::kReturnInvalid;

  // The function's expression reads its parameters only.
  void BindCodes(int input, const std::vector<std::string>& texts) override {
    for (auto& argument : arguments) argument->BindCodes(input, texts);
  }

  void Eval(const Frame& frame, ExprValue& out) const override {
    ExprValue* args = frame.slots + firstSlot;
    bool anyMissing = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      arguments[i]->Eval(frame, args[i]);
      ExprValue& arg = args[i];
      // Done before the body runs, so that the body sees a missing parameter; under the other
      // treatments it receives the invalid value as it is.
      if (arg.IsInvalid() && invalid == InvalidTreatment::kAsMissing) arg.SetMissing();
      anyMissing = anyMissing || arg.IsMissing();
      // A parameter of a declared type takes its argument in that type.
      double number = 0.0;
      // Only texts are converted. For a double parameter "12" becomes 12, and for a boolean one
      // "true" becomes the boolean; a text that does not fit stays a text and is left to the body.
      if (arg.IsPresent() && types[i] != ExprType::kString && arg.kind == ExprValue::kString) {
        if (arg.ToNumber(number)) {
          arg.SetNumber(number);
        } else if (types[i] == ExprType::kBoolean && (arg.text == "true" || arg.text == "false")) {
          arg.SetBoolean(arg.text == "true");
        }
      }
    }
    body->Eval(frame, out);
    if (out.IsInvalid() && invalid == InvalidTreatment::kAsMissing) out.SetMissing();
    if (out.IsMissing()) {
      if (anyMissing && mapMissing.Put(out)) return;
      defaultValue.Put(out);
    }
  }
};

}  // namespace

// --- compiling --------------------------------------------------------------

class ExpressionCompiler {
 public:
  ExpressionCompiler(const BaseTranslator& translator, const ExpressionInputs& inputs,
                     const FunctionLibrary* functions, Expression& expression)
      : m_translator(translator), m_inputs(inputs), m_functions(functions), m_expression(expression) {}

  std::unique_ptr<Node> Compile(const DOMElement* element);

 private:
  struct Scope {
    std::unordered_map<std::string, int> parameters;  // name -> slot
  };

  std::string Tag(const DOMElement* e) const {
    return BaseTranslator::ToString(BaseTranslator::GetElementName(e));
  }
  bool Has(const DOMElement* e, const char* name) const {
    const XMLCh* value = BaseTranslator::GetAttribute(e, name);
    return value != nullptr;
  }
  std::string Attr(const DOMElement* e, const char* name) const {
    return m_translator.Transcode(BaseTranslator::GetAttribute(e, name));
  }
  std::string Required(const DOMElement* e, const char* name) const {
    if (!Has(e, name)) Fail(kErrMissingAttribute, name, Tag(e), e);
    return Attr(e, name);
  }
  // Throws with the element's tag as the place, and its line if ElementLines knows it. An empty
  // `second` selects the form with one argument, for messages that use only %1. Being noreturn, it
  // lets callers end without a return value.
  [[noreturn]] void Fail(long code, const std::string& first, const std::string& second,
                         const DOMElement* e) const {
    ZTException error(gErrorFormater);
    if (second.empty()) {
      error.PutErrorMessage(code, first);
    } else {
      error.PutErrorMessage(code, first, second);
    }
    std::string place = Tag(e);
    const long line = ElementLines::GetLine(e);
    if (line > 0) place += ", line " + std::to_string(line);
    error.SetLocation(place);
    throw error;
  }
  double Number(const DOMElement* e, const char* name) const {
    const std::string text = Required(e, name);
    double value = 0.0;
    if (!NumericValue::TryParse(text, value)) {
      Fail(kErrBadExpression, "\"" + text + "\" of attribute " + name + " is no number", Tag(e), e);
    }
    return value;
  }
  // A literal in the type a dataType attribute names: numbers and booleans
  // read from the text, anything else (no dataType included) kept as text.
  ExprValue Literal(const std::string& text, const std::string& dataType,
                    const DOMElement* e) const;
  Replacement ReadReplacement(const DOMElement* e, const char* name) const {
    Replacement r;
    if (!Has(e, name)) return r;
    r.given = true;
    // The type comes from dataType on the same element; without it the literal is a text, which
    // keeps the node off the number path.
    r.value = Literal(Attr(e, name), Has(e, "dataType") ? Attr(e, "dataType") : std::string(), e);
    return r;
  }
  FieldAccess Field(const DOMElement* e, const std::string& name);
  InvalidTreatment ReadInvalid(const DOMElement* e) const;
  // Hands out consecutive slot numbers and never takes them back. Calls with 2 and then 3
  // arguments get first slots 0 and 2, and the total of 5 is what Evaluate needs.
  int Slots(std::size_t count) {
    const int first = static_cast<int>(m_slotCount);
    m_slotCount += count;
    return first;
  }
  std::vector<const DOMElement*> Children(const DOMElement* e) const {
    std::vector<const DOMElement*> children;
    for (const DOMElement* c = BaseTranslator::GetFirstChildElt(e); c != nullptr;
         c = BaseTranslator::GetNextSiblingElt(c)) {
      if (BaseTranslator::IsEqual(BaseTranslator::GetElementName(c), "Extension")) continue;
      children.push_back(c);
    }
    return children;
  }

  std::unique_ptr<Node> CompileNormContinuous(const DOMElement* e);
  std::unique_ptr<Node> CompileDiscretize(const DOMElement* e);
  std::unique_ptr<Node> CompileMapValues(const DOMElement* e);
  std::unique_ptr<Node> CompileApply(const DOMElement* e);

  const BaseTranslator& m_translator;
  const ExpressionInputs& m_inputs;
  const FunctionLibrary* m_functions;
  Expression& m_expression;
  // Parameters of the functions being compiled, innermost last; empty while the outer expression
  // itself is read. The pointers refer to locals of CompileApply.
  std::vector<const Scope*> m_scopes;
  std::vector<std::string> m_calling;
  static constexpr std::size_t kMaxNodes = 100000;
  std::size_t m_nodeCount = 0;

 public:
  std::size_t m_slotCount = 0;
};

// Type names other than the four tested, or none at all, leave the text as it is. A boolean may be
// given as TryParseBoolean accepts it or as a number, with anything but 0 taken as true. A text
// that does not fit the declared type throws instead of giving an invalid value.
ExprValue ExpressionCompiler::Literal(const std::string& text, const std::string& dataType,
                                      const DOMElement* e) const {
  ExprValue value;
  if (dataType == "boolean") {
    double number = 0.0;
    if (!NumericValue::TryParseBoolean(text, number) && !NumericValue::TryParse(text, number)) {
      Fail(kErrBadExpression, "\"" + text + "\" is no boolean", Tag(e), e);
    }
    value.SetBoolean(number != 0.0);
  } else if (dataType == "integer" || dataType == "float" || dataType == "double") {
    double number = 0.0;
    if (!NumericValue::TryParse(text, number)) {
      Fail(kErrBadExpression, "\"" + text + "\" is no number", Tag(e), e);
    }
    value.SetNumber(number);
  } else {
    value.SetText(text);
  }
  return value;
}

FieldAccess ExpressionCompiler::Field(const DOMElement* e, const std::string& name) {
  FieldAccess access;
  // Inside a function only its own parameters are visible: a name that is not among them fails
  // even if an input has it.
  if (!m_scopes.empty()) {
    const auto found = m_scopes.back()->parameters.find(name);
    if (found == m_scopes.back()->parameters.end()) {
      Fail(kErrBadExpression, "field \"" + name + "\" that is no parameter of the function",
           Tag(e), e);
    }
    access.parameter = true;
    access.index = found->second;
    return access;
  }
  const int index = m_inputs.Find(name);
  if (index < 0) Fail(kErrUnknownField, name, Tag(e), e);
  access.index = index;
  access.isString = m_inputs.GetType(index) == ExprType::kString;
  // Records each input once, in the order first met, however often the expression reads it.
  std::vector<int>& read = m_expression.m_inputsRead;
  if (std::find(read.begin(), read.end(), index) == read.end()) read.push_back(index);
  return access;
}

InvalidTreatment ExpressionCompiler::ReadInvalid(const DOMElement* e) const {
  if (!Has(e, "invalidValueTreatment")) return InvalidTreatment::kReturnInvalid;
  const std::string text = Attr(e, "invalidValueTreatment");
  if (text == "returnInvalid") return InvalidTreatment::kReturnInvalid;
  if (text == "asIs") return InvalidTreatment::kAsIs;
  if (text == "asMissing") return InvalidTreatment::kAsMissing;
  Fail(kErrBadAttributeValue, text, "invalidValueTreatment", e);
}

std::unique_ptr<Node> ExpressionCompiler::Compile(const DOMElement* e) {
  // Calls of DefineFunctions are compiled in place, so functions that call
  // each other twice can double the tree at each level: the tree is
  // bounded.
  if (++m_nodeCount > kMaxNodes) {
    Fail(kErrBadExpression,
         "an expression of more than " + std::to_string(kMaxNodes) + " elements (functions "
         "called in place)",
         Tag(e), e);
  }
  const XMLCh* tag = BaseTranslator::GetElementName(e);
  if (BaseTranslator::IsEqual(tag, "Constant")) {
    auto node = std::make_unique<ConstantNode>();
    const bool missing = Attr(e, "missing") == "true";
    if (!missing) {
      const XMLCh* content = e->getTextContent();
      // Without a dataType even 5 is kept as the text "5"; the general path can still read it as a
      // number, but ReadsNumbers is then false.
      node->value = Literal(m_translator.Transcode(content), Attr(e, "dataType"), e);
      if (node->value.kind == ExprValue::kString) m_expression.m_literals.push_back(node->value.text);
    }
    return node;
  }
  if (BaseTranslator::IsEqual(tag, "FieldRef")) {
    auto node = std::make_unique<FieldRefNode>();
    node->field = Field(e, Required(e, "field"));
    if (Has(e, "mapMissingTo")) {
      node->mapMissing.given = true;
      const std::string text = Attr(e, "mapMissingTo");
      double number = 0.0;
      // The replacement is a number only if the field is an input not of string type and the text
      // parses; for a parameter, whose type is not looked up here, it stays a text.
      const bool numeric = !node->field.parameter &&
                           m_inputs.GetType(node->field.index) != ExprType::kString &&
                           NumericValue::TryParse(text, number);
      if (numeric) {
        node->mapMissing.value.SetNumber(number);
      } else {
        node->mapMissing.value.SetText(text);
        m_expression.m_literals.push_back(text);
      }
    }
    return node;
  }
  if (BaseTranslator::IsEqual(tag, "NormContinuous")) return CompileNormContinuous(e);
  if (BaseTranslator::IsEqual(tag, "NormDiscrete")) {
    auto node = std::make_unique<NormDiscreteNode>();
    node->field = Field(e, Required(e, "field"));
    node->value.SetText(Required(e, "value"));
    node->valueIsNumber = node->value.ToNumber(node->valueNumber);
    m_expression.m_literals.push_back(node->value.text);
    if (Has(e, "mapMissingTo")) {
      node->mapMissing.given = true;
      node->mapMissing.value.SetNumber(Number(e, "mapMissingTo"));
    }
    return node;
  }
  if (BaseTranslator::IsEqual(tag, "Discretize")) return CompileDiscretize(e);
  if (BaseTranslator::IsEqual(tag, "MapValues")) return CompileMapValues(e);
  if (BaseTranslator::IsEqual(tag, "Apply")) return CompileApply(e);
  Fail(kErrUnsupportedExpression, Tag(e), std::string(), e);
}

std::unique_ptr<Node> ExpressionCompiler::CompileNormContinuous(const DOMElement* e) {
  auto node = std::make_unique<NormContinuousNode>();
  node->field = Field(e, Required(e, "field"));
  if (Has(e, "mapMissingTo")) {
    node->mapMissing.given = true;
    node->mapMissing.value.SetNumber(Number(e, "mapMissingTo"));
  }
  const std::string outliers = Has(e, "outliers") ? Attr(e, "outliers") : "asIs";
  if (outliers == "asIs") {
    node->outliers = NormContinuousNode::kAsIs;
  } else if (outliers == "asMissingValues") {
    node->outliers = NormContinuousNode::kAsMissing;
  } else if (outliers == "asExtremeValues") {
    node->outliers = NormContinuousNode::kAsExtreme;
  } else {
    Fail(kErrBadAttributeValue, outliers, "outliers", e);
  }
  for (const DOMElement* c : Children(e)) {
    if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(c), "LinearNorm")) continue;
    const double orig = Number(c, "orig");
    // Written as a negation so that NaN fails too, not just an equal or smaller value. The series
    // 0, 10, 10 is rejected at its third point.
    if (!node->orig.empty() && !(orig > node->orig.back())) {
      Fail(kErrBadExpression, "LinearNorm orig values that do not ascend", Tag(e), c);
    }
    node->orig.push_back(orig);
    node->norm.push_back(Number(c, "norm"));
  }
  if (node->orig.size() < 2) Fail(kErrBadExpression, "fewer than two LinearNorm", Tag(e), e);
  return node;
}

std::unique_ptr<Node> ExpressionCompiler::CompileDiscretize(const DOMElement* e) {
  auto node = std::make_unique<DiscretizeNode>();
  node->field = Field(e, Required(e, "field"));
  node->mapMissing = ReadReplacement(e, "mapMissingTo");
  node->defaultValue = ReadReplacement(e, "defaultValue");
  const std::string dataType = Attr(e, "dataType");
  const double infinity = NumericValue::GetInfinity();
  for (const DOMElement* bin : Children(e)) {
    if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(bin), "DiscretizeBin")) continue;
    const DOMElement* interval = BaseTranslator::GetChildByTag(bin, "Interval");
    if (interval == nullptr) Fail(kErrMissingElement, "Interval", "DiscretizeBin", bin);
    DiscretizeNode::Bin b;
    const std::string closure = Required(interval, "closure");
    if (closure == "openOpen" || closure == "openClosed" || closure == "closedOpen" ||
        closure == "closedClosed") {
      // Tells the sides by position and case: "closed" at the start is the left side, "Closed" at
      // the end the right, so openClosed sets only rightClosed. The test above has already limited
      // the text to the four spellings.
      b.leftClosed = closure.compare(0, 6, "closed") == 0;
      b.rightClosed = closure.size() >= 6 && closure.compare(closure.size() - 6, 6, "Closed") == 0;
    } else {
      Fail(kErrBadAttributeValue, closure, "closure", interval);
    }
    b.left = Has(interval, "leftMargin") ? Number(interval, "leftMargin") : -infinity;
    b.right = Has(interval, "rightMargin") ? Number(interval, "rightMargin") : infinity;
    b.value = Literal(Required(bin, "binValue"), dataType, bin);
    node->bins.push_back(std::move(b));
  }
  return node;
}

std::unique_ptr<Node> ExpressionCompiler::CompileMapValues(const DOMElement* e) {
  auto node = std::make_unique<MapValuesNode>();
  const std::string output = Required(e, "outputColumn");
  node->mapMissing = ReadReplacement(e, "mapMissingTo");
  node->defaultValue = ReadReplacement(e, "defaultValue");
  const std::string dataType = Attr(e, "dataType");
  std::vector<std::string> columns;
  // Stays null without an InlineTable; the node then has no rows, so a usable input gets
  // defaultValue or missing. A later InlineTable replaces an earlier one.
  const DOMElement* table = nullptr;
  for (const DOMElement* c : Children(e)) {
    const XMLCh* tag = BaseTranslator::GetElementName(c);
    if (BaseTranslator::IsEqual(tag, "FieldColumnPair")) {
      node->fields.push_back(Field(c, Required(c, "field")));
      columns.push_back(Required(c, "column"));
    } else if (BaseTranslator::IsEqual(tag, "InlineTable")) {
      table = c;
    } else if (BaseTranslator::IsEqual(tag, "TableLocator")) {
      Fail(kErrUnsupportedExpression, "TableLocator", std::string(), c);
    }
  }
  if (node->fields.empty()) Fail(kErrMissingElement, "FieldColumnPair", "MapValues", e);
  if (table != nullptr) {
    for (const DOMElement* row : Children(table)) {
      if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(row), "row")) continue;
      std::vector<ExprValue> keys(columns.size());
      std::vector<bool> seen(columns.size(), false);
      ExprValue out;
      bool hasOutput = false;
      for (const DOMElement* cell : Children(row)) {
        // A cell's tag is its column's name, in any namespace prefix.
        const XMLCh* local = cell->getLocalName();
        const std::string name = local != nullptr ? BaseTranslator::ToString(local) : Tag(cell);
        const std::string text = m_translator.Transcode(CellText(cell));
        for (std::size_t k = 0; k < columns.size(); ++k) {
          if (columns[k] == name) {
            keys[k].SetText(text);
            m_expression.m_literals.push_back(text);
            seen[k] = true;
          }
        }
        if (name == output) {
          out = Literal(text, dataType, cell);
          hasOutput = true;
        }
      }
      // A row without every column or without the output matches nothing.
      if (!hasOutput || std::find(seen.begin(), seen.end(), false) != seen.end()) continue;
      // Counts accepted rows only, so `r` is the position in `keys` and `outputs` and not the
      // row's place in the document.
      const std::size_t r = node->outputs.size();
      if (columns.size() == 1) {
        // A new text gets the next free code, which equals the size of rowOfCode; a repeated one
        // gets its old code and adds nothing. Keys a, b, a get codes 0, 1, 0, so rowOfCode is {0,
        // 1} and the third row is never found.
        if (static_cast<std::size_t>(node->byText.EncodeOrAdd(keys[0].text)) ==
            node->rowOfCode.size()) {
          node->rowOfCode.push_back(r);
        }
        double number = 0.0;
        // emplace keeps the first row, so of the keys "1" and "1.0" the earlier answers for the
        // number 1. Adding 0.0 turns minus zero into zero.
        if (NumericValue::TryParse(keys[0].text, number)) node->byNumber.emplace(number + 0.0, r);
      }
      node->keys.push_back(std::move(keys));
      node->outputs.push_back(std::move(out));
    }
  }
  return node;
}

std::unique_ptr<Node> ExpressionCompiler::CompileApply(const DOMElement* e) {
  const std::string name = Required(e, "function");
  const std::vector<const DOMElement*> children = Children(e);
  const std::size_t count = children.size();
  // A negative `most` means there is no upper bound.
  const auto arity = [&](int least, int most) {
    const int n = static_cast<int>(count);
    if (n < least || (most >= 0 && n > most)) {
      Fail(kErrBadExpression,
           "function \"" + name + "\" called with " + std::to_string(n) + " arguments", "Apply",
           e);
    }
  };
  // Built-in functions are looked up first, so a DefineFunction with the same name is not reached.
  if (const BuiltinFunction* builtin = FindBuiltinFunction(name)) {
    arity(builtin->minArguments, builtin->maxArguments);
    auto node = std::make_unique<ApplyNode>();
    node->function = builtin;
    node->isIf = name == "if";
    node->mapMissing = ReadReplacement(e, "mapMissingTo");
    node->defaultValue = ReadReplacement(e, "defaultValue");
    node->invalid = ReadInvalid(e);
    node->firstSlot = Slots(count);
    for (const DOMElement* child : children) node->arguments.push_back(Compile(child));
    // Sorts each argument into the cheapest way to read it on numbers. A FieldRef with
    // mapMissingTo is left as a node, since its replacement has to be applied.
    for (const std::unique_ptr<Node>& argument : node->arguments) {
      ApplyNode::Operand operand;
      const auto* ref = dynamic_cast<const FieldRefNode*>(argument.get());
      const auto* constant = dynamic_cast<const ConstantNode*>(argument.get());
      if (ref != nullptr && !ref->field.parameter && !ref->mapMissing.given) {
        operand.input = ref->field.index;
      } else if (constant != nullptr) {
        PutAsNumber(constant->value, operand.constant);  // used only when it is no text
      } else {
        operand.node = argument.get();
      }
      node->operands.push_back(operand);
    }
    return node;
  }
  const FunctionLibrary::Function* defined =
      m_functions != nullptr ? m_functions->Find(name) : nullptr;
  if (defined == nullptr) {
    Fail(kErrUnknownFunction, name,
         IsUnsupportedStandardFunction(name) ? "not supported" : "not known", e);
  }
  // Bodies are compiled in place, so recursion would go on until the node limit. The list holds
  // the calls still open, which also catches f calling g calling f.
  if (std::find(m_calling.begin(), m_calling.end(), name) != m_calling.end()) {
    Fail(kErrBadExpression, "function \"" + name + "\" calls itself", "Apply", e);
  }
  arity(static_cast<int>(defined->parameters.size()), static_cast<int>(defined->parameters.size()));
  auto node = std::make_unique<CallNode>();
  node->mapMissing = ReadReplacement(e, "mapMissingTo");
  node->defaultValue = ReadReplacement(e, "defaultValue");
  node->invalid = ReadInvalid(e);
  node->types = defined->parameterTypes;
  node->firstSlot = Slots(count);
  // Compiled before the new scope is pushed, because the arguments belong to the caller and may
  // name its fields or parameters.
  for (const DOMElement* child : children) node->arguments.push_back(Compile(child));
  Scope scope;
  for (std::size_t i = 0; i < defined->parameters.size(); ++i) {
    // Parameter i reads the slot that argument i is written to: with firstSlot 4, two parameters
    // get slots 4 and 5.
    scope.parameters[defined->parameters[i]] = node->firstSlot + static_cast<int>(i);
  }
  // Popped again before `scope` is destroyed. If Compile throws, the stacks stay unbalanced, but
  // the compiler is given up along with the expression.
  m_scopes.push_back(&scope);
  m_calling.push_back(name);
  node->body = Compile(defined->expression);
  m_calling.pop_back();
  m_scopes.pop_back();
  return node;
}

// --- Expression -------------------------------------------------------------

Expression::~Expression() = default;

// The compiler writes literals and the inputs read straight into the new expression and is dropped
// afterwards; the slot count is copied over at the end. A failure leaves by exception, so a
// returned expression is complete.
std::unique_ptr<Expression> Expression::Compile(const BaseTranslator& translator,
                                                const DOMElement* element,
                                                const ExpressionInputs& inputs,
                                                const FunctionLibrary* functions) {
  std::unique_ptr<Expression> expression(new Expression());
  ExpressionCompiler compiler(translator, inputs, functions, *expression);
  expression->m_root = compiler.Compile(element);
  expression->m_slotCount = compiler.m_slotCount;
  return expression;
}

// Says whether a tag names an expression, not whether Compile can build it: TextIndex, Aggregate
// and Lag are listed here but throw there.
bool Expression::IsExpressionTag(const XMLCh* tag) {
  static const char* const kTags[] = {"Constant", "FieldRef",  "NormContinuous", "NormDiscrete",
                                      "Discretize", "MapValues", "TextIndex",      "Apply",
                                      "Aggregate",  "Lag"};
  for (const char* known : kTags) {
    if (BaseTranslator::IsEqual(tag, known)) return true;
  }
  return false;
}

// `texts[i]` is the text whose code is i. Binding changes the nodes, so it must not overlap an
// evaluation, and it can turn EvaluatesNumbers from false to true, so ask that afterwards.
void Expression::BindCodes(int input, const std::vector<std::string>& texts) {
  m_root->BindCodes(input, texts);
}

bool Expression::EvaluatesNumbers() const { return m_root->ReadsNumbers(); }

void Expression::EvaluateNumber(const ExprNumber* inputs, ExprNumber& out) const {
  // Meaningful only when EvaluatesNumbers is true. Inputs are indexed as for Evaluate, but a
  // string input carries its code as the number.
  const NumberFrame frame{inputs};
  m_root->EvalNumber(frame, out);
}

void Expression::Evaluate(const ExprValue* inputs, ExpressionScratch& scratch,
                          ExprValue& out) const {
  // Grows and never shrinks, so one scratch can serve several expressions in turn. Evaluations
  // that overlap need a scratch each, since calls write their arguments there.
  if (scratch.slots.size() < m_slotCount) scratch.slots.resize(m_slotCount);
  const Frame frame{inputs, scratch.slots.data()};
  m_root->Eval(frame, out);
}

}  // namespace KVZantor_931
