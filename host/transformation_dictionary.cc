#include "host/transformation_dictionary.h"

#include <utility>

namespace KVZantor_931 {

TransformationDictionary::~TransformationDictionary() = default;

// The expressions are compiled when read (SetDerivedFields); setting up
// records that the dictionary is ready.
void TransformationDictionary::SetUpDerivedCaseRecord() { m_setUp = true; }

void TransformationDictionary::SetDerivedFields(std::unique_ptr<DerivedFields> fields) {
  m_fields = std::move(fields);
}

}  // namespace KVZantor_931
