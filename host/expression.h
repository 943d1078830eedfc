// Expression: one PMML expression element (Constant, FieldRef,
// NormContinuous, NormDiscrete, Discretize, MapValues, Apply) compiled once
// into a small tree and evaluated case by case over the values of named
// inputs. Nothing is parsed while evaluating; a case's evaluation
// allocates nothing once the scratch's texts have reached their longest.
//
//   ExpressionInputs inputs;
//   const int age = inputs.Add("age", ExprType::kNumber);
//   std::unique_ptr<Expression> e = Expression::Compile(translator, element, inputs);
//   ExpressionScratch scratch;                 // one per thread
//   std::vector<ExprValue> values(inputs.GetCount());
//   values[age].SetNumber(42);
//   ExprValue out;
//   e->Evaluate(values.data(), scratch, out);
//
// Values follow PMML's rules: an input or result is a number, a boolean, a
// text, missing or invalid. A missing input makes an expression missing
// unless the element maps it (mapMissingTo) or the function handles
// missing values (isMissing, isNotMissing, if); an invalid value (a
// function outside its domain, a text that is no number where a number is
// read) makes it invalid unless the Apply's invalidValueTreatment says
// asMissing or asIs.
//
// Errors: Compile throws ZTException (host/zt_exception.h) for an element
// that is no supported expression (kErrUnsupportedExpression), a function
// that is neither built in nor defined (kErrUnknownFunction), and a
// malformed expression (kErrBadExpression); each carries the element's
// line in its location.
//
// Threads: a compiled Expression is read-only; any number of threads may
// evaluate it at once, each with its own ExpressionScratch.
#ifndef KVHOST_EXPRESSION_H_
#define KVHOST_EXPRESSION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "host/export.h"

namespace KVZantor_931 {

class BaseTranslator;
class FunctionLibrary;

// The type of an input or a result.
enum class ExprType : std::uint8_t { kNumber, kBoolean, kString };

// One value while evaluating.
struct KVHOST_API ExprValue {
  enum Kind : std::uint8_t { kMissing, kInvalid, kNumber, kBoolean, kString };
  Kind kind = kMissing;
  double number = 0.0;  // kNumber; kBoolean as 1 or 0
  std::string text;     // kString
  // For a text of an input whose codes were bound (Expression::BindCodes):
  // the text's code, else -1.
  int code = -1;

  bool IsMissing() const { return kind == kMissing; }
  bool IsInvalid() const { return kind == kInvalid; }
  // A number, a boolean or a text.
  bool IsPresent() const { return kind >= kNumber; }
  void SetMissing() { kind = kMissing; }
  void SetInvalid() { kind = kInvalid; }
  void SetNumber(double value) {
    kind = kNumber;
    number = value;
  }
  void SetBoolean(bool value) {
    kind = kBoolean;
    number = value ? 1.0 : 0.0;
  }
  void SetText(std::string_view value) {
    kind = kString;
    text.assign(value.data(), value.size());
    code = -1;
  }
  // Copies `other`, its text only when it is one (a copy that keeps this
  // value's text capacity).
  void Assign(const ExprValue& other) {
    kind = other.kind;
    number = other.number;
    code = other.code;
    if (other.kind == kString) text = other.text;
  }
  // The value as a number: a number, a boolean (1/0) or a text that is a
  // decimal number; false for anything else.
  bool ToNumber(double& out) const;
  // The value as a text: a text, a number in its shortest form ("2",
  // "0.25"), a boolean as true/false; false when missing or invalid.
  bool ToText(std::string& out) const;
  // The shortest text of a number that reads back to it; integral numbers
  // without a fraction ("3", "-1", "1e+21").
  static std::string NumberText(double value);
};

// One value of the evaluation on numbers (Expression::EvaluateNumber): a
// number (a boolean as 1 or 0; for a string input whose codes were bound,
// the text's code, negative for a text without one), missing or invalid.
struct ExprNumber {
  enum State : std::uint8_t { kNumber, kMissing, kInvalid };
  double number = 0.0;
  State state = kMissing;

  void Set(double value) {
    state = kNumber;
    number = value;
  }
};

// The named values an expression may read, each at a fixed index of the
// value array given to Evaluate.
class KVHOST_API ExpressionInputs {
 public:
  // Adds `name` at the next index and answers it; -1 when the name is
  // already there.
  int Add(const std::string& name, ExprType type);
  // The index of `name`, or -1.
  int Find(const std::string& name) const;
  ExprType GetType(int index) const { return m_types[static_cast<std::size_t>(index)]; }
  std::size_t GetCount() const { return m_types.size(); }

 private:
  std::unordered_map<std::string, int> m_indexes;
  std::vector<ExprType> m_types;
};

// Working values of one thread's evaluations; sized by the first call.
struct KVHOST_API ExpressionScratch {
  std::vector<ExprValue> slots;
};

class KVHOST_API Expression {
 public:
  struct Node;

  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // Compiles the expression element `element` against `inputs` (a FieldRef
  // names one of them) and the DefineFunctions of `functions` (null:
  // none). Attribute texts are read through `translator`'s transcoder.
  static std::unique_ptr<Expression> Compile(const BaseTranslator& translator,
                                             const XERCES_CPP_NAMESPACE::DOMElement* element,
                                             const ExpressionInputs& inputs,
                                             const FunctionLibrary* functions = nullptr);
  // True for the tag of an element Compile reads as an expression (also
  // for those it refuses, such as Aggregate): the first such child of a
  // DerivedField is its expression.
  static bool IsExpressionTag(const XMLCh* tag);

  // The value for one case: inputs[i] is the value of input i.
  void Evaluate(const ExprValue* inputs, ExpressionScratch& scratch, ExprValue& out) const;

  // True when the expression reads and answers numbers only, so that
  // EvaluateNumber gives its value: every element is a FieldRef of a
  // number or boolean input, a Constant that is no text, NormContinuous,
  // NormDiscrete, Discretize and MapValues of numeric outputs (a MapValues
  // may read a string input whose codes are bound), or an Apply of an
  // arithmetic function of at most 16 arguments; replacements are no
  // texts. Call after BindCodes.
  bool EvaluatesNumbers() const;
  // The value for one case on numbers: the same as Evaluate on the same
  // inputs (a boolean result as 1 or 0), without texts and without a
  // scratch; inputs[i] is input i's value, a string input's its code. Only
  // when EvaluatesNumbers().
  void EvaluateNumber(const ExprNumber* inputs, ExprNumber& out) const;

  // Tells the expression the texts of input `input`'s codes (texts[c] is
  // code c's text): a host that gives that input's values with their code
  // (ExprValue::code) lets a MapValues over it find its row by the code,
  // without a look-up of the text. Not thread-safe: call before
  // evaluating.
  void BindCodes(int input, const std::vector<std::string>& texts);

  // The inputs the expression reads, each once, in the order first read.
  const std::vector<int>& GetInputsRead() const { return m_inputsRead; }
  // The texts the expression compares its values with or may answer
  // (Constant texts, MapValues keys, NormDiscrete values, mapMissingTo
  // texts): a host that codes a string input's texts gives these codes so
  // that an input equal to one of them is told apart from unknown texts.
  const std::vector<std::string>& GetLiterals() const { return m_literals; }

 private:
  Expression() = default;
  std::unique_ptr<Node> m_root;
  std::size_t m_slotCount = 0;
  std::vector<int> m_inputsRead;
  std::vector<std::string> m_literals;
  friend class ExpressionCompiler;
};

}  // namespace KVZantor_931

#endif  // KVHOST_EXPRESSION_H_
