/*
 * Builds the table of user-defined functions from the children of a transformation dictionary and
 * answers lookups in it. Read gathers each DefineFunction's parameters and first expression, and
 * passes any fault to Refuse, which throws, so a returned library holds only functions that have a
 * name and an expression. Find then hands out pointers into that table.
 */
#include "host/function_library.h"

#include "host/element_lines.h"
#include "host/translator.h"
#include "host/zt_exception.h"

namespace KVZantor_931 {

namespace {

// Any text other than these two gives kNumber, so "integer" and "double" are treated alike.
ExprType TypeOf(const XMLCh* dataType) {
  if (BaseTranslator::IsEqual(dataType, "string")) return ExprType::kString;
  if (BaseTranslator::IsEqual(dataType, "boolean")) return ExprType::kBoolean;
  return ExprType::kNumber;
}

// A line number of zero or less means the position is not known, and the error then goes out
// without a location.
[[noreturn]] void Refuse(long code, const std::string& first, const std::string& second,
                         const DOMElement* element) {
  ZTException e(gErrorFormater);
  e.PutErrorMessage(code, first, second);
  const long line = ElementLines::GetLine(element);
  if (line > 0) e.SetLocation("DefineFunction, line " + std::to_string(line));
  throw e;
}

}  // namespace

FunctionLibrary FunctionLibrary::Read(const BaseTranslator& translator,
                                      const DOMElement* transformations) {
  FunctionLibrary library;
  if (transformations == nullptr) return library;
  for (const DOMElement* child = BaseTranslator::GetFirstChildElt(transformations);
       child != nullptr; child = BaseTranslator::GetNextSiblingElt(child)) {
    if (!BaseTranslator::IsEqual(BaseTranslator::GetElementName(child), "DefineFunction")) {
      continue;
    }
    Function function;
    function.element = child;
    function.name = translator.Transcode(BaseTranslator::GetAttribute(child, "name"));
    if (function.name.empty()) {
      Refuse(kErrBadExpression, "a DefineFunction without a name", "TransformationDictionary",
             child);
    }
    for (const DOMElement* part = BaseTranslator::GetFirstChildElt(child); part != nullptr;
         part = BaseTranslator::GetNextSiblingElt(part)) {
      const XMLCh* tag = BaseTranslator::GetElementName(part);
      if (BaseTranslator::IsEqual(tag, "ParameterField")) {
        // The name and its type are pushed together, so index i in both vectors describes the same
        // parameter.
        function.parameters.push_back(
            translator.Transcode(BaseTranslator::GetAttribute(part, "name")));
        function.parameterTypes.push_back(TypeOf(BaseTranslator::GetAttribute(part, "dataType")));
      } else if (function.expression == nullptr && Expression::IsExpressionTag(tag)) {
        // Only the first expression counts; later ones are skipped without an error.
        function.expression = part;
      }
    }
    if (function.expression == nullptr) {
      Refuse(kErrBadExpression, "no expression", "DefineFunction " + function.name, child);
    }
    // Copied first because emplace may move from the function even when the name is taken, and the
    // message still needs it.
    const std::string name = function.name;
    if (!library.m_functions.emplace(name, std::move(function)).second) {
      Refuse(kErrDuplicateField, name, "TransformationDictionary (DefineFunction)", child);
    }
  }
  return library;
}

// The pointer refers to the map's own entry, so it must not be used after the library is gone.
const FunctionLibrary::Function* FunctionLibrary::Find(const std::string& name) const {
  auto it = m_functions.find(name);
  return it == m_functions.end() ? nullptr : &it->second;
}

}  // namespace KVZantor_931
