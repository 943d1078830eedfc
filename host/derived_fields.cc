/*
 * Compiles derived fields into expressions over one shared list of inputs and evaluates them for a
 * case. Read first registers every field and only then compiles, so an expression may name a field
 * written further down. A refused expression is stored with its field, and ComputingOrder throws
 * it if that field turns out to be needed. The expected sequence is Read, ComputingOrder for the
 * wanted inputs, BindCodes where texts have codes, then Compute for each position in the returned
 * order on one value array.
 */
#include "host/derived_fields.h"

#include <algorithm>
#include <utility>

#include "host/element_lines.h"
#include "host/translator.h"

namespace KVZantor_931 {

namespace {

// String storage is tested first, because boolean is only a flag on top of the storage kind and a
// string field stays a string.
ExprType TypeOf(const ScoreDictVar& var) {
  if (var.IsStringStorage()) return ExprType::kString;
  return var.IsBoolean() ? ExprType::kBoolean : ExprType::kNumber;
}

std::string PlaceOf(const std::string& name, long line) {
  std::string place = "DerivedField \"" + name + "\"";
  if (line > 0) place += ", line " + std::to_string(line);
  return place;
}

[[noreturn]] void Refuse(long code, const std::string& first, const std::string& second,
                         const std::string& place) {
  ZTException e(gErrorFormater);
  if (second.empty()) {
    e.PutErrorMessage(code, first);
  } else {
    e.PutErrorMessage(code, first, second);
  }
  e.SetLocation(place);
  throw e;
}

}  // namespace

DerivedFields::~DerivedFields() = default;

// Works in two passes over the elements: the first gives every field its input index, the second
// compiles. `into` must already hold the variables, since fields are only looked up there and an
// element without one is skipped. The result keeps pointers to those variables, so `into` has to
// outlive it.
std::unique_ptr<DerivedFields> DerivedFields::Read(
    const BaseTranslator& translator, const DOMElement* transformations,
    const std::vector<const DOMElement*>& localTransformations, const ScoreDictionary* data,
    ScoreDictionary& into) {
  auto result = std::make_unique<DerivedFields>();
  if (data != nullptr) {
    for (const ScoreDictVar* var : data->GetVariables()) {
      if (var != nullptr) result->m_inputs.Add(var->GetName(), TypeOf(*var));
    }
  }
  // Taken before any derived field is added, so it marks the border: an input index below it is a
  // data field, any other a derived one.
  result->m_dataCount = result->m_inputs.GetCount();

  // The functions are read once for all fields; an error in them is the
  // error of every field, raised only when a field is needed.
  FunctionLibrary functions;
  std::shared_ptr<const ZTException> libraryError;
  try {
    functions = FunctionLibrary::Read(translator, transformations);
  } catch (const ZTException& e) {
    libraryError = std::make_shared<const ZTException>(e);
  }

  std::vector<const DOMElement*> parents;
  if (transformations != nullptr) parents.push_back(transformations);
  parents.insert(parents.end(), localTransformations.begin(), localTransformations.end());
  std::vector<long> lines;
  for (const DOMElement* parent : parents) {
    for (const DOMElement* child = BaseTranslator::GetFirstChildElt(parent); child != nullptr;
         child = BaseTranslator::GetNextSiblingElt(child)) {
      if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(child), "DerivedField")) {
        continue;
      }
      const std::string name =
          translator.Transcode(BaseTranslator::GetAttribute(child, "name"));
      const long line = ElementLines::GetLine(child);
      const ScoreDictVar* var = into.GetVariable(name);
      if (var == nullptr) continue;  // a field without a name, not read
      // Checked before Add so that the message can name the DataDictionary as the other side of
      // the clash.
      if (data != nullptr && data->GetVariable(name) != nullptr) {
        Refuse(kErrDuplicateField, name, "DataDictionary and a DerivedField", PlaceOf(name, line));
      }
      Field field;
      field.var = var;
      field.element = child;
      field.input = result->m_inputs.Add(name, TypeOf(*var));
      // The data fields are ruled out above, so a negative index here is reported as a clash
      // between two derived fields.
      if (field.input < 0) {
        Refuse(kErrDuplicateField, name, "DerivedField", PlaceOf(name, line));
      }
      result->m_fields.push_back(std::move(field));
      lines.push_back(line);
    }
  }
  result->m_lines = lines;
  // With 3 data fields and 2 derived ones the table becomes -1, -1, -1, 0, 1: input 4 is the field
  // at position 1.
  result->m_positionOfInput.assign(result->m_inputs.GetCount(), -1);
  for (std::size_t i = 0; i < result->m_fields.size(); ++i) {
    result->m_positionOfInput[static_cast<std::size_t>(result->m_fields[i].input)] =
        static_cast<int>(i);
  }

  // Compiling starts only when m_inputs is complete; in a single pass a reference to a later field
  // would find no input.
  for (std::size_t i = 0; i < result->m_fields.size(); ++i) {
    Field& field = result->m_fields[i];
    const DOMElement* expression = nullptr;
    for (const DOMElement* child = BaseTranslator::GetFirstChildElt(field.element);
         child != nullptr && expression == nullptr; child = BaseTranslator::GetNextSiblingElt(child)) {
      // The first child that is an expression is taken and ends the loop; children with other tags
      // are passed over.
      if (Expression::IsExpressionTag(BaseTranslator::GetElementName(child))) expression = child;
    }
    try {
      // Every field gets its own copy of the library's error, ahead of any error of its own.
      if (libraryError != nullptr) throw ZTException(*libraryError);
      if (expression == nullptr) {
        Refuse(kErrMissingElement, "an expression", "DerivedField " + field.var->GetName(),
               PlaceOf(field.var->GetName(), lines[i]));
      }
      field.expression = Expression::Compile(translator, expression, result->m_inputs, &functions);
      for (const int input : field.expression->GetInputsRead()) {
        // Only derived inputs matter for the order; data fields are filled in before computing
        // starts.
        if (static_cast<std::size_t>(input) >= result->m_dataCount) field.derivedRead.push_back(input);
      }
    } catch (const ZTException& e) {
      ZTException kept(e);
      // A location set deeper down is more exact than the field's, so it is kept.
      if (kept.GetLocation().empty()) kept.SetLocation(PlaceOf(field.var->GetName(), lines[i]));
      field.error = std::make_shared<const ZTException>(kept);
    }
    // The element is needed only for compiling; clearing it leaves no pointer into the DOM
    // document behind.
    field.element = nullptr;
  }
  return result;
}

// kNew is untouched, kOpen is on the current path and kDone is already in the order. Wanted inputs
// that are data fields add nothing.
std::vector<std::size_t> DerivedFields::ComputingOrder(const std::vector<int>& wanted) const {
  enum Mark { kNew, kOpen, kDone };
  std::vector<Mark> marks(m_fields.size(), kNew);
  std::vector<std::size_t> order;
  std::vector<std::size_t> path;
  // Depth first: a field goes into the order after the fields it reads.
  struct Visit {
    const DerivedFields& self;
    std::vector<Mark>& marks;
    std::vector<std::size_t>& order;
    std::vector<std::size_t>& path;
    void operator()(std::size_t position) {
      // A field read by several others is placed once, by the first visit that reaches it.
      if (marks[position] == kDone) return;
      const Field& field = self.m_fields[position];
      if (marks[position] == kOpen) {
        // Naming starts where the repeated field first stands on the path, so fields that merely
        // lead into the cycle are left out. If C reads A, and A and B read each other, the path is
        // C, A, B and the text is "A" -> "B" -> "A".
        const auto from = std::find(path.begin(), path.end(), position);
        std::string names;
        for (auto it = from; it != path.end(); ++it) {
          names += "\"" + self.m_fields[*it].var->GetName() + "\" -> ";
        }
        names += "\"" + field.var->GetName() + "\"";
        Refuse(kErrDerivedFieldCycle, names, std::string(),
               PlaceOf(field.var->GetName(), self.m_lines[position]));
      }
      if (field.error != nullptr) throw ZTException(*field.error);
      marks[position] = kOpen;
      path.push_back(position);
      for (const int input : field.derivedRead) {
        const int next = self.PositionOfInput(input);
        if (next >= 0) (*this)(static_cast<std::size_t>(next));
      }
      path.pop_back();
      marks[position] = kDone;
      order.push_back(position);
    }
  };
  Visit visit{*this, marks, order, path};
  for (const int input : wanted) {
    const int position = PositionOfInput(input);
    if (position >= 0) visit(static_cast<std::size_t>(position));
  }
  return order;
}

void DerivedFields::BindCodes(int input, const std::vector<std::string>& texts) {
  for (Field& field : m_fields) {
    // A field whose expression was refused has none to bind.
    if (field.expression != nullptr) field.expression->BindCodes(input, texts);
  }
}

// `position` must come from ComputingOrder, which has thrown for fields without an expression, and
// the fields before it in that order must already be computed in the same `values`. The result is
// written in place at the field's own index, where later expressions read it.
void DerivedFields::Compute(std::size_t position, ExprValue* values,
                            ExpressionScratch& scratch) const {
  const Field& field = m_fields[position];
  ExprValue& out = values[field.input];
  field.expression->Evaluate(values, scratch, out);
  CastToField(*field.var, out);
}

void DerivedFields::CastToField(const ScoreDictVar& var, ExprValue& value) {
  // A value that is not present keeps its state and is not turned into text or a number.
  if (!value.IsPresent()) return;
  if (var.IsStringStorage()) {
    if (value.kind == ExprValue::kString) return;
    std::string text;
    value.ToText(text);
    value.SetText(text);
    return;
  }
  if (value.kind != ExprValue::kString) return;
  double number = 0.0;
  // On a numeric field "12" becomes 12 and "abc" becomes invalid; "true" is accepted only if the
  // variable is boolean.
  if (var.ReadNumber(value.text, number)) {
    value.SetNumber(number);
  } else {
    value.SetInvalid();
  }
}

}  // namespace KVZantor_931
