// DerivedFields: the DerivedField elements of a document's
// TransformationDictionary and of its models' LocalTransformations,
// compiled once into expressions (host/expression.h); ComputingOrder puts
// the fields a model needs in the order they are computed in: a field
// after every field it reads, whatever the order of writing.
//
// The inputs of every expression are the data dictionary's fields
// (indexes 0 .. data count - 1, dictionary order) followed by the derived
// fields (in document order: the transformation dictionary's, then each
// LocalTransformations' in model order). A case is computed by filling
// the data fields' values and calling Compute, which writes each derived
// field's value at its index.
//
// Errors (ZTException, with the element's line): a name given twice or
// equal to a data field's (kErrDuplicateField) when read; fields that read
// each other in a cycle (kErrDerivedFieldCycle, naming them) and any error
// of an expression when the field is needed (ComputingOrder), so that a
// document whose rules read no derived field is read as before.
//
// Threads: read-only after Read; Compute may run on any number of threads
// at once, each with its own scratch.
#ifndef KVHOST_DERIVED_FIELDS_H_
#define KVHOST_DERIVED_FIELDS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "host/dictionary.h"
#include "host/expression.h"
#include "host/export.h"
#include "host/function_library.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

class KVHOST_API DerivedFields {
 public:
  struct Field {
    const ScoreDictVar* var = nullptr;  // in the dictionary Read filled
    std::unique_ptr<Expression> expression;
    int input = -1;                     // index among the inputs
    std::vector<int> derivedRead;       // other derived fields read (inputs)
    // The error of a field whose expression is refused: raised when the
    // field is asked for (ComputingOrder), so that a field no rule reads
    // does not refuse the document.
    std::shared_ptr<const ZTException> error;
    const XERCES_CPP_NAMESPACE::DOMElement* element = nullptr;  // only while reading
  };

  DerivedFields() = default;
  ~DerivedFields();
  DerivedFields(const DerivedFields&) = delete;
  DerivedFields& operator=(const DerivedFields&) = delete;

  // Reads the DerivedFields of `transformations` (may be null) and of each
  // element of `localTransformations`, the functions of `transformations`
  // callable from all of them. The data fields are those of `data` (may
  // be null). A variable for every derived field is added to `into`,
  // unless `into` already holds one of that name from the transformation
  // dictionary's own reading.
  static std::unique_ptr<DerivedFields> Read(
      const BaseTranslator& translator,
      const XERCES_CPP_NAMESPACE::DOMElement* transformations,
      const std::vector<const XERCES_CPP_NAMESPACE::DOMElement*>& localTransformations,
      const ScoreDictionary* data, ScoreDictionary& into);

  const ExpressionInputs& GetInputs() const { return m_inputs; }
  std::size_t GetDataFieldCount() const { return m_dataCount; }
  // The derived fields in document order (ComputingOrder tells the order
  // they are computed in).
  const std::vector<Field>& GetFields() const { return m_fields; }
  // The input index of `name` (data or derived field), or -1.
  int FindInput(const std::string& name) const { return m_inputs.Find(name); }

  // The positions in GetFields() of the fields needed to compute the
  // derived inputs `wanted`, in computing order (each field after those
  // it reads). Throws the error of a needed field whose expression was
  // refused, and kErrDerivedFieldCycle for needed fields that read each
  // other in a cycle.
  std::vector<std::size_t> ComputingOrder(const std::vector<int>& wanted) const;

  // The derived field named by input `input`: its position in GetFields(),
  // or -1 for a data field.
  int PositionOfInput(int input) const {
    return input < 0 || static_cast<std::size_t>(input) >= m_positionOfInput.size()
               ? -1
               : m_positionOfInput[static_cast<std::size_t>(input)];
  }

  // Expression::BindCodes for every field's expression. Not thread-safe:
  // call before computing.
  void BindCodes(int input, const std::vector<std::string>& texts);

  // Computes field GetFields()[position] of one case: values holds one
  // value per input.
  void Compute(std::size_t position, ExprValue* values, ExpressionScratch& scratch) const;

  // The value a derived field of `var`'s kind takes from an expression's
  // result: cast to the field's storage (a number for numeric storage,
  // booleans 1/0, a text that is no number invalid; a text for string
  // storage).
  static void CastToField(const ScoreDictVar& var, ExprValue& value);

 private:
  ExpressionInputs m_inputs;
  std::size_t m_dataCount = 0;
  std::vector<Field> m_fields;  // document order
  std::vector<long> m_lines;           // of each field's element, 0 when not known
  std::vector<int> m_positionOfInput;  // input index -> position in m_fields, -1 for data
};

}  // namespace KVZantor_931

#endif  // KVHOST_DERIVED_FIELDS_H_
