#include "host/transformation_dictionary.h"

namespace KVZantor_931 {

// Derived fields carry no values while scoring (their expressions are not
// evaluated), so setting up only records that the dictionary is ready.
void TransformationDictionary::SetUpDerivedCaseRecord() { m_setUp = true; }

}  // namespace KVZantor_931
