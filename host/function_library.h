// FunctionLibrary: the DefineFunction elements of a transformation
// dictionary, by name, for Apply elements that call them. A call is
// compiled in place (host/expression.h): the function's expression is
// compiled with its ParameterFields bound to the call's arguments, so a
// call costs what its expression costs. A function that calls itself,
// directly or through others, is refused when a call to it is compiled.
//
// Borrows the elements: the document must outlive the library's use while
// compiling; compiled expressions do not refer to it. Read-only after Read.
#ifndef KVHOST_FUNCTION_LIBRARY_H_
#define KVHOST_FUNCTION_LIBRARY_H_

#include <string>
#include <unordered_map>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "host/expression.h"
#include "host/export.h"

namespace KVZantor_931 {

class KVHOST_API FunctionLibrary {
 public:
  struct Function {
    std::string name;
    std::vector<std::string> parameters;
    std::vector<ExprType> parameterTypes;
    const XERCES_CPP_NAMESPACE::DOMElement* element = nullptr;     // the DefineFunction
    const XERCES_CPP_NAMESPACE::DOMElement* expression = nullptr;  // its expression
  };

  // The DefineFunctions among the children of `transformations` (null:
  // none). Throws ZTException for a function given twice
  // (kErrDuplicateField) and one without an expression (kErrBadExpression).
  static FunctionLibrary Read(const BaseTranslator& translator,
                              const XERCES_CPP_NAMESPACE::DOMElement* transformations);

  // The function named `name`, or null.
  const Function* Find(const std::string& name) const;

 private:
  std::unordered_map<std::string, Function> m_functions;
};

}  // namespace KVZantor_931

#endif  // KVHOST_FUNCTION_LIBRARY_H_
